// What the timer page and its clock show, and the page's Start and Stop.
#include "studylog/StudyDataProvider.h"
#include "timer/TimerPageModel.h"
#include "timer/TimerTestSupport.h"

using namespace orv;
using namespace orv::timerpage;

// With timelapse on, a stopwatch adds the running segment to the finished total, 3600 + 65 = 3665;
// with it off, only the 65 s show. A pomodoro shows the time left in the phase either way.
TEST(TimerClockDisplay, ShownSecondsFollowModeAndTimelapse) {
  struct Case {
    TimerMode mode;
    bool timelapse;
    qint64 expected;
  };
  // today's finished total 3600, a segment of 65 s, 1200 s left in a pomodoro phase
  for (const Case& c : {Case{TimerMode::Stopwatch, true, 3665}, Case{TimerMode::Stopwatch, false, 65},
                        Case{TimerMode::Pomodoro, true, 1200}, Case{TimerMode::Pomodoro, false, 1200}})
    EXPECT_EQ(clockSeconds(c.mode, c.timelapse, 3600, 65, 1200), c.expected);
  const ClockReading p = splitClock(3665);
  EXPECT_EQ(std::tuple(p.hours, p.minutes, p.seconds), std::tuple(1, 1, 5));
  const ClockReading big = splitClock(360000 + 59);
  EXPECT_EQ(std::tuple(big.hours, big.minutes, big.seconds), std::tuple(100, 0, 59)) << "hours are not wrapped";
}

TEST(TimerClockDisplay, FacesMatchExactlyElseOrbitron) {
  EXPECT_EQ(clockFaces().size(), 10);
  for (const QString& face : clockFaces()) EXPECT_EQ(clockFaceFor(face), face);
  // Matching is exact in case and spacing, so near misses such as "vt323" fall back just like an
  // unknown or empty name.
  for (const char* other : {"orbitron", "VT 323", "vt323", "Comic Sans", ""})
    EXPECT_EQ(clockFaceFor(QString::fromLatin1(other)), QStringLiteral("Orbitron")) << other;
  // The key joins the face and the colour, written as an unsigned decimal: 0xFF60A5FA is
  // 4284524026. A signed 32-bit conversion would give a negative number and another key.
  EXPECT_EQ(digitCounterKey(QStringLiteral("VT323"), 0xFF60A5FA), QStringLiteral("VT323-4284524026"));
}

TEST(TimerPageLayout, ChosenFromTheBodySize) {
  struct Case {
    int w, h;
    PageLayout layout;
  };
  // A wide layout needs a width of at least 640 that is also greater than the height, so 640x639
  // is wide but 700x700 is narrow. From a width of 1080 the today card joins it.
  for (const Case& c : {Case{1000, 700, PageLayout::Wide}, Case{1100, 700, PageLayout::WideWithTodayCard},
                        Case{1080, 700, PageLayout::WideWithTodayCard}, Case{640, 639, PageLayout::Wide},
                        Case{639, 400, PageLayout::Narrow}, Case{900, 1000, PageLayout::Narrow},
                        Case{700, 700, PageLayout::Narrow}})
    EXPECT_EQ(pageLayoutFor(c.w, c.h), c.layout) << c.w << "x" << c.h;
}

TEST(TimerPageLayout, HourBarsScaleWithTheLargestHour) {
  const HourBar empty = hourBar(0, 1800);
  EXPECT_TRUE(empty.empty);
  EXPECT_DOUBLE_EQ(empty.height, 3);
  EXPECT_DOUBLE_EQ(empty.opacity, 0.07);
  const HourBar full = hourBar(1800, 1800);
  EXPECT_DOUBLE_EQ(full.height, 30);
  EXPECT_DOUBLE_EQ(full.opacity, 1.0);
  // The bars fit a line over the share of the largest hour: height 4 + 26 × 0.5 = 17 and opacity
  // 0.35 + 0.65 × 0.5 = 0.675. An empty hour is a case of its own, lower and fainter than that
  // line would start.
  const HourBar half = hourBar(900, 1800);
  EXPECT_DOUBLE_EQ(half.height, 17);
  EXPECT_DOUBLE_EQ(half.opacity, 0.675);
  // With a largest hour of 0 taken as 1, the share would be 5, yet the height stops at 30.
  EXPECT_DOUBLE_EQ(hourBar(5, 0).height, 30) << "the largest hour counts as at least 1";
}

