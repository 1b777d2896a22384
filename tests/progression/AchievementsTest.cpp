// The achievement table row by row, the eleven metrics, and the holder: unlocks
// from a driven clock, claims, the per-account state and the cloud copy.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "ProgressionFixture.h"
#include "common/Diagnostics.h"
#include "progression/Achievements.h"
#include "app/LayerLinks.h"
#include "progression/AchievementsProvider.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

namespace {
// One expected row in plain literals, kept apart from the program's own table so that an
// accidental edit there shows up as a difference.
struct Row {
  // Counts from 1; the row is looked up at index number - 1, so the order of the table is checked
  // too.
  int number;
  const char* id;
  const char* title;
  const char* description;
  const char* emoji;
  const char* metric;
  // In the unit of the metric: seconds for study time and session length (3600 is one hour),
  // otherwise a number of days.
  double threshold;
  int coins;
};
// As the table of the achievement system lists them (row 22's emoji with its joiner).
const Row kExpected[] = {
      {1, "first_pulse", "First Pulse", "Complete your first study session.", "🩺", "total_seconds", 1, 5},
      {2, "focus_initiated", "Focus Initiated", "Reach 1 total study hour.", "⏱️", "total_seconds", 3600, 5},
      {3, "getting_started", "Getting Started", "Reach 5 total study hours.", "📚", "total_seconds", 18000, 10},
      {4, "cortex_activated", "Cortex Activated", "Maintain a 3-day streak.", "🧠", "streak", 3, 5},
      {5, "residency_mode", "Residency Mode", "Maintain a 7-day streak.", "🔥", "streak", 7, 10},
      {6, "night_shift", "Night Shift", "Study for 3 hours after midnight.", "🌙", "night_seconds", 10800, 15},
      {7, "caffeine_powered", "Caffeine Powered", "Reach 25 total study hours.", "☕", "total_seconds", 90000, 20},
      {8, "consistency", "Consistency > Motivation", "Maintain a 14-day streak.", "📖", "streak", 14, 20},
      {9, "locked_in", "Locked In", "Complete 5 study hours in one day.", "⚡", "daily_seconds", 18000, 15},
      {10, "deep_focus", "Deep Focus", "Finish a 2-hour uninterrupted session.", "🫀", "longest_session", 7200, 15},
      {11, "duty_hours", "Duty Hours", "Reach 50 total study hours.", "🚑", "total_seconds", 180000, 30},
      {12, "academic_weapon", "Academic Weapon", "Maintain a 21-day streak.", "🧬", "streak", 21, 30},
      {13, "final_year_energy", "Final Year Energy", "Maintain a 30-day streak.", "💀", "streak", 30, 50},
      {14, "ward_round", "Ward Round Veteran", "Reach 75 total study hours.", "🏥", "total_seconds", 270000, 40},
      {15, "op_survivor", "OP Survivor", "Complete 100 study sessions (days).", "📚", "total_days_studied", 100, 50},
      {16, "library_lights", "Library Lights Still On", "Study for 7 consecutive nights.", "🌃", "night_streak", 7, 25},
      {17, "showing_up", "Still Showing Up", "Maintain a 7-day streak while studying 4+ hours each day.", "🕯️", "heavy_streak", 7, 30},
      {18, "hydration", "Hydration Optional", "Study 8 hours in a single day.", "🧃", "daily_seconds", 28800, 30},
      {19, "intern_schedule", "Intern Schedule", "Study for 10 consecutive days without missing.", "🫠", "streak", 10, 15},
      {20, "flow_state", "Flow State", "Reach 100 total study hours.", "📈", "total_seconds", 360000, 50},
      {21, "exam_tomorrow", "Exam Tomorrow", "Study 12 hours within 24 hours.", "🚨", "daily_seconds", 43200, 50},
      {22, "junior_resident", "Junior Resident", "Reach 250 total study hours.", "👨‍⚕️", "total_seconds", 900000, 80},
      {23, "unstoppable", "Unstoppable", "Maintain a 50-day streak.", "🔥", "streak", 50, 80},
      {24, "consultant_mindset", "Consultant Mindset", "Reach 500 total study hours.", "🧠", "total_seconds", 1800000, 120},
      {25, "aiims_mode", "AIIMS Mode", "Reach 1000 total study hours.", "👑", "total_seconds", 3600000, 200},
      {26, "just_one_more", "Just One More Session", "Complete 10 study sessions.", "⌛", "total_days_studied", 10, 10},
      {27, "study_mode_on", "Study Mode On", "Reach 15 total study hours.", "📘", "total_seconds", 54000, 15},
      {28, "tiny_wins_matter", "Tiny Wins Matter", "Maintain a 5-day streak.", "🌤️", "streak", 5, 10},
      {29, "zero_distractions", "Zero Distractions", "Complete a 3-hour focus session.", "🔒", "longest_session", 10800, 20},
      {30, "midnight_scholar", "Midnight Scholar", "Study past midnight for 5 different days.", "🌃", "night_days", 5, 15},
      {31, "clinical_posting", "Clinical Posting Energy", "Reach 40 total study hours.", "⚕️", "total_seconds", 144000, 25},
      {32, "memory_loading", "Memory Loading", "Complete 25 study sessions.", "🧠", "total_days_studied", 25, 20},
      {33, "burnout_resistant", "Burnout Resistant", "Maintain a 20-day streak.", "🔥", "streak", 20, 25},
      {34, "marathon_reader", "Marathon Reader", "Study 6 hours in one day.", "📚", "daily_seconds", 21600, 20},
      {35, "sleepless_semester", "Sleepless Semester", "Reach 15 late-night study sessions.", "🌙", "night_days", 15, 30},
      {36, "focus_rhythm", "Focus Rhythm Stable", "Complete 7 uninterrupted sessions (7 days with a 1h+ session).", "🫀", "deep_focus_days", 7, 30},
      {37, "panic_productivity", "Panic Productivity", "Study 9 hours in a single day.", "🚨", "daily_seconds", 32400, 40},
      {38, "notes_everywhere", "Notes Everywhere", "Reach 150 total study sessions.", "📖", "total_days_studied", 150, 80},
      {39, "fueled_coffee", "Fueled by Coffee", "Reach 150 total study hours.", "🧃", "total_seconds", 540000, 60},
      {40, "hospital_wifi", "Hospital WiFi Survivor", "Maintain a 45-day streak.", "🏥", "streak", 45, 60},
      {41, "hyperfocus_activated", "Hyperfocus Activated", "Complete a 4-hour uninterrupted session.", "⚡", "longest_session", 14400, 40},
      {42, "clocked_in", "Clocked In", "Reach 200 total study hours.", "🕓", "total_seconds", 720000, 70},
      {43, "consistency_machine", "Consistency Machine", "Maintain a 60-day streak.", "📈", "streak", 60, 100},
      {44, "after_hours", "After Hours", "Study after 1 AM for 10 days.", "🌌", "after_1am_days", 10, 40},
      {45, "brain_overloaded", "Brain Overloaded", "Study 14 hours in one day.", "🧠", "daily_seconds", 50400, 100},
      {46, "endless_revisions", "Endless Revisions", "Complete 250 study sessions.", "📚", "total_days_studied", 250, 120},
      {47, "topper_arc", "Topper Arc", "Reach 300 total study hours.", "🏆", "total_seconds", 1080000, 100},
      {48, "no_days_off", "No Days Off", "Maintain a 75-day streak.", "🔥", "streak", 75, 150},
      {49, "time_investor", "Time Investor", "Reach 750 total study hours.", "⏳", "total_seconds", 2700000, 150},
      {50, "beyond_syllabus", "Beyond Syllabus", "Maintain a 100-day streak.", "👑", "streak", 100, 200},
};
}  // namespace

