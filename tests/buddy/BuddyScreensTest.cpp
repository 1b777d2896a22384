// The buddy screens through the real window: the study buddy page in its
// three states, search and request, the requests and the questions editor,
// the timer page's panel and its actions, chat, challenges and analytics.
#include <QLineEdit>
#include <QTest>

#include "BuddyFixture.h"
#include "app/MainWindow.h"
#include "buddy/ui/BuddyAnalyticsScreen.h"
#include "buddy/ui/BuddyChallengesScreen.h"
#include "buddy/ui/BuddyChatScreen.h"
#include "buddy/ui/BuddyPanel.h"
#include "buddy/ui/BuddyRequestViews.h"
#include "buddy/ui/BuddyUi.h"
#include "buddy/ui/StudyBuddyScreen.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "progression/ui/MascotAssets.h"
#include "studylog/ui/ReportWidgets.h"
#include "common/ui/TabBar.h"
#include "support/FocusChain.h"

namespace orv::test {
namespace {

// Adds a real main window to the signed-in provider of BuddyTest, plus helpers that find widgets
// by object name. Tests act on the widgets, then wait on the provider or on the shown text, since
// changes travel through the store before the views follow.
class BuddyScreensTest : public BuddyTest {
 protected:
  // The base set-up comes first because it creates the store and the services that the provider,
  // and through it the views, are built on. The image resources are ensured before a view can ask
  // for one.
  void SetUp() override {
    BuddyTest::SetUp();
    ensureImageResources();
    window_ = std::make_unique<MainWindow>();
    window_->resize(900, 800);
    window_->show();
  }
  // The window goes first: its views hold a reference to the provider, which the base tear-down
  // destroys.
  void TearDown() override {
    window_.reset();
    BuddyTest::TearDown();
  }
  // Shows a view as the window's root, on the test's provider.
  template <class T>
  T* show(T* view) {
    // Events are processed before returning so that layouts and first updates are done when the
    // test looks at the view.
    window_->setRootView(view);
    processEvents();
    return view;
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    // Hidden widgets are found as well, and a missing one gives null, so tests check visibility
    // separately where it matters.
    return window_->findChild<T*>(name);
  }
  // The shown label of that name (views rebuilt leave hidden ones until deleted).
  QString labelText(const QString& name) const {
    for (QLabel* l : window_->findChildren<QLabel*>(name))
      if (l->isVisibleTo(window_.get())) return l->text();
    // The marker keeps a missing label apart from one that is shown with empty text.
    return QStringLiteral("<none>");
  }
  // Collects the shown labels sharing one name, as lists of results, messages or progress rows
  // have; tests compare the whole list to catch extra rows too.
  QStringList labelTexts(const QString& name) const {
    QStringList out;
    for (QLabel* l : window_->findChildren<QLabel*>(name))
      if (l->isVisibleTo(window_.get())) out << l->text();
    return out;
  }
  // Null means that no sheet or dialog is open, which tests use to wait for one to close.
  QWidget* topSheet() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->topLayer() ? host->topLayer()->content() : nullptr;
  }
  QString snack() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }
  static void click(QWidget* w) {
    // A failed assertion here leaves this helper but not the calling test, which goes on after
    // recording the failure.
    ASSERT_TRUE(w);
    if (auto* b = qobject_cast<ui::FlatButton*>(w)) {
      b->click();
    } else if (auto* g = qobject_cast<ui::GlyphButton*>(w)) {
      g->click();
    } else {
      // Widgets other than the two button classes get a real mouse click in their middle, so their
      // own mouse handling is exercised.
      QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    processEvents();
  }
  // The shown nudge confirmation: deep purple 700 with white text, gone after 2 s.
  void expectNudgeSnack(const char* what) {
    SCOPED_TRACE(what);
    // The guarded pointer becomes null if the message is deleted while the test waits.
    QPointer<ui::SnackMessage> shown = ui::OverlayHost::find(window_.get())->snack();
    ASSERT_TRUE(shown);
    // This waits in real time, whereas the lifetime below runs on the test clock.
    QTest::qWait(300);  // its fade-in
    const QImage image = shown->grab().toImage();
    // The sample is taken near the left edge at half height, to meet the fill and not the text.
    // The three channel differences from #512DA8 may add up to 12, which leaves room for blending.
    const QColor fill = image.pixelColor(6, image.height() / 2);
    EXPECT_LE(std::abs(fill.red() - 0x51) + std::abs(fill.green() - 0x2D) + std::abs(fill.blue() - 0xA8), 12)
        << fill.name().toStdString();
    bool gone = false;
    // The signal is recorded because the message object itself may no longer exist once it has
    // been dismissed.
    QObject::connect(shown, &ui::SnackMessage::dismissed, window_.get(), [&gone] { gone = true; });
    // The message must still be there at 1.9 s and be gone at 2.1 s, which brackets the two
    // seconds. Callers must count these 2.1 s in their own clock sums.
    clock_->advance(1'900);
    processEvents();
    EXPECT_FALSE(gone) << "before 2 s";
    clock_->advance(200);
    EXPECT_TRUE(waitUntil([&] { return gone; })) << "after 2 s";
  }
  std::unique_ptr<MainWindow> window_;
};

TEST_F(BuddyScreensTest, TheThreeStatesOfTheStudyBuddyPage) {
  // The feature counts as on when the field is absent, so it has to be switched off explicitly to
  // start in the Off state.
  signInWithDoc("ann", {{"studyPartnerEnabled", false}});
  auto* page = show(new StudyBuddyScreen(partner()));
  EXPECT_EQ(page->state(), StudyBuddyScreen::State::Off);
  click(find("enableStudyBuddyButton"));
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Unpaired; }));
  EXPECT_TRUE(find("buddyTabs"));
  EXPECT_EQ(labelText("searchMessage"), QStringLiteral("Search for a study buddy by name."));
  // Pairing is written to both users' documents by their own clients; the page has to follow from
  // the store without being told.
  pairWith("ann", "bob", "Bobby");
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Paired; }));
  // No live status yet: offline, no time, the person icon.
  ASSERT_TRUE(waitUntil([&] { return labelText("buddyName") == QStringLiteral("Bobby"); }));
  EXPECT_EQ(labelText("buddyStatusChip"), QStringLiteral("Offline"));
  EXPECT_EQ(labelText("buddyToday"), QStringLiteral("⏱ Today: 0m"));
  EXPECT_TRUE(find("buddyPersonIcon"));
  // Remove asks first; Cancel keeps the buddy.
  click(find("removeBuddyButton"));
  // Asserted and not merely expected, because the next line dereferences the sheet.
  ASSERT_TRUE(topSheet());
  click(topSheet()->findChild<QWidget*>("confirmCancel"));
  EXPECT_TRUE(partner().hasBuddy());
  click(find("removeBuddyButton"));
  click(topSheet()->findChild<QWidget*>("confirmYes"));
  // Waiting is needed here: the removal is written to the store, and the page changes state when
  // the provider has seen it.
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Unpaired; }));
  // The switch turns the feature off.
  qobject_cast<ui::ToggleSwitch*>(find("studyBuddySwitch"))->toggle();
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Off; }));
}

