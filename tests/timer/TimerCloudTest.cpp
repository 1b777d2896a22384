// The timer against the embedded cloud store: two devices of one user (each
// with its own preference store, device id and store client) share the
// session anchor, the day documents, the leaderboard entries and the
// settings in the user document.
#include <gtest/gtest.h>

#include "TimerTestSupport.h"
#include "common/Diagnostics.h"
#include "platform/AppInfo.h"
#include "platform/cloud/AccessPolicy.h"
#include "platform/cloud/Value.h"
#include "support/CloudFixture.h"
#include "timer/TimerPrefKeys.h"
#include "timer/TimerTestSeam.h"

namespace orv::test {
namespace {

using cloud::Map;
using cloud::Timestamp;
using cloud::Value;

void setKeys(Preferences& prefs, std::initializer_list<std::pair<const char*, QVariant>> keys) {
  QList<std::pair<QString, QVariant>> changes;
  for (const auto& [k, v] : keys) changes.append({QString::fromLatin1(k), v});
  ASSERT_TRUE(prefs.setMany(changes));
}

// The back end's rules, with a switch that makes every day-document write fail
// (a device that is offline for that write).
// Refuses writes of day documents while on (on top of the back end's rules).
class SwitchablePolicy final : public cloud::AccessPolicy {
 public:
  bool refuseDayDocuments = false;
  cloud::AccessDecision decide(const cloud::AccessRequest& r) const override {
    if (refuseDayDocuments && !r.isRead() && r.path.contains(QLatin1String("/dailyStats/")))
      return cloud::AccessDecision::deny(QStringLiteral("offline"));
    return cloud::AccessDecision::allow();
  }
};

class TimerCloudTest : public CloudFixture {
 protected:
  struct Device {
    std::unique_ptr<Preferences> ownPrefs;  // null: the profile's store
    FakeAuth auth;
    RecordingNotifications notes;
    cloud::EmbeddedDocumentStore* store = nullptr;
    TimerRig rig;
    std::unique_ptr<TimerProvider>& timer = rig.timer;
    std::vector<LoggedSession> sessions;
    Preferences* profilePrefs = nullptr;  // the profile's store, set by the fixture
    Preferences& prefs() { return ownPrefs ? *ownPrefs : *profilePrefs; }
  };

  static auth::AuthUser alice() {
    auth::AuthUser u;
    u.uid = QStringLiteral("alice");
    u.email = QStringLiteral("alice.w@example.com");
    return u;
  }

  void simulateRestart() override {
    CloudFixture::simulateRestart();
    a_.profilePrefs = b_.profilePrefs = prefs_.get();
  }

  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("alice"));
    policy_ = std::make_shared<SwitchablePolicy>();
    store().addRestriction(policy_);
    a_.store = &store();
    a_.profilePrefs = b_.profilePrefs = prefs_.get();
    b_.store = &secondClient(QStringLiteral("alice"));
    b_.store->addRestriction(policy_);
    b_.ownPrefs = std::make_unique<Preferences>(paths_.dataDir + QStringLiteral("/device-b-preferences.json"));
  }
  void TearDown() override {
    a_.timer.reset();
    b_.timer.reset();
    b_.ownPrefs.reset();
    CloudFixture::TearDown();
  }

  // Creates the device's provider for alice (signed in) and lets its loads run.
  TimerProvider& open(Device& d) {
    d.rig.reset();
    d.auth.setUser(alice());
    TimerServices services;
    services.cloud = std::make_shared<StoreTimerCloud>(d.store);
    services.notifications = &d.notes;
    services.auth = &d.auth;
    d.rig.make(d.prefs(), services);
    d.timer->setHooks({.onSessionComplete = [&d](qint64 s, const QDateTime& a, const QDateTime& b) {
      d.sessions.push_back({s, a, b});
    }});
    processEvents();
    return *d.timer;
  }

  void setNowAt(const QDateTime& t) { clock_->setNow(t); }
  // Lets seconds pass with every timer firing, then lets the listeners deliver.
  void run(qint64 seconds) {
    clock_->advance(seconds * 1000);
    processEvents();
  }

