// The admin panel and the support screens against the embedded back end: an
// admin and users on one store, the screens found by object name.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/Clock.h"
#include "admin/AdminFixture.h"
#include "admin/ui/AdminPanelScreen.h"
#include "admin/ui/HelpSupportScreen.h"
#include "admin/ui/SupportTicketThreadScreen.h"
#include "common/ui/TabBar.h"
#include "common/ui/Widgets.h"
#include "notifications/ui/NotificationInboxScreen.h"
#include "notifications/ui/SupportThreadLink.h"
#include "rooms/RoomReports.h"
#include "support/FocusChain.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::processEvents;
using orv::test::waitUntil;

namespace {

// Milliseconds in a day, 86,400,000: the unit of clock_->nowMs() and disabledUntilMs, so the
// expected end of a ban is a plain sum.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Adds the panel's own steps to the fixture. The screens run asynchronously against the embedded
// back end, so the tests wait for a state with waitUntil() or for a message with takeSnack()
// before they read a result.
class AdminPanelTest : public orv::test::AdminFixture {
 protected:
  // Opens the panel and waits for its claim check.
  AdminPanelScreen* openPanel(int tab = 0) {
    // show() hands the panel to the window's navigator, so the returned pointer is for use while
    // the page is on the stack; the tests don't delete it.
    auto* panel = new AdminPanelScreen(deps());
    show(panel);
    // Either outcome of the claim check ends the wait, so the helper serves admins and other users
    // alike. A timeout is reported here, but the test goes on.
    EXPECT_TRUE(waitUntil([&] { return panel->tabs() || find(QStringLiteral("adminAccessDenied")); }, 5000));
    // A refused user has no tabs, so the requested index is skipped instead of going through a
    // null pointer.
    if (panel->tabs()) {
      panel->tabs()->tabBar()->setCurrentIndex(tab);
      processEvents();
    }
    return panel;
  }
  // Without within, the whole window is searched and the first match is returned, hidden widgets
  // and closing dialogs included. Pass the card or the dialog when more than one button may carry
  // the name. The result is null when nothing matches, and the callers use it unchecked.
  ui::FlatButton* button(const QString& name, QWidget* within = nullptr) {
    return within ? within->findChild<ui::FlatButton*>(name) : find<ui::FlatButton>(name);
  }
  // Unlike button(), this leaves out widgets hidden within the window, so the sizes the tests
  // compare are what the user would see.
  QList<QWidget*> cards(const QString& name) { return findAll(name); }
  // Files a report as its author: the store writes as the signed-in user, so by is signed in first
  // and stays signed in afterwards. A test that needs the admin must therefore call admin() after
  // its last report().
  void report(const auth::AuthUser& by, const QString& target, const QString& name, const QString& reason) {
    signInAs(by.email.section(QLatin1Char('@'), 0, 0));
    clock_->setNow(clock_->nowMs() + 1000);  // one report after the other
    await(reportUser(store(), Clock::instance(), by.uid, QStringLiteral("ROOM01"), target, name, reason));
  }
  // A dialog that is fading out can still be the top layer, so a closing layer counts as not open.
  // Without that check a wait for a reopened dialog could end on the old one.
  bool dialogOpen(const QString& name) {
    ui::ModalLayer* top = topLayer();
    return top && !top->isClosing() && top->content() && top->content()->objectName() == name;
  }
};

// user() leaves bea signed in without the admin claim, which is what the panel checks.
TEST_F(AdminPanelTest, ANonAdminGetsNoTabs) {
  user(QStringLiteral("bea"));
  AdminPanelScreen* panel = openPanel();
  EXPECT_EQ(panel->tabs(), nullptr);
  EXPECT_TRUE(find(QStringLiteral("adminAccessDenied")));
}

TEST_F(AdminPanelTest, ReportsShowOpenOnesWithCountsAndDismissRemovesThem) {
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  const auth::AuthUser bea = user(QStringLiteral("bea"));
  const auth::AuthUser dan = user(QStringLiteral("dan"));
  // The clock moves one second per report, so the order is fixed: bea on cal, dan on cal, dan on
  // bea. The list shows them the other way round.
  report(bea, cal.uid, QStringLiteral("cal"), QStringLiteral("spam in chat"));
  report(dan, cal.uid, QString(), QString());
  report(dan, bea.uid, QStringLiteral("bea"), QStringLiteral("rude"));
  admin();
  // A report's id is the reporter's uid, an underscore and the target's uid. This resolves dan's
  // report on bea before the panel opens, so two of the three are left to show. admin() has to run
  // first, since the function is called as the signed-in user.
  await(functions_->call(QStringLiteral("adminResolveReport"), {{QStringLiteral("reportId"), dan.uid + QLatin1Char('_') + bea.uid}}));
  openPanel(0);
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("reportCard")).size() == 2; }));
  const QList<QWidget*> shown = cards(QStringLiteral("reportCard"));
  // Newest first; the unnamed report shows the uid; both show the target's count.
  EXPECT_EQ(shown[0]->findChild<QLabel*>(QStringLiteral("reportName"))->text(), cal.uid);
  EXPECT_EQ(shown[0]->findChild<QLabel*>(QStringLiteral("reportReason"))->text(), QStringLiteral("(no reason given)"));
  EXPECT_EQ(shown[1]->findChild<QLabel*>(QStringLiteral("reportName"))->text(), QStringLiteral("cal"));
  for (QWidget* c : shown)
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("reportCountBadge"))->text(), QStringLiteral("2 reports"));

  // shown[1] is the older card, bea's report. Dan's report on cal remains, and cal's count falls
  // from 2 to 1.
  button(QStringLiteral("dismissButton"), shown[1])->click();
  // takeSnack() waits for the call to finish and also removes the message, so a later check can't
  // read this one by mistake.
  EXPECT_EQ(takeSnack(), QStringLiteral("Report dismissed."));
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("reportCard")).size() == 1; }));
  // The cards are looked up again because the list has changed and the pointers in shown may be
  // stale. With a single open report against the target there is no count badge.
  EXPECT_FALSE(cards(QStringLiteral("reportCard"))[0]->findChild<QLabel*>(QStringLiteral("reportCountBadge")));
}

