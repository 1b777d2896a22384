// Every screen of the flash cards and the planner with the keyboard alone, as
// one table: each page, sheet and dialog is opened in the signed-in window,
// its focus chain walked with Tab and with Shift+Tab (every control a mouse
// can click must be reached, none while under a floating button), and Esc
// then closes the top layer (or leaves the page).
#include <QBuffer>
#include <QMenu>
#include <qcoro/qcorotimer.h>
#include <QImage>
#include <QTest>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ScreenshotDir.h"
#include "common/DayKeys.h"
#include "common/ui/Focus.h"
#include "common/ui/GradientPage.h"
#include "common/ui/MaxWidthLayout.h"
#include "flashcards/RecallScreensFixture.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardImageEditorScreen.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/ClozeEditorScreen.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/FolderScreen.h"
#include "flashcards/ui/OcclusionEditorScreen.h"
#include "flashcards/AnkiImportService.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/RecallTransferActions.h"
#include "flashcards/ui/ReviewScreen.h"
#include "planner/DayAnchors.h"
#include "planner/PlannerViews.h"
#include "planner/ui/TaskSheet.h"
#include "platform/AppInfo.h"
#include "planner/GtReviewProvider.h"
#include "planner/ui/DayView.h"
#include "planner/ui/GtReviewPage.h"
#include "studylog/ui/ReportWidgets.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
#include "support/CloudFixture.h"
#include "support/FocusChain.h"
#include "timer/ui/TimerPage.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class KeyboardWalkTest;

// One screen of the table: how it is opened (its root to walk, a page or a
// layer's content) and whether Esc leaves it (a rail page stays).
struct WalkedScreen {
  const char* name;
  std::function<QWidget*(KeyboardWalkTest&)> open;
  bool escLeaves = true;
};