TEST_F(BuddyScreensTest, SearchConnectAndTheRequestFormWithAnswers) {
  // Both users exist before the sign-in. One has no questions and the other has two, which leads
  // to the two ways a request is sent.
  await(peer("u1").setMerge("users/u1", {{"username", "Annabel"}, {"studyPartnerEnabled", true}}));
  await(peer("u2").setMerge("users/u2", {{"username", "Anders"}, {"studyPartnerEnabled", true},
                                         {"studyPartnerQuestions", cloud::Array{"Exam?", "Hours?"}}}));
  signInWithDoc("me");
  show(new StudyBuddyScreen(partner()));
  auto* field = find<QLineEdit>("buddySearchField");
  field->setText("   ");  // spaces only: nothing searched
  processEvents();
  EXPECT_EQ(labelText("searchMessage"), QStringLiteral("Search for a study buddy by name."));
  // Upper-case input finds "Annabel", so the search ignores case; "Anders" must not appear, as it
  // does not match the third letter.
  field->setText("ANN");
  ASSERT_TRUE(waitUntil([&] { return labelTexts("resultName") == QStringList{"Annabel"}; }));
  field->setText("zzz");
  ASSERT_TRUE(waitUntil([&] { return labelText("searchMessage") == QStringLiteral("No results found."); }));
  field->setText("an");
  ASSERT_TRUE(waitUntil([&] { return labelTexts("resultName").size() == 2; }));
  // Without questions the request goes at once and the tile turns to "Sent".
  auto tileOf = [&](const QString& uid) -> BuddySearchResultTile* {
    for (auto* t : window_->findChildren<BuddySearchResultTile*>())
      if (t->uid() == uid && t->isVisibleTo(window_.get())) return t;
    return nullptr;
  };
  click(tileOf("u1")->findChild<QWidget*>("connectButton"));
  ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Request sent!"); }));
  // The badge is filtered by visibility because it can exist in the tile before the request is
  // sent.
  ASSERT_TRUE(waitUntil([&] { return tileOf("u1")->findChild<QWidget*>("sentBadge")->isVisibleTo(window_.get()); }));
  // With questions the form asks first; a dismissed form sends nothing.
  click(tileOf("u2")->findChild<QWidget*>("connectButton"));
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<BuddyRequestForm*>(topSheet()); }));
  ui::closeEnclosingLayer(topSheet());
  processEvents();
  // The one request is the earlier one to u1; closing the form for u2 must not add another.
  EXPECT_EQ(partner().sentBuddyRequests().size(), 1);
  click(tileOf("u2")->findChild<QWidget*>("connectButton"));
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<BuddyRequestForm*>(topSheet()); }));
  auto* form = qobject_cast<BuddyRequestForm*>(topSheet());
  // The first answer is padded with spaces and the second left blank, to check trimming and the
  // empty answer in one request.
  form->answerFields()[0]->setText("  NEET  ");
  click(form->findChild<QWidget*>("sendRequestButton"));
  ASSERT_TRUE(waitUntil([&] { return partner().sentBuddyRequests().size() == 2; }));
  // The document is read back from the store, so the check covers what the recipient will receive
  // and not just the sender's local list.
  const auto sent = await(store().getQuery(cloud::Query("studyPartnerRequests").whereEqual("recipientId", "u2")));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(parsePartnerRequest(sent.docs[0].data, sent.docs[0].id).answers,
            (QList<PartnerAnswer>{{"Exam?", "NEET"}, {"Hours?", ""}}));
}

