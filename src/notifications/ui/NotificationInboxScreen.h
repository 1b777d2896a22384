#pragma once
// The inbox page: announcements and the user's own entries, newest first.
// Opening it marks everything seen; an entry of a support ticket opens that
// ticket's conversation.
#include <QWidget>

#include "notifications/ui/SupportThreadLink.h"

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace orv {
class NotificationInboxModel;
struct InboxItem;
namespace cloud {
class DocumentStore;
}
namespace auth {
class AuthService;
}

class NotificationInboxScreen : public QWidget {
  Q_OBJECT
 public:
  // threads: what a support ticket's card opens (unset: a placeholder page).
  NotificationInboxScreen(cloud::DocumentStore* store, auth::AuthService* auth, QWidget* parent = nullptr,
                          SupportThreadScreenFactory threads = {});
  ~NotificationInboxScreen() override;

  // "MMM d, h:mm a" in the local time zone.
  static QString formatCreated(qint64 epochMs);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* makeRow(const InboxItem& item);

  SupportThreadScreenFactory threads_;
  NotificationInboxModel* model_;
  QWidget* loading_;
  QWidget* empty_;
  QScrollArea* scroll_;
  QVBoxLayout* rows_;
};

}  // namespace orv
