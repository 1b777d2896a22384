#pragma once
// The mascot store: every pack in a grid with its price button, the balance,
// and the pack preview sheet. Pushed as a page (the settings drawer opens it).
class QWidget;

namespace orv {

class AppContext;

// The store on the mascots and the score ledger of app.
QWidget* createMascotStoreScreen(AppContext& app);
// Pushes the store on the navigator of context.
void openMascotStore(AppContext& app, QWidget* context);

}  // namespace orv