TEST_F(BuddyScreensTest, RequestsAreReviewedAndAccepted) {
  await(peer("bob").setMerge("users/bob", {{"username", "Bobby"}}));
  signInWithDoc("ann");
  // The request is written by bob's own client, as it would arrive from another device; its answer
  // holds markup on purpose.
  await(peer("bob").add("studyPartnerRequests",
                        {{"senderId", "bob"}, {"senderName", "Bobby"}, {"recipientId", "ann"}, {"status", "pending"},
                         {"answers", cloud::Array{cloud::Map{{"question", "Exam?"}, {"answer", "<b>NEET</b>"}}}}}));
  // The provider learns of the request through the store, so the page is opened only after it has
  // been counted.
  ASSERT_TRUE(waitUntil([&] { return partner().pendingBuddyRequestCount() == 1; }));
  auto* page = show(new StudyBuddyScreen(partner()));
  EXPECT_TRUE(find("buddyRequestsDot")->isVisibleTo(window_.get()));
  EXPECT_EQ(labelText("requestsTabBadge"), QStringLiteral("1"));
  page->openRequestsSheet();
  processEvents();
  QWidget* sheet = topSheet();
  ASSERT_TRUE(sheet);
  auto* card = sheet->findChild<IncomingRequestCard*>();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->findChild<QLabel*>("answerCount")->text(), QStringLiteral("1 answer • tap to review"));
  // The answers are shown once the header is clicked, so their label is looked up after this step.
  click(card->findChild<QWidget*>("requestHeader"));
  processEvents();
  auto* answer = card->findChild<QLabel*>("answerText");
  ASSERT_TRUE(answer);
  // The tags must appear as typed characters, with nothing stripped from the text.
  EXPECT_EQ(answer->text(), QStringLiteral("A: <b>NEET</b>"));
  EXPECT_EQ(answer->textFormat(), Qt::PlainText);  // another user's text is never rich text
  click(card->findChild<QWidget*>("acceptButton"));
  // Accepting pairs the two users, and the page behind the open sheet must change state as well.
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Paired; }));
  EXPECT_EQ(snack(), QStringLiteral("🎉 Partner request accepted!"));
  EXPECT_FALSE(find("buddyRequestsDot")->isVisibleTo(window_.get()));
}