// A temporary ban whose days could not be read went out as a permanent ban
// and was confirmed as "User banned.".
TEST_F(AdminPanelTest, ATemporaryBanNeedsAWholeNumberOfDays) {
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  const auth::AuthUser bea = user(QStringLiteral("bea"));
  report(bea, cal.uid, QStringLiteral("cal"), QStringLiteral("spam"));
  admin();
  openPanel(0);
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("reportCard")).size() == 1; }));
  button(QStringLiteral("banUserButton"))->click();
  processEvents();
  ASSERT_TRUE(dialogOpen(QStringLiteral("banUserDialog")));
  auto* permanent = find<QCheckBox>(QStringLiteral("banPermanentSwitch"));
  EXPECT_EQ(permanent->text(), QStringLiteral("Permanent (disable account)"));
  // The box starts checked, meaning permanent; one click makes the ban temporary and brings up the
  // days field.
  permanent->click();
  EXPECT_EQ(permanent->text(), QStringLiteral("Temporary"));
  auto* days = find<QLineEdit>(QStringLiteral("banDaysField"));
  EXPECT_EQ(days->text(), QStringLiteral("1"));
  // The dialog grows to hold the days field.
  EXPECT_TRUE(waitUntil([&] { return days->isVisible() && days->height() >= days->sizeHint().height(); }));
  // Empty and blank text, a word, a fraction, zero and a negative number: for each, the dialog has
  // to stay open with its note showing. The same dialog is used for the whole loop, so one that
  // closed early would fail the later rounds too.
  for (const char* bad : {"", "  ", "abc", "1.5", "0", "-2"}) {
    days->setText(QLatin1String(bad));
    button(QStringLiteral("banButton"))->click();
    processEvents();
    EXPECT_TRUE(dialogOpen(QStringLiteral("banUserDialog"))) << bad;
    EXPECT_TRUE(find(QStringLiteral("banDaysNote"))->isVisibleTo(topLayer())) << bad;
  }
  // After the six refused values the account is untouched and no message has appeared, so none of
  // them went out as a ban.
  EXPECT_FALSE(accounts_->byUid(cal.uid)->disabled);
  EXPECT_TRUE(snackText().isEmpty());

  // The blanks around the number and the reason are trimmed: " 7 " is accepted as 7 and the reason
  // is stored as "spam".
  days->setText(QStringLiteral(" 7 "));
  find<QLineEdit>(QStringLiteral("banReasonField"))->setText(QStringLiteral("  spam  "));
  button(QStringLiteral("banButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("User temporarily banned."));
  const auto banned = accounts_->byUid(cal.uid);
  // The test clock moves only when set, so the end can be compared exactly: now plus 7 *
  // 86,400,000 = 604,800,000 ms.
  EXPECT_EQ(banned->disabledUntilMs, clock_->nowMs() + 7 * kDay);
  EXPECT_EQ(banned->disabledReason, QStringLiteral("spam"));
  // The report stays until it is dismissed.
  EXPECT_EQ(cards(QStringLiteral("reportCard")).size(), 1);

  // Permanent: no duration. The first dialog may still be fading out: its
  // button must not take the second click.
  ASSERT_TRUE(waitUntil([&] { return topLayer() == nullptr; }));
  button(QStringLiteral("banUserButton"))->click();
  ASSERT_TRUE(waitUntil([&] { return dialogOpen(QStringLiteral("banUserDialog")); }));
  button(QStringLiteral("banButton"), topLayer())->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("User banned."));
  // The permanent ban replaces the end of the 7-day ban with 0, which here means no end; the
  // disabled flag carries the ban.
  EXPECT_EQ(accounts_->byUid(cal.uid)->disabledUntilMs, 0);
  EXPECT_TRUE(accounts_->byUid(cal.uid)->disabled);
}