  Map doc(const QString& path) { return await(store().getDocument(path)).data; }
  bool exists(const QString& path) { return await(store().getDocument(path)).exists; }
  static QString today() { return QStringLiteral("2026-03-10"); }
  static QString dayDoc(const QString& day) { return QStringLiteral("users/alice/dailyStats/") + day; }
  static qint64 hourSum(const QList<qint64>& hours) {
    qint64 sum = 0;
    for (qint64 h : hours) sum += h;
    return sum;
  }

  std::shared_ptr<SwitchablePolicy> policy_;
  Device a_, b_;
};

// ---------------------------------------------------------------------------
// Session anchor

TEST_F(TimerCloudTest, ARunIsMirroredOnTheOtherDeviceAndAStopThereEndsItEverywhere) {
  auto& a = open(a_);
  auto& b = open(b_);
  ASSERT_NE(TimerTestSeam(a).deviceId(), TimerTestSeam(b).deviceId());

  a.startTimer();
  processEvents();
  EXPECT_TRUE(b.isRunning());  // at once, not only at the first heartbeat
  run(30);                   // A's first heartbeat
  EXPECT_EQ(b.elapsedSeconds(), 30);
  a.setSelectedSubject(QStringLiteral("chem"));  // rewrites the anchor at once
  processEvents();
  EXPECT_EQ(b.selectedSubjectId(), QStringLiteral("chem"));
  run(100);
  EXPECT_EQ(a.elapsedSeconds(), 130);
  EXPECT_EQ(b.elapsedSeconds(), 130);
  // The mirror counts no study seconds and keeps no run anchor.
  EXPECT_EQ(b.sessionSeconds(), 0);
  EXPECT_EQ(hourSum(b.hourly()), 0);
  EXPECT_FALSE(b_.prefs().contains(QStringLiteral("run_anchor_active")));
  EXPECT_EQ(doc(QStringLiteral("users/alice/currentSession/state")).value("lastDeviceId"), Value(TimerTestSeam(a).deviceId()));

  const QDateTime stoppedAt = clock_->now();
  b.stopTimer();
  processEvents();
  EXPECT_TRUE(b_.sessions.empty());  // nothing was counted on B
  EXPECT_EQ(b.todayTotal(), 130);
  // A stops too; its counted seconds are logged as the segment they are, ending at the stop.
  EXPECT_FALSE(a.isRunning());
  ASSERT_EQ(a_.sessions.size(), 1u);
  EXPECT_EQ(a_.sessions[0].seconds, 130);
  EXPECT_EQ(a_.sessions[0].end, stoppedAt);
  EXPECT_EQ(a.sessionSeconds(), 0);
  EXPECT_EQ(a.elapsedSeconds(), 0);
  EXPECT_FALSE(a_.prefs().contains(QStringLiteral("run_anchor_active")));
  EXPECT_EQ(a.longestToday(), 130);
  EXPECT_EQ(a.todayTotal(), 130);  // through the day document B flushed
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(130));
  // The hours and the longest segment, counted only on A, reach the day document at A's stop.
  const auto docHours = parseHourlyText(*doc(dayDoc(today())).value("hourlyString").asString());
  ASSERT_TRUE(docHours.has_value());
  EXPECT_EQ(hourSum(*docHours), 130);
  EXPECT_EQ(doc(dayDoc(today())).value("longestSession"), Value(130));

  // A's next segment starts from nothing.
  a.startTimer();
  run(10);
  a.stopTimer();
  processEvents();
  ASSERT_EQ(a_.sessions.size(), 2u);
  EXPECT_EQ(a_.sessions[1].seconds, 10);
  EXPECT_EQ(a_.sessions[1].start, clock_->now().addSecs(-10));
  EXPECT_FALSE(b.isRunning());
  EXPECT_EQ(b.todayTotal(), 140);
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(140));
}

