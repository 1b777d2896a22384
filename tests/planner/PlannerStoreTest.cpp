// The planner's task storage: the stored map, the local copy per user, the
// cloud collection with its merge rule and removals, plans and clearing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "planner/PlannerStore.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

using namespace orv;

namespace {

// Runs PlannerStore against a test cloud store, a fake sign-in and real preferences, and follows
// each change through the lists in memory, the JSON copy under "local_todos" or
// "local_todos_<uid>", and the cloud documents. Tests usually sign in, call open(), change tasks
// with fixed or generated ids, then poll until the uploads arrive, because these finish later than
// the call that starts them. A second client stands for the user's phone: it makes outside edits
// and removals, and cloudIds() uses one to see what really got uploaded.
PlannerTask plannerTask(const QString& id, const QString& title, bool ai = false) {
  PlannerTask t;
  t.id = id;
  t.title = title;
  t.aiGenerated = ai;
  return t;
}

// Keeps the list's order, so comparing the result checks the position of tasks as well as their
// presence.
QStringList titlesOf(const QList<PlannerTask>& list) {
  QStringList out;
  for (const auto& t : list) out.append(t.title);
  return out;
}

class PlannerStoreTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auth_ = std::make_unique<test::FakeAuth>(&store());
  }
  void TearDown() override {
    // The planner goes first because it was given raw pointers to auth_ and to the cloud store,
    // which the base class tears down last.
    planner_.reset();
    auth_.reset();
    CloudFixture::TearDown();
  }
  // Opens the planner's store as the screen does; waits for the first
  // delivery's upload for a cloud user.
  PlannerStore& open() {
    // Destroys the old store before building the next, so two never work on the same local copy at
    // once. A reference returned by an earlier open() is dead from here on.
    planner_.reset();
    planner_ = std::make_unique<PlannerStore>(PlannerServices{&store(), auth_.get(), prefs_.get()});
    bool synced = false;
    QObject::connect(planner_.get(), &PlannerStore::cloudSynced, [&synced] { synced = true; });
    planner_->start();
    // Signed-out and anonymous users are not cloud users, so for them open() returns right after
    // start() without waiting.
    if (planner_->isCloudUser()) {
      EXPECT_TRUE(test::waitUntil([&] { return synced; }));
    }
    return *planner_;
  }
  QStringList cloudIds(const QString& uid) {
    // A separate client sees only what has reached the shared back end, not what the planner's own
    // client still holds. The ids are sorted below so that expectations don't depend on query
    // order.
    auto& reader = secondClient(uid);
    QStringList ids;
    for (const auto& d : test::await(reader.getQuery(cloud::Query(PlannerStore::todosPath(uid)))).docs) ids.append(d.id);
    ids.sort();
    return ids;
  }
  std::unique_ptr<test::FakeAuth> auth_;
  std::unique_ptr<PlannerStore> planner_;
};

// Besides wrong types, the failing reads include an hour of 25: the type is right but no such time
// exists, and it must raise AppError too.
TEST(PlannerTaskMap, WritesEveryKeyAndReadsWithDefaults) {
  PlannerTask t = plannerTask(QStringLiteral("t1"), QStringLiteral("Anatomy"));
  t.startTime = QTime(7, 30);
  t.mcqTarget = 40;
  const cloud::Map m = t.toMap(QStringLiteral("2025-03-07"));
  EXPECT_EQ(m.keys(), (QStringList{"title", "description", "isDone", "isExam", "color", "startTimeHour", "startTimeMinute",
                                   "endTimeHour", "endTimeMinute", "dayKey", "aiGenerated", "isRevision", "mcqTarget"}));
  // Unset values are written as null with their key kept: 7:30 gives hour 7 and minute 30, while
  // the missing end time gives two nulls.
  EXPECT_TRUE(m.value("description").isNull());
  EXPECT_TRUE(m.value("endTimeHour").isNull());
  // The colour is above the largest signed 32-bit number, so it is stored as a 64-bit integer to
  // stay positive.
  EXPECT_EQ(m.value("color"), cloud::Value(qint64(0xFF6C63FF)));
  EXPECT_EQ(PlannerTask::fromMap(m, QStringLiteral("t1")), t);

  // Missing title and colour; a minute without an hour gives no time.
  const PlannerTask sparse = PlannerTask::fromMap(cloud::Map{{"startTimeMinute", 15}}, QStringLiteral("x"));
  EXPECT_EQ(sparse.title, QString());
  EXPECT_EQ(sparse.color, 0xFF6C63FFu);
  EXPECT_FALSE(sparse.startTime.has_value());
  EXPECT_FALSE(sparse.isDone || sparse.isExam || sparse.aiGenerated || sparse.isRevision);

  // A value of another type fails the read.
  for (const cloud::Map& bad : {cloud::Map{{"isDone", "yes"}}, cloud::Map{{"color", "red"}}, cloud::Map{{"title", 3}},
                                cloud::Map{{"startTimeHour", 25}}})
    EXPECT_THROW(PlannerTask::fromMap(bad, QStringLiteral("x")), AppError) << bad.keys().join(',').toStdString();
}