namespace {
class TimerPageStartTest : public test::TimerTest {
 protected:
  void TearDown() override {
    // The study provider holds raw pointers to the fixture's preferences and auth, so it must be
    // destroyed before the base class tears those down.
    study_.reset();
    TimerTest::TearDown();
  }
  StudyDataProvider& study() {
    if (!study_) study_ = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs_.get(), nullptr, auth_.get()});
    return *study_;
  }
  QString addSubject(const QString& name) {
    std::optional<QString> id;
    // The lambda is named because the coroutine reaches its captures through the lambda object,
    // which must stay alive until the coroutine finishes. The task is kept in a variable for the
    // same span.
    auto run = [&]() -> QCoro::Task<void> { id = co_await study().addSubject(name, 0xFF22C55E); };
    auto t = run();
    EXPECT_TRUE(test::waitUntil([&] { return id.has_value(); }));
    return *id;
  }
  std::unique_ptr<StudyDataProvider> study_;
};
}  // namespace

TEST_F(TimerPageStartTest, StartHandsOverTheActiveSubjectOnlyToATimerWithoutOne) {
  TimerProvider& timer = makeTimer();
  // Nothing active, nothing on the timer: an unnamed run, the label kept.
  EXPECT_FALSE(prepareStart(timer, study()));
  EXPECT_FALSE(timer.selectedSubjectId());
  EXPECT_EQ(timer.currentTask(), QStringLiteral("General Study"));

  const QString bio = addSubject(QStringLiteral("Biology"));
  const QString chem = addSubject(QStringLiteral("Chemistry"));
  study().setActiveSubject(bio);
  EXPECT_FALSE(prepareStart(timer, study()));
  EXPECT_EQ(timer.selectedSubjectId(), bio);
  EXPECT_EQ(timer.currentTask(), QStringLiteral("Biology"));

  // The timer keeps its own subject; the label still follows the active one.
  study().setActiveSubject(chem);
  // The subject id and the label can part here: the run stays with Biology while the label reads
  // Chemistry.
  prepareStart(timer, study());
  EXPECT_EQ(timer.selectedSubjectId(), bio);
  EXPECT_EQ(timer.currentTask(), QStringLiteral("Chemistry"));

  // An active id that matches no subject leaves the label as it is.
  study().setActiveSubject(QStringLiteral("gone"));
  prepareStart(timer, study());
  EXPECT_EQ(timer.currentTask(), QStringLiteral("Chemistry"));

  study().setRecallTrackerEnabled(true);
  study().setActiveSubject(kRecallActivity);
  EXPECT_TRUE(prepareStart(timer, study())) << "the flash-card activity asks for due cards first";
  // The calls above only set up the subject and label or report that due cards come first;
  // starting the timer is left to the caller.
  EXPECT_FALSE(timer.isRunning());
}

TEST_F(TimerPageStartTest, StopOffersTheLoggerOfTheTrackerThatRan) {
  TimerProvider& timer = makeTimer();
  struct Case {
    const char* subject;
    StopFollowUp followUp;
  };
  for (const Case& c : {Case{"mcqs", StopFollowUp::McqLogger}, Case{"running", StopFollowUp::DistanceLogger},
                        Case{"workout", StopFollowUp::None}, Case{"bio", StopFollowUp::None}}) {
    timer.setSelectedSubject(QString::fromLatin1(c.subject));
    // Each pass has to end stopped, since a start during a run is ignored and the next case would
    // not begin a run of its own.
    timer.startTimer();
    run(5);
    EXPECT_EQ(stopAndFollowUp(timer), c.followUp) << c.subject;
    EXPECT_FALSE(timer.isRunning());
  }
}
