/*
 * Builds days of plausible study records by calling the timer, study and breaks holders in turn,
 * with one seeded generator choosing the figures. It first makes sure the four subjects exist and
 * the trackers are on, then walks from the oldest day to the last one. Within a day a running time
 * passes from session to pause to session, and the clock is set to follow it. Extra logs,
 * kilometres and MCQs are drawn after the sessions.
 */
#include "support/StudySeed.h"

#include <QRandomGenerator>

#include "app/LayerLinks.h"
#include "common/Clock.h"
#include "common/DayKeys.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/StudyDataProvider.h"
#include "support/FakeClock.h"
#include "timer/StudyLogLink.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {

struct SeedSubject {
  const char* name;
  qint64 color;
};
constexpr SeedSubject kSubjects[] = {
    {"Anatomy", 0xFFFF6B6B}, {"Physiology", 0xFF4ECDC4}, {"Biochemistry", 0xFFF59E0B}, {"Pharmacology", 0xFF3B82F6}};

const char* const kBreakTags[] = {"Meals", "others", "Walk", ""};

}  // namespace

QCoro::Task<void> seedStudyData(TimerProvider& timer, StudyDataProvider& study, BreaksProvider& breaks,
                                FakeClock& clock, StudySeedOptions options) {
  const qint64 startMs = clock.nowMs();
  // Both values of runTimer take the same draws, since the branch on it draws nothing. Adding,
  // removing or moving a draw changes the data that comes after it for the same seed.
  QRandomGenerator rng(options.seed);
  QStringList ids;
  for (const auto& s : kSubjects) {
    QString id;
    for (const auto& existing : study.subjects())
      if (existing.name == QLatin1String(s.name)) id = existing.id;
    // A subject already there under this name is reused, so seeding a second time does not add it
    // again.
    if (id.isEmpty()) id = co_await study.addSubject(QString::fromLatin1(s.name), s.color);
    ids.append(id);
  }
  study.setMcqsEnabled(true);
  study.setRunningEnabled(true);
  study.setWorkoutEnabled(true);

  // Log the timer's segments as the home shell does.
  if (!timer.hooks().onSessionComplete) linkTimerToStudyLog(timer, study);

  const DayLogTargets targets{&study, &breaks, dayTotalCorrectionOf(timer)};
  const QTimeZone zone = clock.timeZone();
  for (int i = options.days - 1; i >= 0; --i) {
    const QDate date = options.lastDay.addDays(-i);
    const QString key = dayKey(date);
    if (date.dayOfWeek() == 7 && rng.bounded(3) != 0) continue;  // most Sundays off
    QDateTime at(date, QTime(7 + rng.bounded(3), 5 * rng.bounded(12)), zone);
    const int sessions = 1 + rng.bounded(4);
    for (int s = 0; s < sessions; ++s) {
      const QString subject = ids[rng.bounded(ids.size())];
      // 20 to 89 whole minutes plus 0 to 59 seconds, so between 1200 and 5399 seconds.
      const qint64 seconds = 60 * (20 + rng.bounded(70)) + rng.bounded(60);
      if (options.runTimer) {
        clock.setNow(at);
        timer.setSelectedSubject(subject);
        timer.setCurrentTask(study.subjects()[ids.indexOf(subject)].name);
        timer.startTimer();
        clock.advance(seconds * 1000);
        timer.stopTimer();
      } else {
        const QDateTime end = at.addSecs(seconds);
        clock.setNow(end);
        co_await timer.addDailyTime(key, seconds);
        study.logTimerSession(seconds, at, end, key, subject);
        study.addSubjectSeconds(subject, key, seconds);
      }
      at = at.addSecs(seconds);
      if (s + 1 < sessions) {
        const qint64 pause = 60 * (5 + rng.bounded(25));
        at = at.addSecs(pause);
        clock.setNow(at);
        breaks.addBreak(key, pause, QString::fromLatin1(kBreakTags[rng.bounded(4)]));
      }
    }
    if (rng.bounded(5) == 0) {
      // The latest case still stays within the day: a start at 09:55, four sessions of 5399 s and
      // three pauses of 29 min end at 17:21:56, so this log runs from 18:21:56 to 18:51:56.
      const QTime from = at.time().addSecs(3600);
      addStudyLog(targets, key, date, from, from.addSecs(1800), ids[rng.bounded(ids.size())]);
    }
    if (rng.bounded(3) == 0) {
      const QTime from(18, 0);
      addStudyLog(targets, key, date, from, from.addSecs(60 * (20 + rng.bounded(30))), trackers::kRunning);
      co_await study.addRunningKm(key, 2.0 + rng.bounded(50) / 10.0);
    }
    if (rng.bounded(4) == 0) {
      const QTime from(19, 30);
      addStudyLog(targets, key, date, from, from.addSecs(60 * (30 + rng.bounded(30))), trackers::kWorkout);
    }
    if (rng.bounded(3) != 0) study.addMcqs(key, 20 + rng.bounded(100));
  }
  study.saveSubjectStatsLocal();
  clock.setNow(std::max(startMs, clock.nowMs()));
}

}  // namespace orv