// The editor compares its rows with the saved questions after dropping blanks, so the button's
// text and enabled state tell whether there is something to save.
TEST_F(BuddyScreensTest, QuestionsEditorSavesOnlyWhenChanged) {
  signInWithDoc("ann", {{"studyPartnerQuestions", cloud::Array{"Exam?"}}});
  auto* editor = show(new BuddyQuestionsEditor(partner(), Qt::magenta));
  auto* save = find<ui::FlatButton>("saveQuestionsButton");
  EXPECT_EQ(save->text(), QStringLiteral("Saved"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(find("removeQuestionButton"));  // one row: no remove
  // One saved question plus nine added rows reach the limit of ten, where the add button
  // disappears.
  for (int i = 0; i < 9; ++i) click(find("addQuestionButton"));
  EXPECT_EQ(editor->rows().size(), 10);
  EXPECT_FALSE(find("addQuestionButton")->isVisibleTo(window_.get()));
  EXPECT_FALSE(editor->dirty());  // adding alone changes nothing
  // Rows 1 and 2 stay blank before this one. Saving drops them and trims the spaces, which leaves
  // "Exam?" and "City?" next to each other.
  editor->rows()[3]->setText("  City?  ");
  EXPECT_EQ(save->text(), QStringLiteral("Save Questions"));
  click(save);
  ASSERT_TRUE(waitUntil([&] { return partner().studyPartnerQuestions() == QStringList{"Exam?", "City?"}; }));
  EXPECT_EQ(save->text(), QStringLiteral("Saved"));
}

TEST_F(BuddyScreensTest, PanelShowsTheBuddyLiveAndItsSheetNudges) {
  signInWithDoc("ann");
  auto* panel = show(new BuddyPanel(partner(), Qt::magenta));
  EXPECT_FALSE(panel->isVisibleTo(window_.get()));  // no buddy
  pairWith("ann", "bob", "Bobby");
  // The status is dated 15 s back, so the chip must show 3590 + 15 = 3605 s, that is 1:00:05.
  await(peer("bob").setMerge("users/bob", {{"partnerStatus", cloud::Map{{"isRunning", true}, {"totalSeconds", 3590},
                                                                        {"sessionSeconds", 30},
                                                                        {"lastUpdated", clock_->nowMs() - 15'000}}}}));
  ASSERT_TRUE(waitUntil([&] { return panel->online(); }));
  EXPECT_TRUE(panel->isVisibleTo(window_.get()));
  auto* chip = panel->findChild<BuddyLiveTimeChip*>();
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->text(), QStringLiteral("1:00:05"));
  clock_->advance(1'000);
  // The test clock moves without firing the chip's refresh, so the tick is called by hand.
  chip->tick();
  EXPECT_EQ(chip->text(), QStringLiteral("1:00:06"));
  // The switch hides the panel.
  await(store().update("users/ann", {{"showStudyBuddyOrvy", false}}));
  ASSERT_TRUE(waitUntil([&] { return !panel->isVisibleTo(window_.get()); }));
  await(store().update("users/ann", {{"showStudyBuddyOrvy", true}}));
  ASSERT_TRUE(waitUntil([&] { return panel->isVisibleTo(window_.get()); }));
  panel->openActions();
  processEvents();
  ASSERT_TRUE(qobject_cast<BuddyActionsSheet*>(topSheet()));
  click(topSheet()->findChild<QWidget*>("nudgeAction"));
  // The panel's text has the hand in front and the chat's has it behind, so the later wait cannot
  // be met by this message.
  ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8("👋 Nudged Bobby!"); }));
  expectNudgeSnack("the panel's nudge");
  EXPECT_EQ(await(peer("bob").getQuery(cloud::Query("users/bob/nudges"))).size(), 1);
  // The chat's nudge, 20 s later: no cool-down of its own, and the panel's
  // stays counted from the panel's nudge.
  clock_->advance(20'000);
  auto* chat = show(new BuddyChatScreen(partner(), Qt::magenta));
  click(chat->findChild<QWidget*>("chatNudgeButton"));
  ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8("Nudged Bobby! 👋"); }));
  expectNudgeSnack("the chat's nudge");
  click(chat->findChild<QWidget*>("chatNudgeButton"));
  // The second click follows the first chat nudge with no wait for a cool-down. One nudge from the
  // panel and two from the chat make three documents.
  ASSERT_TRUE(waitUntil([&] { return await(peer("bob").getQuery(cloud::Query("users/bob/nudges"))).size() == 3; }));
  clock_->advance(11'000);  // 31 s after the panel's nudge, 11 s after the chat's
  // The last chat nudge was only 11 s ago, so being sent shows that the chat's nudges did not
  // restart the panel's cool-down.
  const NudgeOutcome again = await(nudgeWithCooldown(partner()));
  EXPECT_EQ(again.kind, NudgeOutcome::Kind::Sent);
}

TEST_F(BuddyScreensTest, ThePanelLaysItsChipOutOnItsFirstShow) {
  signInWithDoc("ann");
  // As the timer page holds it: a child placed by hand, made before any buddy.
  auto* host = new QWidget;
  show(host);
  auto* panel = new BuddyPanel(partner(), Qt::magenta, host);
  // The panel gets its size while there is no buddy and no layout manages it, so it must grow by
  // itself when the name and chip arrive.
  panel->adjustSize();
  panel->move(300, 300);
  panel->show();
  pairWith("ann", "bob", "AnaRooms");
  // The total of 1180 s is 10 s old, so the chip reads 1190 s, which is 19:50.
  await(peer("bob").setMerge("users/bob", {{"partnerStatus", cloud::Map{{"isRunning", true}, {"totalSeconds", 19 * 60 + 40},
                                                                        {"sessionSeconds", 30},
                                                                        {"lastUpdated", clock_->nowMs() - 10'000}}}}));
  ASSERT_TRUE(waitUntil([&] { return panel->online() && panel->findChild<BuddyLiveTimeChip*>(); }));
  // Layout requests are handled in the event loop, and the geometry checks below need them
  // finished.
  processEvents(5);
  auto* chip = panel->findChild<BuddyLiveTimeChip*>();
  EXPECT_EQ(chip->text(), QStringLiteral("19:50"));
  // A chip narrower than its size hint would cut off the time. The name is measured the same way,
  // with its own font.
  EXPECT_GE(chip->width(), chip->sizeHint().width());
  auto* name = panel->findChild<QLabel*>("buddyPanelName");
  EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(QStringLiteral("AnaRooms")));
  // The chip's geometry is relative to its parent, so it is shifted by the parent's position in
  // the panel before the two rectangles are compared.
  EXPECT_TRUE(panel->rect().contains(chip->geometry().translated(chip->parentWidget()->mapTo(panel, QPoint(0, 0)))));
}

TEST_F(BuddyScreensTest, EveryBuddyScreenByKeyboard) {
  await(peer("bob").setMerge("users/bob", {{"username", "Bobby"}}));
  signInWithDoc("ann");
  await(peer("bob").add("studyPartnerRequests",
                        {{"senderId", "bob"}, {"senderName", "Bobby"}, {"recipientId", "ann"}, {"status", "pending"},
                         {"answers", cloud::Array{cloud::Map{{"question", "Exam?"}, {"answer", "NEET"}}}}}));
  ASSERT_TRUE(waitUntil([&] { return partner().pendingBuddyRequestCount() == 1; }));
  auto* page = show(new StudyBuddyScreen(partner()));
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Unpaired; }));
  const auto walkAll = [](QWidget* root, const char* what) { expectKeyboardWalk(root, what); };
  walkAll(page, "unpaired, FIND");
  // The tabs by keyboard: Tab marks the next tab, Space opens it.
  auto* tabs = page->findChild<ui::TabBar*>();
  ASSERT_TRUE(tabs);
  // The arrow key changes the current tab directly, while Tab below just moves a mark until Space
  // confirms it.
  pressKey(tabs, Qt::Key_Right);
  EXPECT_EQ(tabs->currentIndex(), 1);
  walkAll(page, "REQUESTS");
  // The focus reason makes the bar behave as if the user had reached it with the Tab key.
  tabs->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tabs, Qt::Key_Tab);
  QTest::keyClick(tabs, Qt::Key_Tab);
  EXPECT_EQ(tabs->keyboardIndex(), 2);
  QTest::keyClick(tabs, Qt::Key_Space);
  EXPECT_EQ(tabs->currentIndex(), 2);
  walkAll(page, "MY PROFILE");

  // "Buddy requests" and a request by keyboard: reviewed and accepted.
  pressKey(page->findChild<QWidget*>("buddyRequestsButton"), Qt::Key_Return);
  ASSERT_TRUE(topSheet());
  walkAll(topSheet(), "requests sheet");
  auto* card = topSheet()->findChild<IncomingRequestCard*>();
  ASSERT_TRUE(card);
  pressKey(card->findChild<QWidget*>("requestHeader"), Qt::Key_Space);
  // The answers are waited for because the walk and the acceptance concern an opened card.
  ASSERT_TRUE(waitUntil([&] { return card->findChild<QLabel*>("answerText") != nullptr; }));
  pressKey(card->findChild<QWidget*>("acceptButton"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Paired; }));
  // The answered card went with its focused button: the focus stays in the
  // sheet, where Esc closes it over the page, now paired.
  ui::ModalLayer* sheet = ui::OverlayHost::find(window_.get())->topLayer();
  ASSERT_TRUE(sheet);
  // Either the layer itself or a widget inside it may hold the focus. If the focus were lost with
  // the deleted button, Esc would no longer reach the sheet.
  EXPECT_TRUE(waitUntil([&] {
    QWidget* f = QApplication::focusWidget();
    return f && (f == sheet || ui::ModalLayer::of(f) == sheet);
  }));
  pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; }));
  processEvents(5);
  // Paired: the switch, Remove and Block take Tab, and Remove and Block open
  // their confirmations by keyboard (walked, then closed with Esc).
  walkAll(page, "paired");
  // Both confirmations are left with Esc, which must count as a refusal; the check after the loop
  // verifies that the buddy is still there.
  for (const char* name : {"removeBuddyButton", "blockBuddyButton"}) {
    pressKey(page->findChild<QWidget*>(QString::fromLatin1(name)), Qt::Key_Space);
    ASSERT_TRUE(topSheet()) << name;
    walkAll(topSheet(), name);
    expectEscCloses(topSheet(), name);
    ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; })) << name;
  }
  EXPECT_TRUE(partner().hasBuddy());

  auto* panel = show(new BuddyPanel(partner(), Qt::magenta));
  ASSERT_TRUE(waitUntil([&] { return panel->isVisibleTo(window_.get()); }));
  pressKey(panel, Qt::Key_Space);
  ASSERT_TRUE(qobject_cast<BuddyActionsSheet*>(topSheet()));
  walkAll(topSheet(), "actions sheet");
  expectEscCloses(topSheet(), "actions sheet");
  ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; }));
  // The three views are created together and shown in turn, each replacing the one before as the
  // window's root. The class name labels a failure.
  for (QWidget* view : std::initializer_list<QWidget*>{new BuddyChatScreen(partner(), Qt::magenta), new BuddyChallengesScreen(partner()),
                                                       new BuddyAnalyticsScreen(partner(), "bob", "Bobby")}) {
    show(view);
    processEvents(5);
    walkAll(view, view->metaObject()->className());
  }

  // The switch by keyboard turns the feature off; the page that invites to it.
  page = show(new StudyBuddyScreen(partner()));
  pressKey(page->findChild<QWidget*>("studyBuddySwitch"), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return page->state() == StudyBuddyScreen::State::Off; }));
  processEvents(5);
  walkAll(page, "off");
}

