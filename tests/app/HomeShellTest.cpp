// The home shell as the place where the timer meets the app: the callback
// slots, the subject hand-over, the rail in immersive mode, lock-in, resume.
#include <QSignalSpy>

#include "app/HomeFixture.h"
#include "app/NavigationRail.h"
#include "common/ui/ScreenGuard.h"
#include "lockin/LockInProvider.h"
#include "notifications/NotificationService.h"
#include "platform/AppLifecycle.h"
#include "platform/channels/MethodChannel.h"
#include "progression/ScoreLedger.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/ui/BreakLogDialog.h"

using namespace orv;

namespace {
// Each test signs in a fake user through home(), then acts on the app from its edges: calling the
// timer's hook slots, sending a method-channel call, starting the timer or switching the lifecycle
// state. Results are read from the holders in context_ or from widgets looked up in the window.
// home() has to run before nav() or find(), because it creates the window both of them use. The
// holders outlive a sign-out while the shell does not, and two of the tests depend on that
// difference.
class HomeShellTest : public test::HomeTest {};

// Stands in for the native side: dispatches a call without arguments on the lock-in channel and
// returns the handler's reply, an invalid QVariant when there is no value.
QVariant callLockIn(const char* method) {
  return channels::MethodChannel::dispatch(QString::fromLatin1(channels::kLockInChannel),
                                           {QString::fromLatin1(method), {}});
}
}  // namespace

TEST_F(HomeShellTest, FinishedSegmentsAreLoggedAlsoAfterTheShellIsGone) {
  HomeShell* shell = home();
  ASSERT_TRUE(shell);
  TimerProvider& t = timer();
  ASSERT_TRUE(t.hooks().onSubjectSecond && t.hooks().onSubjectSeconds && t.hooks().onSessionComplete && t.hooks().onBreakDetected);
  StudyDataProvider& study = context_->studyData();

  // onSessionComplete receives only a duration, a start and an end, so the session's subject has
  // to come from this selection.
  t.setSelectedSubject(QStringLiteral("bio"));
  t.hooks().onSubjectSecond(QStringLiteral("bio"), t.currentDayKey());
  // Adds 9 seconds in one call to the single second above, which gives the 10 expected below.
  t.hooks().onSubjectSeconds(QStringLiteral("bio"), t.currentDayKey(), 9);
  EXPECT_EQ(study.subjectSecondsOn(QStringLiteral("bio"), t.currentDayKey()), 10);

  const QDateTime end = clock_->now();
  // The start is counted back from the end, so the span matches the 61 seconds, shown in the snack
  // as "1 min 1s".
  t.hooks().onSessionComplete(61, end.addSecs(-61), end);
  ASSERT_EQ(study.sessions().size(), 1);
  EXPECT_EQ(study.sessions()[0].dateStr, t.currentDayKey());
  EXPECT_EQ(study.sessions()[0].subjectId, QStringLiteral("bio"));
  EXPECT_EQ(study.sessions()[0].durationSeconds, 61);
  auto* snack = find<ui::SnackMessage>("sessionLoggedSnack");
  ASSERT_TRUE(snack);
  EXPECT_EQ(snack->text(), QStringLiteral("Session Logged"));
  EXPECT_EQ(snack->subtitle(), QStringLiteral("1 min 1s"));

  // Signed out: the shell is disposed, the slots stay and still log, silently.
  auth_.signOutNow();
  // Lets the sign-out take effect; from here on the shell pointer must not be used.
  test::processEvents();
  EXPECT_TRUE(t.hooks().onSessionComplete);
  t.hooks().onSessionComplete(45, end.addSecs(-45), end);
  // Guards back(), which is undefined on an empty list.
  ASSERT_FALSE(study.sessions().isEmpty());
  EXPECT_EQ(study.sessions().back().durationSeconds, 45);
  t.hooks().onBreakDetected(300);
  EXPECT_FALSE(find<BreakLogDialog>("BreakLogDialog"));
}

TEST_F(HomeShellTest, ABreakGapOpensTheBreakDialogThatLogsOthersWithoutATag) {
  home();
  BreaksProvider& breaks = context_->breaks();
  // Taken as a baseline, so the check below counts only the break logged here.
  const size_t before = breaks.breaks().size();
  timer().hooks().onBreakDetected(119);
  auto* dialog = find<BreakLogDialog>("BreakLogDialog");
  ASSERT_TRUE(dialog);
  dialog->logAndClose(QStringLiteral("Others"));
  ASSERT_TRUE(test::waitUntil([&] { return breaks.breaks().size() == before + 1; }));
  // The new break is expected at the front of its list, whereas the newest session above is read
  // from the back.
  EXPECT_EQ(breaks.breaks().front().durationSeconds, 119);
  EXPECT_EQ(breaks.breaks().front().dateStr, timer().currentDayKey());
}