class KeyboardWalkTest : public test::RecallScreensFixture, public ::testing::WithParamInterface<WalkedScreen> {
 public:
  using RecallScreensFixture::nav;
  using RecallScreensFixture::recall;
  using RecallScreensFixture::settle;
  using RecallScreensFixture::topContentName;
  // The Recall page over a folder (a subfolder and a deck in it) and a deck
  // of three cards, the first of them opened.
  RecallHomeScreen* recallHome() {
    folder_ = recall().createFolder(QStringLiteral("Anatomy"));
    recall().createFolder(QStringLiteral("Bones"), folder_.id);
    recall().createDeck(QStringLiteral("Heart"), folder_.id);
    deck_ = recall().createDeck(QStringLiteral("Physiology"));
    for (int i = 1; i <= 3; ++i)
      recall().addCard(deck_.id, QStringLiteral(R"([{"insert":"Question %1\n"}])").arg(i),
                       QStringLiteral(R"([{"insert":"Answer %1\n"}])").arg(i));
    recall().loadDeckCards(deck_.id);
    cacheDocumentsDirectory();  // where the backup finds the card pictures
    RecallHomeScreen* home = openRecall();
    // One room to share a deck into (after the app's own channels are installed).
    DeckShareChannels& share = recall().shareChannels();
    share.rooms = [] { return std::vector<DeckShareRoom>{{QStringLiteral("OWLS01"), QStringLiteral("Owls")}}; };
    share.sendRoomMessage = [](QString, QString, QString, QString) -> QCoro::Task<void> { co_return; };
    share.roomChatBlocked = {};
    settle(700);  // the rows' entrance
    return home;
  }
  template <class Screen>
  Screen* pushed(Screen* screen, const char* route) {
    nav()->push(screen, QString::fromLatin1(route), Navigator::Transition::None);
    settle(50);
    return screen;
  }
  FolderScreen* folderScreen() {
    recallHome();
    return pushed(new FolderScreen(recall(), folder_), "FolderScreen");
  }
  DeckScreen* deckScreen() {
    recallHome();
    auto* screen = pushed(new DeckScreen(recall(), deck_), "DeckScreen");
    settle(50);
    screen->cardList()->showTile(0)->setExpanded(true);
    settle(50);
    return screen;
  }
  ReviewScreen* review(bool answer) {
    recallHome();
    auto* screen = pushed(new ReviewScreen(recall(), /*cram=*/false), "ReviewScreen");
    if (answer) {
      screen->session().showAnswer();
      clock_->advance(kCardFlipMs);
      settle(50);
    }
    return screen;
  }
  // The content of the top dialog or sheet, once it is up.
  QWidget* layer() {
    settle(350);
    ui::ModalLayer* top = topLayer();
    return top && !top->isClosing() ? top->content() : nullptr;
  }
  QWidget* tapped(const char* row) {
    tapRow(row);
    return layer();
  }
  template <class W = QWidget>
  W* shown(const char* name) {
    W* w = visible<W>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  void press(QWidget* w) {
    if (auto* b = qobject_cast<ui::FlatButton*>(w)) b->click();
    else if (auto* t = qobject_cast<RecallTile*>(w)) t->click();
    settle(50);
  }

  // The planner, opened as the timer page's header opens it, with a task on the selected day.
  PlannerScreen* planner() {
    home();
    auto* screen = pushed(static_cast<PlannerScreen*>(context_->timerPageHooks().createPlannerScreen()), "PlannerScreen");
    screen->startUp();
    const QDate today = clock_->now().date();
    screen->selectDay(today);
    screen->saveFromSheet(TaskSheetValues{QStringLiteral("Anatomy revision")}, std::nullopt, today);
    TaskSheetValues exam{QStringLiteral("Grand test")};
    exam.isExam = true;
    screen->saveFromSheet(exam, std::nullopt, today.addDays(12));  // in the upcoming exams' strip
    settle(50);
    return screen;
  }
  QWidget* plannerTask() { return shown("plannerTaskCard"); }
  QDate today() const { return clock_->now().date(); }

  // The grand-test log as the statistics tab holds it (in a scroll area, at
  // most 960 wide), switched on from the keyboard.
  QWidget* gtReviewPage(bool withTests = false) {
    home();
    if (withTests) {
      // Two logged tests in a store of the user's own.
      gtStore_ = test::BackEndStores::open(paths_.storeFile, *clock_);
      gtReviews_ = std::make_unique<GtReviewProvider>(gtStore_.get(), &auth_);
      for (const char* name : {"Grand Test 1", "Grand Test 2"}) {
        GtReview r;
        r.testName = QString::fromLatin1(name);
        r.dateTaken = clock_->now();
        r.totalQuestions = 200;
        r.attempted = 180;
        r.correct = 120;
        r.wrong = 60;
        r.fromStudyMaterial = 150;
        test::await(gtReviews_->addGtReview(r));
        clock_->advance(86'400'000);
      }
    } else {
      gtReviews_ = std::make_unique<GtReviewProvider>(nullptr, &auth_);
    }
    auto* page = new ui::GtReviewPage(*gtReviews_, nullptr);
    auto* root = new ui::GradientPage;
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ui::transparentScrollArea(new ui::MaxWidthBox(page, 960)));
    pushed(root, "GtReviewPage");
    test::pressKey(shown("gtEnableSwitch"), Qt::Key_Space);
    settle(50);
    return root;
  }
  // The global review over the three due cards, loaded.
  flashcards::GlobalReviewScreen* globalReview() {
    recallHome();
    auto* screen = pushed(new flashcards::GlobalReviewScreen(recall(), {}), "GlobalReviewScreen");
    EXPECT_TRUE(test::waitUntil([&] { return !screen->session().queue().empty(); }));
    settle(50);
    return screen;
  }
  // Each due card rated: the "All Done!" dialog.
  QWidget* allDone() {
    flashcards::GlobalReviewScreen* screen = globalReview();
    const size_t due = screen->session().queue().size();
    for (size_t i = 0; i < due; ++i) {
      screen->session().showAnswer();
      screen->session().rate(Rating::Good);
      clock_->advance(kCardFlipMs);
      settle(50);
    }
    EXPECT_TRUE(test::waitUntil([&] { return topContentName() == QStringLiteral("allDoneDialog"); }));
    return layer();
  }
  void TearDown() override {
    window_.reset();  // the grand-test page holds its provider
    gtReviews_.reset();
    gtStore_.reset();
    RecallScreensFixture::TearDown();
  }