TEST_F(TimerCloudTest, StatesWrittenByAnotherDevice) {
  auto& a = open(a_);
  auto& other = secondClient(QStringLiteral("alice"));
  const QString path = QStringLiteral("users/alice/currentSession/state");
  const qint64 now = clock_->nowMs();
  auto write = [&](const QString& device, bool running, qint64 seconds, qint64 startedAgo, qint64 heartbeatAgo) {
    await(other.setMerge(path, Map{{"isRunning", running},
                                   {"accumulatedSeconds", seconds},
                                   {"subjectId", "bio"},
                                   {"runStartedAt", Value(Timestamp::fromMs(now - startedAgo * 1000))},
                                   {"mode", "stopwatch"},
                                   {"lastDeviceId", device},
                                   {"lastHeartbeat", Value(Timestamp::fromMs(now - heartbeatAgo * 1000))}}));
    processEvents();
  };
  DiagnosticsCapture diag;

  write(TimerTestSeam(a).deviceId(), true, 100, 0, 0);  // the own device's write changes nothing
  EXPECT_FALSE(a.isRunning());
  EXPECT_FALSE(a.selectedSubjectId().has_value());

  write(QStringLiteral("phone"), true, 100, 0, 5 * 60);
  EXPECT_TRUE(diag.contains(QStringLiteral(
      "[TimerProvider] Remote anchor stale (5m since heartbeat) — treating as paused.")));
  EXPECT_FALSE(a.isRunning());
  EXPECT_EQ(a.selectedSubjectId(), QStringLiteral("bio"));  // taken running or not

  // 4 whole minutes is still running: 100 s plus the 50 s since they were taken.
  diag.clear();
  write(QStringLiteral("phone"), true, 100, 50, 4 * 60 + 50);
  EXPECT_TRUE(diag.lines().isEmpty());
  EXPECT_TRUE(a.isRunning());
  EXPECT_EQ(a.elapsedSeconds(), 150);
  run(3);
  EXPECT_EQ(a.elapsedSeconds(), 153);
  EXPECT_EQ(a.sessionSeconds(), 0);
  EXPECT_EQ(hourSum(a.hourly()), 0);

  // The phone goes silent: once its last heartbeat is 5 whole minutes old the mirror stops.
  run(6);
  EXPECT_TRUE(a.isRunning());  // 4 min 59 s
  run(1);
  EXPECT_FALSE(a.isRunning());
  EXPECT_TRUE(diag.contains(QStringLiteral(
      "[TimerProvider] Remote anchor stale (5m since heartbeat) — treating as paused.")));
  EXPECT_EQ(a.todayTotal(), 0);  // a mirror counts nothing
  EXPECT_TRUE(a_.sessions.empty());

  // A stop of the mirrored run takes the delivered seconds (0 from a stop).
  write(QStringLiteral("phone"), true, 20, 0, 0);
  ASSERT_TRUE(a.isRunning());
  write(QStringLiteral("phone"), false, 0, 0, 0);
  EXPECT_FALSE(a.isRunning());
  EXPECT_EQ(a.elapsedSeconds(), 0);
  EXPECT_EQ(clock_->activeTimerCount(), 1);  // the minute check only
}

TEST_F(TimerCloudTest, ARunRestoredAfterARestartAcrossMidnightCreditsBothDayDocuments) {
  // Started 21:00, app closed at 22:00, opened again at 09:00 the next day.
  setNowAt(localTime(2026, 3, 10, 21, 0, 0));
  auto& a = open(a_);
  a.setSelectedSubject(QStringLiteral("physics"));
  a.startTimer();
  run(3600);
  a_.timer.reset();
  simulateRestart();
  setNowAt(localTime(2026, 3, 11, 9, 0, 0));

  auto& again = open(a_);
  processEvents();
  EXPECT_TRUE(again.isRunning());
  EXPECT_EQ(again.elapsedSeconds(), 9 * 3600);
  const Map closing = doc(dayDoc(QStringLiteral("2026-03-10")));
  EXPECT_EQ(closing.value("totalSeconds"), Value(3 * 3600));
  EXPECT_EQ(closing.value("longestSession"), Value(3 * 3600));
  EXPECT_EQ(doc(QStringLiteral("leaderboard_daily/2026-03-10_alice")).value("totalSeconds"), Value(3 * 3600));
  // The anchor the restored run wrote is this device's: the listener ignores it.
  EXPECT_EQ(doc(QStringLiteral("users/alice/currentSession/state")).value("isRunning"), Value(true));

  again.stopTimer();
  processEvents();
  EXPECT_EQ(doc(dayDoc(QStringLiteral("2026-03-11"))).value("totalSeconds"), Value(9 * 3600));
  // Nine hours is the longest possible segment that still counts.
  EXPECT_EQ(doc(QStringLiteral("leaderboard_daily/2026-03-11_alice")).value("totalSeconds"), Value(9 * 3600));
  EXPECT_EQ(doc(QStringLiteral("leaderboard_weekly/2026-03-09_alice")).value("totalSeconds"), Value(12 * 3600));
  EXPECT_EQ(doc(QStringLiteral("leaderboard_monthly/2026-03_alice")).value("totalSeconds"), Value(12 * 3600));
}

