/*
 * Measures progress towards a fixed table of achievements and sorts the table into sections for
 * display. A row's metric text picks the branch of achievementMetricValue that computes its
 * number, from the live timer figures and, for nights and long sessions, from per-day entries in
 * Preferences. The status and sorting functions do not call it: they take progress, unlock times
 * and claimed ids from the caller as maps and lists keyed by achievement id. Nothing here writes
 * to Preferences or unlocks anything, so the caller has to compare values with thresholds and keep
 * the results.
 */
#include "progression/Achievements.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "platform/prefs/Preferences.h"

namespace orv {

namespace {
// The threshold is in the unit of the row's metric: seconds for the "_seconds" metrics and
// "longest_session", days or nights for the others.
Achievement achievementRow(const char* id, const char* title, const char* description, const char* emoji, double threshold,
                const char* metric, int coins) {
  return Achievement{QString::fromUtf8(id),    QString::fromUtf8(title),  QString::fromUtf8(description),
                     QString::fromUtf8(emoji), threshold, QString::fromUtf8(metric), coins};
}

// Both prefixes are followed by a day key, giving one entry per day. Changing one would cut off
// the entries already stored under it.
const QString kAchievementHourlyPrefix = QStringLiteral("hourly_");
const QString kAchievementLongestPrefix = QStringLiteral("longest_");
// Four hours, the daily minimum for the heavy streak; the next constant is the one-hour session
// that makes a deep focus day.
constexpr qint64 kHeavyDaySeconds = 14400;
constexpr qint64 kDeepFocusSeconds = 3600;

// Study in any of the hours [first, 3] of a stored "hourly_" text of exactly 24 fields.
bool storedNightStudy(const QString& text, int firstHour) {
  const QStringList fields = text.split(QLatin1Char(','));
  // A text with another number of fields counts as no study, since its positions could not be
  // trusted to be hours.
  if (fields.size() != 24) return false;
  for (int h = firstHour; h <= 3; ++h) {
    bool ok = false;
    // A field that is not a number is passed over and the remaining hours are still checked. With
    // "600,0,0,0,…" the result is true from hour 0 but false from hour 1.
    const qint64 v = fields[h].trimmed().toLongLong(&ok);
    if (ok && v > 0) return true;
  }
  return false;
}

// The stored entry for today is left out because todayTotalSeconds plus the running session
// replaces it; adding both would count today twice. With 3600 stored for yesterday, 1200 stored
// for today, a today total of 1800 and 300 elapsed, the sum is 3600 + 1800 + 300 = 5700.
double totalSeconds(const TimerFigures& f) {
  qint64 sum = 0;
  for (auto it = f.dayTotals.constBegin(); it != f.dayTotals.constEnd(); ++it)
    if (it.key() != f.today) sum += it.value();
  return double(sum + f.todayTotalSeconds + f.elapsedSeconds);
}

// Today is judged by the live hourly figures, earlier days by their stored texts. A night without
// study so far today does not break the streak: three stored nights up to yesterday give 3, and 4
// as soon as one of today's hours 0 to 3 has study.
double nightStreak(const TimerFigures& f, const Preferences& prefs) {
  int count = 0;
  for (int h = 0; h <= 3 && h < f.todayHourlySeconds.size(); ++h)
    if (f.todayHourlySeconds[h] > 0) {
      count = 1;
      break;
    }
  // Stops at the first day, going back from yesterday, that has no usable "hourly_" entry or no
  // night study in it.
  for (QDate day = f.today.addDays(-1); hasNightStudyOn(prefs, dayKey(day)); day = day.addDays(-1)) ++count;
  return count;
}

// Today adds one once it reaches four hours, and until then does not end the streak. With 7200
// seconds today, 15000 on each of the two days before and 9000 before that, the result is 2; when
// today reaches 14400 it becomes 3.
double heavyStreak(const TimerFigures& f) {
  int count = f.todayTotalSeconds + f.elapsedSeconds >= kHeavyDaySeconds ? 1 : 0;
  for (QDate day = f.today.addDays(-1);; day = day.addDays(-1)) {
    const auto it = f.dayTotals.constFind(day);
    // A missing day ends the streak just as a short one does, which also ends the loop.
    if (it == f.dayTotals.constEnd() || it.value() < kHeavyDaySeconds) break;
    ++count;
  }
  return count;
}

// storedDays already includes today if today's stored longest session reaches an hour, so the live
// session is added only while the stored value is below that. With 4 stored days, 1800 stored for
// today and a live session of 4000, the result is 5. Once 4000 is stored, a fresh count gives 5
// and nothing is added. A count taken before that store would miss today.
double deepFocusDays(const TimerFigures& f, const Preferences& prefs, int storedDays) {
  int count = storedDays;
  if (f.longestSessionToday() >= kDeepFocusSeconds &&
      prefs.intOr(kAchievementLongestPrefix + dayKey(f.today), 0) < kDeepFocusSeconds)
    ++count;
  return count;
}
}  // namespace

// Built once and kept for the whole run, so the pointers that sortAchievements hands out stay
// valid. The row order matters: it is the order of the ready section and settles ties in the
// others. An id is the key into the caller's unlock, claim and progress data, so renaming one
// detaches it from them. A metric text must match a branch in achievementMetricValue, or its value
// stays 0.
const std::vector<Achievement>& achievementTable() {
  static const std::vector<Achievement> table = {
      achievementRow("first_pulse", "First Pulse", "Complete your first study session.", "\U0001FA7A", 1, "total_seconds", 5),
      achievementRow("focus_initiated", "Focus Initiated", "Reach 1 total study hour.", "\U000023F1\U0000FE0F", 3600, "total_seconds", 5),
      achievementRow("getting_started", "Getting Started", "Reach 5 total study hours.", "\U0001F4DA", 18000, "total_seconds", 10),
      achievementRow("cortex_activated", "Cortex Activated", "Maintain a 3-day streak.", "\U0001F9E0", 3, "streak", 5),
      achievementRow("residency_mode", "Residency Mode", "Maintain a 7-day streak.", "\U0001F525", 7, "streak", 10),
      achievementRow("night_shift", "Night Shift", "Study for 3 hours after midnight.", "\U0001F319", 10800, "night_seconds", 15),
      achievementRow("caffeine_powered", "Caffeine Powered", "Reach 25 total study hours.", "\U00002615", 90000, "total_seconds", 20),
      achievementRow("consistency", "Consistency > Motivation", "Maintain a 14-day streak.", "\U0001F4D6", 14, "streak", 20),
      achievementRow("locked_in", "Locked In", "Complete 5 study hours in one day.", "\U000026A1", 18000, "daily_seconds", 15),
      achievementRow("deep_focus", "Deep Focus", "Finish a 2-hour uninterrupted session.", "\U0001FAC0", 7200, "longest_session", 15),
      achievementRow("duty_hours", "Duty Hours", "Reach 50 total study hours.", "\U0001F691", 180000, "total_seconds", 30),
      achievementRow("academic_weapon", "Academic Weapon", "Maintain a 21-day streak.", "\U0001F9EC", 21, "streak", 30),
      achievementRow("final_year_energy", "Final Year Energy", "Maintain a 30-day streak.", "\U0001F480", 30, "streak", 50),
      achievementRow("ward_round", "Ward Round Veteran", "Reach 75 total study hours.", "\U0001F3E5", 270000, "total_seconds", 40),
      achievementRow("op_survivor", "OP Survivor", "Complete 100 study sessions (days).", "\U0001F4DA", 100, "total_days_studied", 50),
      achievementRow("library_lights", "Library Lights Still On", "Study for 7 consecutive nights.", "\U0001F303", 7, "night_streak", 25),
      achievementRow("showing_up", "Still Showing Up", "Maintain a 7-day streak while studying 4+ hours each day.", "\U0001F56F\U0000FE0F", 7, "heavy_streak", 30),
      achievementRow("hydration", "Hydration Optional", "Study 8 hours in a single day.", "\U0001F9C3", 28800, "daily_seconds", 30),
      achievementRow("intern_schedule", "Intern Schedule", "Study for 10 consecutive days without missing.", "\U0001FAE0", 10, "streak", 15),
      achievementRow("flow_state", "Flow State", "Reach 100 total study hours.", "\U0001F4C8", 360000, "total_seconds", 50),
      achievementRow("exam_tomorrow", "Exam Tomorrow", "Study 12 hours within 24 hours.", "\U0001F6A8", 43200, "daily_seconds", 50),
      achievementRow("junior_resident", "Junior Resident", "Reach 250 total study hours.", "\U0001F468\U0000200D\U00002695\U0000FE0F", 900000, "total_seconds", 80),
      achievementRow("unstoppable", "Unstoppable", "Maintain a 50-day streak.", "\U0001F525", 50, "streak", 80),
      achievementRow("consultant_mindset", "Consultant Mindset", "Reach 500 total study hours.", "\U0001F9E0", 1800000, "total_seconds", 120),
      achievementRow("aiims_mode", "AIIMS Mode", "Reach 1000 total study hours.", "\U0001F451", 3600000, "total_seconds", 200),
      achievementRow("just_one_more", "Just One More Session", "Complete 10 study sessions.", "\U0000231B", 10, "total_days_studied", 10),
      achievementRow("study_mode_on", "Study Mode On", "Reach 15 total study hours.", "\U0001F4D8", 54000, "total_seconds", 15),
      achievementRow("tiny_wins_matter", "Tiny Wins Matter", "Maintain a 5-day streak.", "\U0001F324\U0000FE0F", 5, "streak", 10),
      achievementRow("zero_distractions", "Zero Distractions", "Complete a 3-hour focus session.", "\U0001F512", 10800, "longest_session", 20),
      achievementRow("midnight_scholar", "Midnight Scholar", "Study past midnight for 5 different days.", "\U0001F303", 5, "night_days", 15),
      achievementRow("clinical_posting", "Clinical Posting Energy", "Reach 40 total study hours.", "\U00002695\U0000FE0F", 144000, "total_seconds", 25),
      achievementRow("memory_loading", "Memory Loading", "Complete 25 study sessions.", "\U0001F9E0", 25, "total_days_studied", 20),
      achievementRow("burnout_resistant", "Burnout Resistant", "Maintain a 20-day streak.", "\U0001F525", 20, "streak", 25),
      achievementRow("marathon_reader", "Marathon Reader", "Study 6 hours in one day.", "\U0001F4DA", 21600, "daily_seconds", 20),
      achievementRow("sleepless_semester", "Sleepless Semester", "Reach 15 late-night study sessions.", "\U0001F319", 15, "night_days", 30),
      achievementRow("focus_rhythm", "Focus Rhythm Stable", "Complete 7 uninterrupted sessions (7 days with a 1h+ session).", "\U0001FAC0", 7, "deep_focus_days", 30),
      achievementRow("panic_productivity", "Panic Productivity", "Study 9 hours in a single day.", "\U0001F6A8", 32400, "daily_seconds", 40),
      achievementRow("notes_everywhere", "Notes Everywhere", "Reach 150 total study sessions.", "\U0001F4D6", 150, "total_days_studied", 80),
      achievementRow("fueled_coffee", "Fueled by Coffee", "Reach 150 total study hours.", "\U0001F9C3", 540000, "total_seconds", 60),
      achievementRow("hospital_wifi", "Hospital WiFi Survivor", "Maintain a 45-day streak.", "\U0001F3E5", 45, "streak", 60),
      achievementRow("hyperfocus_activated", "Hyperfocus Activated", "Complete a 4-hour uninterrupted session.", "\U000026A1", 14400, "longest_session", 40),
      achievementRow("clocked_in", "Clocked In", "Reach 200 total study hours.", "\U0001F553", 720000, "total_seconds", 70),
      achievementRow("consistency_machine", "Consistency Machine", "Maintain a 60-day streak.", "\U0001F4C8", 60, "streak", 100),
      achievementRow("after_hours", "After Hours", "Study after 1 AM for 10 days.", "\U0001F30C", 10, "after_1am_days", 40),
      achievementRow("brain_overloaded", "Brain Overloaded", "Study 14 hours in one day.", "\U0001F9E0", 50400, "daily_seconds", 100),
      achievementRow("endless_revisions", "Endless Revisions", "Complete 250 study sessions.", "\U0001F4DA", 250, "total_days_studied", 120),
      achievementRow("topper_arc", "Topper Arc", "Reach 300 total study hours.", "\U0001F3C6", 1080000, "total_seconds", 100),
      achievementRow("no_days_off", "No Days Off", "Maintain a 75-day streak.", "\U0001F525", 75, "streak", 150),
      achievementRow("time_investor", "Time Investor", "Reach 750 total study hours.", "\U000023F3", 2700000, "total_seconds", 150),
      achievementRow("beyond_syllabus", "Beyond Syllabus", "Maintain a 100-day streak.", "\U0001F451", 100, "streak", 200),
  };
  return table;
}

// An unknown id gives a reference to one shared default-constructed row, so the result can be read
// without a null check.
const Achievement& achievementById(const QString& id) {
  static const Achievement empty;
  for (const Achievement& a : achievementTable())
    if (a.id == id) return a;
  return empty;
}

// Walks all preference keys once and fills the three counters together. A day with study at hour 2
// raises both nightDays and after1amDays, one with study only at hour 0 just nightDays. Today is
// included if its entries are already stored.
StoredDayCounts storedDayCounts(const Preferences& prefs) {
  StoredDayCounts c;
  for (const QString& key : prefs.keys()) {
    if (key.startsWith(kAchievementHourlyPrefix)) {
      const auto text = prefs.getString(key);
      if (!text) continue;
      if (storedNightStudy(*text, 0)) ++c.nightDays;
      if (storedNightStudy(*text, 1)) ++c.after1amDays;
    } else if (key.startsWith(kAchievementLongestPrefix)) {
      if (prefs.intOr(key, 0) >= kDeepFocusSeconds) ++c.deepFocusDays;
    }
  }
  return c;
}

// Accepts exactly the keys that storedDayCounts reads, so a change to such a key is what makes an
// earlier count out of date.
bool isStoredDayCountKey(const QString& key) {
  return key.startsWith(kAchievementHourlyPrefix) || key.startsWith(kAchievementLongestPrefix);
}

// A day without an entry counts as a day without night study.
bool hasNightStudyOn(const Preferences& prefs, const QString& dayKey) {
  const auto text = prefs.getString(kAchievementHourlyPrefix + dayKey);
  return text && storedNightStudy(*text, 0);
}

// Returns the value in the unit of the row's threshold. counts may be null; the three metrics that
// need stored day counts then scan all preferences on each call, so pass one storedDayCounts
// result when evaluating many rows.
double achievementMetricValue(const Achievement& a, const TimerFigures& f, const Preferences& prefs,
                              const StoredDayCounts* counts) {
  const QString& m = a.metric;
  if (m == QLatin1String("total_seconds")) return totalSeconds(f);
  if (m == QLatin1String("streak")) return f.studyStreak;
  if (m == QLatin1String("daily_seconds")) return double(f.todayTotalSeconds + f.elapsedSeconds);
  if (m == QLatin1String("longest_session")) return double(f.longestSessionToday());
  if (m == QLatin1String("night_seconds")) {
    qint64 sum = 0;
    // Adds today's first four hours, 00:00 to 03:59; the size check allows for a list shorter than
    // that.
    for (int h = 0; h <= 3 && h < f.todayHourlySeconds.size(); ++h) sum += f.todayHourlySeconds[h];
    return double(sum);
  }
  // Counts the entries of dayTotals whatever their seconds, so today counts only if it has an
  // entry there.
  if (m == QLatin1String("total_days_studied")) return double(f.dayTotals.size());
  if (m == QLatin1String("night_streak")) return nightStreak(f, prefs);
  if (m == QLatin1String("heavy_streak")) return heavyStreak(f);
  const bool scans = m == QLatin1String("night_days") || m == QLatin1String("after_1am_days") ||
                     m == QLatin1String("deep_focus_days");
  // An unknown metric gives 0 here, before a scan of the preferences is spent on it.
  if (!scans) return 0.0;
  // local has to live as long as c, which refers to it when the caller passed no counts.
  const StoredDayCounts local = counts ? StoredDayCounts{} : storedDayCounts(prefs);
  const StoredDayCounts& c = counts ? *counts : local;
  // Both night counts cover stored days only, whereas deep focus below also looks at today's live
  // session.
  if (m == QLatin1String("night_days")) return c.nightDays;
  if (m == QLatin1String("after_1am_days")) return c.after1amDays;
  return deepFocusDays(f, prefs, c.deepFocusDays);
}

}  // namespace orv