TEST_F(AdminPanelTest, ToolsCheckTheirFieldsAndConfirmWhatCannotBeUndone) {
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  await(server_->set(QStringLiteral("rooms/ROOM01"), Map{{QStringLiteral("name"), QStringLiteral("r")}}));
  // The entry's path is made of what the tool asks for: the scope "monthly" picks the collection
  // leaderboard_monthly, and the period key and the uid, joined by an underscore, form the
  // document id.
  await(server_->set(QStringLiteral("leaderboard_monthly/2026-03_") + cal.uid, Map{{QStringLiteral("totalSeconds"), 5}}));
  admin();
  openPanel(3);
  // Blank uid: no confirmation, no call.
  find<QLineEdit>(QStringLiteral("banUidField"))->setText(QStringLiteral("   "));
  button(QStringLiteral("toolBanButton"))->click();
  processEvents();
  EXPECT_FALSE(topLayer());
  // Remove entry needs both the uid and the key.
  find<QLineEdit>(QStringLiteral("entryUidField"))->setText(cal.uid);
  // Only the uid is filled in so far, so the click must end without any message, neither success
  // nor error.
  button(QStringLiteral("toolRemoveEntryButton"))->click();
  processEvents();
  EXPECT_TRUE(snackText().isEmpty());
  find<QLineEdit>(QStringLiteral("periodKeyField"))->setText(QStringLiteral("2026-03"));
  find<QComboBox>(QStringLiteral("scopeChoice"))->setCurrentText(QStringLiteral("monthly"));
  button(QStringLiteral("toolRemoveEntryButton"))->click();
  // This removal reports success at once, with no confirmation dialog in between, unlike the room
  // deletion below.
  EXPECT_EQ(takeSnack(), QStringLiteral("Leaderboard entry removed."));
  EXPECT_FALSE(doc(QStringLiteral("leaderboard_monthly/2026-03_") + cal.uid).exists);
  EXPECT_EQ(find<QLineEdit>(QStringLiteral("periodKeyField"))->text(), QStringLiteral("2026-03"));  // kept

  // Unban has no field check: an empty uid goes to the back end, which refuses it.
  button(QStringLiteral("toolUnbanButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("'uid' must be a valid id."));

  // Delete room: Cancel does nothing, Confirm deletes.
  find<QLineEdit>(QStringLiteral("roomIdField"))->setText(QStringLiteral(" ROOM01 "));
  button(QStringLiteral("toolDeleteRoomButton"))->click();
  processEvents();
  ASSERT_TRUE(dialogOpen(QStringLiteral("confirmAdminActionDialog")));
  EXPECT_EQ(topLayer()->content()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Delete room?"));
  // The button is looked up inside the dialog's content, so a button of the same name elsewhere in
  // the window can't be hit.
  button(QStringLiteral("cancelButton"), topLayer()->content())->click();
  processEvents();
  EXPECT_TRUE(doc(QStringLiteral("rooms/ROOM01")).exists);
  // The room id isn't typed again: Cancel has left the field as it was, and the blanks around
  // ROOM01 are trimmed before the delete.
  button(QStringLiteral("toolDeleteRoomButton"))->click();
  processEvents();
  button(QStringLiteral("confirmButton"), topLayer()->content())->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Room deleted."));
  EXPECT_FALSE(doc(QStringLiteral("rooms/ROOM01")).exists);
}

TEST_F(AdminPanelTest, NotifySendsAnnouncementsAndKeepsTheVersionGate) {
  admin();
  // Written before the panel opens, so that there is a value to load.
  await(store().set(QStringLiteral("config/app"), Map{{QStringLiteral("minLeaderboardVersion"), QStringLiteral("1.0.7")}}));
  openPanel(2);
  auto* version = find<QLineEdit>(QStringLiteral("minVersionField"));
  // Waiting for the loaded value also keeps a late load from overwriting the text the test types
  // into this field further down.
  ASSERT_TRUE(waitUntil([&] { return version->text() == QLatin1String("1.0.7"); }));
  auto* title = find<QLineEdit>(QStringLiteral("announcementTitleField"));
  auto* body = find<QPlainTextEdit>(QStringLiteral("announcementMessageField"));
  body->setPlainText(QStringLiteral("Exams soon"));
  button(QStringLiteral("sendAnnouncementButton"))->click();  // no title: nothing
  processEvents();
  EXPECT_EQ(docs(QStringLiteral("announcements")).size(), 0);
  title->setText(QStringLiteral(" News "));
  button(QStringLiteral("sendAnnouncementButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Announcement sent to all users."));
  // Both fields are cleared after a successful send, so a second click can't repeat the
  // announcement.
  EXPECT_TRUE(title->text().isEmpty());
  EXPECT_TRUE(body->toPlainText().isEmpty());
  EXPECT_EQ(docs(QStringLiteral("announcements")).docs.at(0).get(QStringLiteral("title")), Value(QStringLiteral("News")));

  // A blank version is dropped without a message; otherwise the stored 1.0.7 could be replaced by
  // an empty gate.
  version->setText(QStringLiteral("  "));
  button(QStringLiteral("saveMinVersionButton"))->click();
  processEvents();
  EXPECT_TRUE(snackText().isEmpty());
  version->setText(QStringLiteral(" 1.0.9 "));
  button(QStringLiteral("saveMinVersionButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Minimum leaderboard version set to 1.0.9."));
  EXPECT_EQ(doc(QStringLiteral("config/app")).get(QStringLiteral("minLeaderboardVersion")), Value(QStringLiteral("1.0.9")));
}

TEST_F(AdminPanelTest, EachSideSeesItsOwnMessagesAtTheRight) {
  user(QStringLiteral("bea"));
  // Submitting the ticket already creates the first message of the thread, so the one added below
  // makes two rows.
  const QString id = await(deps().support().submitSupportTicket(QStringLiteral("help"), QStringLiteral("bug")));
  // One second apart, the two messages have distinct times and so a fixed order: the user's first,
  // Support's second.
  clock_->setNow(clock_->nowMs() + 1000);
  await(server_->add(QStringLiteral("support_tickets/%1/messages").arg(id),
                     Map{{QStringLiteral("role"), QStringLiteral("admin")}, {QStringLiteral("createdAt"), Value::serverTimestamp()}}));
  SupportTicketThreadScreen* screen = nullptr;
  // rows captures screen by reference, so the same lambda reads the user's screen first and the
  // admin's after the pointer is reassigned. It must not be called before screen is set.
  auto rows = [&] { return screen->findChildren<QWidget*>(QStringLiteral("threadRow")); };
  screen = new SupportTicketThreadScreen(deps(), id, QStringLiteral("Support"), false);
  show(screen);
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
  EXPECT_TRUE(rows()[0]->property("alignedRight").toBool());   // the user's own message
  EXPECT_FALSE(rows()[1]->property("alignedRight").toBool());  // Support
  EXPECT_EQ(rows()[1]->findChild<QLabel*>(QStringLiteral("bubbleLabel"))->text(), QStringLiteral("Support"));
  EXPECT_TRUE(rows()[1]->findChild<QLabel*>(QStringLiteral("bubbleText"))->text().isEmpty());  // no text
  EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("threadReplyField"))->placeholderText(), QStringLiteral("Write a message…"));
  // The user's screen is popped and really deleted before admin() signs bea out, so it doesn't
  // live on under another account and its rows can't mix with the next screen's.
  window_->navigator()->popToRoot();
  flushDeletes();

  admin();
  screen = new SupportTicketThreadScreen(deps(), id, QStringLiteral("BUG"), true);
  show(screen);
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
  // The same two messages, seen from the other side: alignment follows the viewer, not the role
  // alone.
  EXPECT_FALSE(rows()[0]->property("alignedRight").toBool());
  EXPECT_TRUE(rows()[1]->property("alignedRight").toBool());
  EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("threadReplyField"))->placeholderText(), QStringLiteral("Reply to the user…"));
}