// ---------------------------------------------------------------------------
// Day documents

TEST_F(TimerCloudTest, DayDocumentsKeepTheLargerValueAcrossDevices) {
  auto hours = [](int hour, qint64 v, int hour2 = -1, qint64 v2 = 0) {
    QList<qint64> h(24, 0);
    h[hour] = v;
    if (hour2 >= 0) h[hour2] = v2;
    return formatHourlyText(h);
  };
  // A holds the larger figure of 5 March, B (stale) the larger of 6 March.
  setKeys(a_.prefs(), {{"total_2026-03-05", qint64(5000)}, {"hourly_2026-03-05", hours(10, 5000)},
                      {"total_2026-03-06", qint64(2000)}});
  setKeys(b_.prefs(), {{"total_2026-03-05", qint64(1000)}, {"hourly_2026-03-05", hours(10, 1000, 11, 200)},
                      {"longest_2026-03-05", qint64(900)}, {"total_2026-03-06", qint64(7000)}});
  auto& a = open(a_);
  auto& b = open(b_);
  await(a.syncDailyTotals());
  for (auto* t : {&a, &b}) {
    EXPECT_EQ(t->dayTotals().value(QDate(2026, 3, 5)), 5000);
    EXPECT_EQ(t->dayTotals().value(QDate(2026, 3, 6)), 7000);
  }
  const Map fifth = doc(dayDoc(QStringLiteral("2026-03-05")));
  EXPECT_EQ(fifth.value("totalSeconds"), Value(5000));
  EXPECT_EQ(fifth.value("longestSession"), Value(900));
  EXPECT_EQ(fifth.value("hourlyString"), Value(hours(10, 5000, 11, 200)));
  EXPECT_EQ(b_.prefs().intOr("total_2026-03-05"), 5000);
  EXPECT_EQ(a_.prefs().stringOr("hourly_2026-03-05"), hours(10, 5000, 11, 200));

  // Today: each device's finished segments add up through the document.
  a.startTimer();
  run(600);
  a.stopTimer();
  processEvents();
  EXPECT_EQ(b.todayTotal(), 600);
  b.startTimer();
  run(300);
  b.stopTimer();
  processEvents();
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(900));
  EXPECT_EQ(a.todayTotal(), 900);
  EXPECT_EQ(b.todayTotal(), 900);

  // A flush of a smaller total leaves the document's and raises the local one.
  TimerTestSeam(a).setTodayTotal(300);
  await(TimerTestSeam(a).syncTodayStats(true));
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(900));
  EXPECT_EQ(a.todayTotal(), 900);
  EXPECT_EQ(a_.prefs().intOr("total_2026-03-10"), 900);
}

