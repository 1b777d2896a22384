#pragma once
// The settings screen, shown as the timer page's side drawer.
class QWidget;

namespace orv {

QWidget* createSettingsScreen();

}  // namespace orv
