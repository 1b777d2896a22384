/*
 * Covers the map and JSON text forms of a break record, and the provider that keeps a log of
 * breaks and a list of custom tags for each owner. Changes are kept locally even when the store
 * refuses them. An account uses keys ending in its uid, such as breaks_alice, while signed-out and
 * anonymous sessions share the plain breaks key and upload nothing. Signing in adds cloud breaks
 * that the local log lacks. The in-memory store and fake session let the tests seed, hold, fail
 * and count cloud calls.
 */
#include <gtest/gtest.h>

#include "common/Diagnostics.h"
#include "notifications/MemoryStore.h"
#include "platform/cloud/Value.h"
#include "studylog/BreaksProvider.h"
#include "support/FakeAuth.h"
#include "support/TestSupport.h"

namespace orv::test {
namespace {

using cloud::Map;
using cloud::Value;

TEST(BreakRecordTest, MapFormAndReading) {
  const BreakRecord r{"b1", "2026-03-10", 300, "Meals", 1773130000000};
  EXPECT_EQ(r.toMap().keys(), (QStringList{"id", "dateStr", "durationSeconds", "tag", "timestamp"}));
  EXPECT_TRUE(r.toMap().value("durationSeconds").isInt());
  EXPECT_EQ(BreakRecord::fromMap(r.toMap(), "b1"), r);

  // An empty document reads with the defaults and the given id.
  EXPECT_EQ(BreakRecord::fromMap(Map{}, "doc9"), (BreakRecord{"doc9", "", 0, "Others", 0}));
  // The id inside the data does not count.
  EXPECT_EQ(BreakRecord::fromMap(Map{{"id", "other"}}, "doc9").id, QStringLiteral("doc9"));

  // A missing field takes its default, but a field of the wrong type throws. Text that looks like
  // a number and fractional numbers are not converted.
  const std::vector<std::pair<const char*, Map>> wrong = {
      {"text duration", Map{{"durationSeconds", "300"}}},
      {"fractional timestamp", Map{{"timestamp", 1.5}}},
      {"number as tag", Map{{"tag", 3}}},
  };
  for (const auto& [what, m] : wrong) {
    SCOPED_TRACE(what);
    EXPECT_THROW(BreakRecord::fromMap(m, "x"), AppError);
  }

  // The preference text keeps the key order and the integers.
  EXPECT_EQ(BreakRecord::toJsonText({r}).toStdString(),
            R"([{"id":"b1","dateStr":"2026-03-10","durationSeconds":300,"tag":"Meals","timestamp":1773130000000}])");
  EXPECT_EQ(BreakRecord::fromJsonText(BreakRecord::toJsonText({r, r})), (std::vector<BreakRecord>{r, r}));
  // Four ways to fail: text that is not JSON, JSON that is not an array, a record without an id,
  // and a fractional duration. Unlike fromMap, the text form has no document id to fall back on,
  // so the id is required.
  for (const char* bad : {"not json", "{}", R"([{"dateStr":"2026-03-10"}])", R"([{"id":"a","durationSeconds":2.5}])"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(BreakRecord::fromJsonText(QString::fromUtf8(bad)), AppError);
  }
}

class BreaksProviderTest : public ProfileTest {
 protected:
  void SetUp() override { ProfileTest::SetUp(); }
  void TearDown() override {
    // The provider holds references into the profile, so it must go before the base class tears
    // that down.
    provider_.reset();
    ProfileTest::TearDown();
  }
  // Built on first use, so a test can sign in or fill the store before the provider loads. Some
  // tests call it only for that construction.
  BreaksProvider& provider() {
    if (!provider_) provider_ = std::make_unique<BreaksProvider>(*prefs_, &store_, &auth_);
    return *provider_;
  }
  // This helper and ids() use provider_ directly, so provider() must have been called before them.
  QStringList tags() const { return provider_->customTags(); }
  QStringList ids() const {
    QStringList out;
    for (const auto& b : provider_->breaks()) out << b.id;
    return out;
  }
  // Puts a document straight into the store, the way a break logged on another device would
  // appear.
  void cloudBreak(const QString& uid, const BreakRecord& r) { store_.put("users/" + uid + "/breaks/" + r.id, r.toMap()); }

  MemoryStore store_;
  FakeAuth auth_;
  // Declared last so that it is destroyed first, while the store and session it points to still
  // exist.
  std::unique_ptr<BreaksProvider> provider_;
};

TEST_F(BreaksProviderTest, AddBreakSavesFirstThenUploadsTheWholeDocument) {
  auth_.signIn("alice");
  int notified = 0;
  QObject::connect(&provider(), &BreaksProvider::changed, [&] { ++notified; });
  // waitFor runs the event loop until the task ends, so both the local save and the upload attempt
  // are over when the checks start.
  QCoro::waitFor(provider().addBreak("2026-03-10", 420, "Snack"));

  ASSERT_EQ(provider().breaks().size(), 1u);
  const BreakRecord r = provider().breaks().front();
  EXPECT_EQ(r.id.size(), 36);
  // The fixture's clock supplies the time, which allows an exact comparison.
  EXPECT_EQ(r.timestamp, clock_->nowMs());
  EXPECT_EQ(r.tag, QStringLiteral("Snack"));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(prefs_->stringOr("breaks_alice"), BreakRecord::toJsonText({r}));
  EXPECT_EQ(store_.data("users/alice/breaks/" + r.id), r.toMap());

  // A failed upload keeps the local record and prints the error.
  store_.failPrefix("users/alice/breaks");
  DiagnosticsCapture diag;
  QCoro::waitFor(provider().addBreak("2026-03-10", 60, "Rest"));
  EXPECT_EQ(provider().breaks().size(), 2u);
  EXPECT_TRUE(diag.contains("Error syncing break to cloud: store offline"));
  simulateRestart();
  // Both records are read back after the restart, including the one whose upload failed.
  EXPECT_EQ(BreakRecord::fromJsonText(prefs_->stringOr("breaks_alice")).size(), 2u);
}

TEST_F(BreaksProviderTest, EachAccountAndTheDeviceKeepTheirOwnLog) {
  // Signed out: the device's own log, never uploaded.
  QCoro::waitFor(provider().addBreak("2026-03-10", 120, "Meals"));
  const QString deviceBreak = ids().front();
  EXPECT_TRUE(prefs_->contains("breaks"));

  cloudBreak("alice", {"a-cloud", "2026-03-09", 600, "Game", 5});
  auth_.signIn("alice");
  processEvents();
  EXPECT_EQ(provider().ownerUid(), QStringLiteral("alice"));
  // Only alice's cloud break is listed; the break logged while signed out is not moved into her
  // account.
  EXPECT_EQ(ids(), QStringList{"a-cloud"});
  QCoro::waitFor(provider().addBreak("2026-03-10", 200, "Rest"));
  QCoro::waitFor(provider().addCustomTag("Walk"));
  EXPECT_FALSE(store_.has("users/alice/breaks/" + deviceBreak));

  // The next account sees none of alice's breaks or tags and uploads none of them.
  auth_.signIn("bob");
  processEvents();
  EXPECT_TRUE(provider().breaks().empty());
  EXPECT_TRUE(tags().isEmpty());
  QCoro::waitFor(provider().addBreak("2026-03-10", 90, "Snack"));
  QCoro::waitFor(provider().addCustomTag("Nap"));
  int bobDocs = 0;
  // has() adds 0 or 1 for each id, so a total of 0 means that neither the device's break nor
  // alice's was uploaded for bob.
  for (const QString& id : QStringList{deviceBreak, "a-cloud"}) bobDocs += store_.has("users/bob/breaks/" + id);
  EXPECT_EQ(bobDocs, 0);
  EXPECT_EQ(store_.data("users/bob").value("customBreakTags").toStringList(), QStringList{"Nap"});

  // Signing out clears nothing and brings the device's log back.
  auth_.signOutNow();
  // No events are processed in between, so the switch back to the device's log must be complete
  // when signOutNow returns.
  EXPECT_EQ(ids(), QStringList{deviceBreak});
  auth_.signIn("alice", /*anonymous=*/false);
  processEvents();
  // The two are a-cloud and the 200-second break alice logged herself.
  EXPECT_EQ(provider().breaks().size(), 2u);
  EXPECT_EQ(tags(), QStringList{"Walk"});

  // An anonymous session uses the device's log and stays off the cloud.
  const int writes = store_.writes;
  auth_.signIn("anon1", /*anonymous=*/true);
  processEvents();
  EXPECT_EQ(ids(), QStringList{deviceBreak});
  QCoro::waitFor(provider().addBreak("2026-03-10", 70, "Rest"));
  EXPECT_EQ(store_.writes, writes);

  // And everything is there again after a restart.
  provider_.reset();
  simulateRestart();
  auth_.signIn("bob");
  EXPECT_EQ(provider().breaks().size(), 1u);
  EXPECT_EQ(tags(), QStringList{"Nap"});
}

TEST_F(BreaksProviderTest, SignInAddsOnlyCloudBreaksItDoesNotHold) {
  auth_.signIn("alice");
  QCoro::waitFor(provider().addBreak("2026-03-10", 300, "Meals"));
  const BreakRecord local = provider().breaks().front();
  // Dropping the provider lets the cloud be prepared first; the next provider() call then loads
  // the saved log and merges with what the store holds.
  provider_.reset();

  // The cloud copy of the local record differs; one document is empty, one malformed.
  cloudBreak("alice", {local.id, "2026-01-01", 9999, "Game", 1});
  store_.put("users/alice/breaks/empty", Map{});
  store_.put("users/alice/breaks/broken", Map{{"durationSeconds", "long"}});
  cloudBreak("alice", {"zz-last", "2026-03-08", 45, "Rest", 7});
  // Taken after the documents are put in place, so that only writes made by the provider can
  // change the count.
  const int writes = store_.writes;

  DiagnosticsCapture diag;
  provider();
  processEvents();
  // The local record stays in front and the new cloud breaks follow. The malformed document is
  // left out without stopping the others from being added.
  EXPECT_EQ(ids(), (QStringList{local.id, "empty", "zz-last"}));
  // For an id held on both sides the local record wins, so the duration stays 300 and does not
  // become 9999.
  EXPECT_EQ(provider().breaks()[0], local);
  EXPECT_EQ(provider().breaks()[1], (BreakRecord{"empty", "", 0, "Others", 0}));
  EXPECT_TRUE(diag.containsPrefix("Error syncing breaks from cloud: "));
  EXPECT_EQ(store_.writes, writes);  // nothing uploaded, the cloud copy untouched
  EXPECT_EQ(BreakRecord::fromJsonText(prefs_->stringOr("breaks_alice")).size(), 3u);

  // A read that fails outright changes nothing.
  store_.failPrefix("users/alice/breaks");
  diag.clear();
  // Signing in again as the same user starts another cloud read, which is how this test reaches
  // the failing one.
  auth_.signIn("alice");
  processEvents();
  EXPECT_TRUE(diag.contains("Error syncing breaks from cloud: store offline"));
  EXPECT_EQ(provider().breaks().size(), 3u);
}

TEST_F(BreaksProviderTest, CloudReadFinishingAfterAnAccountChangeIsDropped) {
  cloudBreak("alice", {"a1", "2026-03-09", 600, "Game", 5});
  store_.put("users/alice", Map{{"customBreakTags", Value::fromStringList({"Walk"})}});
  // Reads are held so that alice's is still unanswered when bob signs in. It is released only
  // after the owner has changed.
  store_.holdReads(true);
  auth_.signIn("alice");
  provider();
  auth_.signIn("bob");
  store_.holdReads(false);
  store_.release();
  processEvents();
  EXPECT_EQ(provider().ownerUid(), QStringLiteral("bob"));
  EXPECT_TRUE(provider().breaks().empty());
  EXPECT_TRUE(tags().isEmpty());
  // Nothing may be saved under bob's key either; otherwise alice's breaks would show up in his log
  // at the next load.
  EXPECT_FALSE(prefs_->contains("breaks_bob"));
}

TEST_F(BreaksProviderTest, UpdateAndDelete) {
  auth_.signIn("alice");
  QCoro::waitFor(provider().addBreak("2026-03-10", 300, "Meals"));
  QCoro::waitFor(provider().addBreak("2026-03-10", 100, "Snack"));
  const QString first = ids()[0];
  const QString stored = prefs_->stringOr("breaks_alice");
  const int writes = store_.writes;

  QCoro::waitFor(provider().updateBreak("missing", 1, "Rest", 2));
  // An unknown id changes neither the stored text nor the count of cloud writes.
  EXPECT_EQ(prefs_->stringOr("breaks_alice"), stored);
  EXPECT_EQ(store_.writes, writes);

  QCoro::waitFor(provider().updateBreak(first, 360, "Rest", 42));
  const BreakRecord updated{first, "2026-03-10", 360, "Rest", 42};
  EXPECT_EQ(provider().breaks()[0], updated);  // same place
  EXPECT_EQ(store_.data("users/alice/breaks/" + first), updated.toMap());

  // Deleting an id nobody has still saves and still sends the cloud delete.
  const int deletes = store_.deletes;
  QCoro::waitFor(provider().deleteBreak("missing"));
  EXPECT_EQ(store_.deletes, deletes + 1);
  QCoro::waitFor(provider().deleteBreak(first));
  EXPECT_EQ(provider().breaks().size(), 1u);
  EXPECT_FALSE(store_.has("users/alice/breaks/" + first));

  store_.failPrefix("users/alice/breaks");
  DiagnosticsCapture diag;
  QCoro::waitFor(provider().deleteBreak(ids()[0]));
  // The local removal stands even though the cloud refused the delete.
  EXPECT_TRUE(provider().breaks().empty());
  EXPECT_TRUE(diag.contains("Error deleting break from cloud: store offline"));
}

TEST_F(BreaksProviderTest, CustomTags) {
  auth_.signIn("alice");
  // Five calls leave three tags: the empty one and the second "Walk" are ignored, while "walk"
  // counts as a different tag because the comparison is case-sensitive.
  for (const char* t : {"Walk", "", "Walk", "walk", "Rest"}) QCoro::waitFor(provider().addCustomTag(t));
  EXPECT_EQ(tags(), (QStringList{"Walk", "walk", "Rest"}));
  EXPECT_EQ(prefs_->stringListOr("customTags_alice"), tags());
  EXPECT_EQ(store_.data("users/alice").value("customBreakTags").toStringList(), tags());

  const int writes = store_.writes;
  QCoro::waitFor(provider().removeCustomTag("Nope"));
  EXPECT_EQ(store_.writes, writes);
  QCoro::waitFor(provider().removeCustomTag("walk"));
  EXPECT_EQ(tags(), (QStringList{"Walk", "Rest"}));

  // At sign-in: a document without the field keeps the local tags ...
  store_.put("users/alice", Map{{"username", "alice"}});
  auth_.signIn("alice");
  processEvents();
  EXPECT_EQ(tags(), (QStringList{"Walk", "Rest"}));
  // ... an empty list empties them, and other elements become text.
  store_.put("users/alice", Map{{"customBreakTags", Value(cloud::Array{})}});
  auth_.signIn("alice");
  processEvents();
  EXPECT_TRUE(tags().isEmpty());
  // The cloud's tag list replaces the local one, unlike breaks, which are merged. The number 7 is
  // kept as the text "7".
  store_.put("users/alice", Map{{"customBreakTags", Value(cloud::Array{Value("Nap"), Value(7)})}});
  auth_.signIn("alice");
  processEvents();
  EXPECT_EQ(tags(), (QStringList{"Nap", "7"}));
}

TEST_F(BreaksProviderTest, UnreadableStoredBreaksAreReportedAndKept) {
  // Valid JSON, but the record has no id, so reading it throws and the log starts out empty.
  prefs_->setString("breaks", "[{\"dateStr\":\"2026-03-10\"}]");
  DiagnosticsCapture diag;
  provider();
  EXPECT_TRUE(provider().breaks().empty());
  EXPECT_TRUE(diag.containsPrefix("Error loading breaks locally: "));
  // Logging a new break does not lose what could not be read.
  QCoro::waitFor(provider().addBreak("2026-03-10", 70, "Rest"));
  // The unreadable text is kept word for word under a key of its own, so saving the new log under
  // breaks does not destroy it.
  EXPECT_EQ(prefs_->stringOr("breaks.unreadable"), QStringLiteral("[{\"dateStr\":\"2026-03-10\"}]"));
  EXPECT_EQ(BreakRecord::fromJsonText(prefs_->stringOr("breaks")).size(), 1u);
}

}  // namespace
}  // namespace orv::test