TEST_F(TimerCloudTest, AManualCorrectionSurvivesTheNextSyncAndStop) {
  a_.prefs().setInt("total_2026-03-05", 5000);
  b_.prefs().setInt("total_2026-03-05", 5000);
  auto& a = open(a_);
  auto& b = open(b_);
  a.startTimer();
  run(5000);
  a.stopTimer();
  processEvents();
  ASSERT_EQ(b.todayTotal(), 5000);

  // A timed session of today shortened by 2000 s in the daily report.
  await(a.subtractDailyTime(today(), 2000));
  processEvents();
  const Map day = doc(dayDoc(today()));
  EXPECT_EQ(day.value("totalSeconds"), Value(3000));
  EXPECT_GT(day.value("correctedAt").toInt(), 0);
  EXPECT_EQ(doc("users/alice/daily_stats/2026-03-10").value("totalSeconds"), Value(3000));
  EXPECT_EQ(doc("leaderboard_daily/2026-03-10_alice").value("totalSeconds"), Value(3000));  // pushed again at once
  EXPECT_EQ(b.todayTotal(), 3000);  // the other device takes the exact total
  EXPECT_EQ(b_.prefs().intOr("total_2026-03-10"), 3000);

  await(a.syncDailyTotals());
  await(b.syncDailyTotals());
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(3000));
  a.startTimer();
  run(100);
  a.stopTimer();
  processEvents();
  b.startTimer();
  run(50);
  b.stopTimer();
  processEvents();
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(3150));
  EXPECT_EQ(a.todayTotal(), 3150);
  EXPECT_EQ(b.todayTotal(), 3150);

  // A past day lowered on A: B, which still holds the old figure, takes the
  // correction at its next full sync instead of raising the day back.
  await(a.subtractDailyTime(QStringLiteral("2026-03-05"), 2000));
  EXPECT_EQ(doc(dayDoc(QStringLiteral("2026-03-05"))).value("totalSeconds"), Value(3000));
  EXPECT_EQ(b_.prefs().intOr("total_2026-03-05"), 5000);
  await(b.syncDailyTotals());
  EXPECT_EQ(doc(dayDoc(QStringLiteral("2026-03-05"))).value("totalSeconds"), Value(3000));
  EXPECT_EQ(b_.prefs().intOr("total_2026-03-05"), 3000);
  EXPECT_EQ(b.dayTotals().value(QDate(2026, 3, 5)), 3000);

  // A correction whose day-document write failed is kept and written exactly by the next sync.
  policy_->refuseDayDocuments = true;
  await(b.subtractDailyTime(QStringLiteral("2026-03-05"), 1000));
  policy_->refuseDayDocuments = false;
  EXPECT_EQ(doc(dayDoc(QStringLiteral("2026-03-05"))).value("totalSeconds"), Value(3000));
  await(a.syncDailyTotals());  // A's larger 3000 does not win over B's pending correction...
  await(b.syncDailyTotals());  // ...which B writes now
  EXPECT_EQ(doc(dayDoc(QStringLiteral("2026-03-05"))).value("totalSeconds"), Value(2000));
  await(a.syncDailyTotals());
  EXPECT_EQ(a.dayTotals().value(QDate(2026, 3, 5)), 2000);
}

TEST_F(TimerCloudTest, AnImpossibleTodayIsZeroedInTheDocumentAndLeavesTheBoard) {
  setNowAt(localTime(2026, 3, 10, 8, 0, 0));
  a_.prefs().setInt("total_2026-03-10", 28921);  // 8 h + 121 s
  await(store().setMerge(dayDoc(today()), Map{{"totalSeconds", 28921}, {"correctedAt", 0}}));
  await(store().setMerge("leaderboard_daily/2026-03-10_alice",
                         Map{{"uid", "alice"}, {"dateStr", "2026-03-10"}, {"totalSeconds", 28921}}));
  DiagnosticsCapture diag;
  auto& a = open(a_);
  EXPECT_EQ(a.todayTotal(), 0);
  const Map day = doc(dayDoc(today()));
  EXPECT_EQ(day.value("totalSeconds"), Value(0));
  EXPECT_EQ(day.value("hourlyString"), Value(formatHourlyText(QList<qint64>(24, 0))));
  EXPECT_FALSE(exists("leaderboard_daily/2026-03-10_alice"));
  EXPECT_TRUE(diag.contains("[TimerProvider] Corrected impossible daily total for 2026-03-10"));

  // Another device holding the impossible figure takes the zero instead of raising it back.
  b_.prefs().setInt("total_2026-03-10", 28921);
  auto& b = open(b_);
  EXPECT_EQ(b.todayTotal(), 0);
  EXPECT_EQ(doc(dayDoc(today())).value("totalSeconds"), Value(0));
}

// ---------------------------------------------------------------------------
// Leaderboard entries