TEST_F(BuddyScreensTest, SearchTheRequestFormChallengesAndTheLogByKeyboard) {
  // Just one of the two users has questions: connecting to u2 must open the form, while u3 gives
  // the result list a second row to walk.
  await(peer("u2").setMerge("users/u2", {{"username", "Anders"}, {"studyPartnerEnabled", true},
                                         {"studyPartnerQuestions", cloud::Array{"Exam?", "Hours?"}}}));
  await(peer("u3").setMerge("users/u3", {{"username", "Annika"}, {"studyPartnerEnabled", true}}));
  signInWithDoc("me");
  auto* page = show(new StudyBuddyScreen(partner()));
  auto* field = find<QLineEdit>("buddySearchField");
  ASSERT_TRUE(field);
  field->setText("an");
  ASSERT_TRUE(waitUntil([&] { return labelTexts("resultName").size() == 2; }));
  processEvents(5);
  expectKeyboardWalk(page, "search results");
  // Connect by keyboard on a user with questions: the form, walked and closed with Esc.
  QWidget* connect = nullptr;
  for (auto* t : window_->findChildren<BuddySearchResultTile*>())
    if (t->uid() == QLatin1String("u2") && t->isVisibleTo(window_.get())) connect = t->findChild<QWidget*>("connectButton");
  // Without this check a missing tile would pass a null widget to the key press.
  ASSERT_TRUE(connect);
  pressKey(connect, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<BuddyRequestForm*>(topSheet()); }));
  processEvents(5);
  expectKeyboardWalk(topSheet(), "the request form");
  expectEscCloses(topSheet(), "the request form");
  ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; }));
  // Leaving the form with Esc must send nothing, as with closing it by mouse.
  EXPECT_TRUE(partner().sentBuddyRequests().isEmpty());

  // The challenges: "Create New" and its date dialog, a card, its log and its deletion.
  pairWith("me", "bob", "Bobby");
  auto* sheet = show(new BuddyChallengesScreen(partner()));
  pressKey(sheet->findChild<QWidget*>("createTab"), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return sheet->currentTab() == 1; }));
  processEvents(5);
  expectKeyboardWalk(sheet, "Create New");
  pressKey(sheet->findChild<QWidget*>("freqPickDate"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return topSheet() != nullptr; }));
  processEvents(5);
  expectKeyboardWalk(topSheet(), "Pick a date");
  expectEscCloses(topSheet(), "Pick a date");
  ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; }));
  // The km kind is chosen because its card offers the log button that is used next.
  sheet->selectKind("km");
  await(sheet->create());
  ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QWidget*>("challengeCard") != nullptr; }));
  processEvents(5);
  expectKeyboardWalk(sheet, "a challenge card");
  pressKey(sheet->findChild<QWidget*>("challengeLogButton"), Qt::Key_Return);
  // The object name is checked so that another open layer is not taken for the log dialog.
  ASSERT_TRUE(waitUntil([&] { return topSheet() && topSheet()->objectName() == "challengeLogDialog"; }));
  processEvents(5);
  expectKeyboardWalk(topSheet(), "the log dialog");
  expectEscCloses(topSheet(), "the log dialog");
  ASSERT_TRUE(waitUntil([&] { return topSheet() == nullptr; }));
  // Delete on the focused card asks as the swipe does; "Delete" removes it for both.
  pressKey(sheet->findChild<QWidget*>("challengeCard"), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return topSheet() != nullptr; }));
  // The key must open a confirmation and not delete at once.
  ASSERT_TRUE(topSheet()->findChild<QWidget*>("confirmYes"));
  pressKey(topSheet()->findChild<QWidget*>("confirmYes"), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return labelText("challengesEmptyTitle") == QStringLiteral("No active challenges"); }));
}

