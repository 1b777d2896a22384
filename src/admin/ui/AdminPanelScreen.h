#pragma once
// The admin panel (reports, tickets, announcements, bans), pushed as a page; offered to admins only.

class QWidget;

namespace orv {

QWidget* createAdminPanelScreen();

}  // namespace orv
