#pragma once
// The bell of a page header: tooltip "Notifications", a red dot while an
// announcement or personal entry is newer than the user's last inbox visit;
// a tap opens the inbox.
#include <QAbstractButton>

#include "notifications/ui/SupportThreadLink.h"

namespace orv {
class NotificationBellModel;
namespace cloud {
class DocumentStore;
}
namespace auth {
class AuthService;
}

class NotificationBell : public QAbstractButton {
  Q_OBJECT
 public:
  // threads: what the inbox's support ticket cards open (unset: a placeholder page).
  NotificationBell(cloud::DocumentStore* store, auth::AuthService* auth, QWidget* parent = nullptr,
                   SupportThreadScreenFactory threads = {});
  ~NotificationBell() override;

  bool showsDot() const;
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openInbox();
  cloud::DocumentStore* store_;
  auth::AuthService* auth_;
  SupportThreadScreenFactory threads_;
  NotificationBellModel* model_;
};

}  // namespace orv
