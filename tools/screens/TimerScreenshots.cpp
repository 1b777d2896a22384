// Writes screenshots of the home shell and the timer page into
// ORVANE_SCREENSHOT_DIR (run by tools/screenshots).
#include <QDir>

#include "ShotFolder.h"
#include "app/HomeFixture.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/ThemeProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {
// Drives one home window through a fixed series of timer states and writes an image at each. State
// carries over from shot to shot, so reordering steps changes later images.
class TimerScreenshots : public test::HomeTest {
 protected:
  void SetUp() override {
    out_ = shots::folder();
    if (out_.isEmpty()) return;
    HomeTest::SetUp();
  }
  void save(const QString& name) {
    window_->navigator()->finishTransitionsForTests();
    // The condition never holds, so the wait lasts its full limit of 900 while events keep
    // running.
    test::waitUntil([] { return false; }, 900);  // animations run out
    // A failed assertion leaves only this helper; the test body goes on to the next shot.
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  QString out_;
};
}  // namespace

TEST_F(TimerScreenshots, TimerPageIdleAndRunningInTwoStylesAndTwoFaces) {
  home({1280, 800});
  TimerTestSeam(timer()).setStreak(4);
  // 2 h 14 min, or 8040 seconds.
  TimerTestSeam(timer()).setTodayTotal(2 * 3600 + 14 * 60);
  // One value per hour from midnight: slot 7 holds 600, slot 13 holds 1500.
  TimerTestSeam(timer()).setHourly({0, 0, 0, 0, 0, 0, 0, 600, 1800, 2400, 1200, 0, 900, 1500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  TimerTestSeam(timer()).announce();
  const auto subject = [&]() -> QCoro::Task<void> {
    const QString id = co_await context_->studyData().addSubject(QStringLiteral("Biochemistry"), 0xFF22C55E);
    context_->studyData().setActiveSubject(id);
  }();
  test::processEvents();
  save(QStringLiteral("timer-idle-midnight_library-orbitron"));
  timer().startTimer();
  run(75);
  save(QStringLiteral("timer-running-midnight_library-orbitron"));
  // Style and font change while the timer runs, so the next shot shows the same session restyled.
  context_->theme().selectRoomStyle(QStringLiteral("sakura_night"));
  context_->display().setSelectedFont(QStringLiteral("VT323"));
  run(2);
  save(QStringLiteral("timer-running-sakura_night-vt323"));
  timer().stopTimer();
  // Timelapse and the flip clock stay off for all the remaining shots, including the immersive
  // one.
  context_->display().setTimelapseMode(false);
  context_->display().setUseFlipClock(false);
  save(QStringLiteral("timer-idle-sakura_night-vt323-session-logged"));
  window_->resize(560, 900);
  save(QStringLiteral("timer-idle-narrow-sakura_night"));
  window_->resize(1000, 700);
  context_->display().setImmersiveMode(true);
  context_->display().setSelectedFont(QStringLiteral("Orbitron"));
  context_->theme().selectRoomStyle(QStringLiteral("coffee_shop"));
  timer().startTimer();
  run(3);
  save(QStringLiteral("timer-running-immersive-coffee_shop"));
}
