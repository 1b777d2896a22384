#include <gtest/gtest.h>

#include "support/FakeAuth.h"
#include "notifications/Inbox.h"
#include "notifications/MemoryStore.h"
#include "platform/cloud/Value.h"
#include "support/TestSupport.h"

namespace orv::test {
namespace {

using cloud::Map;
using cloud::Timestamp;
using cloud::Value;

// Builds a snapshot that counts as an existing document; the "x/" in its path is just a
// placeholder collection.
cloud::DocumentSnapshot doc(const QString& id, Map data) {
  cloud::DocumentSnapshot d;
  d.id = id;
  d.path = "x/" + id;
  d.exists = true;
  d.data = std::move(data);
  return d;
}

QStringList titles(const std::vector<InboxItem>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.title;
  return out;
}

TEST(InboxItemsTest, MergedNewestFirstWithDefaults) {
  const std::vector<cloud::DocumentSnapshot> announcements = {
      doc("a1", {{"title", "Old news"}, {"createdAt", Timestamp{100, 0}}}),
      doc("a2", {{"title", "Undated"}}),
      doc("a3", {{"body", "b"}, {"createdAt", Timestamp{300, 0}}}),
      doc("a4", {{"title", "Epoch number"}, {"createdAt", 999999}}),  // not a timestamp: counts as 0
  };
  // p2 has the same time as a3, 300 seconds, to set up the tie between a personal entry and an
  // announcement.
  const std::vector<cloud::DocumentSnapshot> personal = {
      doc("p1", {{"title", "Reply"}, {"body", "We fixed it"}, {"createdAt", Timestamp{200, 999999999}}, {"ticketId", "T1"}}),
      doc("p2", {{"createdAt", Timestamp{300, 0}}}),
  };
  const auto rows = buildInboxItems(announcements, personal);
  // Equal times keep announcements ahead; rows without a timestamp go last.
  EXPECT_EQ(titles(rows), (QStringList{"Announcement", "Notification", "Reply", "Old news", "Undated", "Epoch number"}));
  EXPECT_TRUE(rows[0].isAnnouncement);
  EXPECT_EQ(rows[0].body, QStringLiteral("b"));
  EXPECT_FALSE(rows[1].isAnnouncement);
  EXPECT_EQ(rows[1].body, QString());
  EXPECT_EQ(rows[2].ticketId, std::optional<QString>("T1"));
  // 200 seconds and 999999999 ns give 200 * 1000 + 999 = 200999; rounding to nearest would give
  // 201000.
  EXPECT_EQ(rows[2].createdMs(), 200999);  // nanoseconds rounded down to ms
  EXPECT_FALSE(rows[1].ticketId.has_value());
  EXPECT_FALSE(rows[4].hasTimestamp());
  EXPECT_FALSE(rows[5].hasTimestamp());
}

TEST(InboxItemsTest, UnreadRule) {
  // A newest time of 0 is not unread, even for someone without a recorded visit.
  EXPECT_FALSE(inboxHasUnread(0, Value()));
  EXPECT_TRUE(inboxHasUnread(1, Value()));                     // never visited
  // The visit is at 4 * 1000 + 999 = 4999 ms, one millisecond before the newest entry. On the next
  // line both are at 5000, and an equal time counts as seen.
  EXPECT_TRUE(inboxHasUnread(5000, Value(Timestamp{4, 999000000})));
  EXPECT_FALSE(inboxHasUnread(5000, Value(Timestamp{5, 0})));
  EXPECT_TRUE(inboxHasUnread(5000, Value(6000)));  // a number is no visit time
}

class InboxTest : public ProfileTest {
 protected:
  // Writes through the store's test access, so these entries do not add to its count of writes and
  // are not stopped by injected failures.
  void put(const QString& path, const QString& title, qint64 ms) {
    store_.put(path, Map{{"title", title}, {"createdAt", Timestamp::fromMs(ms)}});
  }
  MemoryStore store_;
  FakeAuth auth_;
};

TEST_F(InboxTest, ShowsTheNewestFiftyOfEachKind) {
  const qint64 t0 = clock_->nowMs();
  // Interleaves both kinds one second apart: each P entry comes a second after the A entry of the
  // same number, so the newest are P59, then A59, then P58.
  for (int i = 0; i < 60; ++i) {
    put(QStringLiteral("announcements/a%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("A%1").arg(i), t0 + i * 2000);
    put(QStringLiteral("users/u1/inbox/p%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("P%1").arg(i), t0 + i * 2000 + 1000);
  }
  auth_.signIn("u1");
  NotificationInboxModel inbox(&store_, &auth_);
  EXPECT_FALSE(inbox.loadingAnnouncements());
  // Each kind is cut to 50 by itself, which leaves numbers 10 to 59 of both. The oldest of those
  // is A10, so it comes last.
  ASSERT_EQ(inbox.items().size(), 100u);
  EXPECT_EQ(inbox.items().front().title, QStringLiteral("P59"));
  EXPECT_EQ(inbox.items()[1].title, QStringLiteral("A59"));
  EXPECT_EQ(inbox.items().back().title, QStringLiteral("A10"));

  // New entries arrive live.
  int changes = 0;
  QObject::connect(&inbox, &NotificationInboxModel::changed, [&] { ++changes; });
  // Later than P59, which lies at t0 + 59 * 2000 + 1000 = t0 + 119000, so the new entry has to
  // come first.
  put("users/u1/inbox/new", "Fresh", t0 + 500000);
  // At least one, because a single write may be announced more than once.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(inbox.items().front().title, QStringLiteral("Fresh"));

  // Signed out: announcements only.
  auth_.signOutNow();
  NotificationInboxModel guest(&store_, &auth_);
  EXPECT_EQ(guest.items().size(), 50u);
  for (const auto& r : guest.items()) EXPECT_TRUE(r.isAnnouncement);
}

TEST_F(InboxTest, BellDotFollowsTheLastVisit) {
  NotificationBellModel bell(&store_, &auth_);
  put("announcements/a1", "Hello", clock_->nowMs());
  EXPECT_FALSE(bell.showDot());  // signed out: no dot

  auth_.signIn("u1");
  EXPECT_TRUE(bell.showDot());  // never visited

  // Puts the visit a second after the announcement, so the order of the two times is beyond doubt.
  clock_->advance(1000);
  QCoro::waitFor(markNotificationsSeen(&store_, &auth_));
  // The type matters: the unread rule treats a plain number as no visit at all, and the dot would
  // stay on.
  EXPECT_TRUE(store_.data("users/u1").value("lastSeenNotifAt").isTimestamp());
  EXPECT_FALSE(bell.showDot());

  clock_->advance(1000);
  put("users/u1/inbox/r1", "Reply", clock_->nowMs());
  EXPECT_TRUE(bell.showDot());
  QCoro::waitFor(markNotificationsSeen(&store_, &auth_));
  EXPECT_FALSE(bell.showDot());

  // Another user has not seen anything yet.
  auth_.signIn("u2");
  // The announcement is still there and u2 has no stored visit, so the dot returns; u1's visit
  // does not carry over.
  EXPECT_TRUE(bell.showDot());
  auth_.signOutNow();
  EXPECT_FALSE(bell.showDot());
}

TEST_F(InboxTest, MarkSeenNeedsAUserAndSwallowsFailures) {
  QCoro::waitFor(markNotificationsSeen(&store_, &auth_));
  EXPECT_EQ(store_.writes, 0);
  auth_.signIn("u1");
  // Covers the user's own document, where the visit time is kept, so marking the visit is bound to
  // fail.
  store_.failPrefix("users/u1");
  EXPECT_NO_THROW(QCoro::waitFor(markNotificationsSeen(&store_, &auth_)));
  EXPECT_FALSE(store_.has("users/u1"));
}

}  // namespace
}  // namespace orv::test
