// The day log: its entries, the moments of added and edited logs, and the
// writes of adding, editing and deleting, with the timer's day total
// corrected for timed sessions and left alone for manual ones, across a restart.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "common/DayKeys.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"
#include "timer/StudyLogLink.h"

using namespace orv;
using orv::test::localTime;

namespace {

// Runs the timer, study log and breaks on local preferences alone: no store and no auth are given,
// so whatever survives restart() must have come from the preferences.
class DayLogEdits : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    make();
  }
  void TearDown() override {
    drop();
    ProfileTest::TearDown();
  }
  // Builds fresh providers over the current preferences. The link must be in place before a timer
  // runs, as it carries finished sessions into the study log. The wait ends once the timer knows
  // its day.
  void make() {
    TimerServices services;
    services.followAppState = false;
    timer_ = std::make_unique<TimerProvider>(*prefs_, services);
    study_ = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs_.get(), nullptr, nullptr});
    breaks_ = std::make_unique<BreaksProvider>(*prefs_, nullptr, nullptr);
    linkTimerToStudyLog(*timer_, *study_);
    test::waitUntil([this] { return !timer_->currentDayKey().isEmpty(); });
  }
  // The providers refer to *prefs_, so they must be gone before the preferences are replaced or
  // torn down.
  void drop() {
    timer_.reset();
    study_.reset();
    breaks_.reset();
  }
  // The order matters: old providers go first, then the restart is simulated, then new ones load.
  // Nothing held only in memory can reach the checks that follow.
  void restart() {
    drop();
    simulateRestart();
    make();
  }
  // Holds plain pointers into the current providers, so it is built anew for each call; a copy
  // kept across restart() would dangle.
  DayLogTargets targets() { return {study_.get(), breaks_.get(), timer_.get()}; }
  // A focus segment of the timer on subject id.
  void runTimer(const QString& id, qint64 seconds) {
    timer_->setSelectedSubject(id);
    timer_->startTimer();
    // Moves the test clock, in milliseconds, instead of waiting.
    clock_->advance(seconds * 1000);
    timer_->stopTimer();
    test::processEvents();
  }
  // Uses EXPECT because ASSERT macros need a function returning void. On an empty list value(0)
  // gives a default entry, so the test goes on with a recorded failure instead of reading out of
  // range.
  DayLogEntry onlyEntry() {
    const auto entries = dayLogEntries(study_->sessions(), breaks_->breaks(), today());
    EXPECT_EQ(entries.size(), 1);
    return entries.value(0);
  }
  QString today() const { return todayKey(); }
  qint64 timerTotal() const { return timer_->todayTotal(); }

  std::unique_ptr<TimerProvider> timer_;
  std::unique_ptr<StudyDataProvider> study_;
  std::unique_ptr<BreaksProvider> breaks_;
};

}  // namespace

// Pins the date arithmetic without any provider. An end earlier than the start moves to the next
// day: 23:30 to 00:30 is 3600 s and ends on 11 March.
TEST(DayLogMoments, SpansOfAddedAndEditedLogs) {
  const QDate day(2026, 3, 10);
  auto [s, e] = newLogMoments(day, QTime(23, 30), QTime(0, 30));
  EXPECT_EQ(spanSeconds(s, e), 3600);
  EXPECT_EQ(e.date(), day.addDays(1));
  // Equal times mean an empty span for a new log, but a full day for an edited one below.
  std::tie(s, e) = newLogMoments(day, QTime(9, 0), QTime(9, 0));
  EXPECT_EQ(spanSeconds(s, e), 0);
  // An edit with equal times spans a whole day; across the spring change 23 hours pass.
  const QDateTime start = localTime(2026, 3, 10, 9, 0);
  EXPECT_EQ(spanSeconds(start, editedEnd(start, start)), 86400);
  const QDateTime beforeChange = localTime(2026, 3, 28, 12, 0);
  // Noon on 28 March to noon on the 29th is 24 hours on the clock face, but one is skipped in the
  // night. This needs a time zone that changes then, as in the EU.
  EXPECT_EQ(spanSeconds(beforeChange, editedEnd(beforeChange, beforeChange)), 23 * 3600);
  // Only hour and minute are taken over. The seconds become 0, neither the 42 of the old moment
  // nor the 33 of the new time.
  EXPECT_EQ(withTimeOfDay(localTime(2026, 3, 10, 9, 15, 42), QTime(14, 5, 33)), localTime(2026, 3, 10, 14, 5, 0));
}

// Edits one timed session up and then down, with a restart after each step, so that both the
// correction in memory and the stored one are checked.
TEST_F(DayLogEdits, EditingATimedSessionCorrectsTheDayTotalAndSurvivesARestart) {
  const QString subject = QCoro::waitFor(study_->addSubject(QStringLiteral("Anatomy"), 0xFFFF6B6B));
  runTimer(subject, 1800);
  ASSERT_EQ(timerTotal(), 1800);
  DayLogEntry entry = onlyEntry();
  ASSERT_FALSE(entry.isManual);
  ASSERT_EQ(entry.duration, 1800);

  // 1800 s → 2700 s adds 900 s.
  QCoro::waitFor(saveEditedLog(targets(), entry, today(), entry.startTime, entry.startTime.addSecs(2700), subject,
                               [] { return true; }));
  EXPECT_EQ(timerTotal(), 2700);
  EXPECT_EQ(timer_->todayTotal(), 2700);
  EXPECT_EQ(study_->subjectSecondsOn(subject, today()), 2700);

  restart();
  EXPECT_EQ(timer_->todayTotal(), 2700);
  EXPECT_EQ(study_->subjectSecondsOn(subject, today()), 2700);
  // Read again so that the second edit starts from the stored 2700 s and not from the 1800 s of
  // the old copy.
  entry = onlyEntry();
  EXPECT_EQ(entry.duration, 2700);

  // 2700 s → 600 s subtracts 2100 s.
  QCoro::waitFor(saveEditedLog(targets(), entry, today(), entry.startTime, entry.startTime.addSecs(600), subject,
                               [] { return true; }));
  EXPECT_EQ(timer_->todayTotal(), 600);
  restart();
  EXPECT_EQ(timer_->todayTotal(), 600);
  EXPECT_EQ(study_->subjectSecondsOn(subject, today()), 600);
}