TEST_F(AdminPanelTest, HelpFormRefusesABlankMessageAndClosesAfterSending) {
  user(QStringLiteral("bea"));
  show(new QWidget);  // the page below the form
  auto* form = new HelpSupportScreen(deps(), QStringLiteral("bug"));
  show(form);
  EXPECT_TRUE(find(QStringLiteral("chip_bug"))->property("selected").toBool());
  auto* field = find<QPlainTextEdit>(QStringLiteral("helpMessageField"));
  field->setPlainText(QString(2100, QLatin1Char('a')));
  // Text set by the program is cut at the limit as well, not just typed text: of 2100 letters 2000
  // stay, and the counter agrees.
  EXPECT_EQ(field->toPlainText().size(), 2000);
  EXPECT_EQ(find<QLabel>(QStringLiteral("helpCounter"))->text(), QStringLiteral("2000/2000"));
  field->setPlainText(QStringLiteral("   "));
  button(QStringLiteral("helpSendButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Exception: Please describe the issue."));
  // After the refusal the form is still on top with its text unchanged, so the user can correct
  // it.
  EXPECT_EQ(window_->navigator()->top(), form);
  EXPECT_EQ(field->toPlainText(), QStringLiteral("   "));

  click(find(QStringLiteral("chip_feedback")));
  EXPECT_EQ(form->category(), QStringLiteral("feedback"));
  field->setPlainText(QStringLiteral("Love the app"));
  button(QStringLiteral("helpSendButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Thanks! Your message has been sent."));
  // form may already be deleted here, so its address is compared but the object isn't touched.
  EXPECT_NE(window_->navigator()->top(), form);
  const QuerySnapshot tickets = docs(QStringLiteral("support_tickets"));
  ASSERT_EQ(tickets.size(), 1);
  // The ticket takes the chip chosen last, "feedback", not the category "bug" the form was opened
  // with.
  EXPECT_EQ(tickets.docs[0].get(QStringLiteral("type")), Value(QStringLiteral("feedback")));
}

