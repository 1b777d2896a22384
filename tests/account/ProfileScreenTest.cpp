// The profile screen in a window: which controls the own and another user's
// profile show, the failure view, the edits and the focus map controls.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>

#include "account/ProfileLoader.h"
#include "account/ui/ProfileDialogs.h"
#include "account/ui/ProfileHeader.h"
#include "account/ui/ProfileSections.h"
#include "account/ui/UserProfileScreen.h"
#include "app/AppFakes.h"
#include "app/AppHolders.h"
#include "app/MainWindow.h"
#include "app/RootScreens.h"
#include "common/ui/AppContext.h"
#include "common/ui/CollapsingHeader.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "support/CloudFixture.h"
#include "support/UiProbe.h"

using namespace orv;
using cloud::Map;
using orv::test::await;
using orv::test::localTime;

namespace {

// Each test works the same way: it seeds user documents, may sign in, pushes a profile with open()
// and then drives the widgets by object name. find() searches the top route, while dialog() and
// inDialog() search the top modal layer of the window, so a control inside a dialog has to be
// looked up with the latter two.
class ProfileScreenTest : public orv::test::CloudFixture {
 protected:
  // The fake account service is installed before the holders and the window are built, so anything
  // that asks for the instance during construction already gets the fake. The pinned clock matters
  // to the dates below: "today" is 2024-02-14, which fixes the month card's first month and the
  // last column of the focus map.
  void SetUp() override {
    CloudFixture::SetUp();
    clock_->setNow(localTime(2024, 2, 14, 10, 0));  // a Wednesday
    auth::AuthService::setInstance(&auth_);
    context_ = std::make_unique<AppHolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(900, 800);
    window_->setRootView(new QWidget);
    window_->show();
    signIn(QStringLiteral("viewer"));  // the store reads as a signed-in user
  }
  // Takes things down in the reverse order of SetUp. The screens were created with a pointer to
  // the context, so the window goes first, and the instance pointer is cleared before auth_ dies
  // with the fixture.
  void TearDown() override {
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    CloudFixture::TearDown();
  }
  // The user's own document, written by that user.
  // The user's document as its writers left it (names through the username change, statistics by the back end).
  void seed(const QString& uid, const Map& doc) { await(backEndStore().set(QStringLiteral("users/") + uid, doc)); }
  // There are two identities to keep in step: auth_ tells the app who is signed in, and the
  // fixture's signIn() sets whom the store reads as. SetUp does only the second, so a test that
  // skips this call shows profiles to an app without a signed-in user.
  void signInAs(const QString& uid) {
    auth_.signIn(uid);
    signIn(uid);
  }
  // Pushes the profile and waits until it left the loading view.
  QWidget* open(QWidget* screen) {
    window_->navigator()->push(screen, QStringLiteral("UserProfileScreen"), Navigator::Transition::None);
    // The lookup goes through the top route, so it needs the push above to have happened. It is an
    // EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns the screen.
    EXPECT_TRUE(test::waitUntil([&] { return !find<QWidget>("profileLoading"); }, 5000));
    return screen;
  }
  QWidget* open(const QString& uid) { return open(createUserProfileScreen(context_.get(), uid)); }
  // Pops the profile and lets it go, so lookups find only what is shown.
  void closeTop() {
    // The order matters: the pop starts the removal and the transition is then forced to its end.
    // Deferred deletes have to be sent explicitly, since processEvents() alone does not deliver
    // them outside a running event loop. Pointers into the closed profile are invalid afterwards.
    window_->navigator()->pop();
    window_->navigator()->finishTransitionsForTests();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::processEvents();
  }
  // Looks in the top route only (a popped route may linger until deleted).
  template <class T = QWidget>
  T* find(const char* name) const {
    QWidget* top = window_->navigator()->top();
    return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // The content of the open dialog or sheet.
  template <class T>
  T* dialog() const {
    // A layer that is already closing counts as no dialog, so a test that opens a second dialog is
    // not handed the one fading out. The cast also makes this a type check: content of another
    // class gives nullptr.
    ui::ModalLayer* layer = topLayer();
    return layer && !layer->isClosing() ? qobject_cast<T*>(layer->content()) : nullptr;
  }
  template <class T = QWidget>
  T* inDialog(const char* name) const {
    ui::ModalLayer* layer = topLayer();
    return layer && !layer->isClosing() && layer->content()
               ? layer->content()->findChild<T*>(QString::fromLatin1(name))
               : nullptr;
  }
  QString labelText(const char* name) const {
    auto* l = find<QLabel>(name);
    // A missing label gives a marker text instead of a null dereference, so the comparison fails
    // with a readable message.
    return l ? l->text() : QStringLiteral("<none>");
  }
  ui::ModalLayer* topLayer() const { return test::topLayer(window_.get()); }
  // Members are destroyed in reverse order of declaration, so the account service outlives the
  // context, and the context outlives the window, even where TearDown has not reset them.
  test::FakeAuthService auth_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

// Opens two profiles with the same viewer, then the viewer's own again after signing out, so the
// differences come only from whether the shown uid is the signed-in one. The header is 320 high on
// the own profile and 370 on the other, which also carries the study buddy button.
TEST_F(ProfileScreenTest, OwnAndOtherProfilesShowTheirControls) {
  seed(QStringLiteral("me"), Map{{"username", "me_1"}, {"displayName", "Me"}});
  seed(QStringLiteral("kim"), Map{{"username", "kim"}, {"displayName", "Kim"}});
  signInAs(QStringLiteral("me"));

  open(QStringLiteral("me"));
  auto* content = find<ui::CollapsingHeaderView>("profileContent");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->headerHeight(), 320);
  EXPECT_TRUE(find("profileEditUsername"));
  EXPECT_TRUE(find("profileEditBio"));
  EXPECT_FALSE(find("profileReportUser"));
  EXPECT_FALSE(find("profileCopyUid"));
  EXPECT_FALSE(find("profileStudyBuddyButton"));
  EXPECT_TRUE(find<profileui::ProfileStatChip>("profileScoreChip")->isTappable());
  EXPECT_EQ(find<profileui::ProfileBioCard>("profileBioCard")->shownText(), QStringLiteral("Tap ✏️ to add a bio"));
  closeTop();

  open(QStringLiteral("kim"));
  // Looked up again because closeTop() deleted the first profile along with its header view.
  content = find<ui::CollapsingHeaderView>("profileContent");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->headerHeight(), 370);
  EXPECT_FALSE(find("profileEditUsername"));
  EXPECT_FALSE(find("profileEditBio"));
  EXPECT_TRUE(find("profileReportUser"));
  EXPECT_FALSE(find("profileCopyUid"));  // the viewer is no admin
  auto* buddy = find<profileui::ProfileStudyBuddyButton>("profileStudyBuddyButton");
  ASSERT_TRUE(buddy);
  EXPECT_EQ(buddy->text(), QStringLiteral("Add Study Buddy"));
  EXPECT_FALSE(find<profileui::ProfileStatChip>("profileScoreChip")->isTappable());
  EXPECT_EQ(find<profileui::ProfileBioCard>("profileBioCard")->shownText(), QStringLiteral("No bio yet."));
  // Kim's document names no active room, so there is nothing to join. FocusMapRangeAndMonthSteps
  // seeds an activeRoomId and does get a join button.
  EXPECT_FALSE(find("profileRoomButtons"));

