// Writes screenshots of the timer's mascot card in each pose state, of the
// focus view and of the activity loggers into ORVANE_SCREENSHOT_DIR (run by
// tools/mascot-screenshots).
#include <QVBoxLayout>

#include "ShotFolder.h"
#include "common/ui/AppContext.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Overlay.h"
#include "common/ui/WheelPicker.h"
#include "common/ui/Widgets.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"
#include "timer/TimerScreenFixture.h"
#include "timer/ui/ActivityLoggers.h"
#include "timer/ui/FocusView.h"
#include "timer/ui/TimerMascotArea.h"
#include "timer/TimerTestSeam.h"

using namespace orv;

namespace {

// Joins the timer screen fixture's context, clock and setRun with the shot folder out_. A test
// brings its widget into a state and then hands it to save, which writes it as it stands.
class MascotScreenshots : public shots::ShotFixture<test::TimerScreenTest> {
 protected:
  void save(QWidget* w, const QString& name) {
    // The condition never holds, so this is a plain wait of 1000 ms.
    test::waitUntil([] { return false; }, 1000);  // fades and rolls run out
    ASSERT_TRUE(shots::save(w, out_, name));
  }
};

}  // namespace

TEST_F(MascotScreenshots, MascotAreaInEachPoseState) {
  const struct {
    const char* name;
    bool running;
    qint64 elapsed;
    std::optional<qint64> stoppedSecondsAgo;
    double pulse;
  } states[] = {
      {"sleeping", false, 0, std::nullopt, 0.5}, {"phone", false, 0, 600, 0.5},
      {"studying", true, 1500, std::nullopt, 1.0}, {"fire", true, 7800, std::nullopt, 0.3},
      {"exhausted", true, 11100, std::nullopt, 0.8},
  };
  ui::GradientPage page;
  page.resize(520, 380);
  auto* col = new QVBoxLayout(&page);
  auto* area = new TimerMascotArea(*context_, &page);
  col->addWidget(area, 0, Qt::AlignCenter);
  page.show();
  for (const auto& st : states) {
    // One area serves each row, so a row without a stop time has to clear the one before it. For
    // "phone", 600 puts the stop ten minutes before the fixture clock's now.
    area->setLastStopTime(st.stoppedSecondsAgo ? std::optional<QDateTime>(clock_->now().addSecs(-*st.stoppedSecondsAgo))
                                               : std::nullopt);
    setRun(st.running, st.elapsed);
    area->setPulse(st.pulse);
    save(&page, QStringLiteral("mascot-") + QString::fromLatin1(st.name));
  }
}

TEST_F(MascotScreenshots, FocusViewLandscapeAndPortrait) {
  TimerProvider& t = context_->timer();
  test::processEvents();  // the timer's own load has run
  // One slot per hour of the day, in seconds: 3600 is a full hour, and the six filled slots add up
  // to 15600, or 4 h 20 min.
  QList<qint64> hours(24, 0);
  hours[8] = 1500;
  hours[9] = 3600;
  hours[10] = 3300;
  hours[11] = 1200;
  hours[14] = 2400;
  hours[15] = 3600;
  TimerTestSeam(t).setHourly(hours);
  TimerTestSeam(t).setTask(QStringLiteral("Organic Chemistry"));
  // 7325 s is 2 h 2 min 5 s, so hours, minutes and seconds each have a digit to show.
  setRun(true, 7325);
  FocusView view(*context_);
  view.resize(1280, 720);
  view.show();
  save(&view, QStringLiteral("focus-view-landscape"));
  view.resize(600, 960);
  setRun(false, 0);
  save(&view, QStringLiteral("focus-view-portrait-stopped"));
}

TEST_F(MascotScreenshots, ActivityLoggerSheets) {
  ui::GradientPage page;
  page.resize(600, 800);
  page.show();
  test::processEvents();
  openMcqLogger(*context_, &page);
  save(&page, QStringLiteral("logger-mcq"));
  ui::closeEnclosingLayer(page.findChild<ui::WheelPicker*>());
  // The picker stands for the whole MCQ sheet. Once it is gone, the distance logger opens on a
  // clear page.
  test::waitUntil([&] { return !page.findChild<ui::WheelPicker*>(); });
  // Stored before the logger opens, so the value is there while the sheet is built.
  prefs_->setDouble(QStringLiteral("lastRunningKm"), 5.25);
  openDistanceLogger(*context_, &page);
  save(&page, QStringLiteral("logger-distance"));
}
