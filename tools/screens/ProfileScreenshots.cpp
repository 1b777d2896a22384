// Writes screenshots of the profile into ORVANE_SCREENSHOT_DIR (run by
// tools/profile-screenshots). ProfileSeed (tools/seed-profile-year) instead
// seeds the cloud store file ORVANE_SEED_STORE with the same year of study for the
// user ids given in ORVANE_SEED_UIDS (default "kiran").
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "ShotFolder.h"
#include "account/ProfileLoader.h"
#include "account/ProfileSeed.h"
#include "account/ui/ProfileSections.h"
#include "account/ui/UserProfileScreen.h"
#include "app/AppFakes.h"
#include "app/AppHolders.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Capture.h"
#include "common/ui/CollapsingHeader.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ThemeProvider.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "progression/ui/MascotAssets.h"
#include "timer/TimerProvider.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using cloud::Map;
using orv::test::await;
using orv::test::localTime;

namespace {
// Runs the real main window and app context on the cloud fixture, with a fake auth service and a
// fixed clock. A test seeds user documents or timer values, signs in, opens a profile and
// alternates scrollTo or clicks with save.
class ProfileScreenshots : public test::CloudFixture {
 protected:
  void SetUp() override {
    out_ = shots::folder();
    // Without a folder nothing is built. TearDown returns on the same check, so it undoes just
    // what was set up here.
    if (out_.isEmpty()) return;
    CloudFixture::SetUp();
    // Set before the context and window exist, so they start on 17 April 2024. The seeded years
    // are built from this day too, and April is the month that the focus map's step back starts
    // from.
    clock_->setNow(localTime(2024, 4, 17, 18, 30));
    ensureImageResources();
    // AppHolders takes no arguments, so the service is put in place as the shared instance before
    // it is constructed.
    auth::AuthService::setInstance(&auth_);
    context_ = std::make_unique<AppHolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 860);
    window_->show();
  }
  void TearDown() override {
    if (out_.isEmpty()) return;
    // The window goes first, as its screens hold pointers into the context. The shared auth
    // pointer is cleared before the fixture, which owns auth_, is destroyed.
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    CloudFixture::TearDown();
  }
  // The app root applies the selected style as the window's palette.
  void applyTheme() { ui::applyAppTheme(context_->theme().selectedStyle(), context_->theme().currentAccent()); }
  void save(const QString& name) {
    window_->navigator()->finishTransitionsForTests();
    test::waitUntil([] { return false; }, 700);  // the reveal and the layers' animations run out
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  void open(const QString& uid) {
    window_->navigator()->push(createUserProfileScreen(context_.get(), uid), QStringLiteral("UserProfileScreen"),
                               Navigator::Transition::None);
    // The page loads its data after the push; profileContent appearing within 8 seconds is taken
    // as loaded. The search covers the whole window, so it suits one opened profile per test.
    ASSERT_TRUE(test::waitUntil([&] { return window_->findChild<QWidget*>("profileContent") != nullptr; }, 8000));
  }
  void scrollTo(const char* name) {
    auto* content = window_->findChild<ui::CollapsingHeaderView*>(QStringLiteral("profileContent"));
    auto* target = window_->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(content && target);
    // Measured against the scrolled widget, not the viewport, so the result is the same wherever
    // the page is scrolled now.
    const QPoint at = target->mapTo(content->scrollArea()->widget(), QPoint(0, 0));
    // Leaves 70 pixels above the section: one at y 900 scrolls to 830. For a section nearer the
    // top than 70 the scroll bar stops at its minimum.
    content->scrollArea()->verticalScrollBar()->setValue(at.y() - 70);
  }
  QString out_;
  test::FakeAuthService auth_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
};
}  // namespace

TEST_F(ProfileScreenshots, OtherUserWithAYearOfStudy) {
  context_->theme().selectRoomStyle(QStringLiteral("midnight_library"));
  applyTheme();
  // Written by kiran's own client, so the viewer "me" later reads another user's documents instead
  // of its own.
  await(clientFor(QStringLiteral("kiran")).set(QStringLiteral("users/kiran"), test::seededOtherUser()));
  test::writeDailyStats(clientFor(QStringLiteral("kiran")), QStringLiteral("kiran"), test::seededYear(clock_->today(), 7));
  // The app's auth service and the cloud fixture are signed in separately and must agree on the
  // id.
  auth_.signIn(QStringLiteral("me"));
  signIn(QStringLiteral("me"));
  open(QStringLiteral("kiran"));
  save(QStringLiteral("profile-other-top"));
  scrollTo("statisticsSection");
  save(QStringLiteral("profile-other-stats"));
  scrollTo("focusMapSection");
  save(QStringLiteral("profile-other-focus-map"));
  window_->findChild<profileui::Tappable*>(QStringLiteral("focusMapRange12"))->click();
  // The clock stands in April, so one step back shows March.
  window_->findChild<profileui::Tappable*>(QStringLiteral("monthPrevious"))->click();
  save(QStringLiteral("profile-other-12w-march"));
  window_->findChild<profileui::Tappable*>(QStringLiteral("profileAvatar"))->click();
  save(QStringLiteral("profile-other-enlarged-mascot"));
}