// Walks the expected rows, compares each with the table entry at its position, and gathers coins
// and ids on the way for the two totals at the end.
TEST(AchievementTable, EveryRowAsListed) {
  const auto& table = achievementTable();
  ASSERT_EQ(table.size(), std::size(kExpected));
  int coins = 0;
  QSet<QString> ids;
  for (const Row& r : kExpected) {
    const Achievement& a = table[size_t(r.number - 1)];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(a.id, QString::fromUtf8(r.id));
    EXPECT_EQ(a.title, QString::fromUtf8(r.title));
    EXPECT_EQ(a.description, QString::fromUtf8(r.description));
    EXPECT_EQ(a.emoji, QString::fromUtf8(r.emoji));
    EXPECT_EQ(a.metric, QString::fromUtf8(r.metric));
    EXPECT_EQ(a.threshold, r.threshold);
    EXPECT_EQ(a.coins, r.coins);
    // Compares addresses: the lookup has to return the table's own entry. A second row with the
    // same id would fail here, as the lookup can return only one of them.
    EXPECT_EQ(&achievementById(a.id), &a);
    coins += a.coins;
    ids.insert(a.id);
  }
  // The sum over all rows; it catches a payout changed in both lists by mistake.
  EXPECT_EQ(coins, 2530);
  EXPECT_EQ(ids.size(), 50);
  // The emoji of more than one code point.
  auto points = [](const QString& id) {
    // Compares code points because U+FE0F and U+200D are invisible in an editor and easily lost
    // when a literal is retyped.
    QList<uint> out;
    for (char32_t c : achievementById(id).emoji.toUcs4()) out << uint(c);
    return out;
  };
  EXPECT_EQ(points("focus_initiated"), (QList<uint>{0x23F1, 0xFE0F}));
  EXPECT_EQ(points("showing_up"), (QList<uint>{0x1F56F, 0xFE0F}));
  EXPECT_EQ(points("tiny_wins_matter"), (QList<uint>{0x1F324, 0xFE0F}));
  EXPECT_EQ(points("clinical_posting"), (QList<uint>{0x2695, 0xFE0F}));
  EXPECT_EQ(points("junior_resident"), (QList<uint>{0x1F468, 0x200D, 0x2695, 0xFE0F}));
  // An unknown id gives an empty achievement worth 0 coins instead of failing, so callers need not
  // check beforehand.
  EXPECT_TRUE(achievementById("no_such").isEmpty());
  EXPECT_EQ(achievementById("no_such").coins, 0);
}

