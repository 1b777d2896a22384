/*
 * Drives the settings drawer through taps and clicks, then checks what the user would see, what
 * the fake account recorded, and what reached preferences and the user document. A test usually
 * signs in, opens the drawer, finds tiles by object name, acts on them and reads the top layer or
 * the navigator. Results that come through the cloud arrive later, so they are polled with
 * waitUntil, or pending events are run with processEvents, before the check. A screen pointer
 * belongs to one opening of the drawer and is fetched again after the drawer closes.
 */
#include <QLineEdit>
#include <QSlider>

#include "app/AppHolders.h"
#include "common/ui/AppContext.h"
#include "common/ui/Widgets.h"
#include "settings/SettingsFixture.h"
#include "settings/ui/SettingsDialogs.h"
#include "settings/ui/SettingsProfileHeader.h"
#include "settings/ui/SettingsTiles.h"
#include "settings/ui/TimerSettingsSection.h"

using namespace orv;
using test::await;
using test::processEvents;
using test::waitUntil;

namespace {

class SettingsScreenTest : public test::SettingsFixture {
 protected:
  SettingsActionTile* tile(const char* name) const { return find<SettingsActionTile>(QString::fromLatin1(name)); }
  // A widget that was never built and one that is hidden both give false. Visibility is judged
  // relative to the window, so the answer does not depend on the window itself being on screen.
  bool shown(const char* name) const {
    QWidget* w = find(QString::fromLatin1(name));
    return w && w->isVisibleTo(window_.get());
  }
  // The dialog or sheet on top (closing ones still animate out below it).
  QWidget* top() const { return topLayer() ? topLayer()->content() : nullptr; }
  // Gives null when nothing is open or when the top layer is not a SettingsDialog, for example a
  // bottom sheet. Callers use the result directly, so the dialog must already be open and on top.
  ui::FlatButton* dialogAction(const QString& label) const {
    auto* dialog = qobject_cast<SettingsDialog*>(top());
    return dialog ? dialog->action(label) : nullptr;
  }
  // Rows and cells share one object name, such as fontRow, so a property value picks the one that
  // is meant. The first match wins and no match gives null. A layer must be open, because top() is
  // dereferenced without a check.
  QWidget* inTop(const QString& name, const char* property, const QVariant& value) const {
    for (QWidget* w : top()->findChildren<QWidget*>(name))
      if (w->property(property) == value) return w;
    return nullptr;
  }
};

TEST_F(SettingsScreenTest, AGuestSeesOnlyTheLocalSections) {
  SettingsScreen* s = openDrawer();
  EXPECT_EQ(s->header()->nameText(), QStringLiteral("Guest"));
  EXPECT_FALSE(s->header()->emailLine()->isVisibleTo(s));
  EXPECT_FALSE(s->header()->editButton()->isVisibleTo(s));
  EXPECT_FALSE(s->header()->viewProfileRow()->isVisibleTo(s));
  // Coins, streak and the store button stay visible for a guest; only the rows that need an
  // account are hidden.
  EXPECT_TRUE(s->header()->coinsTile()->isVisibleTo(s));
  EXPECT_TRUE(s->header()->streakTile()->isVisibleTo(s));
  EXPECT_TRUE(s->header()->storeButton()->isVisibleTo(s));
  EXPECT_FALSE(shown("gtReviewTile"));
  EXPECT_TRUE(shown("notSignedInTile"));
  EXPECT_FALSE(tile("notSignedInTile")->hasChevron());
  for (const char* t : {"forceSyncTile", "logOutTile", "deleteAccountTile", "adminPanelTile"}) EXPECT_FALSE(shown(t)) << t;
  // The last-tile state follows what is visible: help is last while the admin tile is hidden and
  // gives the place up once that tile appears.
  EXPECT_TRUE(tile("helpSupportTile")->isLast());
  // The avatar does nothing for a guest.
  s->header()->avatar()->tap();
  // The drawer is still the top layer, so the tap opened no chooser sheet above it.
  EXPECT_EQ(topLayer()->kind(), ui::LayerKind::DrawerLeft);
}

TEST_F(SettingsScreenTest, ASignedInUserWithoutANameIsAGuestWithAnEmailAndAdminsGetTheAdminTile) {
  signIn(QStringLiteral("ana"), QString());
  SettingsScreen* s = openDrawer();
  EXPECT_EQ(s->header()->nameText(), QStringLiteral("Guest"));
  EXPECT_EQ(s->header()->emailLine()->text(), QStringLiteral("ana@example.com"));
  EXPECT_TRUE(s->header()->viewProfileRow()->isVisibleTo(s));
  EXPECT_FALSE(shown("notSignedInTile"));
  EXPECT_TRUE(shown("forceSyncTile") && shown("logOutTile") && shown("deleteAccountTile"));
  EXPECT_FALSE(shown("adminPanelTile"));
  EXPECT_TRUE(tile("helpSupportTile")->isLast());

  // A token claim "admin" of true adds the third tile; the text "true" does not.
  account_.claims = {{QStringLiteral("admin"), QStringLiteral("true")}};
  // The drawer is closed and opened again after each change of the claims, because the test covers
  // what a new opening shows and not a live update of an open drawer.
  ui::closeEnclosingLayer(s);
  s = openDrawer();
  EXPECT_FALSE(shown("adminPanelTile"));
  account_.claims = {{QStringLiteral("admin"), true}};
  ui::closeEnclosingLayer(s);
  s = openDrawer();
  EXPECT_TRUE(shown("adminPanelTile"));
  EXPECT_FALSE(tile("helpSupportTile")->isLast());
  EXPECT_TRUE(tile("adminPanelTile")->isLast());
  tile("adminPanelTile")->tap();
  EXPECT_FALSE(drawerOpen());
  EXPECT_EQ(window_->navigator()->topName(), QStringLiteral("AdminPanelScreen"));
}

TEST_F(SettingsScreenTest, HelpTilesCloseTheDrawerAndPushTheirPages) {
  signIn(QStringLiteral("ana"));
  struct Case {
    const char* tile;
    const char* route;
  };
  for (const Case& c : {Case{"notificationsTile", "NotificationInboxScreen"}, Case{"helpSupportTile", "HelpSupportScreen"}}) {
    openDrawer();
    tile(c.tile)->tap();
    EXPECT_FALSE(drawerOpen()) << c.tile;
    EXPECT_EQ(window_->navigator()->topName(), QString::fromLatin1(c.route));
    // Going back to the root removes the pushed page, so the next case starts from the same place
    // and its topName cannot be satisfied by the page of the previous one.
    window_->navigator()->popToRoot();
    processEvents();
  }
  // Help opens on the bug category.
  openDrawer();
  tile("helpSupportTile")->tap();
  // The property shows which argument the tile handed to the page. Without one, property() would
  // return an invalid QVariant and the comparison would fail.
  EXPECT_EQ(window_->navigator()->top()->property("initialCategory"), QVariant(QStringLiteral("bug")));
}

// Follows five settings through every place they have to reach: the running timer, the tile
// subtitles and switches, the preferences held by the cloud, and the local store that a rebuilt
// timer reads.
TEST_F(SettingsScreenTest, EachTimerSettingChangesTheTimerSurvivesARestartAndReachesPreferences) {
  signIn(QStringLiteral("ana"));
  SettingsScreen* s = openDrawer();
  TimerSettingsSection* section = s->timerSection();
  EXPECT_FALSE(section->isExpanded());
  // The timer tiles are hidden while the section is collapsed, so it has to be expanded before the
  // font tile can be seen.
  section->toggleExpanded();
  ASSERT_TRUE(section->fontTile()->isVisibleTo(s));

  section->fontTile()->tap();
  ASSERT_TRUE(find(QStringLiteral("timerFontDialog")));
  click(inTop(QStringLiteral("fontRow"), "family", QStringLiteral("VT323")));
  EXPECT_EQ(display().selectedFont(), QStringLiteral("VT323"));
  EXPECT_EQ(topLayer()->kind(), ui::LayerKind::DrawerLeft);  // the choice closed the dialog
  EXPECT_EQ(section->fontTile()->subtitle(), QStringLiteral("VT323"));

  section->digitSizeTile()->tap();
  auto* slider = top()->findChild<QSlider*>(QStringLiteral("digitSizeSlider"));
  ASSERT_TRUE(slider);
  // Nothing has set a size yet, so this is the size the timer starts with.
  EXPECT_EQ(slider->value(), 150);
  slider->setValue(187);  // snaps to the step of 10
  // The value goes to the nearest step and is not cut down: 187 is 7 above 180 but only 3 below
  // 190, so the timer, the dialog's label and the tile's subtitle must all say 190.
  EXPECT_EQ(display().digitSize(), 190.0);
  EXPECT_EQ(top()->findChild<ui::TextBlock*>(QStringLiteral("digitSizeValue"))->text(), QStringLiteral("190"));
  EXPECT_EQ(section->digitSizeTile()->subtitle(), QStringLiteral("190 px"));
  // Moving the slider leaves its dialog open, unlike picking a font, so the dialog is closed by
  // hand before the tiles beneath it are used.
  dialogAction(QStringLiteral("Close"))->click();
  processEvents();

  // Each switch passes the negated value; the timer's setter moves it at once.
  section->flipTile()->switchView()->tap();
  section->breakTile()->switchView()->tap();
  section->immersiveTile()->switchView()->tap();
  EXPECT_FALSE(display().useFlipClock());
  EXPECT_FALSE(display().breakTrackingEnabled());
  EXPECT_TRUE(display().immersiveMode());
  EXPECT_FALSE(section->flipTile()->value());
  EXPECT_TRUE(section->immersiveTile()->value());
  processEvents();

  const QVariantMap prefs = cloud_->preferences(QStringLiteral("ana"));
  EXPECT_EQ(prefs.value(QStringLiteral("selectedFont")), QVariant(QStringLiteral("VT323")));
  EXPECT_EQ(prefs.value(QStringLiteral("digitSize")).toDouble(), 190.0);
  EXPECT_EQ(prefs.value(QStringLiteral("useFlipClock")), QVariant(false));
  EXPECT_EQ(prefs.value(QStringLiteral("breakTrackingEnabled")), QVariant(false));
  EXPECT_EQ(prefs.value(QStringLiteral("immersiveMode")), QVariant(true));

  // A restart without the cloud restores all five from the local store.
  ui::closeEnclosingLayer(s);
  processEvents();
  account_.user.reset();
  cloud_->docs.userDocs.clear();
  // The old timer is destroyed before the restart and a new one is built after it, so no value can
  // survive in memory. The drawer was closed earlier because its section works on the timer that
  // goes away here.
  timer_.reset();
  simulateRestart();
  makeTimer();
  EXPECT_EQ(display().selectedFont(), QStringLiteral("VT323"));
  EXPECT_EQ(display().digitSize(), 190.0);
  EXPECT_FALSE(display().useFlipClock());
  EXPECT_FALSE(display().breakTrackingEnabled());
  EXPECT_TRUE(display().immersiveMode());
  s = openDrawer();
  EXPECT_FALSE(s->timerSection()->isExpanded());  // collapsed at every opening
  EXPECT_EQ(s->timerSection()->digitSizeTile()->subtitle(), QStringLiteral("190 px"));
  EXPECT_FALSE(s->timerSection()->flipTile()->value());
}

TEST_F(SettingsScreenTest, AFontOutsideTheTenIsShownAsStoredWithoutACheckMark) {
  display().setSelectedFont(QStringLiteral("Comic Neue"));
  display().setDigitSize(155.7);
  SettingsScreen* s = openDrawer();
  EXPECT_EQ(s->timerSection()->fontTile()->subtitle(), QStringLiteral("Comic Neue"));
  // The subtitle drops the fraction, so 155.7 reads 155 here, while the digit dialog's label below
  // rounds the same size to 156.
  EXPECT_EQ(s->timerSection()->digitSizeTile()->subtitle(), QStringLiteral("155 px"));
  showTimerFontDialog(s, display());
  const auto rows = top()->findChildren<QWidget*>(QStringLiteral("fontRow"));
  ASSERT_EQ(rows.size(), 10);
  QStringList families;
  for (QWidget* r : rows) {
    // The families are collected in display order, so the comparison with timerFontChoices()
    // checks the order of the rows as well as their names.
    families << r->property("family").toString();
    EXPECT_FALSE(r->property("checked").toBool());
  }
  EXPECT_EQ(families, timerFontChoices());
  dialogAction(QStringLiteral("Close"))->click();
  processEvents();
  // The digit dialog's label is the rounded size; opening it writes nothing.
  showDigitSizeDialog(s, display());
  EXPECT_EQ(top()->findChild<ui::TextBlock*>(QStringLiteral("digitSizeValue"))->text(), QStringLiteral("156"));
  // The slider moves in steps of 10, so a write while the dialog was being set up would have
  // turned 155.7 into 160.
  EXPECT_EQ(display().digitSize(), 155.7);
}

TEST_F(SettingsScreenTest, TheBuddySwitchFollowsTheUserDocument) {
  signIn(QStringLiteral("ana"));
  // The document holds a username but no buddy field. That gives the missing-field case first, and
  // later shows whether the switch's write leaves other fields alone.
  await(store().set(QStringLiteral("users/ana"), cloud::Map{{QStringLiteral("username"), QStringLiteral("ana")}}));
  SettingsScreen* s = openDrawer();
  SettingsSwitchTile* buddy = s->timerSection()->buddyTile();
  EXPECT_TRUE(buddy->value());  // missing field: shown
  buddy->switchView()->tap();
  EXPECT_TRUE(buddy->value());  // moves only when the document's change arrives
  ASSERT_TRUE(waitUntil([&] { return !buddy->value(); }));
  EXPECT_EQ(userDoc(QStringLiteral("ana")).get(QStringLiteral("showStudyBuddyOrvy")), cloud::Value(false));
  // The write must merge into the document; replacing it would have dropped the username.
  EXPECT_EQ(userDoc(QStringLiteral("ana")).get(QStringLiteral("username")), cloud::Value(QStringLiteral("ana")));
}

TEST_F(SettingsScreenTest, TheGtSwitchShowsOnceTheProfileArrivesAndIsWrittenToTheUserDocument) {
  signIn(QStringLiteral("ana"));
  await(store().set(QStringLiteral("users/ana"), cloud::Map{{QStringLiteral("isGtReviewEnabled"), true}}));
  SettingsScreen* s = openDrawer();
  // The tile stays hidden until the profile has been read from the cloud, so the test waits for it
  // before looking it up.
  ASSERT_TRUE(waitUntil([&] { return shown("gtReviewTile"); }));
  auto* gt = find<SettingsSwitchTile>(QStringLiteral("gtReviewTile"));
  EXPECT_TRUE(gt->value());
  gt->switchView()->tap();
  // This switch moves before its write is confirmed, whereas the buddy switch waits for the
  // document to change. The stored value is therefore polled separately on the next line.
  EXPECT_FALSE(gt->value());  // at once
  ASSERT_TRUE(waitUntil([&] { return userDoc(QStringLiteral("ana")).get(QStringLiteral("isGtReviewEnabled")) == cloud::Value(false); }));
  // A second opening reads the profile again, which shows that the switch starts from the stored
  // false and not from a value left in the old tile.
  ui::closeEnclosingLayer(s);
  openDrawer();
  ASSERT_TRUE(waitUntil([&] { return shown("gtReviewTile"); }));
  EXPECT_FALSE(find<SettingsSwitchTile>(QStringLiteral("gtReviewTile"))->value());
}

TEST_F(SettingsScreenTest, TheGtSwitchOfANeetPgAspirantWithoutAStoredSwitchIsOn) {
  // The profile's rule, which the GT REVIEW tab follows too.
  signIn(QStringLiteral("ana"));
  // Only the category is stored and isGtReviewEnabled is absent, so the switch's state has to be
  // derived from the category.
  await(store().set(QStringLiteral("users/ana"), cloud::Map{{QStringLiteral("category"), QStringLiteral("NEET PG aspirant")}}));
  openDrawer();
  ASSERT_TRUE(waitUntil([&] { return shown("gtReviewTile"); }));
  EXPECT_TRUE(find<SettingsSwitchTile>(QStringLiteral("gtReviewTile"))->value());
}

TEST_F(SettingsScreenTest, ForceCloudSyncShowsCompleteOnlyWhenTheSyncDidItsWork) {
  using Sync = test::SyncingTimerCloud::Sync;
  struct Case {
    Sync sync;
    bool anonymous;
    const char* text;
    int fullSyncs;
  };
  // In the last case the cloud would work but the session is anonymous. The expected count of 0
  // shows that the sync is refused before it starts, not that it ran and failed.
  const Case cases[] = {
      {Sync::Works, false, "Sync Complete!", 1},
      {Sync::Fails, false, "Sync failed: Daily totals (the store is unreachable)", 1},
      {Sync::Works, true, "Sync skipped: sign in with an account to upload your data.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set before signing in, because the load at sign-in runs a full sync of its own and uses this
    // mode too.
    cloud_->sync = c.sync;
    signIn(QStringLiteral("ana"), QStringLiteral("Ana"), c.anonymous);
    SettingsScreen* s = openDrawer();
    cloud_->fullSyncs = 0;  // the sign-in's load ran one
    ASSERT_TRUE(shown("forceSyncTile"));
    // Called directly instead of through the tile, so the test can await the task and find the
    // message already shown when it returns.
    await(s->forceCloudSync());
    EXPECT_EQ(snackText(), QString::fromUtf8(c.text));
    EXPECT_EQ(cloud_->fullSyncs, c.fullSyncs);
    ui::closeEnclosingLayer(s);
    processEvents();
  }
}

TEST_F(SettingsScreenTest, TheDisplayNameIsSavedTrimmedAndABlankNameIsNot) {
  signIn(QStringLiteral("ana"), QStringLiteral("Ana"));
  SettingsScreen* s = openDrawer();
  s->header()->editButton()->tap();
  auto* field = top()->findChild<QLineEdit*>(QStringLiteral("displayNameField"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("Ana"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("New Display Name"));
  field->setText(QStringLiteral("  Ada Lovelace "));
  dialogAction(QStringLiteral("Save"))->click();
  // The dialog's action returns before the cloud write is done, so the test waits for the field to
  // appear in the document before it compares names.
  ASSERT_TRUE(waitUntil([&] { return userDoc(QStringLiteral("ana")).has(QStringLiteral("displayName")); }));
  EXPECT_EQ(account_.namesSet, QStringList{QStringLiteral("Ada Lovelace")});
  EXPECT_EQ(userDoc(QStringLiteral("ana")).get(QStringLiteral("displayName")), cloud::Value(QStringLiteral("Ada Lovelace")));
  EXPECT_TRUE(waitUntil([&] { return s->header()->nameText() == QStringLiteral("Ada Lovelace"); }));

  // Unchanged: saved again. Blank: nothing, and the dialog still closes.
  s->header()->editButton()->tap();
  dialogAction(QStringLiteral("Save"))->click();
  processEvents();
  s->header()->editButton()->tap();
  top()->findChild<QLineEdit*>(QStringLiteral("displayNameField"))->setText(QStringLiteral("   "));
  dialogAction(QStringLiteral("Save"))->click();
  processEvents();
  // Two entries stand for the first save and the unchanged one. Had the blank name been accepted,
  // a third, empty entry would follow.
  EXPECT_EQ(account_.namesSet, (QStringList{QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")}));
  EXPECT_EQ(topLayer()->kind(), ui::LayerKind::DrawerLeft);
}

TEST_F(SettingsScreenTest, TheChooserEquipsOwnedPacksAndSendsTheRestToTheStore) {
  signIn(QStringLiteral("ana"));
  await(adminClient().set(QStringLiteral("orvyPacks/space_cat"),
                    cloud::Map{{QStringLiteral("name"), QStringLiteral("Cosmo")},
                               {QStringLiteral("isActive"), true},
                               {QStringLiteral("sortOrder"), 5},
                               {QStringLiteral("poses"), cloud::Map{{QStringLiteral("normal"), QStringLiteral("assets/images/orvy_free.png")}}}}));
  // headphone_boy and headphone_girl are there without the cloud and space_cat makes three, so
  // this waits until the new document has reached the mascot holder.
  ASSERT_TRUE(waitUntil([&] { return mascot_->allPacks().size() == 3; }));
  // The store page reads its holders from the app's registration.
  AppHolders context;
  SettingsScreen* s = openDrawer(&context);
  EXPECT_EQ(s->header()->avatar()->imageSource(), defaultPack().imageForPose(OrvyPose::normal));
  s->header()->avatar()->tap();
  ASSERT_EQ(topLayer()->kind(), ui::LayerKind::BottomSheet);
  // Reads the label of one cell in the open sheet. The id must belong to a cell that exists, since
  // the result of inTop is used unchecked.
  auto label = [&](const char* id) {
    return inTop(QStringLiteral("mascotCell"), "packId", QString::fromLatin1(id))->property("label").toString();
  };
  // The three labels cover the three states of a pack: equipped, owned but not equipped, and not
  // owned.
  EXPECT_EQ(label("headphone_boy"), QStringLiteral("✓ Equipped"));
  EXPECT_EQ(label("headphone_girl"), QStringLiteral("Equip"));
  EXPECT_EQ(label("space_cat"), QStringLiteral("🔒 Store"));

  click(inTop(QStringLiteral("mascotCell"), "packId", QStringLiteral("headphone_girl")));
  // The sheet closes at once, but equipping finishes later, so the equipped id and the avatar's
  // image are polled.
  EXPECT_EQ(topLayer()->kind(), ui::LayerKind::DrawerLeft);
  ASSERT_TRUE(waitUntil([&] { return mascot_->equippedId() == QStringLiteral("headphone_girl"); }));
  EXPECT_TRUE(waitUntil([&] {
    return s->header()->avatar()->imageSource() == mascot_->packById(QStringLiteral("headphone_girl"))->imageForPose(OrvyPose::normal);
  }));

  s->header()->avatar()->tap();
  click(inTop(QStringLiteral("mascotCell"), "packId", QStringLiteral("space_cat")));
  processEvents();
  EXPECT_EQ(window_->navigator()->topName(), QStringLiteral("MascotStoreScreen"));
  // Tapping a pack that is not owned leads to the store and leaves the equipped pack as it was.
  EXPECT_EQ(mascot_->equippedId(), QStringLiteral("headphone_girl"));
  // context is a local variable and is destroyed before the fixture's TearDown runs. The page must
  // therefore be popped, its transition finished and the deferred deletes run here, in that order.
  window_->navigator()->popToRoot();
  window_->navigator()->finishTransitionsForTests();
  flushDeletes();  // the store page and the drawer go before the registration they read
}

TEST_F(SettingsScreenTest, LogOutAndDeleteEndTheSessionAndAFailedDeleteSaysSo) {
  signIn(QStringLiteral("ana"));
  openDrawer();
  tile("logOutTile")->tap();
  processEvents();
  EXPECT_EQ(account_.signOuts, 1);
  EXPECT_FALSE(drawerOpen());

  signIn(QStringLiteral("ana"));
  // Makes the fake account refuse the deletion with this text, which the message shown to the user
  // has to include.
  account_.deleteFailure = QStringLiteral("Recent sign-in required.");
  openDrawer();
  tile("deleteAccountTile")->tap();
  ASSERT_EQ(top()->objectName(), QStringLiteral("deleteAccountDialog"));
  dialogAction(QStringLiteral("Cancel"))->click();
  processEvents();
  EXPECT_EQ(account_.deletions, 0);
  tile("deleteAccountTile")->tap();
  dialogAction(QStringLiteral("Delete"))->click();
  ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Delete failed: Recent sign-in required. (re-login may be required)"));
  // After a failure the drawer stays open, so the user can try again from the same tile.
  EXPECT_TRUE(drawerOpen());

  account_.deleteFailure.clear();
  tile("deleteAccountTile")->tap();
  dialogAction(QStringLiteral("Delete"))->click();
  ASSERT_TRUE(waitUntil([&] { return !drawerOpen(); }));
  // The counter includes attempts that fail: one refused and one successful deletion make 2, and
  // the cancelled dialog adds none.
  EXPECT_EQ(account_.deletions, 2);
  EXPECT_FALSE(account_.user);
}

TEST_F(SettingsScreenTest, TheBuddyRowShowsPendingRequestsAndTheNavigationRowsPushTheirPages) {
  signIn(QStringLiteral("ana"));
  // Requests other users sent ana.
  await(clientFor(QStringLiteral("ben")).set(QStringLiteral("studyPartnerRequests/r1"),
                    cloud::Map{{QStringLiteral("senderId"), QStringLiteral("ben")}, {QStringLiteral("recipientId"), QStringLiteral("ana")},
                               {QStringLiteral("status"), QStringLiteral("pending")}}));
  // A request is sent pending; ana has answered this one.
  await(clientFor(QStringLiteral("cy")).set(QStringLiteral("studyPartnerRequests/r2"),
                    cloud::Map{{QStringLiteral("senderId"), QStringLiteral("cy")}, {QStringLiteral("recipientId"), QStringLiteral("ana")},
                               {QStringLiteral("status"), QStringLiteral("pending")}}));
  await(store().update(QStringLiteral("studyPartnerRequests/r2"),
                       cloud::Map{{QStringLiteral("status"), QStringLiteral("accepted")}}));
  SettingsScreen* s = openDrawer();
  // Two requests name ana as recipient, but r2 is already accepted, so only r1 counts and the
  // badge shows 1. The number comes from the cloud and has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return s->header()->studyBuddyRow()->badgeCount() == 1; }));
  s->header()->viewProfileRow()->tap();
  EXPECT_FALSE(drawerOpen());
  EXPECT_EQ(window_->navigator()->topName(), QStringLiteral("UserProfileScreen"));
  // The page must be given the signed-in user's own uid.
  EXPECT_EQ(window_->navigator()->top()->property("uid"), QVariant(QStringLiteral("ana")));
  window_->navigator()->popToRoot();
  // Tapping the profile row closed the drawer, so the screen is opened and fetched again before
  // its next row is used.
  s = openDrawer();
  ASSERT_TRUE(waitUntil([&] { return s->header()->studyBuddyRow()->badgeCount() == 1; }));
  s->header()->studyBuddyRow()->tap();
  EXPECT_EQ(window_->navigator()->topName(), QStringLiteral("StudyBuddyScreen"));
}

}  // namespace
