// Own-profile edits: the bio write, the profile mascot write and the monthly
// username-change rule.
#include "account/ProfileEditing.h"
#include "account/UserProfile.h"
#include "progression/MascotProvider.h"
#include "support/CloudFixture.h"

using namespace orv;
using cloud::Map;
using orv::test::await;
using orv::test::localTime;

namespace {
// Signs the store in as me, the user whose own document these tests edit.
class ProfileEditingTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("me"));
  }
  // Reads the stored document anew on each call, so the checks see what was written and not a
  // value held from before.
  Map userDoc() { return await(store().getDocument(QStringLiteral("users/me"))).data; }
};
}  // namespace

TEST_F(ProfileEditingTest, BioIsStoredTrimmed) {
  // Puts another field in place first, so the test also shows that the bio write merges into the
  // document and does not replace it.
  await(store().setMerge(QStringLiteral("users/me"), Map{{"username", "me_1"}}));
  await(saveBio(store(), QStringLiteral("me"), QStringLiteral("  Night owl, MCQ grinder.  \n")));
  EXPECT_EQ(userDoc().value("bio").toString(), QStringLiteral("Night owl, MCQ grinder."));
  EXPECT_EQ(userDoc().value("username").toString(), QStringLiteral("me_1"));
}

// Choosing a profile mascot changes the profile fields and the equipped pack together, and leaves
// unrelated fields such as the bio alone.
TEST_F(ProfileEditingTest, ProfileMascotReplacesThePoseMapAndEquipsThePack) {
  MascotProvider mascot(&store(), *prefs_);
  // The provider needs its user before a pack can be equipped for that user's document.
  mascot.bindMascotUser(auth::AuthUser{QStringLiteral("me"), QStringLiteral("me@example.com")});
  await(store().setMerge(QStringLiteral("users/me"),
                         Map{{"bio", "kept"}, {"orvyPoses", Map{{"old_pose", "assets/images/x.png"}}}}));
  const MascotPack& girl = starterPacks()[1];
  // Takes a pose other than the normal one, so the check on orvy shows that the given image is
  // stored and not the pack's default.
  const QString image = girl.imageForPose(OrvyPose::fire);
  await(setProfileMascot(store(), mascot, QStringLiteral("me"), girl, image));
  const Map doc = userDoc();
  EXPECT_EQ(doc.value("orvy").toString(), image);
  EXPECT_EQ(doc.value("orvyPackId").toString(), QStringLiteral("headphone_girl"));
  const Map poses = doc.value("orvyPoses").map();
  // The pose map is replaced as a whole. If it were merged key by key, old_pose would survive and
  // point to an image outside the new pack.
  EXPECT_FALSE(poses.contains("old_pose"));
  EXPECT_EQ(poses.size(), int(girl.poses.size()));
  EXPECT_EQ(poses.value("studying").toString(), girl.imageForPose(OrvyPose::studying));
  EXPECT_EQ(doc.value("bio").toString(), QStringLiteral("kept"));
  EXPECT_EQ(mascot.equippedId(), QStringLiteral("headphone_girl"));
  EXPECT_EQ(doc.value("equippedOrvyPackId").toString(), QStringLiteral("headphone_girl"));
}

TEST_F(ProfileEditingTest, MascotSheetPacksAndChips) {
  MascotProvider mascot(&store(), *prefs_);
  mascot.bindMascotUser(auth::AuthUser{QStringLiteral("me"), QStringLiteral("me@example.com")});
  const auto owned = ownedPacks(mascot);
  ASSERT_EQ(owned.size(), 2u);
  // The second argument wins, then the third, and with neither the first owned pack is shown. An
  // id that is not owned is passed over in the same way, and an empty list gives null, which
  // callers must handle.
  EXPECT_EQ(shownMascotPack(owned, QString(), QString())->id, QStringLiteral("headphone_boy"));
  EXPECT_EQ(shownMascotPack(owned, QString(), QStringLiteral("headphone_girl"))->id, QStringLiteral("headphone_girl"));
  EXPECT_EQ(shownMascotPack(owned, QStringLiteral("headphone_boy"), QStringLiteral("headphone_girl"))->id,
            QStringLiteral("headphone_boy"));
  EXPECT_EQ(shownMascotPack(owned, QString(), QStringLiteral("not_owned"))->id, QStringLiteral("headphone_boy"));
  EXPECT_EQ(shownMascotPack({}, QString(), QString()), nullptr);
  MascotPack pack;
  pack.name = QStringLiteral("Galaxy Orvie");
  // The chip leaves out the word Orvie, so Galaxy Orvie becomes Galaxy.
  EXPECT_EQ(packChipLabel(pack), QStringLiteral("Galaxy"));
  // The boy pack has no studying pose but a normal one, labelled "Studying".
  EXPECT_EQ(profilePoseChoices().front().second, QStringLiteral("Studying"));
  EXPECT_EQ(profilePoseChoices().front().first, OrvyPose::normal);
}

// A change is refused only if two are counted and the last one falls in the current month. The
// count by itself does not block, as it may belong to an earlier month.
TEST_F(ProfileEditingTest, UsernameChangesTwicePerMonth) {
  const QDateTime now = localTime(2024, 2, 14, 12, 0);
  UserProfile p;
  EXPECT_TRUE(canChangeUsername(p, now));
  p.usernameChangesThisMonth = 2;
  EXPECT_TRUE(canChangeUsername(p, now));  // no last change recorded
  // The very first minute of February belongs to the month, so this refuses; one minute earlier is
  // January and allows the change again.
  p.lastUsernameChange = localTime(2024, 2, 1, 0, 0);
  EXPECT_FALSE(canChangeUsername(p, now));
  p.lastUsernameChange = localTime(2024, 1, 31, 23, 59);
  EXPECT_TRUE(canChangeUsername(p, now));
  // The month number matches but the year does not, so comparing months alone would wrongly refuse
  // here.
  p.lastUsernameChange = localTime(2023, 2, 10, 12, 0);
  EXPECT_TRUE(canChangeUsername(p, now));
  p.usernameChangesThisMonth = 1;
  p.lastUsernameChange = localTime(2024, 2, 10, 12, 0);
  EXPECT_TRUE(canChangeUsername(p, now));
}

TEST_F(ProfileEditingTest, BuddyQuestionsAndErrorTexts) {
  // A user without a document gives an empty list and no error.
  EXPECT_TRUE(await(fetchBuddyQuestions(store(), QStringLiteral("ghost"))).isEmpty());
  // Written through kim's own client, then read by the signed-in user me, as happens when somebody
  // looks at another profile.
  await(clientFor(QStringLiteral("kim")).set(QStringLiteral("users/kim"),
                    Map{{"studyPartnerQuestions", cloud::Value::fromStringList({"Target exam?", "Study hours?"})}}));
  EXPECT_EQ(await(fetchBuddyQuestions(store(), QStringLiteral("kim"))),
            (QStringList{"Target exam?", "Study hours?"}));
  // Strips the leading prefix so that the user sees the plain sentence; a text without it comes
  // back unchanged.
  EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("Exception: You cannot report yourself.")),
            QStringLiteral("You cannot report yourself."));
  EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("Plain")), QStringLiteral("Plain"));
}
