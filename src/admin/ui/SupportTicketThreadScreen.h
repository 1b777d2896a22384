#pragma once
// A support ticket's conversation, for its author (user side) or an admin
// (admin side): the messages oldest first, followed live, and a reply field.
#include <QWidget>

#include "admin/ui/AdminWidgets.h"

class QPlainTextEdit;

namespace orv {

class AdminLiveList;
namespace ui {
class FlatButton;
class Spinner;
}  // namespace ui
namespace adminui {
class LiveListView;
}

class SupportTicketThreadScreen : public QWidget {
  Q_OBJECT
 public:
  SupportTicketThreadScreen(AdminDeps deps, QString ticketId, QString title, bool adminSide, QWidget* parent = nullptr);

  QString ticketId() const { return ticketId_; }
  bool adminSide() const { return adminSide_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QWidget*> bubbles(const AdminLiveList& list);
  void send();
  void setSending(bool on);

  AdminDeps deps_;
  QString ticketId_;
  bool adminSide_;
  bool sending_ = false;
  AdminLiveList* messages_;
  adminui::LiveListView* view_;
  QPlainTextEdit* reply_;
  ui::FlatButton* sendButton_;
  ui::Spinner* spinner_;
};

// The user side's factory for the inbox, on the app's instances.
QWidget* createSupportTicketThreadScreen(AdminDeps deps, const QString& ticketId, const QString& title, bool adminSide);

}  // namespace orv