// The whole road: user B writes a ticket and reports user C; admin A answers,
// dismisses, bans C for 3 days and tells everyone; B reads the reply in the
// inbox and opens the conversation.
TEST_F(AdminPanelTest, TicketReportBanAndAnnouncementFromBothSides) {
  // The inbox gets this factory so that it can open a conversation without building the screen
  // itself; adminSide comes from the caller and is checked below.
  const SupportThreadScreenFactory threads = [this](const QString& id, const QString& title, bool adminSide) {
    return new SupportTicketThreadScreen(deps(), id, title, adminSide);
  };
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  const auth::AuthUser bea = user(QStringLiteral("bea"));
  // bea was created last and is still signed in, so the ticket and the report are both hers.
  const QString ticket = await(deps().support().submitSupportTicket(QStringLiteral("Cal is spamming"), QStringLiteral("room")));
  await(reportUser(store(), Clock::instance(), bea.uid, QStringLiteral("ROOM01"), cal.uid, QStringLiteral("cal"), QStringLiteral("spam")));

  admin(QStringLiteral("ann"));
  openPanel(1);
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("ticketCard")).size() == 1; }));
  QWidget* card = cards(QStringLiteral("ticketCard"))[0];
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ticketType"))->text(), QStringLiteral("ROOM"));
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("ticketAuthor"))->text(), QStringLiteral("bea@example.com · linux"));
  button(QStringLiteral("replyButton"), card)->click();
  processEvents();
  auto* thread = qobject_cast<SupportTicketThreadScreen*>(window_->navigator()->top());
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->adminSide());
  thread->findChild<QPlainTextEdit*>(QStringLiteral("threadReplyField"))->setPlainText(QStringLiteral("We are on it"));
  button(QStringLiteral("threadSendButton"), thread)->click();
  // Two rows: the text of bea's ticket and the answer just sent.
  ASSERT_TRUE(waitUntil([&] { return thread->findChildren<QWidget*>(QStringLiteral("threadRow")).size() == 2; }));
  EXPECT_TRUE(thread->findChild<QPlainTextEdit*>(QStringLiteral("threadReplyField"))->toPlainText().isEmpty());
  window_->navigator()->pop();
  flushDeletes();

  // The panel stayed on the navigator's stack under the thread, so pop() brings the same one back.
  auto* panel = qobject_cast<AdminPanelScreen*>(window_->navigator()->top());
  ASSERT_TRUE(panel);
  panel->tabs()->tabBar()->setCurrentIndex(0);
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("reportCard")).size() == 1; }));
  button(QStringLiteral("banUserButton"))->click();
  processEvents();
  find<QCheckBox>(QStringLiteral("banPermanentSwitch"))->click();
  find<QLineEdit>(QStringLiteral("banDaysField"))->setText(QStringLiteral("3"));
  button(QStringLiteral("banButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("User temporarily banned."));
  button(QStringLiteral("dismissButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Report dismissed."));
  // The search is limited to the current page, since another tab's list may have a text of the
  // same name. The list is reloaded asynchronously, hence the wait.
  ASSERT_TRUE(waitUntil([&] {
    QWidget* empty = panel->tabs()->currentPage()->findChild<QWidget*>(QStringLiteral("listEmptyText"));
    return empty && empty->isVisibleTo(panel);
  }));
  panel->tabs()->tabBar()->setCurrentIndex(2);
  processEvents();
  find<QLineEdit>(QStringLiteral("announcementTitleField"))->setText(QStringLiteral("Maintenance"));
  find<QPlainTextEdit>(QStringLiteral("announcementMessageField"))->setPlainText(QStringLiteral("Tonight at 10"));
  button(QStringLiteral("sendAnnouncementButton"))->click();
  EXPECT_EQ(takeSnack(), QStringLiteral("Announcement sent to all users."));
  window_->navigator()->popToRoot();
  flushDeletes();

  // C cannot sign in until the ban ends.
  await(auth_->signOut());
  EXPECT_EQ(orv::test::failureCode(auth_->signInWithEmailAndPassword(QStringLiteral("cal@example.com"), QStringLiteral("correct horse"))),
            QStringLiteral("user-disabled"));
  // The clock hasn't moved since the ban, so three days (259,200,000 ms) land exactly on its end.
  // Signing in has to work at that very moment, not a millisecond later.
  clock_->setNow(clock_->nowMs() + 3 * kDay);
  signInAs(QStringLiteral("cal"));
  EXPECT_EQ(auth_->currentUser()->uid, cal.uid);

  // B's inbox: the reply (which opens the conversation) and the announcement.
  signInAs(QStringLiteral("bea"));
  show(new NotificationInboxScreen(&store(), auth_.get(), nullptr, threads));
  ASSERT_TRUE(waitUntil([&] { return findAll(QStringLiteral("inboxRow")).size() == 2; }));
  QWidget* replyRow = nullptr;
  // The hand cursor marks a row that opens something. The reply has it and the announcement
  // doesn't, which tells the two rows apart without relying on their order.
  for (QWidget* row : findAll(QStringLiteral("inboxRow")))
    if (row->cursor().shape() == Qt::PointingHandCursor) replyRow = row;
  ASSERT_TRUE(replyRow);
  click(replyRow);
  processEvents();
  thread = qobject_cast<SupportTicketThreadScreen*>(window_->navigator()->top());
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->ticketId(), ticket);
  // Opened from the inbox, the thread is on the user's side, so bea's reply below is sent as hers.
  EXPECT_FALSE(thread->adminSide());
  ASSERT_TRUE(waitUntil([&] { return thread->findChildren<QWidget*>(QStringLiteral("threadRow")).size() == 2; }));
  thread->findChild<QPlainTextEdit*>(QStringLiteral("threadReplyField"))->setPlainText(QStringLiteral("Thanks"));
  button(QStringLiteral("threadSendButton"), thread)->click();
  ASSERT_TRUE(waitUntil([&] { return thread->findChildren<QWidget*>(QStringLiteral("threadRow")).size() == 3; }));
}

}  // namespace

