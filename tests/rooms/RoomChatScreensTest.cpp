// The room chat, its settings dialog and the challenges sheet in windows of
// their own, ana (the admin) and ben as two users on one store, driven by
// objectName.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/MainWindow.h"
#include "common/DayKeys.h"
#include "common/ui/Navigator.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomChallenges.h"
#include "rooms/RoomScreenFixtures.h"
#include "rooms/ui/ChatSettingsSheet.h"
#include "rooms/ui/GroupChallengesSheet.h"
#include "rooms/ui/RoomChatView.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "studylog/ui/ReportWidgets.h"
#include "support/UiProbe.h"

using namespace orv;
using namespace orv::test;
using cloud::Array;
using cloud::Map;
using cloud::Value;

namespace {

// The steps build on each other: ben gets exactly two messages through before the limit is lowered
// to 3, and the later counts depend on that. Time moves only where the test advances the clock, so
// each refusal can be tied to one rule.
TEST_F(RoomChatScreensTest, TwoMembersChatWithTheSpacingAndTheDailyLimit) {
  MainWindow& aw = window();
  MainWindow& bw = window();
  RoomChatView* ana = chat(aw, member("ana"));
  RoomChatView* ben = chat(bw, member("ben"));
  EXPECT_EQ(text(ben, "chatBadge"), "ON");
  EXPECT_EQ(text(ben, "chatLeftToday"), "20 left today");
  EXPECT_TRUE(findVisible(ana, "chatSettingsButton"));
  EXPECT_FALSE(findVisible(ben, "chatSettingsButton"));
  // The character counter stays hidden while the field is empty.
  EXPECT_FALSE(findVisible(ben, "chatCounter"));
  EXPECT_EQ(named<QPlainTextEdit>(ben, "chatField")->placeholderText(), s("Say something… (max 200 chars)"));

  type(ben, "  hi <b>Ana</b>  ");
  // The counter takes the text as typed, with the two spaces at each end: 2 + 13 + 2 = 17. Only
  // the sent message is trimmed.
  EXPECT_EQ(text(ben, "chatCounter"), "17/200");
  send(ben);
  EXPECT_EQ(named<QPlainTextEdit>(ben, "chatField")->toPlainText(), "");
  ASSERT_TRUE(waitUntil([&] { return ana->messages().size() == 2 && ben->messages().size() == 2; }));  // the join notice first
  EXPECT_EQ(texts(ana, "chatText"), QStringList{"hi <b>Ana</b>"});  // plain text, trimmed
  EXPECT_EQ(texts(ana, "chatSenderName"), QStringList{"Ben"});
  EXPECT_EQ(texts(ana, "chatSystemText"), QStringList{s("👋 Ben joined the room")});
  EXPECT_EQ(findVisible(ana, "chatAvatar")->property("letter").toString(), "B");
  EXPECT_TRUE(texts(ben, "chatSenderName").isEmpty());  // own bubble: no name
  EXPECT_EQ(texts(ben, "chatTime"), QStringList{"09:00"});
  EXPECT_EQ(text(ben, "chatLeftToday"), "19 left today");

  // A second send within 2 s is refused and keeps its text; later it goes.
  type(ben, "again");
  // 1500 ms is inside the 2 s spacing. The further 500 ms below make exactly 2000, which is
  // already enough for the next send.
  clock_->advance(1500);
  send(ben);
  EXPECT_EQ(ben->errorText(), s("Slow down — wait a moment before sending again."));
  EXPECT_EQ(text(ben, "chatErrorText"), s("Slow down — wait a moment before sending again."));
  EXPECT_EQ(named<QPlainTextEdit>(ben, "chatField")->toPlainText(), "again");
  named<ui::FlatButton>(ben, "chatErrorClose")->click();
  EXPECT_FALSE(findVisible(ben, "chatErrorBanner"));
  clock_->advance(500);
  send(ben);
  EXPECT_EQ(ben->errorText(), std::nullopt);
  // A refusal of the send itself shows its text without "Exception: ".
  clock_->advance(2000);
  // The clock has moved past the spacing, so the eight equal letters are the only reason left for
  // a refusal.
  type(ben, "zzzzzzzz");
  send(ben);
  EXPECT_EQ(ben->errorText(), "Message contains too many repeated characters.");
  // This text stays in the field and is what the next send delivers as the third message.
  type(ben, "ok");  // typing clears the banner
  EXPECT_EQ(ben->errorText(), std::nullopt);

  // The daily limit: 3 a day, 2 already sent.
  setRoom(Map{{"dailyMessageLimit", 3}});
  // The refused messages do not count: 3 allowed less the 2 delivered leaves 1.
  ASSERT_TRUE(waitUntil([&] { return text(ben, "chatLeftToday") == "1 left today"; }));
  EXPECT_EQ(findVisible<ui::TextBlock>(ben, "chatLeftToday")->color(), QColor(0xFF, 0x98, 0x00));
  // The clock has not moved since the refused send, so this one passes only because a refusal does
  // not restart the spacing.
  send(ben);
  ASSERT_TRUE(waitUntil([&] { return ben->isLimitReached(); }));
  EXPECT_EQ(text(ben, "chatLeftToday"), "0 left today");
  auto* field = named<QPlainTextEdit>(ben, "chatField");
  EXPECT_FALSE(field->isEnabled());
  EXPECT_EQ(field->placeholderText(), "Daily limit reached");
  EXPECT_FALSE(named<ui::FlatButton>(ben, "chatSendButton")->isEnabled());
  // A disabled field still takes text from code. This brings the send to the limit check itself,
  // behind the disabled controls.
  field->setPlainText("one more");
  // Three seconds rule out the spacing as the cause, so the error must come from the daily limit.
  clock_->advance(3000);
  send(ben);
  EXPECT_EQ(ben->errorText(), "Daily limit reached (3 messages/day).");
  EXPECT_EQ(field->toPlainText(), "one more");
  // Unlimited: no counter and no limit.
  setRoom(Map{{"dailyMessageLimit", 0}});
  // A limit of 0 means unlimited, not that nothing may be sent; the view then drops the count
  // altogether.
  ASSERT_TRUE(waitUntil([&] { return !findVisible(ben, "chatLeftToday"); }));
  EXPECT_FALSE(ben->isLimitReached());
}

// Two separate settings can close the chat to ben, the room's switch and the list of allowed
// users. The steps combine them to fix which notice wins.
TEST_F(RoomChatScreensTest, DisabledAndRestrictedChatsShowTheirNotices) {
  MainWindow& bw = window();
  RoomChatView* ben = chat(bw, member("ben"));
  ASSERT_TRUE(waitUntil([&] { return !ben->messages().empty(); }));
  setRoom(Map{{"chatEnabled", false}});
  ASSERT_TRUE(waitUntil([&] { return text(ben, "chatBadge") == "OFF"; }));
  EXPECT_FALSE(findVisible(ben, "chatField"));
  EXPECT_EQ(text(ben, "chatNoticeText"), s("💬  Chat is disabled by the admin"));
  EXPECT_FALSE(findVisible(ben, "chatLeftToday"));
  setRoom(Map{{"chatAllowedUsers", Array{Value("ana")}}});
  // The chat is still off here, so being left out of the list takes precedence over the disabled
  // notice.
  ASSERT_TRUE(waitUntil([&] { return text(ben, "chatNoticeText") == s("🚫  You are not allowed to chat here"); }));
  setRoom(Map{{"chatEnabled", true}});
  // The badge follows the room's switch alone. It turns ON while ben, who is not on the list,
  // still has no way to write.
  ASSERT_TRUE(waitUntil([&] { return text(ben, "chatBadge") == "ON"; }));
  EXPECT_EQ(text(ben, "chatNoticeText"), s("🚫  You are not allowed to chat here"));
  EXPECT_FALSE(findVisible(ben, "chatLeftToday"));
  // An empty, disabled room says so in the message area too.
  asServer([&](cloud::DocumentStore& s) {
    // The join notice has to go as well, because the text in the message area appears only when
    // there are no messages at all. Inside this lambda s is the store and hides the text helper
    // s().
    for (const auto& doc : await(s.getQuery(cloud::Query(RoomPaths::messages(code)))).docs) await(s.remove(doc.path));
  });
  setRoom(Map{{"chatEnabled", false}});
  // The deletions and the switch are separate writes, so the wait covers both before the text is
  // read.
  ASSERT_TRUE(waitUntil([&] { return ben->messages().empty() && text(ben, "chatBadge") == "OFF"; }));
  EXPECT_EQ(text(ben, "chatEmptyText"), "Chat is disabled by the admin.");
}

TEST_F(RoomChatScreensTest, SharedDecksOfferTheirImportToOthersOnly) {
  // No deck is stored under this id, so the import further down must fail. The markup in the name
  // checks that it is shown literally.
  await(member("ana")->sendRoomMessage(code, "Shared a flashcard deck.", "shared_deck", QStringLiteral("gone1"),
                                       QStringLiteral("Cardio <i>basics</i>")));
  MainWindow& aw = window();
  MainWindow& bw = window();
  RoomChatView* ana = chat(aw, member("ana"));
  RoomChatView* ben = chat(bw, member("ben"));
  ASSERT_TRUE(waitUntil([&] { return ana->messages().size() == 2 && ben->messages().size() == 2; }));
  EXPECT_EQ(texts(ben, "chatDeckName"), QStringList{"Cardio <i>basics</i>"});
  EXPECT_TRUE(findVisible(ben, "chatImportDeck"));
  EXPECT_FALSE(findVisible(ben, "chatOwnDeckNote"));
  EXPECT_FALSE(findVisible(ana, "chatImportDeck"));
  EXPECT_EQ(texts(ana, "chatOwnDeckNote"), QStringList{"You shared a deck"});
  named<ui::FlatButton>(ben, "chatImportDeck")->click();
  // Unlike a refused chat message, a failed import keeps the "Exception: " prefix in its text.
  EXPECT_TRUE(waitUntil([&] { return snackText(&bw) == "Failed to import: Exception: Shared deck not found or expired."; }));
  EXPECT_TRUE(waitUntil([&] { return !findVisible(&bw, "chatImportProgress"); }));
}

TEST_F(RoomChatScreensTest, TheSettingsDialogSavesTheAdminsChoices) {
  MainWindow& aw = window();
  RoomChatView* chatView = chat(aw, member("ana"));
  named<ui::FlatButton>(chatView, "chatSettingsButton")->click();
  ChatSettingsSheet* sheet = nullptr;
  // The lambda assigns sheet on each try, so the pointer is set once the wait succeeds.
  ASSERT_TRUE(waitUntil([&] { return (sheet = findVisible<ChatSettingsSheet>(&aw, "chatSettingsSheet")) != nullptr; }));
  EXPECT_TRUE(sheet->chatOn());
  EXPECT_TRUE(findVisible<ui::RoomChip>(sheet, "chatLimit_20")->isSelected());
  EXPECT_EQ(findVisible<ui::RoomChip>(sheet, "chatLimit_0")->text(), s("∞ Unlimited"));
  // Switching an option shows or hides parts of the dialog, so events are processed before the
  // next lookup.
  auto toggle = [&](const QString& name) {
    findVisible<ChatSettingToggle>(sheet, name)->toggle()->toggle();
    processEvents();
  };
  // Chat off hides the limit and the members.
  toggle("chatEnableToggle");
  EXPECT_FALSE(findVisible(sheet, "chatLimit_5"));
  toggle("chatEnableToggle");
  findVisible<ui::RoomChip>(sheet, "chatLimit_5")->click();
  processEvents();
  EXPECT_EQ(sheet->limit(), 5);
  toggle("chatRestrictToggle");
  ASSERT_TRUE(findVisible(sheet, "chatMemberList"));
  EXPECT_EQ(findAllVisible(sheet, "chatAdminBadge").size(), 1);
  // The badge is looked up inside ana's row; together with the count of one above, this shows that
  // ben's row has none.
  EXPECT_TRUE(findVisible(findVisible(sheet, "chatMember_ana"), "chatAdminBadge"));
  findVisible<QCheckBox>(findVisible(sheet, "chatMember_ben"), "chatMemberCheck")->setChecked(true);
  // The alerts switch writes at once.
  toggle("chatAlertsToggle");
  EXPECT_TRUE(waitUntil([&] { return read(RoomPaths::room(code)).get("showJoinLeaveMessages") == Value(false); }));
  // The alerts switch was checked before this call on purpose: afterwards the test could not tell
  // an immediate write from one made by saving.
  await(sheet->save());
  EXPECT_TRUE(waitUntil([&] { return !findVisible(&aw, "chatSettingsSheet"); }));
  const auto doc = read(RoomPaths::room(code));
  EXPECT_EQ(doc.get("dailyMessageLimit"), Value(5));
  // Only the ticked member is stored; the admin appears in the list but is not written to it.
  EXPECT_EQ(doc.data.value("chatAllowedUsers").toStringList(), QStringList{"ben"});
  EXPECT_EQ(doc.get("chatEnabled"), Value(true));

  // A member's dialog is refused with the operation's text.
  MainWindow& bw = window();
  // Ben has no settings button, so the dialog is opened directly to reach the check made on
  // saving.
  auto* refused = openChatSettings(host(bw), *member("ben"), code);
  ASSERT_TRUE(refused);
  await(refused->save());
  EXPECT_TRUE(waitUntil([&] { return snackText(&bw) == "Only the room admin can change chat settings."; }));
  // The saving flag must be cleared after a refusal too, or the dialog would stay busy.
  EXPECT_FALSE(refused->isSaving());
}

// Ben's sheet is opened first and stays open throughout, so the challenge ana creates later has to
// reach it through the room and not through a fresh load.
TEST_F(RoomChatScreensTest, TheChallengesSheetCreatesShowsAndEndsChallenges) {
  MainWindow& bw = window();
  auto* benSheet = openGroupChallenges(host(bw), *member("ben"), code);
  ASSERT_TRUE(benSheet && waitUntil([&] { return benSheet->isVisible(); }));
  EXPECT_EQ(text(benSheet, "challengesEmpty"), "No active challenges right now.");
  EXPECT_FALSE(findVisible(benSheet, "challengesAdd"));
  MainWindow& aw = window();
  auto* sheet = openGroupChallenges(host(aw), *member("ana"), code);
  ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
  EXPECT_EQ(text(sheet, "challengesEmpty"), "No active challenges.\nTap + Add to create one.");
  EXPECT_EQ(sheet->dayLabel(), "Today");
  EXPECT_FALSE(findVisible(sheet, "challengesNextDay")->isEnabled());

  named<ui::FlatButton>(sheet, "challengesAdd")->click();
  ASSERT_TRUE(sheet->createMode());
  EXPECT_EQ(text(sheet, "challengesTitle"), "New Challenge");
  EXPECT_EQ(sheet->targetField()->text(), "50");
  // Choosing a kind replaces the target with that kind's default, here 50 becoming 2, so a target
  // has to be typed after the kind is chosen.
  named<ui::FlatButton>(sheet, "challengeType_run")->click();
  EXPECT_EQ(sheet->targetField()->text(), "2");
  EXPECT_EQ(text(sheet, "challengeUnit"), "km");
  sheet->targetField()->setText(" abc ");
  await(sheet->startFromForm());
  EXPECT_EQ(snackText(&aw), "Please enter a valid target.");
  sheet->targetField()->setText("-1");
  await(sheet->startFromForm());
  EXPECT_EQ(snackText(&aw), "Please enter a valid target.");
  sheet->targetField()->setText("2.5");
  // The target is valid by now, so the missing date is the one thing left to refuse.
  sheet->chooseFrequency("specific_day");
  EXPECT_EQ(named<ui::FlatButton>(sheet, "challengeDate")->text(), "Tap to choose a date");
  await(sheet->startFromForm());
  EXPECT_EQ(snackText(&aw), "Please pick a date.");
  sheet->pickDate(clock_->today().addDays(366));  // past the picker's range: nothing
  EXPECT_EQ(sheet->chosenDate(), std::nullopt);
  sheet->pickDate(QDate(2026, 3, 20));
  EXPECT_EQ(named<ui::FlatButton>(sheet, "challengeDate")->text(), "Fri, 20 Mar 2026");
  sheet->chooseFrequency("everyday");
  // It is 09:00, so this deadline has already passed today; the caption on the expanded card
  // relies on that.
  sheet->setDeadline(true, QTime(8, 5));
  EXPECT_TRUE(named<ui::FlatButton>(sheet, "challengeDeadline")->text().startsWith("Deadline: 08:05"));
  sheet->setStrict(true);
  await(sheet->startFromForm());
  // Leaving the form is the sign of success; the refused attempts above kept it open.
  ASSERT_FALSE(sheet->createMode());
  EXPECT_FALSE(sheet->strict());  // the strict switch goes back off, the rest stays
  EXPECT_EQ(sheet->chosenType(), "run");
  const auto all = read(RoomPaths::room(code)).get("activeChallenges").map();
  // With exactly one challenge in the room, the first key is certain to be the new id.
  ASSERT_EQ(all.size(), 1);
  const QString id = all.keys().first();
  const Map c = all.value(id).map();
  EXPECT_EQ(c.value("deadline"), Value("08:05"));
  EXPECT_EQ(c.value("frequency"), Value("everyday"));
  EXPECT_EQ(c.value("isStrict"), Value(true));
  EXPECT_EQ(c.value("target").toDouble(), 2.5);

  // The list: today's caption, the card with its chips and count.
  // The new challenge shows as the room delivers it, in both members' open sheets.
  ASSERT_TRUE(waitUntil([&] { return findVisible(sheet, "challengeCard_" + id) != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return findVisible(benSheet, "challengeCard_" + id) != nullptr; }));
  EXPECT_EQ(text(sheet, "challengesDayCaption"), "TODAY'S CHALLENGES");
  // Neither of the two members has reached the target, hence 0 of 2.
  EXPECT_EQ(text(sheet, "challengeCount"), "0/2");
  sheet->toggleCard(id);
  EXPECT_EQ(text(sheet, "challengeNotDoneCaption"), s("❌  Not completed"));  // it is 09:00: 08:05 has passed
  EXPECT_EQ(texts(sheet, "challengeMemberName"), (QStringList{"Ana", "Ben"}));
  // Yesterday: the everyday challenge created today is only under "ALL CHALLENGES".
  sheet->showDay(-1);
  EXPECT_EQ(sheet->dayLabel(), "Yesterday");
  EXPECT_FALSE(findVisible(sheet, "challengesDayCaption"));
  EXPECT_EQ(text(sheet, "challengesAllCaption"), "ALL CHALLENGES");
  sheet->showDay(-1);
  EXPECT_EQ(sheet->dayLabel(), "Mar 8, 2026");
  // Two steps lead from Mar 8 back to today, Mar 10; the third must have no effect.
  sheet->showDay(1);
  sheet->showDay(1);
  sheet->showDay(1);  // no later day than today
  EXPECT_EQ(sheet->dayLabel(), "Today");

  // Ending from the expanded card.
  if (sheet->expanded() != id) sheet->toggleCard(id);
  named<ui::FlatButton>(sheet, "challengeEnd")->click();
  EXPECT_TRUE(waitUntil([&] { return !read(RoomPaths::room(code)).has("activeChallenges." + id); }));
  // The document can change before the sheet has finished its own operation, so the form is opened
  // again only once it is idle.
  EXPECT_TRUE(waitUntil([&] { return !sheet->isBusy(); }));
  // Pressing "Add" again resets the target to the chosen kind's default.
  named<ui::FlatButton>(sheet, "challengesAdd")->click();
  // The 2.5 typed earlier is gone, while the kind and the frequency chosen then are kept.
  EXPECT_EQ(sheet->targetField()->text(), "2");
  EXPECT_EQ(sheet->chosenFrequency(), "everyday");
}

}  // namespace