TEST_F(BuddyScreensTest, ChatShowsMessagesAsPlainTextAndHoldsTheDailyLimit) {
  // The limit is read from the user's own document; two keeps it within reach of a short test.
  signInWithDoc("ann", {{"maxPartnerChatsPerDay", 2}});
  pairWith("ann", "bob", "Bobby");
  auto* chat = show(new BuddyChatScreen(partner(), Qt::magenta));
  ASSERT_TRUE(waitUntil([&] { return labelText("chatEmpty") == QStringLiteral("Say hi to Bobby!"); }));
  // The path holds the pair id of both uids in sorted order. The message is written by bob, so it
  // tests receiving and not sending.
  await(peer("bob").add("studyPartnerChats/ann_bob/messages",
                        {{"senderId", "bob"}, {"text", "<i>hi</i>"}, {"timestamp", cloud::Value::serverTimestamp()},
                         {"type", "chat"}}));
  ASSERT_TRUE(waitUntil([&] { return labelTexts("chatText") == QStringList{"<i>hi</i>"}; }));
  EXPECT_EQ(find<QLabel>("chatText")->textFormat(), Qt::PlainText);
  // The count covers the user's own messages: bob's message is already listed and the caption
  // still says 0.
  EXPECT_EQ(chat->caption()->text(), QStringLiteral("0 / 2 messages sent today"));
  // A click on Send leaves the focus in the field, where the next words go.
  activateWindowOf(chat);
  chat->input()->setFocus();
  chat->input()->setText(QStringLiteral("one"));
  // A real mouse click is used instead of the click helper, which would call the button directly
  // and bypass the way a click moves the focus.
  QTest::mouseClick(find("chatSend"), Qt::LeftButton);
  // The input may be absent while the view is rebuilt, hence the null check. An empty field marks
  // the message as taken.
  ASSERT_TRUE(waitUntil([&] { return chat->input() && chat->input()->text().isEmpty(); }));
  EXPECT_EQ(QApplication::focusWidget(), chat->input());
  // The keys go to whichever widget has the focus, so the text lands in the field only if the
  // focus really stayed there.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("two"));
  EXPECT_EQ(chat->input()->text(), QStringLiteral("two"));
  chat->send();
  ASSERT_TRUE(waitUntil([&] { return chat->input() && chat->input()->text().isEmpty(); }));
  ASSERT_TRUE(waitUntil([&] { return chat->caption()->text() == QStringLiteral("Daily message limit reached (2/2)"); }));
  EXPECT_FALSE(chat->input()->isEnabled());
  EXPECT_EQ(chat->input()->placeholderText(), QStringLiteral("Limit reached"));
  // The buddy switching chat off hides the conversation.
  await(peer("bob").update("users/bob", {{"studyPartnerChatEnabled", false}}));
  // The setting is in bob's document, so it reaches this screen as a change in the store. The
  // input is removed altogether, not just disabled as at the limit.
  ASSERT_TRUE(waitUntil([&] { return labelText("partnerChatNotice") == QStringLiteral("Bobby has disabled partner chat."); }));
  EXPECT_FALSE(chat->input());
}

