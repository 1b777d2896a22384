#pragma once
// The study-buddy screen, pushed as a page.

class QWidget;

namespace orv {

QWidget* createStudyBuddyScreen();

}  // namespace orv
