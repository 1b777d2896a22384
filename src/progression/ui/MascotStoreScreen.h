#pragma once
// The mascot store: every pack in a grid with its price button, the balance,
// and the pack preview sheet. Pushed as a page (the settings drawer opens it).
class QWidget;

namespace orv {

QWidget* createMascotStoreScreen();
// Pushes the store on the navigator of context.
void openMascotStore(QWidget* context);

}  // namespace orv
