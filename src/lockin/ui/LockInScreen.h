#pragma once
// The lock-in screen, where locked apps are earned back by waiting or by
// reviewing cards. The home shell pushes it as a full-screen route when the
// runner calls "openUnlock".
class QWidget;

namespace orv {

QWidget* createLockInScreen();

}  // namespace orv