TEST_F(PlannerStoreTest, LocalCopyRoundTripsWithIdsAndCloudDocumentsHaveNone) {
  auth_->signIn(QStringLiteral("alice"));
  PlannerStore& p = open();
  PlannerTask exam = plannerTask(p.newTaskId(), QStringLiteral("Mock exam"));
  exam.isExam = true;
  exam.description = QStringLiteral("Full length");
  exam.endTime = QTime(13, 5);
  p.appendTask(QStringLiteral("2026-03-12"), exam);
  p.appendTask(QStringLiteral("2026-03-12"), plannerTask(p.newTaskId(), QStringLiteral("Revise")));
  const TasksByDay before = p.tasksByDay();

  // Each local entry carries its id, since a JSON list has no other place for it; a cloud document
  // has it in its path.
  const auto json = nlohmann::json::parse(prefs_->stringOr("local_todos_alice").toStdString());
  EXPECT_EQ(json["2026-03-12"][0]["id"], exam.id.toStdString());
  EXPECT_EQ(json["2026-03-12"][0]["dayKey"], "2026-03-12");

  ASSERT_TRUE(test::waitUntil([&] { return cloudIds("alice").size() == 2; }));
  const auto doc = test::await(store().getDocument(PlannerStore::todoPath("alice", exam.id)));
  EXPECT_FALSE(doc.has("id"));
  EXPECT_EQ(doc.get("endTimeMinute"), cloud::Value(5));

  // With the store gone before the restart, the reopened lists can come only from what was saved.
  planner_.reset();
  simulateRestart();
  EXPECT_EQ(open().tasksByDay(), before);
}

TEST_F(PlannerStoreTest, DeliveriesAddAndReplaceInPlaceAndSkipDocumentsWithoutDayKey) {
  auth_->signIn(QStringLiteral("alice"));
  PlannerStore& p = open();
  const QString day = QStringLiteral("2026-03-12");
  p.appendTask(day, plannerTask(QStringLiteral("a"), QStringLiteral("First")));
  p.appendTask(day, plannerTask(QStringLiteral("b"), QStringLiteral("Second")));

  auto& phone = secondClient(QStringLiteral("alice"));
  // Reuses id "a", so the edit must replace the first entry where it stands, while the unknown id
  // "c" goes to the end.
  PlannerTask changed = plannerTask(QStringLiteral("a"), QStringLiteral("First, edited"));
  changed.isDone = true;
  test::await(phone.set(PlannerStore::todoPath("alice", "a"), changed.toMap(day)));
  test::await(phone.set(PlannerStore::todoPath("alice", "c"), plannerTask("c", "From phone").toMap(day)));
  test::await(phone.set(PlannerStore::todoPath("alice", "nodaykey"), cloud::Map{{"title", "Lost"}}));

  ASSERT_TRUE(test::waitUntil([&] { return p.tasksForDay(QDate(2026, 3, 12)).size() == 3; }));
  const auto list = p.tasksForDay(QDate(2026, 3, 12));
  EXPECT_EQ(titlesOf(list), (QStringList{"First, edited", "Second", "From phone"}));
  EXPECT_TRUE(list[0].isDone);
  // Looks through every day, since a document without a day key could otherwise end up under an
  // unexpected one.
  for (const auto& l : p.tasksByDay()) EXPECT_EQ(titlesOf(l).count("Lost"), 0);
  // The local copy follows the delivery.
  EXPECT_TRUE(prefs_->stringOr("local_todos_alice").contains("From phone"));
}