  // Signed out, the own uid is just another user's profile.
  closeTop();
  // Only the account service signs out here; the store still reads as "me". The switch to the
  // other-user view therefore follows from the account state and not from a failed read.
  auth_.signOutNow();
  open(QStringLiteral("me"));
  EXPECT_TRUE(find("profileReportUser"));
  EXPECT_FALSE(find("profileEditBio"));
}

// An admin's token is read at once (it is cached): the profile then offers the
// uid for the admin tools, and copying it puts it on the clipboard.
TEST_F(ProfileScreenTest, AnAdminSeesAndCopiesTheUid) {
  seed(QStringLiteral("kim"), Map{{"username", "kim"}});
  // The claims are set before the sign-in and before the profile opens, so they are in place when
  // the screen asks for the token.
  auth_.claims = {{QStringLiteral("admin"), true}};
  signInAs(QStringLiteral("me"));
  open(QStringLiteral("kim"));
  auto* copy = find<profileui::Tappable>("profileCopyUid");
  ASSERT_TRUE(copy);
  copy->click();
  // The clipboard must hold the bare uid, ready for pasting, while the prefix "UID copied: "
  // belongs to the snack alone.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kim"));
  EXPECT_EQ(test::snackText(window_.get()), QStringLiteral("UID copied: kim"));
  closeTop();
  open(QStringLiteral("me"));  // not on the own profile
  EXPECT_FALSE(find("profileCopyUid"));
}

TEST_F(ProfileScreenTest, NamesAndTheAtLine) {
  // The rows pin the order of choice: the username wins over the display name, then the display
  // name is used, then the fallback "Orvanian". The @ line appears only when there is a username
  // that differs from the display name, so "Nia K" with "nia_k" gets "@nia_k" and "nia" with "nia"
  // gets none.
  struct Case {
    Map doc;
    const char* name;
    const char* atLine;  // nullptr: no line
  };
  for (const Case& c : std::vector<Case>{{Map{{"displayName", "Nia"}}, "Nia", nullptr},
                                         {Map{{"displayName", "nia"}, {"username", "nia"}}, "nia", nullptr},
                                         {Map{{"displayName", "Nia K"}, {"username", "nia_k"}}, "nia_k", "@nia_k"},
                                         {Map{}, "Orvanian", nullptr}}) {
    // Every row reuses the uid "u", so the write has to replace the whole document. If fields of
    // the third row survived, the empty fourth row would show "nia_k" instead of the fallback.
    seed(QStringLiteral("u"), c.doc);
    open(QStringLiteral("u"));
    EXPECT_EQ(labelText("profileName"), QString::fromUtf8(c.name));
    if (c.atLine) {
      EXPECT_EQ(labelText("profileUsernameLine"), QString::fromUtf8(c.atLine));
    } else {
      EXPECT_FALSE(find("profileUsernameLine")) << c.name;
    }
    closeTop();
  }
}

TEST_F(ProfileScreenTest, AWronglyTypedFieldStillShowsTheProfile) {
  // Two fields have the wrong type: displayName is a map and topStreak a string. The name falls
  // back to the "name" field and the streak shows 0, as the text "12" is not parsed, while the
  // well-formed bio is unaffected.
  seed(QStringLiteral("old"), Map{{"displayName", Map{{"first", "x"}}}, {"name", "Old Client"},
                                  {"topStreak", "12"}, {"bio", "Still here"}});
  // The day lies in the pinned clock's month, so the card shows it without any stepping: 7200
  // seconds / 3600 = 2.0 hours.
  await(clientFor(QStringLiteral("old")).set(QStringLiteral("users/old/dailyStats/2024-02-13"), Map{{"totalSeconds", 7200}}));
  open(QStringLiteral("old"));
  EXPECT_FALSE(find("profileFailure"));
  EXPECT_EQ(labelText("profileName"), QStringLiteral("Old Client"));
  EXPECT_EQ(find<profileui::ProfileStatChip>("profileBestStreakChip")->text(), QStringLiteral("🏆 0"));
  EXPECT_EQ(find<profileui::ProfileBioCard>("profileBioCard")->shownText(), QStringLiteral("Still here"));
  EXPECT_EQ(find<profileui::MonthlyAnalysisCard>("monthlyAnalysisCard")->totalText(),
            QStringLiteral("Total: 2.0 hours"));
}

TEST_F(ProfileScreenTest, NoUserGivesTheFailureViewAndRetryEndsThere) {
  open(QString());
  ASSERT_TRUE(find("profileFailure"));
  EXPECT_EQ(labelText("profileErrorText"), QStringLiteral("No user specified."));
  // With an empty uid a retry cannot succeed. It has to end in the same failure view with the same
  // text and not stay in the loading view.
  find<ui::FlatButton>("profileRetry")->click();
  EXPECT_TRUE(test::waitUntil([&] { return find("profileFailure") != nullptr; }));
  EXPECT_EQ(labelText("profileErrorText"), QStringLiteral("No user specified."));
}

TEST_F(ProfileScreenTest, BioEditShowsAtOnceAndIsStoredTrimmed) {
  seed(QStringLiteral("me"), Map{{"username", "me_1"}});
  signInAs(QStringLiteral("me"));
  open(QStringLiteral("me"));
  find<profileui::Tappable>("profileEditBio")->click();
  auto* panel = dialog<profileui::EditBioDialog>();
  ASSERT_TRUE(panel);
  // The spaces at both ends tell the two results apart: the card shows the text exactly as typed,
  // while the stored value is "Mornings only." without them.
  panel->field()->setText(QStringLiteral("  Mornings only.  "));
  inDialog<ui::FlatButton>("profileDialogSave")->click();
  EXPECT_TRUE(test::waitUntil([&] {
    auto* bio = find<profileui::ProfileBioCard>("profileBioCard");
    return bio && bio->shownText() == QStringLiteral("  Mornings only.  ");
  }));
  // The store is polled separately because the card can change before the write has arrived.
  EXPECT_TRUE(test::waitUntil([&] {
    return await(store().getDocument(QStringLiteral("users/me"))).data.value("bio") == cloud::Value("Mornings only.");
  }));
  // A bio longer than 160 characters is cut at the limit while typing.
  find<profileui::Tappable>("profileEditBio")->click();
  panel = dialog<profileui::EditBioDialog>();
  ASSERT_TRUE(panel);
  // Puts the text straight into the inner editor, bypassing the field's setText(), so the editor's
  // own limit is what cuts 200 characters to 160.
  panel->field()->editor()->setPlainText(QString(200, QLatin1Char('a')));
  EXPECT_EQ(panel->field()->text().size(), 160);
}

TEST_F(ProfileScreenTest, SeatShowsTheLiveStudyCardAndPose) {
  seed(QStringLiteral("kim"), Map{{"displayName", "Kim"}});
  ProfileParticipant seat;
  seat.uid = QStringLiteral("kim");
  // The seat's name differs from the document's "Kim" on purpose, which proves that the seat data
  // wins in the header.
  seat.name = QStringLiteral("Kim at desk 3");
  seat.orvy = QStringLiteral("assets/images/orvies/headphone_girl/normal.png");
  seat.orvyPoses = {{"studying", "assets/images/orvies/headphone_girl/studying.png"},
                    {"fire", "assets/images/orvies/headphone_girl/fire.png"}};
  seat.isRunning = true;
  // 17999 = 4 * 3600 + 59 * 60 + 59, shown as 04:59:59. The update is 30 seconds old, yet those
  // seconds are not added to the shown time. The avatar takes the studying pose although the seat
  // carries a fire pose too.
  seat.secondsElapsed = 17999;
  seat.lastUpdatedMs = clock_->nowMs() - 30 * 1000;
  open(createUserProfileScreen(context_.get(), seat));
  EXPECT_EQ(labelText("profileName"), QStringLiteral("Kim at desk 3"));
  EXPECT_EQ(labelText("studyingNowTime"), QStringLiteral("04:59:59"));
  EXPECT_EQ(find<profileui::ProfileAvatar>("profileAvatar")->imageSource(),
            QStringLiteral("assets/images/orvies/headphone_girl/studying.png"));
  closeTop();

  // At 200 seconds without an update the seat no longer counts as live, although isRunning is
  // still true: the card disappears and the avatar falls back to the seat's plain image. The tests
  // place the limit between 30 and 200 seconds without pinning it.
  seat.lastUpdatedMs = clock_->nowMs() - 200 * 1000;  // stale: not live
  open(createUserProfileScreen(context_.get(), seat));
  EXPECT_FALSE(find("studyingNowCard"));
  EXPECT_EQ(find<profileui::ProfileAvatar>("profileAvatar")->imageSource(), seat.orvy);
}

TEST_F(ProfileScreenTest, FocusMapRangeAndMonthSteps) {
  // The active room is there for the last step, since the join button clicked at the end depends
  // on it.
  seed(QStringLiteral("kim"), Map{{"displayName", "Kim"}, {"activeRoomId", "ABC123"}});
  // 45000 / 3600 = 12.5 hours, on a day in January, so the month card shows 0.0 for February until
  // it is stepped back once.
  await(clientFor(QStringLiteral("kim")).set(QStringLiteral("users/kim/dailyStats/2024-01-20"), Map{{"totalSeconds", 45000}}));
  open(QStringLiteral("kim"));
  auto* section = find<profileui::FocusMapSection>("focusMapSection");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->grid()->weeks(), 52);
  find<profileui::Tappable>("focusMapRange12")->click();
  EXPECT_EQ(section->grid()->weeks(), 12);
  // Columns are weeks that start on Monday. Today's week starts on 2024-02-12, and eleven weeks
  // (77 days) earlier is 2023-11-27. Today is a Wednesday, hence column 11, row 2.
  EXPECT_EQ(section->grid()->firstDay(), QDate(2023, 11, 27));
  EXPECT_EQ(section->grid()->dayAt(11, 2), QDate(2024, 2, 14));  // today, last column
  EXPECT_FALSE(section->grid()->dayAt(11, 3).isValid());         // Thursday: an empty space
  find<profileui::Tappable>("focusMapRange52")->click();
  EXPECT_EQ(section->grid()->weeks(), 52);

