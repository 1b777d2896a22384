// An edit of a timed session made on one device is still there after "Sync
// Data" (timer totals, study log) and shows on a second device of the same user:
// the corrected day total and subject seconds are not undone by the maximum merge.
#include <gtest/gtest.h>

#include "app/LayerLinks.h"
#include "common/DayKeys.h"
#include "platform/prefs/Preferences.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/RecallBridge.h"
#include "studylog/SyncData.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"
#include "support/TimerRig.h"
#include "timer/TimerCloud.h"
#include "timer/TimerProvider.h"
#include "timer/TimerTestSeam.h"
#include "timer/StudyLogLink.h"

using namespace orv;
using orv::test::await;

namespace {

// Runs two devices of one user against the same cloud. The laptop uses the fixture's own
// preferences and store, while the phone has a separate preferences file and a second client, so
// figures can reach it through the cloud alone. Each test calls open() on a device before using
// its providers.
class DayLogSync : public test::CloudFixture {
 protected:
  // timer is a reference to the rig's own pointer, so it shows whatever rig.make() builds without
  // being assigned. A Device must therefore stay where it was constructed: a moved one would still
  // refer to the old rig. prefs and store are borrowed, and ownPrefs is filled for the phone only.
  struct Device {
    std::unique_ptr<Preferences> ownPrefs;
    Preferences* prefs = nullptr;
    cloud::EmbeddedDocumentStore* store = nullptr;
    std::unique_ptr<test::FakeAuth> auth;
    test::TimerRig rig;
    std::unique_ptr<TimerProvider>& timer = rig.timer;
    std::unique_ptr<StudyDataProvider> study;
    std::unique_ptr<BreaksProvider> breaks;
  };

  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("alice"));
    laptop_.prefs = prefs_.get();
    laptop_.store = &store();
    phone_.ownPrefs = std::make_unique<Preferences>(path(QStringLiteral("phone/preferences.json")));
    phone_.prefs = phone_.ownPrefs.get();
    phone_.store = &secondClient(QStringLiteral("alice"));
  }
  // The providers hold raw pointers to the preferences, store and auth, so they go before the base
  // fixture tears those down. A device that was never opened passes through here too, with its
  // pointers still null.
  void TearDown() override {
    for (Device* d : {&laptop_, &phone_}) {
      d->rig.reset();
      d->study.reset();
      d->breaks.reset();
    }
    CloudFixture::TearDown();
  }
  // Starts the app's study side on one device. The user is signed in before any provider exists,
  // so each is built with that user already present, and the timer is linked to the study log
  // before the first wait. The waits let the user's data settle and the timer learn its day;
  // totals read earlier could still be the unloaded ones.
  void open(Device& d) {
    d.auth = std::make_unique<test::FakeAuth>(d.store);
    d.auth->signIn(QStringLiteral("alice"));
    TimerServices services;
    services.cloud = std::make_shared<StoreTimerCloud>(d.store);
    services.auth = d.auth.get();
    d.rig.make(*d.prefs, services);
    d.study = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{d.prefs, d.store, d.auth.get()});
    d.breaks = std::make_unique<BreaksProvider>(*d.prefs, d.store, d.auth.get());
    TimerProvider* timer = d.timer.get();
    StudyDataProvider* study = d.study.get();
    linkTimerToStudyLog(*timer, *study);
    await(study->userChangesSettled());
    test::waitUntil([timer] { return !timer->currentDayKey().isEmpty(); });
    test::processEvents(10);
  }
  Device laptop_, phone_;
};

}  // namespace