TEST_F(BuddyScreensTest, AChallengeIsCreatedAndListedWithBothSides) {
  signInWithDoc("ann");
  pairWith("ann", "bob", "Bobby");
  auto* sheet = show(new BuddyChallengesScreen(partner()));
  ASSERT_TRUE(waitUntil([&] { return labelText("challengesEmptyTitle") == QStringLiteral("No active challenges"); }));
  sheet->setTab(1);
  sheet->selectKind("mcqs");
  // Choosing a kind resets the target to that kind's own starting value: 50 for mcqs, then 5 for
  // km.
  EXPECT_EQ(sheet->target(), 50);
  sheet->selectKind("km");
  processEvents();
  EXPECT_EQ(sheet->target(), 5);
  EXPECT_EQ(labelText("previewTitle"), QStringLiteral("Run / Walk — 5.0 km"));
  EXPECT_EQ(labelText("previewFrequency"), QStringLiteral("Today only"));
  await(sheet->create());
  // After creating, the sheet returns to the list by itself, where the new card must appear.
  EXPECT_EQ(sheet->currentTab(), 0);
  EXPECT_EQ(snack(), QStringLiteral("Challenge created!"));
  ASSERT_TRUE(waitUntil([&] { return labelTexts("challengeTitle") == QStringList{"Run / Walk • 5.0 km"}; }));
  EXPECT_TRUE(find("challengeLogButton"));
  const QStringList names = labelTexts("progressName");
  ASSERT_EQ(names.size(), 2);
  // The user's own row comes first and the buddy's second; the values below rely on the same
  // order.
  EXPECT_EQ(names[0], QStringLiteral("You"));
  EXPECT_EQ(names[1], QStringLiteral("Bobby"));
  // Without any activity both sides show the value in the short form and zero percent.
  EXPECT_EQ(labelTexts("progressValue"), (QStringList{"0.0km  •  0%", "0.0km  •  0%"}));
}