  auto* month = section->monthCard();
  EXPECT_EQ(month->monthText(), QStringLiteral("February 2024"));
  EXPECT_EQ(month->totalText(), QStringLiteral("Total: 0.0 hours"));
  find<profileui::Tappable>("monthPrevious")->click();
  EXPECT_EQ(month->monthText(), QStringLiteral("January 2024"));
  EXPECT_EQ(month->totalText(), QStringLiteral("Total: 12.5 hours"));
  find<profileui::Tappable>("monthPrevious")->click();
  EXPECT_EQ(month->monthText(), QStringLiteral("December 2023"));
  find<profileui::Tappable>("monthNext")->click();
  find<profileui::Tappable>("monthNext")->click();
  // Three steps forward from December pass January and February and end in March, which shows that
  // the card may go beyond the current month.
  find<profileui::Tappable>("monthNext")->click();
  EXPECT_EQ(month->monthText(), QStringLiteral("March 2024"));

  // The room buttons only close the profile.
  const int depth = window_->navigator()->depth();
  find<profileui::Tappable>("profileJoinRoom")->click();
  // The depth is compared right after the click with no wait, so the route has to leave the
  // navigator's count synchronously.
  EXPECT_EQ(window_->navigator()->depth(), depth - 1);
}

// The report goes through the app's profile hooks (the rooms' reports).
TEST_F(ProfileScreenTest, ReportFromTheProfile) {
  seed(QStringLiteral("kim"), Map{{"username", "kim_k"}});
  signInAs(QStringLiteral("me"));
  open(QStringLiteral("kim"));
  // Opens the dialog anew for each report. The title check shows that the user is named by the
  // username from the document.
  auto report = [&](const QString& reason) {
    find<profileui::Tappable>("profileReportUser")->click();
    auto* panel = dialog<profileui::ReportUserDialog>();
    EXPECT_TRUE(panel);
    if (!panel) return;
    EXPECT_EQ(panel->title(), QStringLiteral("Report kim_k"));
    panel->field()->setText(reason);
    inDialog<ui::FlatButton>("profileDialogReport")->click();
  };
  report(QStringLiteral("   \n "));  // only white space: nothing happens
  // Gives a report sent by mistake time to reach the store, as otherwise the check below could
  // pass merely by being early. The document id joins reporter and target, "me" and "kim".
  test::processEvents(10);
  EXPECT_FALSE(await(store().getDocument(QStringLiteral("roomReports/me_kim"))).exists);

  report(QStringLiteral("  Spam in chat "));
  EXPECT_TRUE(test::waitUntil([&] { return test::snackText(window_.get()) == QStringLiteral("Report submitted. Thank you."); }));
  const Map doc = await(store().getDocument(QStringLiteral("roomReports/me_kim"))).data;
  EXPECT_EQ(doc.value("reason").toString(), QStringLiteral("Spam in chat"));
  // A report from here has no room, so "profile" stands in the roomId field. The reason is stored
  // without its outer spaces.
  EXPECT_EQ(doc.value("roomId").toString(), QStringLiteral("profile"));
  EXPECT_EQ(doc.value("targetName").toString(), QStringLiteral("kim_k"));

  // The pinned clock does not move between the two reports, so the second one by the same user
  // falls within the 7 days and is refused. The wait compares the whole text because the snack of
  // the first report may still be showing.
  report(QStringLiteral("Again"));
  EXPECT_TRUE(test::waitUntil([&] {
    return test::snackText(window_.get()) == QStringLiteral("You have already reported this user in the last 7 days.");
  }));
}