// The edit lowers the total from 1800 s to 600 s, the direction in which a merge by maximum does
// harm: max(1800, 600) would bring back the old 1800.
TEST_F(DayLogSync, AShortenedTimedSessionStaysShortAfterSyncAndOnTheOtherDevice) {
  open(laptop_);
  TimerProvider& timer = *laptop_.timer;
  StudyDataProvider& study = *laptop_.study;
  timer.setSelectedSubject(QStringLiteral("bio"));
  timer.startTimer();
  // The test clock counts milliseconds, so this is a session of 30 minutes that takes no real
  // time.
  clock_->advance(1800 * 1000);
  timer.stopTimer();
  test::processEvents(10);
  ASSERT_EQ(timer.todayTotal(), 1800);
  const auto entries = dayLogEntries(study.sessions(), laptop_.breaks->breaks(), todayKey());
  ASSERT_EQ(entries.size(), 1);

  // 1800 s → 600 s, then the full sync of the statistics screen.
  const DayLogEntry e = entries[0];
  // The last argument is asked whether the correction of the day total may still be applied; true
  // stands for a dialog that is still open.
  await(saveEditedLog({&study, laptop_.breaks.get(), dayTotalCorrectionOf(timer)}, e, todayKey(), e.startTime,
                      e.startTime.addSecs(600), e.subjectId, [] { return true; }));
  ASSERT_EQ(timer.todayTotal(), 600);
  const SyncDataResult r = await(runSyncData(syncDataTasks(*studyTimerOf(timer), study, noCardsRecallBridge())));
  test::processEvents(10);
  // Both figures are checked because they are kept apart: the timer holds the day total, the study
  // log the seconds per subject.
  EXPECT_EQ(timer.todayTotal(), 600);
  EXPECT_EQ(study.subjectSecondsOn(QStringLiteral("bio"), todayKey()), 600);
  EXPECT_FALSE(r.steps[0].error.has_value()) << r.failureMessage().toStdString();
  EXPECT_FALSE(r.steps[1].error.has_value()) << r.failureMessage().toStdString();

  // A second device of the same user loads the corrected figures.
  open(phone_);
  EXPECT_EQ(phone_.timer->todayTotal(), 600);
  EXPECT_EQ(phone_.study->subjectSecondsOn(QStringLiteral("bio"), todayKey()), 600);
  ASSERT_EQ(phone_.study->sessions().size(), 1);
  // The session itself must arrive shortened too, not just the sums.
  EXPECT_EQ(phone_.study->sessions()[0].durationSeconds, 600);
}

namespace {

// Reads one leaderboard total of the fixed user alice. Board "daily" with a day key gives the
// document leaderboard_daily/<day>_alice; weekly and monthly entries differ only in collection and
// period key.
cloud::Value boardTotal(cloud::DocumentStore& store, const char* board, const QString& period) {
  const QString path = QStringLiteral("leaderboard_%1/%2_alice").arg(QLatin1String(board), period);
  return await(store.getDocument(path)).get(QStringLiteral("totalSeconds"));
}

// Day documents cannot be read: the timer's full sync fails.
class UnreadableDaysCloud final : public TimerCloud {
 public:
  // The co_return after the throw makes this function a coroutine. The error is then held in the
  // task and raised where the caller awaits it, as with a real failed read, instead of escaping
  // from the call itself.
  QCoro::Task<QList<std::pair<QString, DayStats>>> readAllDayStats(auth::AuthUser) override {
    throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("the day documents are unreachable"));
    co_return {};
  }
};

}  // namespace

