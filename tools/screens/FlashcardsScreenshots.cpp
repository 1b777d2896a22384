// Writes screenshots of the flash cards into ORVANE_SCREENSHOT_DIR (run by
// tools/flashcards-screenshots and tools/card-editor-screenshots) on the
// flash-card tests' fixtures, and the small Anki package that
// tools/recall-transfer-trial imports in the running app (ORVANE_TRIAL_APKG).
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "ShotFolder.h"
#include "common/ui/Navigator.h"
#include "flashcards/AnkiPackageBuilder.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardEditorsFixture.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallScreensFixture.h"
#include "flashcards/RecallTransferFixture.h"
#include "flashcards/ReviewScreenFixture.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/ClozeEditorScreen.h"
#include "flashcards/ui/FolderScreen.h"
#include "flashcards/ui/OcclusionEditorScreen.h"
#include "flashcards/ui/ReviewScreen.h"
#include "support/RecallFixture.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// One of the Recall fixtures in the home shell, writing the window as
// <folder>/<name>.png once its entrances and sheets have run.
template <class Fixture>
class RecallShot : public shots::ShotFixture<Fixture> {
 protected:
  // Waits 700 ms first, so callers can open or close a sheet and call this right away. A failed
  // save leaves only this method, and the test goes on. The this-> is needed because the base
  // class depends on the template parameter.
  void shot(const char* name) {
    this->settle(700);
    ASSERT_TRUE(
        this->window_->grab().save(this->out_ + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
  }
};

using RecallScreensShots = RecallShot<test::RecallScreensFixture>;
using RecallTransferShots = RecallShot<test::RecallTransferScreensTest>;
using CardEditorShots = RecallShot<test::CardEditorsTest>;

using ReviewScreenShots = shots::ShotFixture<test::ReviewScreenTest>;

}  // namespace

// The Recall home (empty and with a folder tree), its sheets and dialogs, a
// folder, a deck with its sheets and dialogs, the card editor and the sync
// progress.
TEST_F(RecallScreensShots, HomeFoldersDecksAndSheets) {
  // The first picture is taken before any deck exists; everything below then fills the same
  // screen.
  RecallHomeScreen* homeScreen = openRecall();
  shot("recall-home-empty");
  const DeckFolder anatomy = recall().createFolder(QStringLiteral("Anatomy"));
  // Passing the parent's id nests the folder: the nerves deck ends up in Upper limb inside
  // Anatomy, two levels deep. Cardiology gets no folder and stays at the top level.
  const DeckFolder limbs = recall().createFolder(QStringLiteral("Upper limb"), anatomy.id);
  recall().createFolder(QStringLiteral("Pharmacology"));
  const Deck nerves = recall().createDeck(QStringLiteral("Brachial plexus"), limbs.id);
  recall().createDeck(QStringLiteral("Bones of the hand"), anatomy.id);
  const Deck cardio = recall().createDeck(QStringLiteral("Cardiology"));
  recall().createDeck(QStringLiteral("Biochemistry"));
  for (int i = 1; i <= 3; ++i)
    recall().addCard(nerves.id, plainTextContent(QStringLiteral("Root values of nerve %1?").arg(i)), plainTextContent(QStringLiteral("C5–T1")));
  const FlashCard s1 = recall().addCard(cardio.id, plainTextContent(QStringLiteral("Which valves close to make the first heart sound?")),
                                        plainTextContent(QStringLiteral("The mitral and tricuspid valves (S1)")));
  recall().addCard(cardio.id, plainTextContent(QStringLiteral("Normal cardiac output at rest?")), plainTextContent(QStringLiteral("About 5 L/min")));
  // applySchedule() returns the changed card and saveCard() stores it. The dates are counted from
  // the fixture clock in UTC, so the deck has one card in the Review state beside one that was
  // never scheduled.
  recall().saveCard(s1.applySchedule(SchedulerCard{0, CardState::Review, std::nullopt, 12.5, 4.8, clock_->now().toUTC().addDays(9),
                                                   clock_->now().toUTC().addDays(-3)}));
  // Refreshed after the writes, so that the home picture includes all of the new decks and cards.
  recall().refresh();
  shot("recall-home");
  homeScreen->openAddSheet();
  shot("recall-add-sheet");
  visible<RecallTile>("newDeckRow")->click();
  shot("recall-name-dialog");
  // Closes the name dialog without a name, so no deck is added to the later pictures.
  topLayer()->close();
  homeScreen->openSettings();
  shot("recall-settings-sheet");
  topLayer()->close();
  // Lets the closed sheet go before a new screen is pushed.
  settle(300);
  auto* folder = new FolderScreen(recall(), anatomy);
  nav()->push(folder, QStringLiteral("FolderScreen"));
  shot("recall-folder");
  folder->openMoveDeckHereSheet();
  shot("recall-move-deck-here");
  topLayer()->close();
  settle(300);
  auto* deck = new DeckScreen(recall(), cardio);
  nav()->push(deck, QStringLiteral("DeckScreen"));
  // Gives the deck screen time to build its card tiles. The lookup below takes the first one, so
  // at least one tile must exist; Cardiology has two cards.
  settle(100);
  allVisible<CardTile>("cardTile")[0]->setExpanded(true);
  shot("recall-deck");
  deck->openCardDetails(recall().deckCards()[0]);
  shot("recall-card-details");
  // No wait is needed between closing one sheet and opening the next, as the 700 ms in shot()
  // cover both animations.
  topLayer()->close();
  deck->openAddSheet();
  shot("recall-add-card-sheet");
  topLayer()->close();
  deck->openShareSheet();
  shot("recall-share-sheet");
  topLayer()->close();
  deck->openMoveToFolderSheet();
  shot("recall-move-to-folder");
  topLayer()->close();
  // Only opens the question. Closing the layer leaves the deck in place, which the steps below
  // still need.
  deck->confirmDeleteDeck();
  shot("recall-delete-deck");
  topLayer()->close();
  deck->openCardsPerSessionDialog();
  shot("recall-cards-per-session");
  topLayer()->close();
  settle(300);
  deck->openCardEditor(std::nullopt);
  shot("recall-card-editor");
  nav()->pop();
  auto* progress = new SyncProgressDialog(recall(), QStringLiteral("Uploading to cloud"));
  // No upload runs here; the progress is set by hand, and 3 of 8 is 0.375, so that the text and
  // the bar agree.
  recall().setSyncProgress(QStringLiteral("Uploading cards & images (3/8)"), 0.375);
  ui::LayerOptions options;
  // A tap outside does not close the dialog, as suits a running sync.
  options.barrierDismissible = false;
  ui::showDialog(window_.get(), progress, options);
  shot("recall-sync-progress");
}

// The review screen's front, and its back with the four interval labels.
TEST_F(ReviewScreenShots, FrontAndBack) {
  const Deck d = recall_->createDeck(QStringLiteral("Cardiology"));
  // The first card is Quill Delta JSON with its closing newline, the second plain text. The second
  // one is there so that the session has more than one card.
  recall_->addCard(d.id, QStringLiteral(R"([{"insert":"Which valve closes to make the first heart sound?\n"}])"),
                   QStringLiteral(R"([{"insert":"The mitral and tricuspid valves (S1)\n"}])"));
  recall_->addCard(d.id, QStringLiteral("Second card"), QStringLiteral("Back"));
  recall_->loadDeckCards(d.id);
  // The second argument is the cram flag; false gives a normal review, whose back has the interval
  // labels.
  auto* screen = new ReviewScreen(*recall_, false);
  nav_->push(screen, QStringLiteral("ReviewScreen"));
  nav_->finishTransitionsForTests();
  // Moves the fixture clock by 12 s so that the review has some time behind it, without a real
  // wait.
  clock_->advance(12000);
  test::processEvents(5);
  QTest::qWait(100);
  ASSERT_TRUE(nav_->grab().save(out_ + QStringLiteral("/review-front.png")));
  // Goes to the session directly instead of clicking, and the screen follows with its flip.
  screen->session().showAnswer();
  QTest::qWait(700);  // the flip animation
  test::processEvents(5);
  ASSERT_TRUE(nav_->grab().save(out_ + QStringLiteral("/review-back.png")));
}

// Takes one deck through the card, image, occlusion and cloze editors and ends with a review. The
// order matters: only the occlusion card is created, so it is the card that the review at the end
// shows.
TEST_F(CardEditorShots, EveryEditorAndAnOcclusionReview) {
  // A diagram-like picture for the image and occlusion cards.
  const QString diagram = pictureFile(QStringLiteral("diagram.png"), QSize(900, 600), QColor(0x26, 0x32, 0x38));
  DeckScreen* deck = openDeck(QStringLiteral("Cardiology"));

  deck->openCardEditor(std::nullopt);
  settle();
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  shot("editor-card-empty");
  // In a Quill Delta the style of a line sits on its newline. The "\n" with header 2 therefore
  // makes "Which valve" a heading, and the two with a list attribute make "Mitral" and "Tricuspid"
  // bullets.
  editor->frontEditor()->setContent(QStringLiteral(
      R"([{"insert":"Which valve"},{"insert":"\n","attributes":{"header":2}},{"insert":"closes "},{"insert":"first","attributes":{"bold":true}},)"
      R"({"insert":" in systole? Name the "},{"insert":"sound","attributes":{"italic":true,"color":"#B794F6"}},{"insert":" it makes.\n"},)"
      R"({"insert":"Mitral"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"Tricuspid"},{"insert":"\n","attributes":{"list":"bullet"}}])"));
  // The picture is first saved as a card image, and the editor embeds the name that comes back,
  // not the path of the source file.
  editor->insertImageEmbeds({saveCardImageFile(diagram)});
  shot("editor-card-front");
  editor->swapSides();
  // Set after the swap, so the swap cannot move this text to the other side.
  editor->backEditor()->setContent(plainTextContent(QStringLiteral("The mitral valve: S1.")));
  shot("editor-card-back");
  // The files that the next pick returns; it has to be set before the call that picks.
  nextPick_ = {diagram};
  editor->insertPickedImages();
  settle();
  auto* image = visible<CardImageEditorScreen>("cardImageEditorScreen");
  // Two strokes, the second starting at (160, 120) where the first ended, so they read as one bent
  // line.
  drag(image, {40, 200}, {160, 120});
  drag(image, {160, 120}, {260, 180});
  image->setTool(ImageEditorTool::Text);
  // fromRgba() keeps the swatch's alpha, which the plain QColor constructor for a QRgb would drop.
  image->setColour(QColor::fromRgba(kImageEditorSwatches[3]));
  image->addLabel(QStringLiteral("Left atrium"));
  shot("editor-image-pen-text");
  image->setTool(ImageEditorTool::Crop);
  // Marks out a crop area of 300 by 200; the picture shows the selection before it is applied.
  drag(image, {30, 30}, {330, 230});
  shot("editor-image-crop");
  // The first step back leaves the image editor, the second the card editor, so that the deck is
  // on top again when its add sheet is opened.
  nav()->back();
  settle();
  nav()->back();
  settle();

  nextPick_ = {diagram};
  auto* occlusion = addFromSheet<OcclusionEditorScreen>(deck, "occlusionCardRow", "occlusionEditorScreen");
  settle();
  // Corners are fractions of the picture, not pixels. On the 900 by 600 diagram the first box runs
  // from (72, 60) to (270, 180).
  for (const auto& [a, b] : {std::pair{QPointF(0.08, 0.1), QPointF(0.3, 0.3)}, std::pair{QPointF(0.6, 0.15), QPointF(0.92, 0.35)},
                             std::pair{QPointF(0.3, 0.65), QPointF(0.7, 0.9)}}) {
    occlusion->dragStart(a);
    occlusion->dragUpdate(b);
    occlusion->dragEnd();
  }
  // A fourth box is left unfinished for the picture. dragEnd() then completes it and undoLastBox()
  // removes it, so the card is created with three boxes.
  occlusion->dragStart({0.35, 0.35});
  occlusion->dragUpdate({0.55, 0.55});  // a box being dragged
  shot("editor-occlusion");
  occlusion->dragEnd();
  occlusion->undoLastBox();
  visible<ui::FlatButton>("occlusionCreate")->click();
  settle();

  auto* cloze = addFromSheet<ClozeEditorScreen>(deck, "clozeCardRow", "clozeEditorScreen");
  shot("editor-cloze-empty");
  // Two cloze numbers, c1 and c2; the part after the second "::" is the hint, so the second gap
  // shows "S?" in place of its answer.
  cloze->field()->setPlainText(QStringLiteral("The {{c1::mitral}} valve closes first and makes the {{c2::first heart sound::S?}}."));
  shot("editor-cloze");
  // Left without creating the card, so that it does not turn up in the review below.
  nav()->back();
  settle();

  // The occlusion card under review: the front masks every box, the back opens the asked one.
  recall().loadDeckCards(deck->deck().id);
  auto* review = new ReviewScreen(recall(), /*cram=*/false);
  nav()->push(review, QStringLiteral("ReviewScreen"));
  settle();
  ASSERT_TRUE(review);
  shot("review-occlusion-front");
  review->session().showAnswer();
  // Longer than the usual wait because the card flips; shot() adds its own 700 ms.
  settle(900);
  shot("review-occlusion-back");
}

// The sheet's BACKUP and IMPORT rows, the two file dialogs, the import's
// progress and its outcome messages.
TEST_F(RecallTransferShots, BackupAndImport) {
  ASSERT_TRUE(openRecall());
  const QString folder = path(QStringLiteral("Downloads"));
  // The folder must exist before the package is saved into it and the dialogs browse it.
  QDir().mkpath(folder);
  test::AnkiPackageBuilder b;
  // "::" separates the levels of an Anki deck name, so this is Antibiotics inside Pharmacology.
  b.basic(b.deck(QStringLiteral("Pharmacology::Antibiotics")), QStringLiteral("Vancomycin class?"), QStringLiteral("Glycopeptide"));
  b.save(folder + QStringLiteral("/Antibiotics.apkg"));
  // An Anki package is itself a zip archive. The copy therefore opens as a zip but is not a backup
  // of this app, which brings up the refusal pictured at the end.
  QFile::copy(folder + QStringLiteral("/Antibiotics.apkg"), folder + QStringLiteral("/old-backup.zip"));
  const Deck deck = recall().createDeck(QStringLiteral("Cardiology"));
  recall().addCard(deck.id, plainTextContent(QStringLiteral("S1?")), plainTextContent(QStringLiteral("Mitral and tricuspid")));
  settle();

  visibleNamed<QToolButton>("recallSettingsButton")->click();
  shot("recall-settings-backup-import");
  visibleNamed<RecallTile>("createBackupRow")->click();
  ui::FileDialogPanel* save = fileDialog();
  ASSERT_TRUE(save);
  save->browser()->setDirectory(folder);
  shot("recall-backup-save-dialog");
  // Hands the path to the dialog as if the user had picked it; the export then runs and leaves its
  // message for the picture.
  save->choose(folder + QStringLiteral("/orvane_backup.zip"));
  shot("recall-backup-exported");
  tapSettingsRow("importAnkiRow");
  ui::FileDialogPanel* open = fileDialog();
  ASSERT_TRUE(open);
  open->browser()->setDirectory(folder);
  shot("recall-anki-open-dialog");
  open->choose(folder + QStringLiteral("/Antibiotics.apkg"));
  shot("recall-anki-imported");
  // Removes the message of the import, so that the next picture shows only the one from the
  // restore.
  clearSnack();
  pickThroughRow("restoreBackupRow", folder + QStringLiteral("/old-backup.zip"));
  shot("recall-restore-refused");
  // Shown by itself, since the real import above is over too quickly to be caught; nothing is
  // being imported here.
  auto* progress = new SyncProgressDialog(recall(), QStringLiteral("Importing Anki deck"));
  ui::LayerOptions options;
  options.barrierDismissible = false;
  ui::showDialog(window_.get(), progress, options);
  shot("recall-anki-progress");
}

// Not a picture: the package that tools/recall-transfer-trial imports.
TEST(TrialPackage, GramStain) {
  const QString out = qEnvironmentVariable("ORVANE_TRIAL_APKG");
  ASSERT_FALSE(out.isEmpty()) << "set ORVANE_TRIAL_APKG to write the trial package";
  test::AnkiPackageBuilder b;
  const qint64 micro = b.deck(QStringLiteral("Microbiology::Gram stain"));
  // Anki fields hold HTML, so the bold and italic tags give the import some formatting to carry
  // over.
  b.basic(micro, QStringLiteral("Colour of <b>Gram-positive</b> bacteria?"), QStringLiteral("Purple (crystal violet kept)"));
  b.basic(micro, QStringLiteral("Colour of <i>Gram-negative</i> bacteria?"), QStringLiteral("Pink (safranin)"));
  // A cloze note makes one card per cloze number, counted from zero: c1 is card 0 and c2 is card
  // 1, hence the list {0, 1}. The empty string is the note's second field.
  b.note(test::AnkiPackageBuilder::kCloze, micro, {QStringLiteral("{{c1::Staphylococcus}} forms clusters, {{c2::Streptococcus}} forms chains."), QString()}, {0, 1});
  b.save(out);
  // The result of save() is not looked at here, so the test checks for the file itself.
  ASSERT_TRUE(QFileInfo::exists(out));
}
