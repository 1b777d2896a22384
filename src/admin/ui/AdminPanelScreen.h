#pragma once
// The admin panel, pushed as a page and offered to admins only: the tabs
// Reports (room reports), Support (open tickets), Notify (announcements and
// the leaderboard version gate) and Tools (ban, unban, leaderboard entry
// removal, room deletion). It checks the caller's admin claim when it opens
// and shows the tabs only to an admin; the back end checks every call again.
#include <QWidget>

#include "admin/ui/AdminWidgets.h"

namespace orv {
namespace ui {
class TabView;
}

class AdminPanelScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminPanelScreen(AdminDeps deps, QWidget* parent = nullptr);
  // The tabs once the claim check passed (nullptr before and for a non-admin).
  ui::TabView* tabs() const { return tabs_; }

 Q_SIGNALS:
  void accessChecked(bool admin);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showPanel(bool admin);
  AdminDeps deps_;
  ui::TabView* tabs_ = nullptr;
  QWidget* checking_;
  class QVBoxLayout* column_;
};

QWidget* createAdminPanelScreen(AdminDeps deps);

}  // namespace orv