namespace {
// Calls the metric calculation directly with hand-made timer figures and stored days, without a
// running timer or a provider.
class MetricTest : public ProfileTest {
 protected:
  TimerFigures figures() {
    TimerFigures f;
    // The stored days in these tests are dated relative to this day: 2026-03-09 is yesterday, and
    // a key dated 2026-03-10 is today's own.
    f.today = QDate(2026, 3, 10);
    return f;
  }
  double value(const char* metric, const TimerFigures& f) {
    Achievement a;
    // Only the metric name is filled in, since the value is computed from it and does not depend
    // on a threshold.
    a.metric = QString::fromLatin1(metric);
    return achievementMetricValue(a, f, *prefs_);
  }
  void hourly(const QString& day, const QString& text) { prefs_->setString(QStringLiteral("hourly_") + day, text); }
  // Builds a stored day: 24 comma-separated fields, one for each hour from 0 to 23, holding
  // seconds. {{2, 100}} gives "0,0,100,0,..." with 100 s between 02:00 and 03:00.
  static QString hours(std::initializer_list<std::pair<int, int>> set) {
    QStringList fields(24, QStringLiteral("0"));
    for (auto [h, s] : set) fields[h] = QString::number(s);
    return fields.join(',');
  }
};
}  // namespace

TEST_F(MetricTest, LiveMetricsReadTheTimer) {
  TimerFigures f = figures();
  f.dayTotals = {{QDate(2026, 3, 8), 1000}, {QDate(2026, 3, 9), 0}, {QDate(2026, 3, 10), 50}};
  f.todayTotalSeconds = 200;
  f.elapsedSeconds = 1;
  f.sessionStudySeconds = 700;
  f.todayLongestSeconds = 500;
  f.studyStreak = 4;
  f.todayHourlySeconds[0] = 30;
  f.todayHourlySeconds[3] = 12;
  f.todayHourlySeconds[4] = 99;
  // 1000 + 0 from the earlier days plus 200 + 1 of today; the 50 stored for today is left out, or
  // today would be counted twice.
  EXPECT_EQ(value("total_seconds", f), 1201);  // today's lagging entry is replaced by the live figures
  EXPECT_EQ(value("streak", f), 4);
  // Today's total of 200 plus the 1 second still running.
  EXPECT_EQ(value("daily_seconds", f), 201);
  // The longer of the session in progress (700) and today's longest so far (500).
  EXPECT_EQ(value("longest_session", f), 700);
  // 30 in hour 0 plus 12 in hour 3. The 99 in hour 4 are left out, so the night ends at 04:00.
  EXPECT_EQ(value("night_seconds", f), 42);
  EXPECT_EQ(value("total_days_studied", f), 3);  // a day of 0 s counts
  // A metric nobody knows yields 0, which is below every threshold in the table.
  EXPECT_EQ(value("unknown", f), 0.0);
  // First second of a new user's first run.
  TimerFigures first = figures();
  first.elapsedSeconds = 1;
  // No stored days and one second on the clock give 1, exactly the threshold, so the comparison
  // has to admit equality.
  EXPECT_GE(value("total_seconds", first), achievementById("first_pulse").threshold);
}