  Deck deck_;
  DeckFolder folder_;
  std::unique_ptr<GtReviewProvider> gtReviews_;
  std::unique_ptr<cloud::EmbeddedDocumentStore> gtStore_;
};

const WalkedScreen kWalkedScreens[] = {
    // Flash cards.
    {"RecallHome", [](KeyboardWalkTest& t) -> QWidget* { return t.recallHome(); }, false},
    {"RecallAddSheet", [](KeyboardWalkTest& t) { t.recallHome()->openAddSheet(); return t.layer(); }},
    {"RecallSettingsSheet", [](KeyboardWalkTest& t) { t.recallHome()->openSettings(); return t.layer(); }},
    {"NewFolderDialog", [](KeyboardWalkTest& t) { t.recallHome()->openAddSheet(); t.layer(); return t.tapped("newFolderRow"); }},
    {"DeleteFolderConfirmation", [](KeyboardWalkTest& t) { t.folderScreen()->confirmDeleteFolder(); return t.layer(); }},
    {"BackupFileDialog", [](KeyboardWalkTest& t) { t.recallHome()->openSettings(); t.layer(); return t.tapped("createBackupRow"); }},
    {"FolderScreen", [](KeyboardWalkTest& t) -> QWidget* { return t.folderScreen(); }},
    {"FolderAddSheet", [](KeyboardWalkTest& t) { t.folderScreen()->openAddSheet(); return t.layer(); }},
    {"MoveDeckHereSheet", [](KeyboardWalkTest& t) { t.folderScreen()->openMoveDeckHereSheet(); return t.layer(); }},
    {"DeckScreen", [](KeyboardWalkTest& t) -> QWidget* { return t.deckScreen(); }},
    {"AddCardSheet", [](KeyboardWalkTest& t) { t.deckScreen()->openAddSheet(); return t.layer(); }},
    {"CardDetailsSheet", [](KeyboardWalkTest& t) {
       DeckScreen* s = t.deckScreen();
       s->openCardDetails(s->cardList()->cardAt(0));
       return t.layer();
     }},
    {"CardsPerSessionDialog", [](KeyboardWalkTest& t) { t.deckScreen()->openCardsPerSessionDialog(); return t.layer(); }},
    {"ShareDeckSheet", [](KeyboardWalkTest& t) { t.deckScreen()->openShareSheet(); return t.layer(); }},
    {"MoveToFolderSheet", [](KeyboardWalkTest& t) { t.deckScreen()->openMoveToFolderSheet(); return t.layer(); }},
    {"CardEditor", [](KeyboardWalkTest& t) -> QWidget* {
       t.recallHome();
       return t.pushed(new CardEditorScreen(t.recall(), t.deck_.id, std::nullopt), "CardEditorScreen");
     }},
    {"ClozeEditor", [](KeyboardWalkTest& t) -> QWidget* {
       t.recallHome();
       return t.pushed(new ClozeEditorScreen(t.recall(), t.deck_.id), "ClozeEditorScreen");
     }},
    // The editor opens on the picker of its picture (its other controls show with a picture).
    {"OcclusionEditor", [](KeyboardWalkTest& t) -> QWidget* {
       t.recallHome();
       t.pushed(new OcclusionEditorScreen(t.recall(), t.deck_.id), "OcclusionEditorScreen");
       EXPECT_TRUE(test::waitUntil([&] { return t.topContentName() == QStringLiteral("fileDialog"); }));
       return t.layer();
     }},
    {"CardImageEditor", [](KeyboardWalkTest& t) -> QWidget* {
       QImage picture(320, 200, QImage::Format_RGB32);
       picture.fill(Qt::darkCyan);
       QByteArray png;
       QBuffer buffer(&png);
       buffer.open(QIODevice::WriteOnly);
       picture.save(&buffer, "PNG");
       openCardImageEditor(t.recallHome(), png, [](std::optional<QByteArray>) {});
       t.settle(50);
       return t.nav()->top();
     }},
    {"ReviewQuestion", [](KeyboardWalkTest& t) -> QWidget* { return t.review(false); }},
    {"ReviewAnswer", [](KeyboardWalkTest& t) -> QWidget* { return t.review(true); }},
    {"TimerSettingsSheet", [](KeyboardWalkTest& t) { t.review(false)->openTimerSettings(); return t.layer(); }},
    {"GlobalReview", [](KeyboardWalkTest& t) -> QWidget* { return t.globalReview(); }},
    // "All Done!" stays until "Awesome!" (a tap outside leaves it too).
    {"GlobalReviewAllDone", [](KeyboardWalkTest& t) { return t.allDone(); }, false},
    {"ImportAndRestoreNotices", [](KeyboardWalkTest& t) -> QWidget* {
       RecallHomeScreen* home = t.recallHome();
       showRecallNotices(home->window(), {{QStringLiteral("Backup restored successfully!")},
                                          {QStringLiteral("Import failed: the file is damaged"), true}});
       t.settle(50);
       return home;
     }, false},
    // The planner.
    {"Planner", [](KeyboardWalkTest& t) -> QWidget* { return t.planner(); }},
    {"TaskSheet", [](KeyboardWalkTest& t) {
       t.planner();
       t.press(t.shown("dayViewAdd"));
       return t.layer();
     }},
    {"TimePicker", [](KeyboardWalkTest& t) {
       t.planner();
       t.press(t.shown("dayViewAdd"));
       t.layer();
       t.press(t.shown("taskSheetStart"));
       return t.layer();
     }},
    {"TaskOptions", [](KeyboardWalkTest& t) {
       t.planner();
       test::pressKey(t.plannerTask()->findChild<QWidget*>("plannerTaskOptions"), Qt::Key_Return);
       return t.layer();
     }},
    {"ClearAiScheduleConfirmation", [](KeyboardWalkTest& t) { t.planner()->chooseFilter(QStringLiteral("clear_ai")); return t.layer(); }},
    {"AiStudyPlanDialog", [](KeyboardWalkTest& t) { t.planner()->openAiPlan(); return t.layer(); }},
    {"AiPlanDatePicker", [](KeyboardWalkTest& t) {
       t.planner()->openAiPlan();
       t.layer();
       t.press(t.shown("aiPlanExamDate"));
       return t.layer();
     }},
    {"GtReviewPage", [](KeyboardWalkTest& t) { return t.gtReviewPage(); }},
    {"GtReviewPageWithTests", [](KeyboardWalkTest& t) { return t.gtReviewPage(true); }},
    {"GtDeleteConfirmation", [](KeyboardWalkTest& t) {
       t.gtReviewPage(true);
       test::pressKey(t.shown("gtPastTestDelete"), Qt::Key_Return);
       return t.layer();
     }},
    {"PlannerWithAiPlan", [](KeyboardWalkTest& t) -> QWidget* {
       PlannerScreen* screen = t.planner();
       PlannerTask revision;
       revision.title = QStringLiteral("Revise cardiology");
       revision.aiGenerated = true;
       revision.isRevision = true;
       PlannerTask mcqs;
       mcqs.title = QStringLiteral("Practice MCQs");
       mcqs.aiGenerated = true;
       mcqs.mcqTarget = 50;
       screen->addPlan({{dayKey(t.today()), {revision, mcqs}}});
       t.settle(50);
       return screen;
     }},
    {"LogGtForm", [](KeyboardWalkTest& t) {
       t.gtReviewPage();
       t.press(t.shown("gtLogButton"));
       return t.layer();
     }},
};