TEST_F(ProfileScreenshots, OwnProfileWithLiveTimerValues) {
  context_->theme().selectRoomStyleAccent(QStringLiteral("sakura_night"), QString());
  applyTheme();
  auth_.signIn(QStringLiteral("me"));
  signIn(QStringLiteral("me"));
  await(store().set(QStringLiteral("users/me"),
                    Map{{"displayName", "Asha"}, {"username", "asha_md"}, {"synapseScore", 980},
                        {"orvy", "assets/images/orvies/headphone_boy/normal.png"}, {"orvyPackId", "headphone_boy"},
                        {"topStreak", 14}}));
  TimerProvider& timer = context_->timer();
  test::waitUntil([] { return false; }, 300);  // the timer's own load settles first
  // The live totals go straight into the timer and are not written as day documents. Today's total
  // is then taken from the same map, so the two figures agree; a day missing from the map would
  // count as 0.
  TimerTestSeam(timer).setDayTotals(test::seededYear(clock_->today(), 3));
  TimerTestSeam(timer).setTodayTotal(timer.dayTotals().value(clock_->today()));
  TimerTestSeam(timer).setStreak(9);
  TimerTestSeam(timer).setBalance(31);
  open(QStringLiteral("me"));
  save(QStringLiteral("profile-own-top"));
  scrollTo("focusMapSection");
  save(QStringLiteral("profile-own-focus-map"));
  window_->findChild<profileui::Tappable*>(QStringLiteral("profileEditBio"))->click();
  save(QStringLiteral("profile-own-edit-bio"));
  // Closes the bio editor before the avatar beneath it is clicked.
  window_->navigator()->back();
  test::processEvents();
  window_->findChild<profileui::Tappable*>(QStringLiteral("profileAvatar"))->click();
  save(QStringLiteral("profile-own-mascot-sheet"));
  window_->navigator()->back();
  window_->resize(420, 860);
  // The narrower window lays the sections out afresh, so the scroll position is worked out again.
  scrollTo("statisticsSection");
  save(QStringLiteral("profile-own-narrow"));
}

TEST_F(ProfileScreenshots, FailureView) {
  // Pushed directly because open asserts that profileContent appears, while this shot is of the
  // view without a user.
  window_->navigator()->push(createUserProfileScreen(context_.get(), QString()), QString(), Navigator::Transition::None);
  save(QStringLiteral("profile-no-user"));
}

// Seeds a real store file (tools/seed-profile-year): the buddy's profile and
// a year of day documents for each uid, each written by that user.
TEST(ProfileSeed, YearOfStudyIntoAStoreFile) {
  const QString file = qEnvironmentVariable("ORVANE_SEED_STORE");
  // FAIL returns from the test, so no store is opened without a path. An unset variable and an
  // empty one count alike.
  if (file.isEmpty()) FAIL() << "set ORVANE_SEED_STORE to seed a store file";
  // The system clock and the current date are used here, so the seeded year follows the day of the
  // run, unlike the fixed date of the screenshots.
  SystemClock clock;
  cloud::EmbeddedDocumentStore store(file, clock);
  // "kiran,me" gives two ids. The parts are not trimmed, so a space after a comma would become
  // part of the id.
  const QStringList uids = qEnvironmentVariable("ORVANE_SEED_UIDS", QStringLiteral("kiran")).split(QLatin1Char(','));
  quint32 seed = 7;
  for (const QString& uid : uids) {
    test::signInAs(store, file, uid);
    // Only kiran gets a profile document; other ids get day documents alone.
    if (uid == QLatin1String("kiran")) await(store.set(QStringLiteral("users/kiran"), test::seededOtherUser()));
    // The seed grows with each user: the first gets 7, as in the screenshot of the other user, the
    // second 8.
    test::writeDailyStats(store, uid, test::seededYear(QDate::currentDate(), seed++));
    std::printf("seeded users/%s with a year of study\n", qPrintable(uid));
  }
}
