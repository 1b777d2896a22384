/*
 * Merges announcements and a user's personal notifications into one newest-first list and works
 * out whether the bell shows a dot. The bell model follows sign-in changes and listens to the
 * newest entry of each source and to the user's last-seen time; the inbox model takes the user
 * once, when it is built. Both keep the latest snapshots and work out their result again when one
 * arrives. markNotificationsSeen() writes the last-seen time that the bell's listener reads.
 */
#include "notifications/Inbox.h"

#include <algorithm>

#include "platform/auth/AuthService.h"
#include "platform/cloud/CloudPaths.h"

namespace orv {

namespace {

const QString kCreatedAt = QStringLiteral("createdAt");

cloud::Query newestFirst(const QString& collection, int limit) {
  return cloud::Query(collection).orderBy(kCreatedAt, true).limit(limit);
}

QString inboxPath(const QString& uid) { return cloud::userSubPath(uid, {QStringLiteral("inbox")}); }

// An empty uid counts as signed out, so that no path is built from it.
std::optional<QString> signedInUid(auth::AuthService* auth) {
  if (!auth) return std::nullopt;
  const auto user = auth->currentUser();
  if (!user || user->uid.isEmpty()) return std::nullopt;
  return user->uid;
}

}  // namespace

// A value that is not a timestamp gives 0, which inboxHasUnread() takes as nothing to show.
qint64 inboxTimeMs(const cloud::Value& value) {
  const auto ts = value.asTimestamp();
  if (!ts) return 0;
  // seconds × 1000 + nanoseconds / 1 000 000, rounded down
  qint64 ms = ts->seconds * 1000;
  // Division in C++ cuts towards zero, so negative nanoseconds need their own branch to round
  // down: -1 gives -(1000000 / 1000000) = -1, while 1999999 gives 1.
  ms += ts->nanos >= 0 ? ts->nanos / 1000000 : -((999999 - ts->nanos) / 1000000);
  return ms;
}

qint64 InboxItem::createdMs() const { return inboxTimeMs(created); }

std::vector<InboxItem> buildInboxItems(const std::vector<cloud::DocumentSnapshot>& announcements,
                                       const std::vector<cloud::DocumentSnapshot>& personal) {
  std::vector<InboxItem> rows;
  rows.reserve(announcements.size() + personal.size());
  for (const auto& d : announcements) {
    rows.push_back({d.get(QStringLiteral("title")).toString(QStringLiteral("Announcement")),
                    d.get(QStringLiteral("body")).toString(), d.get(kCreatedAt), true, std::nullopt});
  }
  for (const auto& d : personal) {
    InboxItem item{d.get(QStringLiteral("title")).toString(QStringLiteral("Notification")),
                   d.get(QStringLiteral("body")).toString(), d.get(kCreatedAt), false, std::nullopt};
    const auto ticket = d.get(QStringLiteral("ticketId")).asString();
    if (ticket && !ticket->isEmpty()) item.ticketId = *ticket;
    rows.push_back(std::move(item));
  }
  // The stable sort keeps announcements ahead of personal rows with the same time. Rows without a
  // timestamp count as 0 and sink below those with later times.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const InboxItem& a, const InboxItem& b) { return a.createdMs() > b.createdMs(); });
  return rows;
}

// Equal times count as seen: with a last-seen time of 5000, a newest item at 5000 is read and one
// at 5001 is unread. Without a last-seen time, any item dated 1 or later is unread.
bool inboxHasUnread(qint64 newestMs, const cloud::Value& lastSeenNotifAt) {
  if (newestMs < 1) return false;
  if (!lastSeenNotifAt.isTimestamp()) return true;
  return inboxTimeMs(lastSeenNotifAt) < newestMs;
}

QCoro::Task<void> markNotificationsSeen(cloud::DocumentStore* store, auth::AuthService* auth) {
  const auto uid = signedInUid(auth);
  if (!uid || !store) co_return;
  try {
    // The time is set by the server, not by this device's clock, and the merge leaves the
    // document's other fields alone.
    cloud::Map fields{{QStringLiteral("lastSeenNotifAt"), cloud::Value::serverTimestamp()}};
    QString path = cloud::userDocPath(*uid);
    co_await store->setMerge(std::move(path), std::move(fields));
  } catch (...) {
    // Ignored: the bell keeps its dot until a later visit succeeds.
  }
}

// ---- bell ----

NotificationBellModel::NotificationBellModel(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent)
    : QObject(parent), store_(store), auth_(auth) {
  if (auth_) {
    auth_->subscribeAuthState(this, [this](const std::optional<auth::AuthUser>& user) {
      follow(user ? user->uid : QString());
    });
  } else {
    follow(QString());
  }
}

NotificationBellModel::~NotificationBellModel() = default;

void NotificationBellModel::follow(const QString& uid) {
  // following_ lets the first call through even if uid already equals uid_, as it can for a
  // signed-out start.
  if (following_ && uid == uid_) return;
  following_ = true;
  uid_ = uid;
  // The old listeners go before the state is reset, so the former user's snapshots cannot feed the
  // new user's dot.
  announcements_.remove();
  personal_.remove();
  userDoc_.remove();
  newestAnnouncementMs_ = newestPersonalMs_ = 0;
  lastSeen_ = cloud::Value();
  if (!uid.isEmpty() && store_) {
    // Source failures leave the last state on show.
    announcements_ = store_->listenQuery(newestFirst(QStringLiteral("announcements"), 1), this,
                                         [this](const cloud::QuerySnapshot& s) {
                                           newestAnnouncementMs_ = s.empty() ? 0 : inboxTimeMs(s.docs[0].get(kCreatedAt));
                                           recompute();
                                         });
    personal_ = store_->listenQuery(newestFirst(inboxPath(uid), 1), this, [this](const cloud::QuerySnapshot& s) {
      newestPersonalMs_ = s.empty() ? 0 : inboxTimeMs(s.docs[0].get(kCreatedAt));
      recompute();
    });
    userDoc_ = store_->listenDocument(cloud::userDocPath(uid), this, [this](const cloud::DocumentSnapshot& d) {
      lastSeen_ = d.exists ? d.get(QStringLiteral("lastSeenNotifAt")) : cloud::Value();
      recompute();
    });
  }
  recompute();
}

void NotificationBellModel::recompute() {
  const bool dot =
      !uid_.isEmpty() && inboxHasUnread(std::max(newestAnnouncementMs_, newestPersonalMs_), lastSeen_);
  // Listeners of changed() hear only real switches of the dot, not every snapshot.
  if (dot == dot_) return;
  dot_ = dot;
  Q_EMIT changed();
}

// ---- inbox rows ----

NotificationInboxModel::NotificationInboxModel(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent)
    : QObject(parent) {
  if (!store) {
    loading_ = false;
    return;
  }
  // Loading ends with the first announcement snapshot or error; personal snapshots do not end it.
  // An error after that keeps the rows as they are.
  announcements_ = store->listenQuery(
      newestFirst(QStringLiteral("announcements"), kLimit), this,
      [this](const cloud::QuerySnapshot& s) {
        announcementDocs_ = s.docs;
        loading_ = false;
        rebuild();
      },
      [this](const cloud::CloudError&) {
        if (!loading_) return;
        loading_ = false;
        Q_EMIT changed();
      });
  // A signed-out user gets announcements only.
  if (const auto uid = signedInUid(auth)) {
    personal_ = store->listenQuery(newestFirst(inboxPath(*uid), kLimit), this, [this](const cloud::QuerySnapshot& s) {
      personalDocs_ = s.docs;
      rebuild();
    });
  }
}

NotificationInboxModel::~NotificationInboxModel() = default;

// Starts from the latest documents of both sources, so it does not matter which listener answers
// first.
void NotificationInboxModel::rebuild() {
  items_ = buildInboxItems(announcementDocs_, personalDocs_);
  Q_EMIT changed();
}

}  // namespace orv