TEST_F(TimerCloudTest, LeaderboardEntriesTheirSumsAndTheirThrottle) {
  // Tuesday 10 March; the week starts Monday 9 March.
  setKeys(a_.prefs(), {{"total_2026-03-08", qint64(500)},      // Sunday: last week
                      {"total_2026-03-09", qint64(1000)},     // Monday
                      {"total_2026-03-02", qint64(72001)},    // impossible: left out whole
                      {"total_2026-03-03", qint64(72000)}});  // counted in full
  await(backEndStore().setMerge("users/alice", Map{{"username", "  Maya  "}}));  // as the username change left it
  auto& a = open(a_);
  a.startTimer();
  run(600);
  a.stopTimer();
  processEvents();
  const Map daily = doc("leaderboard_daily/2026-03-10_alice");
  EXPECT_EQ(daily.value("uid"), Value("alice"));
  EXPECT_EQ(daily.value("name"), Value("Maya"));
  EXPECT_EQ(daily.value("photoUrl"), Value(""));
  EXPECT_EQ(daily.value("dateStr"), Value("2026-03-10"));
  EXPECT_EQ(daily.value("totalSeconds"), Value(600));
  EXPECT_EQ(daily.value("appVersion"), Value(appVersionText()));
  EXPECT_TRUE(daily.value("timestamp").isTimestamp());
  EXPECT_FALSE(daily.contains("weekStr"));
  const Map weekly = doc("leaderboard_weekly/2026-03-09_alice");
  EXPECT_EQ(weekly.value("weekStr"), Value("2026-03-09"));
  EXPECT_EQ(weekly.value("totalSeconds"), Value(1600));
  const Map monthly = doc("leaderboard_monthly/2026-03_alice");
  EXPECT_EQ(monthly.value("monthStr"), Value("2026-03"));
  EXPECT_EQ(monthly.value("totalSeconds"), Value(500 + 1000 + 72000 + 600));

  // Unforced flushes of the same day write at most once per 5 whole minutes.
  auto dailyTotal = [&] { return doc("leaderboard_daily/2026-03-10_alice").value("totalSeconds").toInt(-1); };
  struct Step {
    qint64 after;  // seconds since the previous step
    bool forced;
    bool writes;
  };
  qint64 total = 600;
  for (const Step& s : {Step{299, false, false}, Step{1, false, true}, Step{10, true, true}, Step{60, false, false}}) {
    run(s.after);
    TimerTestSeam(a).setTodayTotal(++total);
    await(TimerTestSeam(a).syncDailyStatsToCloud(today(), s.forced));
    processEvents();
    EXPECT_EQ(dailyTotal() == total, s.writes) << s.after << (s.forced ? " forced" : "");
  }

  // An impossible day removes its daily entry and writes nothing else.
  struct Limit {
    qint64 longest, total;
    bool kept;
  };
  for (const Limit& l : {Limit{32400, 2000, true}, Limit{32401, 2000, false}, Limit{600, 72000, true},
                         Limit{600, 72001, false}}) {
    TimerTestSeam(a).setLongestToday(l.longest);
    TimerTestSeam(a).setTodayTotal(l.total);
    await(TimerTestSeam(a).syncDailyStatsToCloud(today(), true));
    processEvents();
    EXPECT_EQ(exists("leaderboard_daily/2026-03-10_alice"), l.kept) << l.longest << " " << l.total;
  }
  EXPECT_EQ(doc("leaderboard_weekly/2026-03-09_alice").value("totalSeconds"), Value(1000 + 72000));
  // The name is resolved once per user and run.
  await(backEndStore().setMerge("users/alice", Map{{"username", "Maya2"}}));
  await(TimerTestSeam(a).syncLeaderboard(alice(), today(), 100));
  EXPECT_EQ(doc("leaderboard_daily/2026-03-10_alice").value("name"), Value("Maya"));
}