// The callback answers false, as after the dialog has closed. The log is still saved with 3600 s,
// but the timer total keeps its 1800 s, so saving and correcting are separate steps.
TEST_F(DayLogEdits, AClosedDialogSkipsTheCorrection) {
  runTimer(QStringLiteral("s1"), 1800);
  const DayLogEntry entry = onlyEntry();
  QCoro::waitFor(saveEditedLog(targets(), entry, today(), entry.startTime, entry.startTime.addSecs(3600),
                               QStringLiteral("s1"), [] { return false; }));
  EXPECT_EQ(onlyEntry().duration, 3600);
  EXPECT_EQ(timer_->todayTotal(), 1800);
}

TEST_F(DayLogEdits, DeletingLowersTimedSessionsOnlyAndNeverBelowZero) {
  runTimer(QStringLiteral("s1"), 1200);
  // The manual log lasts 20 minutes, as long as the timed one. Length cannot tell the two apart,
  // so the test picks them by isManual and does not rely on their order.
  addStudyLog(targets(), today(), clock_->today(), QTime(6, 0), QTime(6, 20), QStringLiteral("s1"));
  test::processEvents();
  auto entries = dayLogEntries(study_->sessions(), breaks_->breaks(), today());
  ASSERT_EQ(entries.size(), 2);
  const DayLogEntry manual = entries[0].isManual ? entries[0] : entries[1];
  const DayLogEntry timed = entries[0].isManual ? entries[1] : entries[0];
  EXPECT_EQ(manual.duration, 1200);
  EXPECT_EQ(timer_->todayTotal(), 1200);  // the manual log left the timer alone
  // The subject counts both logs, 1200 + 1200, while the timer counts its own session only.
  EXPECT_EQ(study_->subjectSecondsOn(QStringLiteral("s1"), today()), 2400);

  deleteLog(targets(), manual, today());
  test::processEvents();
  EXPECT_EQ(timer_->todayTotal(), 1200);
  EXPECT_EQ(study_->subjectSecondsOn(QStringLiteral("s1"), today()), 1200);

  // The timer total was lowered meanwhile; the deletion takes it to 0, not below.
  QCoro::waitFor(timer_->subtractDailyTime(today(), 500));
  // The total stands at 1200 - 500 = 700 here. Taking off the session's full 1200 would give -500,
  // so the result must stop at 0.
  deleteLog(targets(), timed, today());
  test::processEvents();
  EXPECT_EQ(timer_->todayTotal(), 0);
  EXPECT_TRUE(dayLogEntries(study_->sessions(), breaks_->breaks(), today()).isEmpty());
  restart();
  EXPECT_EQ(timer_->todayTotal(), 0);
  EXPECT_TRUE(study_->sessions().isEmpty());
}

TEST_F(DayLogEdits, BreaksKeepTheirTagAndStudyLogsWithoutSubjectAddNoSeconds) {
  QCoro::waitFor(breaks_->addBreak(today(), 600, QStringLiteral("Meals")));
  // The empty tag is the case under test: the break must be stored as "others", with its 15
  // minutes as 900 s.
  addBreakLog(targets(), today(), QTime(10, 0), QTime(10, 15), QString());
  addStudyLog(targets(), today(), clock_->today(), QTime(7, 0), QTime(7, 30), std::nullopt);
  test::processEvents();
  const auto entries = dayLogEntries(study_->sessions(), breaks_->breaks(), today());
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].type, DayLogEntry::Type::Study);  // 07:00 comes first
  EXPECT_FALSE(entries[0].subjectId.has_value());
  EXPECT_TRUE(study_->subjectDailyStats().isEmpty());
  // Both breaks end at the moment they were logged.
  for (int i = 1; i < 3; ++i) EXPECT_EQ(entries[i].endTime, clock_->now());
  // The breaks are told apart by tag, so the checks hold in whichever order the two are listed.
  const DayLogEntry meals = entries[1].tag == QLatin1String("Meals") ? entries[1] : entries[2];
  const DayLogEntry other = entries[1].tag == QLatin1String("Meals") ? entries[2] : entries[1];
  EXPECT_EQ(other.tag, QStringLiteral("others"));
  EXPECT_EQ(other.duration, 900);

  // Saved without touching the tag drop-down: the selection is still the entry's own tag.
  QCoro::waitFor(saveEditedLog(targets(), meals, today(), meals.startTime, meals.startTime.addSecs(1200), meals.tag,
                               [] { return true; }));
  const auto& stored = breaks_->breaks();
  // Looked up by id to show that the edit changed the existing record. The assertion after it
  // stops the test before an end iterator could be read.
  const auto it = std::find_if(stored.begin(), stored.end(), [&](const BreakRecord& b) { return b.id == meals.id; });
  ASSERT_NE(it, stored.end());
  EXPECT_EQ(it->tag, QStringLiteral("Meals"));
  EXPECT_EQ(it->durationSeconds, 1200);
  EXPECT_EQ(timer_->todayTotal(), 0);  // breaks never touch the timer
}