namespace {

// Pending events run first, so that widgets just shown or laid out are in place before the walk.
// The trace adds the screen's name to failures reported inside the helper.
void expectEveryControlTakesTab(QWidget* root, const char* what) {
  SCOPED_TRACE(what);
  processEvents(3);
  orv::test::expectKeyboardWalk(root, what);
}

TEST_F(AdminPanelTest, EveryAdminAndSupportScreenByKeyboard) {
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  const auth::AuthUser bea = user(QStringLiteral("bea"));
  report(bea, cal.uid, QStringLiteral("cal"), QStringLiteral("spam"));
  const QString id = await(deps().support().submitSupportTicket(QStringLiteral("help"), QStringLiteral("bug")));
  // The user's side of the thread (its reply field and Send), left with Esc.
  auto* own = new SupportTicketThreadScreen(deps(), id, QStringLiteral("BUG"), false);
  show(own);
  processEvents(5);
  expectEveryControlTakesTab(own, "the user's ticket thread");
  orv::test::expectEscCloses(own, "the user's ticket thread");
  admin();
  AdminPanelScreen* panel = openPanel(0);
  ASSERT_TRUE(waitUntil([&] { return cards(QStringLiteral("reportCard")).size() == 1; }));
  ui::TabBar* bar = panel->tabs()->tabBar();
  // The loop runs over the bar's own labels, so a new tab is walked without a change here. The
  // dialogs, however, are tied to tab indexes 0 and 3 and must follow if the order changes.
  for (int tab = 0; tab < bar->labels().size(); ++tab) {
    // The tabs by keyboard: Right moves to the next.
    if (tab > 0) orv::test::pressKey(bar, Qt::Key_Right);
    ASSERT_EQ(bar->currentIndex(), tab);
    processEvents(5);
    expectEveryControlTakesTab(panel, bar->labels()[tab].toUtf8().constData());
    // The dialogs a tab opens, walked while they are the top layer; Esc closes them.
    const auto walkDialog = [&](const char* opener, const QString& dialog) {
      // The ASSERTs in this lambda return from the lambda alone: a dialog that fails to open is
      // reported, but the tab loop goes on.
      orv::test::pressKey(button(QString::fromLatin1(opener)), Qt::Key_Return);
      ASSERT_TRUE(waitUntil([&] { return dialogOpen(dialog); })) << opener;
      expectEveryControlTakesTab(topLayer()->content(), opener);
      if (auto* permanent = topLayer()->content()->findChild<QCheckBox*>(QStringLiteral("banPermanentSwitch"))) {
        // Unchecking the box adds the days field to the dialog, so the dialog is walked a second
        // time with the field in the Tab order.
        orv::test::pressKey(permanent, Qt::Key_Space);  // the days field shows
        ASSERT_FALSE(permanent->isChecked());
        expectEveryControlTakesTab(topLayer()->content(), "temporary ban");
      }
      orv::test::expectEscCloses(topLayer()->content(), opener);
      // A closing dialog remains the top layer for a while; going on before it is gone would send
      // the next keys to a panel that is still covered.
      ASSERT_TRUE(waitUntil([&] { return !topLayer(); })) << opener;
    };
    if (tab == 0) walkDialog("banUserButton", QStringLiteral("banUserDialog"));
    if (tab == 3) {
      // The dialog is left with Esc, never confirmed, so no delete is sent for this id.
      find<QLineEdit>(QStringLiteral("roomIdField"))->setText(QStringLiteral("ROOM01"));
      walkDialog("toolDeleteRoomButton", QStringLiteral("confirmAdminActionDialog"));
    }
  }
  // This screen and the form after it are pushed on top of the panel; each walk starts from the
  // new page, so the pages below take no part.
  auto* thread = new SupportTicketThreadScreen(deps(), id, QStringLiteral("BUG"), true);
  show(thread);
  expectEveryControlTakesTab(thread, "ticket thread");
  auto* form = new HelpSupportScreen(deps(), QStringLiteral("bug"));
  show(form);
  expectEveryControlTakesTab(form, "help and support");
}

}  // namespace