TEST_F(TimerCloudTest, LeaderboardWeekKeysSumsAndNames) {
  auto& a = open(a_);
  // A Sunday belongs to the week of the Monday six days earlier; a Monday to its own.
  TimerTestSeam(a).setDayTotals({{QDate(2026, 3, 10), 72000}, {QDate(2026, 3, 11), 72001}, {QDate(2026, 3, 12), 30}});
  // Each day's entries are written on that day (the back end refuses a day to come).
  setNowAt(localTime(2026, 3, 15, 22, 0, 0));
  await(TimerTestSeam(a).syncLeaderboard(alice(), QStringLiteral("2026-03-15"), 100));
  EXPECT_EQ(doc("leaderboard_weekly/2026-03-09_alice").value("totalSeconds"), Value(72000 + 30 + 100));
  setNowAt(localTime(2026, 3, 16, 22, 0, 0));
  await(TimerTestSeam(a).syncLeaderboard(alice(), QStringLiteral("2026-03-16"), 100));
  EXPECT_EQ(doc("leaderboard_weekly/2026-03-16_alice").value("totalSeconds"), Value(100));
  EXPECT_EQ(doc("leaderboard_monthly/2026-03_alice").value("totalSeconds"), Value(72000 + 30 + 100));

  auto user = [](const char* uid, const char* displayName, const char* email) {
    auth::AuthUser u;
    u.uid = QLatin1String(uid);
    u.displayName = QLatin1String(displayName);
    u.email = QLatin1String(email);
    return u;
  };
  await(secondClient(QStringLiteral("dana"))
            .setMerge("users/dana", Map{{"username", "   "}, {"displayName", 7}, {"name", " Dana "}}));
  struct Case {
    auth::AuthUser user;
    const char* name;
  };
  for (const Case& c : {Case{user("dana", "Dee", "d@x.org"), "Dana"}, Case{user("kim", " Kim ", "k@x.org"), "Kim"},
                        Case{user("bo", "", " bo @x.org"), "bo"}, Case{user("nomail", "", ""), "Anonymous"},
                        Case{user("emptypart", "", "@x.org"), "Anonymous"}}) {
    EXPECT_EQ(await(TimerTestSeam(a).leaderboardDisplayName(c.user)), QLatin1String(c.name)) << c.user.uid.toStdString();
  }
}

// ---------------------------------------------------------------------------
// Day-offs and settings in the user document

TEST_F(TimerCloudTest, DayOffsAndSettingsReachTheOtherDevice) {
  auto& a = open(a_);
  a.addDayOff(QStringLiteral("2026-03-20"));
  a.addDayOff(QStringLiteral("2026-03-21"));
  a_.rig.display->setSelectedFont(QStringLiteral("Rajdhani"));
  a_.rig.display->setUseFlipClock(false);
  processEvents();
  const Map user = doc("users/alice");
  EXPECT_EQ(user.value("dayOffs").toStringList(), (QStringList{"2026-03-20", "2026-03-21"}));
  EXPECT_EQ(user.value("preferences").map().size(), 17);
  EXPECT_EQ(user.value("preferences").map().value("selectedFont"), Value("Rajdhani"));
  EXPECT_TRUE(user.value("preferences").map().value("lastSynapseAwardDate").isNull());

  auto& b = open(b_);
  EXPECT_EQ(b_.rig.display->selectedFont(), "Rajdhani");
  EXPECT_FALSE(b_.rig.display->useFlipClock());
  EXPECT_EQ(b.dayOffs(), (QSet<QString>{"2026-03-20", "2026-03-21"}));

  // A removal on A stays on B, whose next change writes its whole set back.
  a.removeDayOff(QStringLiteral("2026-03-21"));
  processEvents();
  EXPECT_EQ(doc("users/alice").value("dayOffs").toStringList(), QStringList{"2026-03-20"});
  b.addDayOff(QStringLiteral("2026-03-25"));
  processEvents();
  EXPECT_EQ(doc("users/alice").value("dayOffs").toStringList(),
            (QStringList{"2026-03-20", "2026-03-21", "2026-03-25"}));
}

// Score gains reach the cloud with the time they take (the back end refuses a
// gain without it): four past days backfilled at once, each pushed in turn.
TEST_F(TimerCloudTest, ScoreGainsReachTheCloudWithTheirTime) {
  for (const char* day : {"2026-03-06", "2026-03-07", "2026-03-08", "2026-03-09"})
    a_.prefs().setInt(QStringLiteral("total_") + QLatin1String(day), 8 * 3600);
  DiagnosticsCapture diag;
  auto& a = open(a_);
  ASSERT_TRUE(waitUntil([&] { return doc("users/alice").value("synapseScore") == Value(4 * 480); }))
      << diag.lines().join('\n').toStdString();
  EXPECT_EQ(a.ledger().synapseScore(), 4 * 480);
  const Map user = doc("users/alice");
  EXPECT_EQ(user.value("preferences").map().value("synapseScore"), Value(4 * 480));
  // A day back (the clock the client starts from) plus 40 s for each point.
  EXPECT_EQ(user.value("synapseScoreClock"), Value(clock_->nowMs() - 86400000 + 4 * 480 * 40000));
  EXPECT_FALSE(diag.containsPrefix(QStringLiteral("[TimerProvider] Error syncing")));
}

}  // namespace
}  // namespace orv::test