TEST_F(MetricTest, StreaksOfNightsAndHeavyDays) {
  TimerFigures f = figures();
  hourly("2026-03-09", hours({{2, 100}}));
  hourly("2026-03-08", hours({{0, 5}}));
  hourly("2026-03-07", hours({{10, 500}}));  // no night study: ends the run
  hourly("2026-03-06", hours({{1, 500}}));
  // Today has no night study yet, which does not break the run: it counts back from yesterday over
  // the 9th and 8th and stops at the 7th. The 6th lies beyond the gap and does not count.
  EXPECT_EQ(value("night_streak", f), 2);
  // A single second after midnight makes today part of the run: 1 + 2 = 3.
  f.todayHourlySeconds[1] = 1;
  EXPECT_EQ(value("night_streak", f), 3);
  hourly("2026-03-09", hours({{2, 100}}) + QStringLiteral(",0"));  // 25 fields
  // A day without exactly 24 fields counts as no night study, so the run ends at yesterday and
  // only today is left.
  EXPECT_EQ(value("night_streak", f), 1);

  TimerFigures h = figures();
  h.dayTotals = {{QDate(2026, 3, 9), 14400}, {QDate(2026, 3, 8), 20000}, {QDate(2026, 3, 7), 14400},
                 {QDate(2026, 3, 5), 30000}};
  h.todayTotalSeconds = 14399;
  // The 7th to the 9th each have at least 14400 s (4 hours). Today is one second short, which does
  // not end the run, and the 5th is cut off by the missing 6th.
  EXPECT_EQ(value("heavy_streak", h), 3);
  // 14399 + 1 reaches the four hours, so the running second adds today to the streak.
  h.elapsedSeconds = 1;
  EXPECT_EQ(value("heavy_streak", h), 4);
}