TEST_F(ProfileScreenTest, MascotSheetOffersTheShownPacksPoses) {
  // Builds the sheet directly, without window or store. The made-up pack has only two poses and
  // stands second in the list, so opening on it proves that the profile's pack id decides and not
  // the list order.
  MascotPack odd;
  odd.id = QStringLiteral("night_owl");
  odd.name = QStringLiteral("Night Owl Orvie");
  odd.poses = {{OrvyPose::normal, QStringLiteral("assets/images/orvies/headphone_boy/normal.png")},
               {OrvyPose::fire, QStringLiteral("assets/images/orvies/headphone_boy/fire.png")}};
  UserProfile profile;
  profile.orvyPackId = QStringLiteral("night_owl");
  profile.orvy = odd.poses[OrvyPose::fire];
  profileui::ChangeProfileMascotSheet sheet({starterPacks()[0], odd}, profile, profileui::currentProfileColors(), 600);
  EXPECT_EQ(sheet.shownPackId(), QStringLiteral("night_owl"));
  // A function and not a stored list, because choosing a pack replaces the tiles and old pointers
  // would dangle.
  auto tiles = [&] { return sheet.findChildren<profileui::Tappable*>(QStringLiteral("profilePoseTile")); };
  ASSERT_EQ(tiles().size(), 2);  // no sleeping, phone, exhausted or achieved image: empty cells
  EXPECT_EQ(tiles()[0]->accessibleName(), QStringLiteral("Studying"));
  EXPECT_FALSE(tiles()[0]->property("selected").toBool());
  EXPECT_TRUE(tiles()[1]->property("selected").toBool());  // the current profile mascot
  const auto chips = sheet.findChildren<profileui::Pill*>(QStringLiteral("profilePackChip"));
  ASSERT_EQ(chips.size(), 2);
  // The chip drops the trailing "Orvie": "Night Owl Orvie" becomes "Night Owl".
  EXPECT_EQ(chips[1]->text(), QStringLiteral("Night Owl"));

  QString chosen;
  QObject::connect(&sheet, &profileui::ChangeProfileMascotSheet::poseChosen,
                   [&](const MascotPack& pack, const QString& image) { chosen = pack.id + QLatin1Char('|') + image; });
  sheet.choosePack(QStringLiteral("headphone_boy"));
  // Tiles of the previous pack that still wait for deletion would be found as well and spoil the
  // count of six.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(tiles().size(), 6);
  tiles()[2]->click();  // "Distracted"
  EXPECT_EQ(chosen, QStringLiteral("headphone_boy|assets/images/orvies/headphone_boy/phone.png"));
}

