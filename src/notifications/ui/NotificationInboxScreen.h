#pragma once
// The inbox page: announcements and the user's own entries, newest first.
// Opening it marks everything seen; an entry of a support ticket opens that
// ticket's conversation.
#include <QWidget>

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
  NotificationInboxScreen(cloud::DocumentStore* store, auth::AuthService* auth, QWidget* parent = nullptr);
  ~NotificationInboxScreen() override;

  // "MMM d, h:mm a" in the local time zone.
  static QString formatCreated(qint64 epochMs);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* makeRow(const InboxItem& item);

  NotificationInboxModel* model_;
  QWidget* loading_;
  QWidget* empty_;
  QScrollArea* scroll_;
  QVBoxLayout* rows_;
};

}  // namespace orv