TEST_F(MetricTest, CountsOverStoredDays) {
  TimerFigures f = figures();
  hourly("2026-03-01", hours({{0, 30}}));           // 00:30 only: a night day, not after 1 AM
  hourly("2026-03-02", hours({{1, 30}, {3, 9}}));   // both
  hourly("2026-03-03", hours({{5, 30}}));           // neither
  hourly("2026-03-04", QStringLiteral("5,5,5"));    // not 24 fields
  hourly("2026-03-05", hours({}).replace(0, 1, QStringLiteral("x")));  // unparsable counts 0
  // The 1st and 2nd count. The 3rd has study only at 05:00, the 4th has three fields, and the 5th
  // has an unreadable first field and zeros after it.
  EXPECT_EQ(value("night_days", f), 2);
  // Only the 2nd has time from 01:00 on; the 30 s of the 1st lie in hour 0.
  EXPECT_EQ(value("after_1am_days", f), 1);

  prefs_->setInt(QStringLiteral("longest_2026-03-01"), 3600);
  prefs_->setInt(QStringLiteral("longest_2026-03-02"), 3599);
  // 3600 s is the first length that counts; 3599 s on the 2nd falls short.
  EXPECT_EQ(value("deep_focus_days", f), 1);
  f.sessionStudySeconds = 3600;  // today's live session reaches an hour, not stored yet
  EXPECT_EQ(value("deep_focus_days", f), 2);
  prefs_->setInt(QStringLiteral("longest_2026-03-10"), 3600);  // now stored: counted once
  EXPECT_EQ(value("deep_focus_days", f), 2);
}

namespace {
// Runs the provider together with the timer, the preferences and the cloud store of the
// progression fixture, with time moved by hand.
class AchievementsProviderTest : public ProgressionFixture {
 protected:
  AchievementsProvider& provider() {
    TimerProvider& t = timer();
    (void)t;
    AchievementsProvider& p = context_->achievements();
    // The provider gets ready while events are processed, so tests wait here before they look at
    // unlocks or claims.
    waitUntil([&] { return p.isReady(); });
    return p;
  }
  // Takes seconds; the clock counts milliseconds.
  void run(qint64 seconds) { clock_->advance(seconds * 1000); }
  // Reads the unlocks from the preferences, past the provider, to show that they were saved.
  // nullopt stands for the state kept while nobody is signed in; a key that does not exist gives
  // an empty object, so contains() is then false.
  QJsonObject storedUnlocks(const std::optional<QString>& uid) const {
    return QJsonDocument::fromJson(prefs_->stringOr(AchievementsProvider::unlockedKey(uid)).toUtf8()).object();
  }
};
}  // namespace

TEST_F(AchievementsProviderTest, UnlocksAtTheirThresholdsWhileTheTimerRuns) {
  // Starting at 09:00 keeps the simulated hour within one day and clear of the night hours, so
  // only study time unlocks anything.
  clock_->setNow(localTime(2026, 3, 10, 9));
  AchievementsProvider& p = provider();
  TimerProvider& t = timer();
  int notifications = 0;
  QObject::connect(&p, &AchievementsProvider::changed, [&] { ++notifications; });
  t.startTimer();
  run(1);
  processEvents();
  EXPECT_TRUE(p.unlockedAt().contains("first_pulse"));
  EXPECT_EQ(p.newlyUnlockedAchievements(), QStringList{"first_pulse"});
  EXPECT_FALSE(p.unlockedAt().contains("focus_initiated"));
  const int afterFirst = notifications;
  // 1 + 3598 = 3599 s, one second below the 3600 of focus_initiated; the next run(1) reaches it
  // exactly.
  run(3598);
  processEvents();
  EXPECT_FALSE(p.unlockedAt().contains("focus_initiated"));
  EXPECT_EQ(notifications, afterFirst);  // passes that unlock nothing stay silent
  run(1);
  processEvents();
  EXPECT_TRUE(p.unlockedAt().contains("focus_initiated"));
  // The list grows from pass to pass: first_pulse is still in it when focus_initiated joins.
  EXPECT_EQ(p.newlyUnlockedAchievements(), (QStringList{"first_pulse", "focus_initiated"}));
  EXPECT_FALSE(p.isChecking());
  EXPECT_TRUE(storedUnlocks(std::nullopt).contains("focus_initiated"));
  t.stopTimer();
}