TEST_F(PlannerStoreTest, EachAccountKeepsItsOwnTasksOnOneInstallation) {
  // Made while signed out: carried into the first account that opens the planner.
  PlannerStore& offline = open();
  EXPECT_FALSE(offline.isCloudUser());
  offline.appendTask(QStringLiteral("2026-03-11"), plannerTask("local1", "Made offline"));
  EXPECT_TRUE(prefs_->contains("local_todos"));

  auth_->signIn(QStringLiteral("alice"));
  PlannerStore& a = open();
  EXPECT_EQ(titlesOf(a.tasksForDay(QDate(2026, 3, 11))), QStringList{"Made offline"});
  a.appendTask(QStringLiteral("2026-03-12"), plannerTask(a.newTaskId(), "Alice's task"));
  ASSERT_TRUE(test::waitUntil([&] { return cloudIds("alice").size() == 2; }));
  // The signed-out copy must be gone once Alice has taken it over; left behind, it would be
  // carried into Bob's account next.
  EXPECT_FALSE(prefs_->contains("local_todos"));

  // Sign out and in as another user: none of Alice's tasks appear or upload.
  auth_->signOutNow();
  auth_->signIn(QStringLiteral("bob"));
  PlannerStore& b = open();
  EXPECT_FALSE(b.anyTasks());
  b.appendTask(QStringLiteral("2026-03-13"), plannerTask(b.newTaskId(), "Bob's task"));
  ASSERT_TRUE(test::waitUntil([&] { return cloudIds("bob").size() == 1; }));
  EXPECT_EQ(cloudIds("alice").size(), 2);

  // A user change while the planner is open drops the previous user's tasks.
  auth_->signIn(QStringLiteral("alice"));
  // The same store object, opened for Bob, now has to show Alice's tasks without being reopened.
  ASSERT_TRUE(test::waitUntil([&] { return b.tasksForDay(QDate(2026, 3, 12)).size() == 1; }));
  EXPECT_TRUE(b.tasksForDay(QDate(2026, 3, 13)).isEmpty());
  // An upload that must not happen can't be waited for, so pending events get a chance to run
  // before the counts are checked.
  test::processEvents(5);
  EXPECT_EQ(cloudIds("alice").size(), 2);
  EXPECT_EQ(cloudIds("bob").size(), 1);
}

TEST_F(PlannerStoreTest, RemovalsFromTheCloudReachTheStore) {
  auth_->signIn(QStringLiteral("alice"));
  PlannerStore& p = open();
  const QString day = QStringLiteral("2026-03-12");
  for (const char* id : {"keep", "liveGone", "closedGone"}) p.appendTask(day, plannerTask(id, id));
  ASSERT_TRUE(test::waitUntil([&] { return cloudIds("alice").size() == 3; }));
  test::processEvents(5);

  auto& phone = secondClient(QStringLiteral("alice"));
  test::await(phone.remove(PlannerStore::todoPath("alice", "liveGone")));
  ASSERT_TRUE(test::waitUntil([&] { return p.tasksForDay(QDate(2026, 3, 12)).size() == 2; }));

  // Deleted on the phone while this planner is closed: not written back.
  planner_.reset();
  test::await(phone.remove(PlannerStore::todoPath("alice", "closedGone")));
  PlannerStore& again = open();
  // The local copy still held "closedGone" when the store reopened. The merge has to tell it from
  // a task made offline, which would be uploaded.
  EXPECT_EQ(titlesOf(again.tasksForDay(QDate(2026, 3, 12))), QStringList{"keep"});
  EXPECT_EQ(cloudIds("alice"), QStringList{"keep"});
}

