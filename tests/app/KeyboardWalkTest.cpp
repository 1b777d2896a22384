// Every screen of the flash cards and the planner with the keyboard alone, as
// one table: each page, sheet and dialog is opened in the signed-in window,
// its focus chain walked with Tab and with Shift+Tab (every control a mouse
// can click must be reached, none while under a floating button), and Esc
// then closes the top layer (or leaves the page).
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "ScreenshotDir.h"
#include "common/ui/Focus.h"
#include "flashcards/RecallScreensFixture.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardImageEditorScreen.h"
#include "flashcards/ui/ClozeEditorScreen.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/FolderScreen.h"
#include "flashcards/ui/OcclusionEditorScreen.h"
#include "flashcards/ui/ReviewScreen.h"
#include "planner/PlannerViews.h"
#include "platform/AppInfo.h"
#include "planner/ui/DayView.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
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
    DeckShareChannels& share = deckShareChannels();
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
    auto* screen = pushed(static_cast<PlannerScreen*>(timerPageHooks().createPlannerScreen()), "PlannerScreen");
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

  Deck deck_;
  DeckFolder folder_;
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
    {"OcclusionEditor", [](KeyboardWalkTest& t) -> QWidget* {
       t.recallHome();
       return t.pushed(new OcclusionEditorScreen(t.recall(), t.deck_.id), "OcclusionEditorScreen");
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
};

TEST_P(KeyboardWalkTest, TabReachesEveryControlAndEscClosesTheTopLayer) {
  const WalkedScreen& screen = GetParam();
  QWidget* root = screen.open(*this);
  ASSERT_TRUE(root) << screen.name << " " << snackText().toStdString() << " " << topContentName().toStdString();
  test::processEvents();
  const test::FocusWalk forward = test::walkFocusChain(root);
  EXPECT_EQ(forward.unreachable.join("; ").toStdString(), "");
  EXPECT_EQ(forward.covered.join("; ").toStdString(), "");
  EXPECT_GT(forward.order.size(), 0);
  // A button floating over the page comes after the page's own controls.
  for (qsizetype i = 0; i + 1 < forward.order.size(); ++i)
    EXPECT_FALSE(ui::isFloating(forward.order[i])) << test::describeControl(forward.order[i]).toStdString() << " before the page's controls";
  EXPECT_EQ(test::walkFocusChain(root, false).unreachable.join("; ").toStdString(), "");
  EXPECT_EQ(test::coveredAtScrollEnd(root).join("; ").toStdString(), "");
  // The ring shows where the keyboard is.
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

  if (!screen.escLeaves) return;
  QPointer<QWidget> shown(root);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused);
  QTest::keyClick(focused, Qt::Key_Escape);
  settle(400);
  EXPECT_TRUE(!shown || !ui::isMounted(shown) || !shown->isVisible()) << "Esc left it open";
}

INSTANTIATE_TEST_SUITE_P(FlashCardsAndPlanner, KeyboardWalkTest, ::testing::ValuesIn(kWalkedScreens),
                         [](const ::testing::TestParamInfo<WalkedScreen>& info) { return std::string(info.param.name); });

}  // namespace