TEST_P(KeyboardWalkTest, TabReachesEveryControlAndEscClosesTheTopLayer) {
  const WalkedScreen& screen = GetParam();
  QWidget* root = screen.open(*this);
  ASSERT_TRUE(root) << screen.name << " " << snackText().toStdString() << " " << topContentName().toStdString();
  test::processEvents();
  // The drawing canvases are the pointer's, their screens' buttons do the
  // rest; a swipe on the review card does what "Show Answer" does, one on the
  // planner's calendar what its arrows do.
  const test::WalkOptions options{{QStringLiteral("occlusionCanvas"), QStringLiteral("imageEditorCanvas"),
                                   QStringLiteral("reviewCard"), QStringLiteral("plannerCalendar")}};
  test::expectKeyboardWalk(root, screen.name, options);
  // The ring shows where the keyboard is.
  const test::FocusWalk forward = test::walkFocusChain(root, true, options);
  if (!forward.order.isEmpty()) {
    // The third control, reached with Tab (which scrolls it into view).
    forward.order[0]->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 2 && forward.order.size() > 1; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle(50);
    QWidget* control = QApplication::focusWidget();
    ASSERT_TRUE(control);
    QWidget* ring = ui::focusRing(root);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible()) << test::describeControl(control).toStdString();
    test::saveScreenshotIfAsked(window_.get(), screen.name);
  }
  if (screen.escLeaves) test::expectEscCloses(root, screen.name);
}