TEST_F(PlannerStoreTest, ClearingTheAiScheduleKeepsDayKeysAndDeletesInTheCloud) {
  auth_->signIn(QStringLiteral("alice"));
  PlannerStore& p = open();
  // The first day holds only AI tasks and the second gets one of the user's own, so clearing must
  // empty one list and thin the other.
  p.addPlanTasks({{QStringLiteral("2026-03-14"), {plannerTask("ai1", "Physiology", true), plannerTask("ai2", "Daily MCQs", true)}},
                  {QStringLiteral("2026-03-15"), {plannerTask("ai3", "Grand Test 1", true)}}});
  p.appendTask(QStringLiteral("2026-03-15"), plannerTask("mine", "My own"));
  ASSERT_TRUE(test::waitUntil([&] { return cloudIds("alice").size() == 4; }));

  EXPECT_EQ(test::await(p.clearAiSchedule()), 3);
  EXPECT_TRUE(p.tasksByDay().contains("2026-03-14"));
  EXPECT_TRUE(p.tasksForDay(QDate(2026, 3, 14)).isEmpty());
  EXPECT_EQ(titlesOf(p.tasksForDay(QDate(2026, 3, 15))), QStringList{"My own"});
  // Read without polling: the result of clearAiSchedule() may arrive only after the cloud
  // deletions are done.
  EXPECT_EQ(cloudIds("alice"), QStringList{"mine"});
  const auto json = nlohmann::json::parse(prefs_->stringOr("local_todos_alice").toStdString());
  EXPECT_TRUE(json.contains("2026-03-14"));
  EXPECT_TRUE(json["2026-03-14"].empty());
  // A second clear finds nothing and reports 0 instead of failing.
  EXPECT_EQ(test::await(p.clearAiSchedule()), 0);
}

TEST_F(PlannerStoreTest, AnonymousUsersStayLocalAndABadCopyIsReportedAndKept) {
  auth_->signIn(QStringLiteral("anon"), /*anonymous=*/true);
  PlannerStore& p = open();
  EXPECT_FALSE(p.isCloudUser());
  p.appendTask(QStringLiteral("2026-03-12"), plannerTask("t", "Local only"));
  test::processEvents(5);
  EXPECT_TRUE(cloudIds("anon").isEmpty());
  EXPECT_TRUE(prefs_->contains("local_todos_anon"));

  // "isDone" is text here, which PlannerTask::fromMap refuses, so the load returns false and the
  // tasks in memory stay as they were.
  prefs_->setString("local_todos_anon", "{\"2026-03-12\": [{\"id\": \"t\", \"isDone\": \"no\"}]}");
  DiagnosticsCapture diag;
  EXPECT_FALSE(p.loadLocalTodos());
  EXPECT_TRUE(diag.containsPrefix("Failed to load local todos: "));
  EXPECT_EQ(titlesOf(p.tasksForDay(QDate(2026, 3, 12))), QStringList{"Local only"});
  // The unreadable copy is left in place, never overwritten by the failed load.
  EXPECT_TRUE(prefs_->stringOr("local_todos_anon").contains("\"no\""));
}

TEST_F(PlannerStoreTest, LargeUploadsGoInSeveralBatches) {
  auth_->signIn(QStringLiteral("alice"));
  PlanTasks plan;
  // 120 days of 6 tasks make 720 distinct ids, "t0_0" to "t119_5", on days from 1 January to 30
  // April 2026. A lost or overwritten task shows up as a lower count.
  for (int d = 0; d < 120; ++d) {
    QList<PlannerTask> day;
    for (int i = 0; i < 6; ++i) day.append(plannerTask(QStringLiteral("t%1_%2").arg(d).arg(i), QStringLiteral("Task")));
    plan.append({dayKey(QDate(2026, 1, 1).addDays(d)), day});
  }
  open().addPlanTasks(plan);
  EXPECT_TRUE(test::waitUntil([&] { return cloudIds("alice").size() == 720; }, 10000));
}

}  // namespace
