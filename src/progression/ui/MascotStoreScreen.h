#pragma once
// The mascot store, pushed as a page.

class QWidget;

namespace orv {

QWidget* createMascotStoreScreen();

}  // namespace orv