TEST_F(BuddyScreensTest, AnalyticsComparesTheBuddysDayWithTheUsers) {
  signInWithDoc("ann");
  pairWith("ann", "bob", "Bobby");
  const QString today = clock_->today().toString("yyyy-MM-dd");
  // Just a day total is written and no subject records, which is what leads to the
  // missing-breakdown text below.
  await(peer("bob").set("users/bob/dailyStats/" + today, {{"totalSeconds", 5400}}));
  auto* page = show(new BuddyAnalyticsScreen(partner(), "bob", "Bobby"));
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
  EXPECT_EQ(labelText("periodLabel"), QStringLiteral("Today"));
  EXPECT_EQ(labelText("buddyTotal"), QStringLiteral("1h 30m"));
  EXPECT_EQ(labelText("userTotal"), QStringLiteral("0m"));
  EXPECT_EQ(labelText("leadText"), QStringLiteral("Bobby leads by 1h 30m"));
  // 5400 s exceed the hour a day needs to count, so today alone gives a streak of 1.
  EXPECT_EQ(labelText("buddyStreak"), QStringLiteral("🔥 1 Day Streak"));
  EXPECT_EQ(labelText("noBreakdown"), QStringLiteral("No subject breakdown — time was tracked without a subject."));
  page->step(-1);
  processEvents();
  EXPECT_EQ(labelText("periodLabel"), QStringLiteral("Yesterday"));
  EXPECT_EQ(labelText("noPeriodData"), QStringLiteral("No data for this period"));
  // One hundred more steps would pass the daily limit; the offset has to stop at -90, the lowest
  // one allowed for days.
  for (int i = 0; i < 100; ++i) page->step(-1);
  EXPECT_EQ(page->offset(BuddyPeriodKind::Daily), -90);
}

TEST_F(BuddyScreensTest, AnalyticsTakeTheBuddysLiveTimeWhenTheDayDocumentLags) {
  signInWithDoc("ann");
  pairWith("ann", "bob", "Bobby");
  const QString today = clock_->today().toString("yyyy-MM-dd");
  // The day document says 10 minutes; the live status, written just now, 30.
  await(peer("bob").set("users/bob/dailyStats/" + today, {{"totalSeconds", 600}}));
  await(peer("bob").setMerge("users/bob", {{"partnerStatus", cloud::Map{{"isRunning", true}, {"totalSeconds", 1800},
                                                                        {"sessionSeconds", 60},
                                                                        {"lastUpdated", clock_->nowMs()}}}}));
  // The live status must have reached the provider before the screen is built, or the first total
  // could rest on the day document alone.
  ASSERT_TRUE(waitUntil([&] { return partner().partnerLiveStatus().has_value(); }));
  auto* page = show(new BuddyAnalyticsScreen(partner(), "bob", "Bobby"));
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
  // The larger of the two sources is taken: 1800 s live against 600 s in the day document gives
  // 30m.
  EXPECT_EQ(labelText("buddyTotal"), QStringLiteral("30m"));
  EXPECT_EQ(labelText("leadText"), QStringLiteral("Bobby leads by 30m"));
  // A day document ahead of the live status wins.
  await(peer("bob").set("users/bob/dailyStats/" + today, {{"totalSeconds", 3600}}));
  // A second screen is opened so that the changed day document is read. The live status still says
  // 1800 s, so 3600 s is now the larger value.
  auto* again = show(new BuddyAnalyticsScreen(partner(), "bob", "Bobby"));
  ASSERT_TRUE(waitUntil([&] { return !again->loading(); }));
  // The label is looked up inside the new page, so one left over from the first screen cannot be
  // picked.
  EXPECT_EQ(again->findChild<QLabel*>("buddyTotal")->text(), QStringLiteral("1h 0m"));
}

}  // namespace
}  // namespace orv::test