// The painted controls and tool buttons answer Enter and Space as a click.
TEST_F(KeyboardWalkTest, PaintedControlsAndToolButtonsTakeEnterAndSpace) {
  recallHome();
  test::pressKey(shown("deckTile"), Qt::Key_Space);
  settle(300);
  auto* deck = qobject_cast<DeckScreen*>(nav()->top());
  ASSERT_TRUE(deck);
  test::pressKey(shown("deckMenuButton"), Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([&] { return visible<QWidget>("deckMenu") != nullptr; }));
  QTest::keyClick(visible<QWidget>("deckMenu"), Qt::Key_Escape);  // the menu (which has the keys) closes, the page stays
  EXPECT_TRUE(test::waitUntil([&] { return visible<QWidget>("deckMenu") == nullptr; }));
  settle(100);
  EXPECT_EQ(nav()->top(), deck);
  test::pressKey(shown("cardsPerSessionRow"), Qt::Key_Return);
  EXPECT_EQ(topContentName(), QStringLiteral("cardsPerSessionDialog"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle(300);

  auto* editor = pushed(new CardEditorScreen(recall(), deck_.id, std::nullopt), "CardEditorScreen");
  auto* bold = editor->shownToolbar()->button(QStringLiteral("bold"));
  test::pressKey(bold, Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([&] { return bold->isChecked(); }));  // pressed as a click is, for a moment
  // Tab leaves the card's text (Ctrl+Tab types a tab there).
  CardContentEditor* front = editor->frontEditor();
  test::pressKey(front, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(front->toPlainText(), QStringLiteral("\t"));
  QTest::keyClick(front, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), front);
  EXPECT_EQ(front->toPlainText(), QStringLiteral("\t"));

  PlannerScreen* screen = planner();
  test::pressKey(shown("wakeUpCheck"), Qt::Key_Space);
  EXPECT_TRUE(screen->anchors().isDone(anchorKey(clock_->now().date(), true)));
  test::pressKey(shown("restDayChip"), Qt::Key_Return);
  settle(50);
  EXPECT_EQ(shown("restDayChip")->property("text").toString(), QStringLiteral("Day Off"));
  test::pressKey(shown("dayViewAdd"), Qt::Key_Space);
  layer();
  auto* sheet = visible<ui::TaskSheet>("taskSheet");
  ASSERT_TRUE(sheet);
  QList<QWidget*> swatches = allVisible<QWidget>("colorSwatch");
  ASSERT_GT(swatches.size(), 3);
  test::pressKey(swatches[3], Qt::Key_Space);
  EXPECT_TRUE(swatches[3]->property("selected").toBool());
  EXPECT_EQ(sheet->values().color, quint32(swatches[3]->property("color").toLongLong()));
  test::pressKey(shown("taskSheetExam"), Qt::Key_Return);
  EXPECT_TRUE(sheet->values().isExam);
  auto* description = shown("taskSheetDescription");
  test::pressKey(description, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), shown("taskSheetStart"));
}

// The progress dialog keeps the keyboard (Tab stays in it, Esc leaves it up)
// until its operation ends; "Awesome!" takes Enter; the folder menu and the
// planner's filter menu take the arrows, Enter and Esc.
TEST_F(KeyboardWalkTest, TheProgressDialogTheEndOfAReviewAndTheMenusByKeyboard) {
  RecallHomeScreen* home = recallHome();
  bool released = false;  // the operation runs until then
  QCoro::Task<void> sync = runSyncAction(
      home, recall(), QStringLiteral("Syncing"),
      [&released]() -> QCoro::Task<void> {
        while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
      },
      QStringLiteral("Synced"));
  QWidget* dialog = layer();
  ASSERT_TRUE(qobject_cast<SyncProgressDialog*>(dialog)) << topContentName().toStdString();
  ui::ModalLayer* progress = topLayer();
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(!f || ui::ModalLayer::of(f) == progress) << test::describeControl(f).toStdString() << " under the dialog";
  }
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(), Qt::Key_Escape);
  settle(100);
  EXPECT_EQ(topLayer(), progress);
  EXPECT_FALSE(progress->isClosing());
  released = true;
  EXPECT_TRUE(test::waitUntil([&] { return sync.isReady(); }));
  EXPECT_TRUE(test::waitUntil([&] { return snackText() == QStringLiteral("Synced"); })) << snackText().toStdString();

  // The folder menu: through its items, closed with Esc; "Rename" by Down and Enter.
  settle(400);
  test::pressKey(shown("folderMenuButton"), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return visible<QMenu>("folderMenu") != nullptr; }));
  test::expectMenuByKeyboard(visible<QMenu>("folderMenu"), "folder menu");
  test::pressKey(shown("folderMenuButton"), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return visible<QMenu>("folderMenu") != nullptr; }));
  QTest::keyClick(visible<QMenu>("folderMenu"), Qt::Key_Down);
  QTest::keyClick(visible<QMenu>("folderMenu"), Qt::Key_Return);
  QWidget* rename = layer();
  ASSERT_TRUE(rename);
  test::expectEscCloses(rename, "Rename Folder");

  // "All Done!" ends the review with Enter on "Awesome!".
  allDone();
  QPointer<QWidget> review = nav()->top();
  QWidget* awesome = shown("awesomeButton");
  ASSERT_TRUE(awesome);
  test::pressKey(awesome, Qt::Key_Return);
  settle(400);
  EXPECT_TRUE(!review || !ui::isMounted(review));

  // The planner's filter menu: its items, Esc, then "Todos" by keyboard.
  PlannerScreen* screen = planner();
  test::pressKey(shown("plannerFilterButton"), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return visible<QMenu>("plannerFilterMenu") != nullptr; }));
  test::expectMenuByKeyboard(visible<QMenu>("plannerFilterMenu"), "filter menu");
  test::pressKey(shown("plannerFilterButton"), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return visible<QMenu>("plannerFilterMenu") != nullptr; }));
  QMenu* filters = visible<QMenu>("plannerFilterMenu");
  QString chosen;
  QObject::connect(filters, &QMenu::triggered, filters, [&chosen](QAction* a) { chosen = a->data().toString(); });
  QTest::keyClick(filters, Qt::Key_Down);
  QTest::keyClick(filters, Qt::Key_Down);
  QTest::keyClick(filters, Qt::Key_Return);
  EXPECT_EQ(chosen, QStringLiteral("todos"));
  (void)screen;
}

INSTANTIATE_TEST_SUITE_P(FlashCardsAndPlanner, KeyboardWalkTest, ::testing::ValuesIn(kWalkedScreens),
                         [](const ::testing::TestParamInfo<WalkedScreen>& info) { return std::string(info.param.name); });

}  // namespace