// A pose chosen in the own profile's mascot sheet is written to the user's
// document and handed on at once to the rooms (the app's hook pushes it into
// every room profile), before the confirmation shows.
TEST_F(ProfileScreenTest, AChosenMascotIsHandedToTheRoomsAtOnce) {
  seed(QStringLiteral("me"), Map{{"username", "me_1"}, {"displayName", "Me"}});
  signInAs(QStringLiteral("me"));
  QStringList handed;
  // A recorder takes the place of the hook, so the test sees what would be handed to the rooms and
  // how often.
  context_->profileHooks().mascotChanged = [&handed](const QString& image) { handed << image; };
  open(QStringLiteral("me"));
  auto* avatar = find<profileui::Tappable>("profileAvatar");
  ASSERT_TRUE(avatar);
  avatar->click();
  ASSERT_TRUE(test::waitUntil([&] { return dialog<profileui::ChangeProfileMascotSheet>() != nullptr; }));
  auto* sheet = dialog<profileui::ChangeProfileMascotSheet>();
  const auto tiles = sheet->findChildren<profileui::Tappable*>(QStringLiteral("profilePoseTile"));
  // Guards the index below: tiles[2] needs at least three tiles.
  ASSERT_GT(tiles.size(), 2);
  tiles[2]->click();
  ASSERT_TRUE(test::waitUntil([&] { return !handed.isEmpty(); }, 5000));
  EXPECT_EQ(handed.size(), 1);
  EXPECT_TRUE(handed[0].endsWith(QStringLiteral(".png"))) << handed[0].toStdString();
  // Read once, without polling: the hook has already run by now, so the write must have been
  // finished before it was called.
  const Map doc = await(backEndStore().getDocument(QStringLiteral("users/me"))).data;
  EXPECT_EQ(doc.value("orvy").toString(), handed[0]);
  EXPECT_TRUE(test::waitUntil([&] { return test::snackText(window_.get()) == QStringLiteral("Profile Orvie updated!"); }));
}
