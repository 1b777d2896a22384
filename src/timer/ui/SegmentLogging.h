#pragma once
// What the home shell shows of a logged timer segment (the link itself is
// timer/StudyLogLink.h, made by the home shell).
class QWidget;

namespace orv {

struct SessionLoggedNotice;

// The 3-second confirmation of a logged segment: a green badge, "Session Logged"
// and the length.
void showSessionLogged(QWidget* context, const SessionLoggedNotice& notice);

}  // namespace orv