namespace orv {

// An unlock outranks progress: an achievement unlocked by a streak stays claimable after the
// streak falls back to 0. A claimed id without an unlock time is ignored, and the status then
// follows progress alone.
AchStatus achievementStatus(const Achievement& a, const QMap<QString, QDateTime>& unlockedAt,
                            const QStringList& claimedIds, const QMap<QString, double>& progressById) {
  if (unlockedAt.contains(a.id)) return claimedIds.contains(a.id) ? AchStatus::claimed : AchStatus::claimable;
  return progressById.value(a.id, 0.0) > 0 ? AchStatus::inProgress : AchStatus::locked;
}

double progressFraction(const Achievement& a, const QMap<QString, double>& progressById) {
  // Avoids dividing by zero; a row without a positive threshold counts as complete.
  if (a.threshold <= 0) return 1.0;
  // Missing progress counts as 0, and values past the threshold are held at 1: 5400 of 18000 gives
  // 0.3, and 20000 gives 1.
  return std::clamp(progressById.value(a.id, 0.0) / a.threshold, 0.0, 1.0);
}

// Cuts the fraction off instead of rounding, so 0.996 shows as 99 and not as a finished 100.
int progressPercent(double fraction) { return int(fraction * 100.0); }

// Each table row lands in exactly one section, as a pointer into the table that the caller must
// not delete. The ready section keeps table order, and pendingCoins sums only its rows: two
// claimable rows of 5 and 10 coins give 15.
AchievementSections sortAchievements(const QMap<QString, QDateTime>& unlockedAt, const QStringList& claimedIds,
                                     const QMap<QString, double>& progressById) {
  AchievementSections s;
  for (const Achievement& a : achievementTable()) {
    switch (achievementStatus(a, unlockedAt, claimedIds, progressById)) {
      case AchStatus::claimable:
        s.ready.push_back(&a);
        s.pendingCoins += a.coins;
        break;
      case AchStatus::inProgress: s.inProgress.push_back(&a); break;
      case AchStatus::claimed: s.claimed.push_back(&a); break;
      case AchStatus::locked: s.locked.push_back(&a); break;
    }
  }
  // The nearest to completion come first: a streak of 3 puts a 5-day goal (0.6) before a 7-day one
  // (about 0.43). The stable sort leaves equal fractions in table order.
  std::stable_sort(s.inProgress.begin(), s.inProgress.end(), [&](const Achievement* x, const Achievement* y) {
    return progressFraction(*x, progressById) > progressFraction(*y, progressById);
  });
  // The latest unlock comes first. A claimed row has an entry in unlockedAt by definition of its
  // status, so the lookup finds a time.
  std::stable_sort(s.claimed.begin(), s.claimed.end(), [&](const Achievement* x, const Achievement* y) {
    return unlockedAt.value(x->id) > unlockedAt.value(y->id);
  });
  // Compares bare thresholds across units, so a 7-day goal comes before one of 10800 seconds.
  std::stable_sort(s.locked.begin(), s.locked.end(),
                   [](const Achievement* x, const Achievement* y) { return x->threshold < y->threshold; });
  return s;
}

}  // namespace orv