// The passes keep the stored days' counts between them, and count again once
// a stored day changes: the fifth night day unlocks at the next pass.
TEST_F(AchievementsProviderTest, StoredDaysAreCountedAgainOnceOneOfThemChanges) {
  AchievementsProvider& p = provider();
  // Stores a day with 600 s in the hour after midnight, which makes it a night day. The key has a
  // literal 0 before the day, so only days 1 to 9 form a valid date.
  const auto night = [&](int day) {
    QStringList fields(24, QStringLiteral("0"));
    fields[0] = QStringLiteral("600");
    prefs_->setString(QStringLiteral("hourly_2026-03-0%1").arg(day), fields.join(','));
  };
  for (int day = 1; day <= 4; ++day) night(day);
  await(p.checkAchievements());
  // Repeated with nothing changed in between, so this pass can use the counts kept by the first.
  // Both see four night days, one short of the five midnight_scholar needs.
  await(p.checkAchievements());
  EXPECT_FALSE(p.unlockedAt().contains("midnight_scholar"));
  night(5);
  await(p.checkAchievements());
  EXPECT_TRUE(p.unlockedAt().contains("midnight_scholar"));
}

TEST_F(AchievementsProviderTest, ClaimsPayOnceAndOnlyForUnlockedRows) {
  AchievementsProvider& p = provider();
  TimerProvider& t = timer();
  // 20000 s lies above the 18000 of getting_started and below the 90000 of caffeine_powered, which
  // gives the test one unlocked and one locked row.
  TimerTestSeam(t).setElapsed(20000);
  await(p.checkAchievements());
  ASSERT_TRUE(p.unlockedAt().contains("getting_started"));
  EXPECT_EQ(p.claimAchievement("getting_started"), 10);
  EXPECT_EQ(t.ledger().synapseBalance(), 10);
  // A repeated claim returns 0 and books nothing, which the unchanged balance of 10 confirms
  // below.
  EXPECT_EQ(p.claimAchievement("getting_started"), 0);
  EXPECT_EQ(p.claimAchievement("caffeine_powered"), 0);  // locked
  EXPECT_EQ(p.claimAchievement("no_such"), 0);
  EXPECT_EQ(t.ledger().synapseBalance(), 10);
  EXPECT_TRUE(p.claimedIds().contains("getting_started"));
}

TEST_F(AchievementsProviderTest, StoredUnlocksWithoutClaimsCountAsClaimed) {
  // Has to be written before provider() is first called, because the stored state is read while
  // the provider gets ready.
  prefs_->setString(AchievementsProvider::unlockedKey(std::nullopt),
                    QStringLiteral(R"({"first_pulse":"2026-03-01T10:00:00.000"})"));
  AchievementsProvider& p = provider();
  EXPECT_TRUE(p.claimedIds().contains("first_pulse"));
  // Unlocked, but taken as already paid: without a stored list of claims, unlocks found on loading
  // earn no coins.
  EXPECT_EQ(p.claimAchievement("first_pulse"), 0);
  // The derived claims are saved, so the next start finds a list of claims and need not derive it
  // again.
  EXPECT_TRUE(prefs_->contains(AchievementsProvider::claimedKey(std::nullopt)));
}