TEST_F(HomeShellTest, TheActiveSubjectGoesOnlyToATimerWithoutOne) {
  // Both preferences must be stored before home() builds the shell that hands the subject over.
  prefs_->setBool(QStringLiteral("mcqs_enabled"), true);
  prefs_->setString(QStringLiteral("active_subject_id"), QStringLiteral("mcqs"));
  home();
  ASSERT_TRUE(test::waitUntil([&] { return timer().selectedSubjectId().has_value(); }));
  EXPECT_EQ(timer().selectedSubjectId(), QStringLiteral("mcqs"));

  // A second shell (after a new sign-in) finds the timer's subject set and keeps it.
  timer().setSelectedSubject(QStringLiteral("bio"));
  // Only the sign-in changes: context_ and its timer live on, so the new shell meets a timer that
  // already holds "bio".
  auth_.signOutNow();
  auth_.signIn(QStringLiteral("u1"));
  docs_.deliver(QStringLiteral("ana"));
  test::processEvents();
  EXPECT_EQ(timer().selectedSubjectId(), QStringLiteral("bio"));
}

TEST_F(HomeShellTest, TheRailHidesWhileTheTimerRunsInImmersiveMode) {
  HomeShell* shell = home();
  NavigationRail* rail = shell->rail();
  timer().startTimer();
  test::processEvents();
  EXPECT_FALSE(rail->isRailHidden()) << "immersive mode is off";
  timer().stopTimer();
  display().setImmersiveMode(true);
  timer().startTimer();
  // Checked without processing events first: the hidden flag must flip within startTimer(), while
  // the width follows through the animation.
  EXPECT_TRUE(rail->isRailHidden());
  ASSERT_TRUE(test::waitUntil([&] { return rail->width() == 0; }, 1500)) << "animated over 400 ms";
  timer().stopTimer();
  EXPECT_FALSE(rail->isRailHidden());
  ASSERT_TRUE(test::waitUntil([&] { return rail->width() == NavigationRail::kWidth; }, 1500));
}

// The score's views (the tiers, the score sheet, the mascot store) follow the
// ledger's values: the seconds of a run do not reach them, a payment does.
TEST_F(HomeShellTest, TheSecondsOfARunDoNotReachTheScoresViews) {
  home();
  ScoreLedger& ledger = context_->score();
  timer().startTimer();
  test::processEvents();
  // Created after the timer has started, so signals from the start itself are not counted.
  QSignalSpy values(&ledger, &ScoreLedger::valuesChanged);
  run(120);
  EXPECT_EQ(values.count(), 0);
  ledger.addSynapseBalance(3);
  // One signal for one payment also proves that the spy is connected, so the zero above means
  // something.
  EXPECT_EQ(values.count(), 1);
  timer().stopTimer();
}

TEST_F(HomeShellTest, OpenUnlockOpensOneLockInScreenAtATime) {
  home();
  // Checked before the first channel call, so the provider must exist because of the shell's start
  // and not because of the call.
  EXPECT_TRUE(context_->createdHolders().contains(QStringLiteral("LockInProvider")));
  EXPECT_FALSE(callLockIn("openUnlock").isValid());
  // Sent before any events are processed, while the first request may still be opening its screen.
  callLockIn("openUnlock");
  ASSERT_TRUE(test::waitUntil([&] { return nav()->topName() == QStringLiteral("LockInScreen"); }));
  test::processEvents(5);
  // Depth 2 is the root page plus one LockInScreen; a second screen would make it 3.
  EXPECT_EQ(nav()->depth(), 2) << "the second call opened nothing";
  nav()->pop();
  ASSERT_TRUE(test::waitUntil([&] { return nav()->depth() == 1; }));
  // Once the screen is popped, the block on a second one must be lifted again.
  callLockIn("openUnlock");
  EXPECT_TRUE(test::waitUntil([&] { return nav()->topName() == QStringLiteral("LockInScreen"); }));
}

TEST_F(HomeShellTest, ResumingRefreshesLockInAndReschedulesTheComebackReminders) {
  home();
  auto& service = context_->notifications();
  // Clears the reminders already pending, so those counted at the end can only have been scheduled
  // after this point.
  for (const auto& p : service.pending())
    if (p.channelId == QStringLiteral("re_engagement")) service.cancel(p.id);
  int refreshes = 0;
  QObject::connect(&context_->lockIn(), &LockInProvider::changed, [&] { ++refreshes; });
  timer().startTimer();  // also while the timer runs
  AppLifecycle::instance().setState(AppLifecycleState::Paused);
  AppLifecycle::instance().setState(AppLifecycleState::Resumed);
  test::processEvents();
  // A lower bound, since one resume may emit changed more than once.
  EXPECT_GE(refreshes, 1);
  int comeback = 0;
  for (const auto& p : service.pending()) comeback += p.channelId == QStringLiteral("re_engagement");
  // An exact count, so reminders scheduled twice would fail here just as missing ones would.
  EXPECT_EQ(comeback, 5);
}
