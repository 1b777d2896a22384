#pragma once
// The notification inbox: announcements to everyone (collection announcements)
// and the signed-in user's own entries (users/{uid}/inbox), both written by the
// back end, merged newest first; and the bell's unread state against
// users/{uid}.lastSeenNotifAt.
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {
namespace auth {
class AuthService;
}

struct InboxItem {
  QString title;
  QString body;
  cloud::Value created;  // the createdAt value as read
  bool isAnnouncement = false;
  std::optional<QString> ticketId;

  bool hasTimestamp() const { return created.isTimestamp(); }
  qint64 createdMs() const;
};

// Epoch milliseconds of a timestamp value (rounded down); 0 for anything else.
qint64 inboxTimeMs(const cloud::Value& value);

// Announcements first, then personal entries, then all sorted by createdAt
// newest first (rows without a timestamp last, in that order).
std::vector<InboxItem> buildInboxItems(const std::vector<cloud::DocumentSnapshot>& announcements,
                                       const std::vector<cloud::DocumentSnapshot>& personal);

// Whether the bell shows its dot: something is newer than the last visit.
bool inboxHasUnread(qint64 newestMs, const cloud::Value& lastSeenNotifAt);

// Merge-writes users/{uid}.lastSeenNotifAt = server time for a signed-in user;
// failures are ignored (the dot stays until a later visit succeeds).
QCoro::Task<void> markNotificationsSeen(cloud::DocumentStore* store, auth::AuthService* auth);

// Live state of the bell: the newest announcement, the newest personal entry
// and the user document, following the signed-in user.
class NotificationBellModel : public QObject {
  Q_OBJECT
 public:
  NotificationBellModel(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent = nullptr);
  ~NotificationBellModel() override;
  bool showDot() const { return dot_; }

 Q_SIGNALS:
  void changed();

 private:
  void follow(const QString& uid);
  void recompute();

  cloud::DocumentStore* store_;
  auth::AuthService* auth_;
  QString uid_;
  bool following_ = false;
  qint64 newestAnnouncementMs_ = 0;
  qint64 newestPersonalMs_ = 0;
  cloud::Value lastSeen_;
  bool dot_ = false;
  cloud::ListenerRegistration announcements_, personal_, userDoc_;
};

// Live rows of the inbox screen: the newest 50 announcements and the newest 50
// personal entries of the signed-in user.
class NotificationInboxModel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLimit = 50;
  NotificationInboxModel(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent = nullptr);
  ~NotificationInboxModel() override;

  const std::vector<InboxItem>& items() const { return items_; }
  // True until the announcements arrived once (or failed).
  bool loadingAnnouncements() const { return loading_; }

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();

  std::vector<cloud::DocumentSnapshot> announcementDocs_, personalDocs_;
  std::vector<InboxItem> items_;
  bool loading_ = true;
  cloud::ListenerRegistration announcements_, personal_;
};

}  // namespace orv