TEST_F(DayLogSync, EditingOrDeletingATimedSessionOfAnEarlierDayRepushesThatDaysLeaderboardEntries) {
  open(laptop_);
  TimerProvider& timer = *laptop_.timer;
  StudyDataProvider& study = *laptop_.study;
  const QString day = todayKey();
  // A week is keyed by the day key of its Monday. All three keys are taken before the clock moves,
  // so they keep naming the periods of the edited session.
  const QString week = dayKey(mondayOf(parseDayKey(day)));
  const QString month = monthKey(parseDayKey(day));
  timer.setSelectedSubject(QStringLiteral("bio"));
  timer.startTimer();
  clock_->advance(1800 * 1000);
  timer.stopTimer();
  // The first push must have landed before the edit. Otherwise a later 600 could be the first
  // write of the entry and would not prove a second push.
  ASSERT_TRUE(test::waitUntil([&] { return boardTotal(store(), "daily", day) == cloud::Value(qint64(1800)); }));

  clock_->advance(24 * 3600 * 1000);  // the next day, same week and month
  // The timer has to notice the new day first, so that the edit really concerns a day other than
  // its current one.
  ASSERT_TRUE(test::waitUntil([&] { return timer.currentDayKey() != day; }));
  const auto entries = dayLogEntries(study.sessions(), laptop_.breaks->breaks(), day);
  ASSERT_EQ(entries.size(), 1);
  DayLogEntry e = entries[0];
  await(saveEditedLog({&study, laptop_.breaks.get(), dayTotalCorrectionOf(timer)}, e, day, e.startTime,
                      e.startTime.addSecs(600), e.subjectId, [] { return true; }));
  EXPECT_TRUE(test::waitUntil([&] { return boardTotal(store(), "daily", day) == cloud::Value(qint64(600)); }));
  // Only the daily entry is waited for. The weekly and monthly ones are read once, so they must
  // already be written when the daily one shows 600.
  EXPECT_EQ(boardTotal(store(), "weekly", week), cloud::Value(qint64(600)));
  EXPECT_EQ(boardTotal(store(), "monthly", month), cloud::Value(qint64(600)));

  // e is a copy taken before the edit and still says 1800 s, so it is brought in line with the
  // stored session before the deletion: 600 - 600 leaves 0.
  e.duration = 600;
  deleteLog({&study, laptop_.breaks.get(), dayTotalCorrectionOf(timer)}, e, day);
  EXPECT_TRUE(test::waitUntil([&] { return boardTotal(store(), "daily", day) == cloud::Value(qint64(0)); }));
  EXPECT_EQ(boardTotal(store(), "weekly", week), cloud::Value(qint64(0)));
}

// Covers two sides of the timer's sync step: it writes a missing leaderboard entry again, and it
// hands its own error to the result.
TEST_F(DayLogSync, SyncDataPushesTodaysEntriesAgainAndReportsTheTimersOwnFailure) {
  open(laptop_);
  TimerProvider& timer = *laptop_.timer;
  timer.startTimer();
  clock_->advance(1200 * 1000);
  timer.stopTimer();
  const QString day = todayKey();
  ASSERT_TRUE(test::waitUntil([&] { return boardTotal(store(), "daily", day) == cloud::Value(qint64(1200)); }));

  // Today's entry is lost (a store set aside); a sync within the five-minute
  // window of unforced pushes still writes it again from the local data.
  await(store().remove(QStringLiteral("leaderboard_daily/") + day + QStringLiteral("_alice")));
  clock_->advance(30 * 1000);
  SyncDataResult r = await(runSyncData(syncDataTasks(*studyTimerOf(timer), *laptop_.study, noCardsRecallBridge())));
  EXPECT_FALSE(r.steps[0].error.has_value()) << r.failureMessage().toStdString();
  EXPECT_EQ(boardTotal(store(), "daily", day), cloud::Value(qint64(1200)));

  // A failed full sync of the timer is its step's failure, whatever it printed.
  TimerTestSeam(timer).setCloud(std::make_shared<UnreadableDaysCloud>());
  r = await(runSyncData(syncDataTasks(*studyTimerOf(timer), *laptop_.study, noCardsRecallBridge())));
  // The step carries the message of the CloudError, not its code. value_or turns a missing error
  // into an empty text, so the check fails plainly instead of reading an empty optional.
  EXPECT_EQ(r.steps[0].error.value_or(QString()), QStringLiteral("the day documents are unreachable"));
  // The study log's step still succeeds, so one failed step does not mark the other as failed.
  EXPECT_FALSE(r.steps[1].error.has_value());
}