TEST_F(AchievementsProviderTest, EachAccountKeepsItsOwnUnlocksAndClaims) {
  signInUser(QStringLiteral("ana"));
  AchievementsProvider& p = provider();
  TimerProvider& t = timer();
  TimerTestSeam(t).setElapsed(20000);
  await(p.checkAchievements());
  ASSERT_TRUE(p.unlockedAt().contains("getting_started"));
  ASSERT_EQ(p.claimAchievement("getting_started"), 10);
  // Lets the pending cloud writes run before the document is read back.
  processEvents();
  // The cloud copy of ana's state.
  const auto doc = await(store().getDocument(QStringLiteral("users/ana")));
  // The cloud document has a map "achievements" from id to the time of the unlock as a string; the
  // dot in the path steps into that map.
  EXPECT_TRUE(doc.get(QStringLiteral("achievements.getting_started")).isString());
  EXPECT_EQ(doc.get(QStringLiteral("achievementsClaimed")).toStringList(), QStringList{"getting_started"});

  // Bob signs in on this installation: nothing of ana's is his to claim.
  TimerTestSeam(t).setElapsed(0);
  signInUser(QStringLiteral("bob"));
  // Changing the account loads another set of keys, so the provider has to become ready again
  // before its state means anything.
  waitUntil([&] { return p.isReady(); });
  EXPECT_EQ(p.boundUid(), QStringLiteral("bob"));
  EXPECT_TRUE(p.unlockedAt().isEmpty());
  EXPECT_EQ(p.claimAchievement("getting_started"), 0);

  // Back to ana: her state comes back from her keys.
  signInUser(QStringLiteral("ana"));
  waitUntil([&] { return p.isReady(); });
  EXPECT_TRUE(p.unlockedAt().contains("getting_started"));
  EXPECT_TRUE(p.claimedIds().contains("getting_started"));
}

TEST_F(AchievementsProviderTest, CloudUnlocksMergeAndCloudClaimsAreNeverPaidHere) {
  signInUser(QStringLiteral("ana"));
  cloud::Map times;
  times.set(QStringLiteral("first_pulse"), QStringLiteral("2026-01-02T03:04:05.000"));
  cloud::Map doc;
  doc.set(QStringLiteral("achievements"), times);
  doc.set(QStringLiteral("achievementsClaimed"), cloud::Value::fromStringList({"getting_started"}));
  // Stored before the provider exists, so that the cloud copy is already there when it first
  // loads.
  await(store().setMerge(QStringLiteral("users/ana"), doc));
  AchievementsProvider& p = provider();
  // The stored time carries no zone and is read as local time.
  EXPECT_EQ(p.unlockedAt().value("first_pulse"), localTime(2026, 1, 2, 3, 4, 5));
  // The claim is known although the row is not among the cloud's unlocks; claims are merged
  // independently of them.
  EXPECT_TRUE(p.claimedIds().contains("getting_started"));
  TimerTestSeam(timer()).setElapsed(20000);
  await(p.checkAchievements());
  EXPECT_TRUE(p.unlockedAt().contains("getting_started"));
  // The row unlocks here for the first time but was claimed according to the cloud, so its 10
  // coins are not paid again.
  EXPECT_EQ(p.claimAchievement("getting_started"), 0);
}

TEST_F(AchievementsProviderTest, AFailedPassStillLetsTheNextOneRun) {
  // A provider on a preference store that refuses every write (its folder is
  // a file): each pass fails while saving.
  {
    QFile blocker(path("broken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  auto broken = std::make_unique<Preferences>(path("broken/prefs.json"));
  // Built by hand to take the refusing store in place of the fixture's; the other two services are
  // null. broken is declared first and so outlives the provider that points to it.
  AchievementsProvider p(timerFiguresOf(timer()), context_->score(), AchievementsServices{nullptr, nullptr, broken.get()});
  TimerTestSeam(timer()).setElapsed(5);
  DiagnosticsCapture capture;
  await(p.checkAchievements());
  // The failure is reported and not thrown: the await above returns normally.
  EXPECT_TRUE(capture.containsPrefix(QStringLiteral("Error checking achievements: ")));
  // The marker of a running pass has to be cleared on the failing path too.
  EXPECT_FALSE(p.isChecking());
  // The next pass runs (and unlocks before its save fails again).
  TimerTestSeam(timer()).setElapsed(4000);
  await(p.checkAchievements());
  // 4000 s is past the 3600 needed. The unlock stands in memory even though it could not be saved.
  EXPECT_TRUE(p.unlockedAt().contains("focus_initiated"));
}
