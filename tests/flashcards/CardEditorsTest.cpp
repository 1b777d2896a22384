// The card editors in the real window, reached from a deck's add sheet: a
// basic card with a marked-up picture, edited again; picture insertion at a
// selection; a store that refuses the write; the image editor's tools, undo
// and export; a three-box occlusion set and a two-cloze card, then reviewed.
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <sqlite3.h>

#include "flashcards/CardEditorsFixture.h"
#include "common/ui/FileDialog.h"
#include "common/ui/Overlay.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/Cloze.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardImageEditorScreen.h"
#include "flashcards/ui/CardImagePicker.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/ClozeEditorScreen.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/OcclusionEditorScreen.h"
#include "flashcards/ui/ReviewScreen.h"
#include "platform/AppInfo.h"

using namespace orv;
using namespace orv::flashcards;

using orv::test::CardEditorsTest;

TEST_F(CardEditorsTest, AddsABasicCardWithAMarkedUpPictureAndEditsIt) {
  DeckScreen* deck = openDeck(QStringLiteral("Anatomy"));
  ASSERT_TRUE(deck);
  // The add sheet offers all three editors.
  deck->openAddSheet();
  settle();
  for (const char* row : {"basicCardRow", "clozeCardRow", "occlusionCardRow"}) EXPECT_TRUE(visible<RecallTile>(row)) << row;
  tapRow("basicCardRow");
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Add Card"));
  EXPECT_EQ(visible<QLabel>("cardEditorSide")->text(), QStringLiteral("FRONT"));
  EXPECT_EQ(visible<ui::FlatButton>("cardEditorSwap")->text(), QStringLiteral("\u21C4  Swap to Back"));
  EXPECT_EQ(editor->frontEditor()->placeholderText(), QStringLiteral("Type front content here..."));

  // Typed text starts its sentence with a capital.
  editor->frontEditor()->setFocus();
  QTest::keyClicks(editor->frontEditor(), QStringLiteral("which bone? this one "));
  EXPECT_EQ(editor->frontEditor()->toPlainText(), QStringLiteral("Which bone? This one "));

  // One picture goes through the image editor: a stroke, a crop of 100 × 50, Done.
  nextPick_ = {pictureFile(QStringLiteral("femur.png"), QSize(2048, 1024))};
  editor->shownToolbar()->button(QStringLiteral("image"))->click();
  settle();
  EXPECT_EQ(chooserCalls_, QList<bool>{true});  // the picker allows several pictures
  auto* image = visible<CardImageEditorScreen>("cardImageEditorScreen");
  ASSERT_TRUE(image);
  EXPECT_DOUBLE_EQ(image->aspect(), 2.0);  // of the prepared copy, 1024 × 512
  drag(image, {10, 10}, {60, 40});
  image->setTool(ImageEditorTool::Crop);
  drag(image, {20, 20}, {120, 70});
  ASSERT_TRUE(image->cropRect());
  visible<ui::FlatButton>("imageEditorDone")->click();
  settle();
  ASSERT_EQ(visible<CardEditorScreen>("cardEditorScreen"), editor);
  std::vector<Map> embeds = documentEmbeds(*editor->frontEditor()->document());
  ASSERT_EQ(embeds.size(), 1u);
  const QString ref = QString::fromStdString(embeds[0]["image"].get<std::string>());
  EXPECT_TRUE(ref.startsWith(QStringLiteral("local://")) && ref.endsWith(QStringLiteral(".png"))) << ref.toStdString();
  EXPECT_EQ(QImage(*resolveCardImageSource(ref)).size(), QSize(300, 150));  // the crop at three pixels per point
  EXPECT_EQ(editor->frontEditor()->textCursor().position(), 22);             // the caret after the picture

  // The back, then the front again: each side keeps its content and caret.
  visible<ui::FlatButton>("cardEditorSwap")->click();
  EXPECT_FALSE(editor->showingFront());
  EXPECT_EQ(visible<QLabel>("cardEditorSide")->text(), QStringLiteral("BACK"));
  EXPECT_EQ(visible<ui::FlatButton>("cardEditorSwap")->text(), QStringLiteral("\u21C4  Swap to Front"));
  EXPECT_EQ(editor->backEditor()->placeholderText(), QStringLiteral("Type back content here..."));
  QTest::keyClicks(editor->backEditor(), QStringLiteral("the femur"));
  visible<ui::FlatButton>("cardEditorSwap")->click();
  EXPECT_TRUE(editor->showingFront());
  EXPECT_EQ(editor->frontEditor()->textCursor().position(), 22);
  visible<ui::FlatButton>("cardEditorSave")->click();
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  std::vector<FlashCard> cards = cardsOf(deck->deck().id);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].frontContent().toStdString(),
            R"([{"insert":"Which bone? This one "},{"insert":{"image":")" + ref.toStdString() + R"("}},{"insert":"\n"}])");
  EXPECT_EQ(cards[0].backContent(), plainTextContent(QStringLiteral("The femur")));

  // Edit: the faces open as stored; a bold word is added; id and schedule stay.
  deck->openCardEditor(cards[0]);
  settle();
  editor = visible<CardEditorScreen>("cardEditorScreen");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Edit Card"));
  EXPECT_EQ(editor->frontEditor()->content(), cards[0].frontContent());
  editor->swapSides();
  select(editor->backEditor(), 4, 9);
  editor->shownToolbar()->trigger(QStringLiteral("bold"));
  ASSERT_TRUE(editor->save());
  settle();
  const std::optional<FlashCard> edited = recall().database().getCard(cards[0].id());
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->backContent().toStdString(), R"([{"insert":"The "},{"insert":"femur","attributes":{"bold":true}},{"insert":"\n"}])");
  EXPECT_EQ(edited->frontContent(), cards[0].frontContent());
  EXPECT_EQ(edited->due(), cards[0].due());
  EXPECT_EQ(cardsOf(deck->deck().id).size(), 1u);
}

TEST_F(CardEditorsTest, PicturesGoInAtTheSelectionAndAnUneditedPictureStaysAsPicked) {
  DeckScreen* deck = openDeck(QStringLiteral("Histology"));
  deck->openCardEditor(std::nullopt);
  settle();
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  ASSERT_TRUE(editor);
  CardContentEditor* front = editor->frontEditor();
  auto shape = [&] {
    QString out;
    for (const Map& op : documentToDelta(*front->document()))
      out += op["insert"].is_object() ? QStringLiteral("[img]") : QString::fromStdString(op["insert"].get<std::string>());
    return out;
  };
  // Two pictures (no image editor): the first replaces the forward selection, the second follows it.
  front->setContent(plainTextContent(QStringLiteral("one two three")));
  select(front, 4, 7);
  nextPick_ = {pictureFile(QStringLiteral("a.jpg"), QSize(300, 200)), pictureFile(QStringLiteral("b.png"), QSize(200, 300))};
  editor->insertPickedImages();
  settle();
  EXPECT_FALSE(visible<CardImageEditorScreen>("cardImageEditorScreen"));
  EXPECT_EQ(shape(), QStringLiteral("one [img][img] three\n"));
  EXPECT_EQ(front->textCursor().position(), 6);
  const std::vector<Map> embeds = documentEmbeds(*front->document());
  ASSERT_EQ(embeds.size(), 2u);
  EXPECT_TRUE(QString::fromStdString(embeds[0]["image"].get<std::string>()).endsWith(QStringLiteral(".jpg")));
  // A backward selection: the pictures go in at its base, replacing nothing.
  front->setContent(plainTextContent(QStringLiteral("one two three")));
  select(front, 7, 4);
  editor->insertImageEmbeds({QStringLiteral("local://x.png")});
  EXPECT_EQ(shape(), QStringLiteral("one two[img] three\n"));
  EXPECT_EQ(front->textCursor().position(), 8);
  editor->insertImageEmbeds({});
  EXPECT_EQ(shape(), QStringLiteral("one two[img] three\n"));

  // One picture, and the image editor left with the back action: the picture
  // goes in unedited, as the picker gave it (at most 1024 × 1024).
  front->setContent(QString());
  nextPick_ = {pictureFile(QStringLiteral("big.png"), QSize(3000, 1500))};
  editor->insertPickedImages();
  settle();
  auto* image = visible<CardImageEditorScreen>("cardImageEditorScreen");
  ASSERT_TRUE(image);
  drag(image, {5, 5}, {50, 50});
  visible<QToolButton>("recallBack")->click();
  settle();
  ASSERT_EQ(visible<CardEditorScreen>("cardEditorScreen"), editor);
  const std::vector<Map> one = documentEmbeds(*front->document());
  ASSERT_EQ(one.size(), 1u);
  const QImage stored(*resolveCardImageSource(QString::fromStdString(one[0]["image"].get<std::string>())));
  EXPECT_EQ(stored.size(), QSize(1024, 512));
  EXPECT_EQ(stored.pixelColor(5, 5), QColor(0x2E, 0x7D, 0x32));  // no stroke

  // Nothing picked: nothing changes.
  editor->insertPickedImages();
  EXPECT_EQ(documentEmbeds(*front->document()).size(), 1u);
  // The picker's temporary copies are gone once the pictures are stored.
  EXPECT_EQ(pickedCopies(), QStringList());
}

TEST_F(CardEditorsTest, ThePictureButtonAsksInTheWindowsFileDialog) {
  DeckScreen* deck = openDeck(QStringLiteral("Radiology"));
  deck->openCardEditor(std::nullopt);
  settle();
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  ASSERT_TRUE(editor);
  cardImageChooser() = savedChooser_;  // the app's own picker
  const QString picture = pictureFile(QStringLiteral("chest.png"), QSize(640, 480));
  auto dialog = [&] {
    ui::FileDialogPanel* panel = nullptr;
    test::waitUntil([&] { return (panel = visible<ui::FileDialogPanel>("fileDialog")) != nullptr; });
    return panel;
  };

  // Cancelled: nothing goes in.
  editor->shownToolbar()->button(QStringLiteral("image"))->click();
  settle();
  ui::FileDialogPanel* panel = dialog();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("fileDialogTitle"))->text(), QStringLiteral("Choose pictures"));
  EXPECT_EQ(panel->browser()->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui::OverlayHost::find(window_.get())->topLayer() != nullptr; }));
  ui::OverlayHost::find(window_.get())->topLayer()->close();
  settle(300);
  EXPECT_TRUE(documentEmbeds(*editor->frontEditor()->document()).empty());

  // One picture chosen: through the image editor into the card; its copy is removed.
  editor->shownToolbar()->button(QStringLiteral("image"))->click();
  settle();
  panel = dialog();
  ASSERT_TRUE(panel);
  panel->choose(picture);
  settle(300);
  ASSERT_TRUE(visible<CardImageEditorScreen>("cardImageEditorScreen"));
  EXPECT_EQ(pickedCopies().size(), 1);  // held while the image editor shows
  visible<ui::FlatButton>("imageEditorDone")->click();
  settle();
  ASSERT_EQ(documentEmbeds(*editor->frontEditor()->document()).size(), 1u);
  EXPECT_EQ(pickedCopies(), QStringList());
}

TEST_F(CardEditorsTest, AFailedSaveIsShownAndKeepsTheEditorWithItsContent) {
  DeckScreen* deck = openDeck(QStringLiteral("Pharmacology"));
  // Both sides empty: the editor closes and nothing is stored.
  deck->openCardEditor(std::nullopt);
  settle();
  ASSERT_TRUE(visible<CardEditorScreen>("cardEditorScreen")->save());
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  EXPECT_TRUE(cardsOf(deck->deck().id).empty());

  // Only a front: stored with an empty back, unless the store refuses the write.
  deck->openCardEditor(std::nullopt);
  settle();
  auto* editor = visible<CardEditorScreen>("cardEditorScreen");
  editor->frontEditor()->setContent(plainTextContent(QStringLiteral("Antidote for heparin?")));
  refuseCardWrites(true);
  visible<ui::FlatButton>("cardEditorSave")->click();
  settle();
  EXPECT_EQ(visible<CardEditorScreen>("cardEditorScreen"), editor);
  EXPECT_TRUE(snackText().startsWith(QStringLiteral("Failed to save: Exception: "))) << snackText().toStdString();
  EXPECT_TRUE(snackText().contains(QStringLiteral("database or disk is full"))) << snackText().toStdString();
  EXPECT_EQ(editor->frontEditor()->toPlainText(), QStringLiteral("Antidote for heparin?"));
  refuseCardWrites(false);
  visible<ui::FlatButton>("cardEditorSave")->click();
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  const std::vector<FlashCard> cards = cardsOf(deck->deck().id);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].backContent(), QStringLiteral(R"([{"insert":"\n"}])"));
}

TEST_F(CardEditorsTest, ImageEditorToolsUndoAndExport) {
  home();
  nextPick_.clear();
  QImage source(400, 200, QImage::Format_RGB32);
  source.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  source.save(&buffer, "PNG");
  std::optional<std::optional<QByteArray>> result;
  openCardImageEditor(nav()->top(), png, [&](std::optional<QByteArray> r) { result = std::move(r); });
  settle();
  auto* e = visible<CardImageEditorScreen>("cardImageEditorScreen");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->tool(), ImageEditorTool::Pen);
  EXPECT_EQ(e->colour(), QColor(0xFF, 0x52, 0x52));
  const QSizeF canvas = e->canvasSize();
  ASSERT_FALSE(canvas.isEmpty());
  EXPECT_DOUBLE_EQ(canvas.width() / canvas.height(), 2.0);

  // "Add text" works only with the text tool; a label of spaces adds nothing.
  EXPECT_FALSE(visible<QToolButton>("imageAddText")->isEnabled());
  drag(e, {10, 10}, {30, 30});
  e->setTool(ImageEditorTool::Text);
  EXPECT_TRUE(visible<QToolButton>("imageAddText")->isEnabled());
  drag(e, {100, 100}, {150, 150});  // the text tool draws nothing
  visible<QToolButton>("imageAddText")->click();
  settle();
  ASSERT_TRUE(prompt());
  EXPECT_EQ(prompt()->field()->placeholderText(), QStringLiteral("Label\u2026"));
  answer(QStringLiteral("   "));
  EXPECT_TRUE(e->labels().empty());
  e->setColour(QColor::fromRgba(kImageEditorSwatches[1]));
  visible<QToolButton>("imageAddText")->click();
  settle();
  answer(QStringLiteral("  Head  "));
  ASSERT_EQ(e->labels().size(), 1u);
  EXPECT_EQ(e->labels()[0].text, QStringLiteral("Head"));
  EXPECT_EQ(e->labels()[0].position, QPointF(40, 40));
  EXPECT_EQ(e->labels()[0].colour, QColor(0xB7, 0x94, 0xF6));
  // A label moves with a drag, whatever the tool.
  e->setTool(ImageEditorTool::Pen);
  drag(e, {45, 50}, {65, 60});
  EXPECT_EQ(e->labels()[0].position, QPointF(60, 50));
  EXPECT_EQ(e->strokes().size(), 1u);  // moving the label drew no stroke
  drag(e, {120, 20}, {140, 60});
  ASSERT_EQ(e->strokes().size(), 2u);
  EXPECT_EQ(e->strokes()[1].points.size(), 3u);
  EXPECT_EQ(e->strokes()[1].width, 4);

  // Crops: too narrow is ignored, past the edge is clamped, a new one replaces the old.
  e->setTool(ImageEditorTool::Crop);
  EXPECT_FALSE(visible<QWidget>("imageEditorToolbar")->findChild<QToolButton*>(QStringLiteral("swatch_FFFFFFFF"))->isVisibleTo(window_.get()));
  drag(e, {10, 10}, {22, 50});
  EXPECT_FALSE(e->cropRect());
  drag(e, {-30, 20}, {100, 70});
  ASSERT_TRUE(e->cropRect());
  EXPECT_EQ(*e->cropRect(), QRectF(0, 20, 100, 50));
  drag(e, {50, 50}, {60, 55});  // too small: the previous rectangle stays
  EXPECT_EQ(*e->cropRect(), QRectF(0, 20, 100, 50));
  // With the crop tool active the result is the same as with any other tool.
  const QImage cropped = e->renderEdited();
  EXPECT_EQ(cropped.size(), QSize(300, 150));
  e->setTool(ImageEditorTool::Pen);
  EXPECT_EQ(e->renderEdited(), cropped);

  // Undo: the crop, then the strokes newest first, then the label.
  e->undoLastEdit();
  EXPECT_FALSE(e->cropRect());
  EXPECT_EQ(e->renderEdited().size(), QSize(int(canvas.width()) * 3, int(canvas.height()) * 3));
  e->undoLastEdit();
  EXPECT_EQ(e->strokes().size(), 1u);
  EXPECT_EQ(e->labels().size(), 1u);
  e->undoLastEdit();
  EXPECT_TRUE(e->strokes().empty());
  EXPECT_EQ(e->labels().size(), 1u);
  e->undoLastEdit();
  EXPECT_TRUE(e->labels().empty());
  e->undoLastEdit();  // nothing left: nothing happens

  visible<ui::FlatButton>("imageEditorDone")->click();
  settle();
  ASSERT_TRUE(result && *result);
  const QImage out = QImage::fromData(**result, "PNG");
  EXPECT_EQ(out.size(), QSize(int(canvas.width()) * 3, int(canvas.height()) * 3));
}

TEST_F(CardEditorsTest, ImageEditorOpensOnAPictureItCannotDecode) {
  home();
  std::optional<std::optional<QByteArray>> result;
  openCardImageEditor(nav()->top(), QByteArray("not a picture"), [&](std::optional<QByteArray> r) { result = std::move(r); });
  settle();
  auto* e = visible<CardImageEditorScreen>("cardImageEditorScreen");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->loading());
  EXPECT_EQ(e->canvasSize().width(), e->canvasSize().height());  // a square canvas
  nav()->back();
  settle();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);  // no result
}

TEST_F(CardEditorsTest, MakesAThreeBoxOcclusionSetAndAnAllBoxCard) {
  DeckScreen* deck = openDeck(QStringLiteral("Heart diagram"));
  nextPick_ = {pictureFile(QStringLiteral("heart.png"), QSize(800, 400))};
  auto* editor = addFromSheet<OcclusionEditorScreen>(deck, "occlusionCardRow", "occlusionEditorScreen");
  ASSERT_TRUE(editor);
  settle();
  EXPECT_EQ(chooserCalls_, QList<bool>{false});  // one picture
  ASSERT_FALSE(editor->loading());
  EXPECT_DOUBLE_EQ(editor->aspect(), 2.0);
  EXPECT_TRUE(editor->imageRef().startsWith(QStringLiteral("local://")));
  EXPECT_TRUE(QFileInfo::exists(*resolveCardImageSource(editor->imageRef())));  // copied before any card exists
  EXPECT_EQ(pickedCopies(), QStringList());                                      // the picker's copy is not kept
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Image Occlusion  \u00B7  0"));
  EXPECT_FALSE(visible<QWidget>("occlusionCreate"));
  EXPECT_FALSE(visible<QWidget>("occlusionUndo"));

  // Boxes by real mouse drags on the picture; 2 % or less either way adds none.
  QWidget* canvas = editor->canvas();
  EXPECT_NEAR(editor->pictureRect().width() / editor->pictureRect().height(), 2.0, 1e-9);
  auto at = [&](double fx, double fy) {  // the picture's box changes once the bottom bar shows
    const QRectF pic = editor->pictureRect();
    return QPoint(int(pic.left() + fx * pic.width()), int(pic.top() + fy * pic.height()));
  };
  auto mouseDrag = [&](QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  };
  mouseDrag(at(0.1, 0.1), at(0.3, 0.4));
  mouseDrag(at(0.5, 0.5), at(0.51, 0.9));   // 1 % wide: no box
  mouseDrag(at(0.9, 0.2), at(0.6, 0.6));    // dragged leftwards
  editor->dragStart({0.7, 0.7});
  editor->dragUpdate({1.4, 1.2});           // past the edge: clamped
  editor->dragEnd();
  ASSERT_EQ(editor->regions().size(), 3u);
  EXPECT_NEAR(editor->regions()[0].x, 0.1, 0.01);
  EXPECT_NEAR(editor->regions()[0].h, 0.3, 0.01);
  EXPECT_NEAR(editor->regions()[1].x, 0.6, 0.01);
  EXPECT_NEAR(editor->regions()[1].w, 0.3, 0.01);
  EXPECT_EQ(editor->regions()[2], (OcclusionRegion{0.7, 0.7, 0.30000000000000004, 0.30000000000000004}));
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Image Occlusion  \u00B7  3"));
  EXPECT_EQ(visible<ui::FlatButton>("occlusionCreate")->text(), QStringLiteral("\u2713  Create 3 cards"));
  EXPECT_TRUE(visible<ui::FlatButton>("occlusionCreateAll"));
  // "Undo last box" (a drawn arrow, whatever faces are installed), then the box again.
  auto* undo = visible<QToolButton>("occlusionUndo");
  QImage drawn(undo->size(), QImage::Format_ARGB32);
  drawn.fill(Qt::black);
  undo->render(&drawn);
  int lit = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) lit += qGray(drawn.pixel(x, y)) > 128 ? 1 : 0;
  EXPECT_GT(lit, 20) << "the undo button shows its arrow";
  undo->click();
  EXPECT_EQ(editor->regions().size(), 2u);
  editor->dragStart({0.7, 0.7});
  editor->dragUpdate({1.0, 1.0});
  editor->dragEnd();
  const std::vector<OcclusionRegion> boxes = editor->regions();
  const QString imageRef = editor->imageRef();

  visible<ui::FlatButton>("occlusionCreate")->click();
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  EXPECT_EQ(snackText(), QStringLiteral("Created 3 occlusion cards."));
  std::vector<FlashCard> cards = cardsOf(deck->deck().id);
  ASSERT_EQ(cards.size(), 3u);
  std::vector<int> targets;
  for (const FlashCard& c : cards) {
    const auto front = occlusionOf(c.frontContent()), back = occlusionOf(c.backContent());
    ASSERT_TRUE(front && back);
    EXPECT_FALSE(front->reveal);
    EXPECT_TRUE(back->reveal);
    EXPECT_EQ(front->regions, boxes);
    EXPECT_EQ(front->image, imageRef);
    EXPECT_DOUBLE_EQ(front->aspect, 2.0);
    targets.push_back(front->target);
  }
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(recall().deckCards().size(), 3u);  // the deck's list was reloaded

  // One box shows only "Create 1 card"; two offer "Create 1 card (all)", which makes one card asking for all.
  nextPick_ = {pictureFile(QStringLiteral("lung.png"), QSize(300, 300))};
  editor = addFromSheet<OcclusionEditorScreen>(deck, "occlusionCardRow", "occlusionEditorScreen");
  settle();
  editor->dragStart({0.1, 0.1});
  editor->dragUpdate({0.4, 0.4});
  editor->dragEnd();
  EXPECT_EQ(visible<ui::FlatButton>("occlusionCreate")->text(), QStringLiteral("\u2713  Create 1 card"));
  EXPECT_FALSE(visible<ui::FlatButton>("occlusionCreateAll"));
  editor->dragStart({0.5, 0.5});
  editor->dragUpdate({0.9, 0.8});
  editor->dragEnd();
  visible<ui::FlatButton>("occlusionCreateAll")->click();
  settle();
  EXPECT_EQ(snackText(), QStringLiteral("Created 1 occlusion card."));
  cards = cardsOf(deck->deck().id);
  ASSERT_EQ(cards.size(), 4u);
  int all = 0;
  for (const FlashCard& c : cards) all += occlusionOf(c.frontContent())->target == -1;
  EXPECT_EQ(all, 1);

  // Cancelling the picker closes the editor without a message.
  deck->openAddSheet();
  settle();
  tapRow("occlusionCardRow");
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  EXPECT_FALSE(visible<OcclusionEditorScreen>("occlusionEditorScreen"));
}

TEST_F(CardEditorsTest, MakesATwoClozeCardAndReviewsIt) {
  DeckScreen* deck = openDeck(QStringLiteral("Physiology"));
  auto* editor = addFromSheet<ClozeEditorScreen>(deck, "clozeCardRow", "clozeEditorScreen");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("New Cloze Card"));
  EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("Type your fact here\u2026"));
  EXPECT_EQ(visible<QLabel>("clozeCount")->text(), QStringLiteral("No cloze yet"));
  EXPECT_EQ(visible<ui::FlatButton>("clozeCreate")->text(), QStringLiteral("Add a cloze"));
  EXPECT_FALSE(visible<ui::FlatButton>("clozeCreate")->isEnabled());

  // "Make Cloze" without a selection, and creating without a cloze: messages only.
  editor->field()->setPlainText(QStringLiteral("\n  The heart pumps blood.  "));
  visible<ui::FlatButton>("makeClozeButton")->click();
  EXPECT_EQ(snackText(), QStringLiteral("Select the word(s) you want to hide first."));
  editor->createClozeCards(false);
  EXPECT_EQ(snackText(), QStringLiteral("Add at least one cloze \u2014 select a word and tap \"Make Cloze\"."));
  EXPECT_TRUE(cardsOf(deck->deck().id).empty());

  // "heart" left to right, then "blood" right to left.
  const QString fact = editor->field()->toPlainText();
  QTextCursor c = editor->field()->textCursor();
  c.setPosition(int(fact.indexOf(QStringLiteral("heart"))));
  c.setPosition(int(fact.indexOf(QStringLiteral("heart"))) + 5, QTextCursor::KeepAnchor);
  editor->field()->setTextCursor(c);
  visible<ui::FlatButton>("makeClozeButton")->click();
  EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("\n  The {{c1::heart}} pumps blood.  "));
  EXPECT_EQ(editor->field()->textCursor().position(), int(QStringLiteral("\n  The {{c1::heart}}").size()));
  EXPECT_FALSE(editor->field()->textCursor().hasSelection());
  EXPECT_EQ(visible<QLabel>("clozeCount")->text(), QStringLiteral("1 card"));
  EXPECT_FALSE(visible<ui::FlatButton>("clozeCreateAll"));
  EXPECT_EQ(visible<ui::FlatButton>("clozeCreate")->text(), QStringLiteral("Create 1 card"));
  const int blood = int(editor->field()->toPlainText().indexOf(QStringLiteral("blood")));
  c = editor->field()->textCursor();
  c.setPosition(blood + 5);
  c.setPosition(blood, QTextCursor::KeepAnchor);
  editor->field()->setTextCursor(c);
  visible<ui::FlatButton>("makeClozeButton")->click();
  EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("\n  The {{c1::heart}} pumps {{c2::blood}}.  "));
  EXPECT_EQ(visible<QLabel>("clozeCount")->text(), QStringLiteral("2 cards"));
  EXPECT_TRUE(visible<ui::FlatButton>("clozeCreateAll"));
  EXPECT_EQ(visible<ui::FlatButton>("clozeCreate")->text(), QStringLiteral("Create 2 cards"));

  // A refused write keeps the editor and its text; then two cards, built from the trimmed fact.
  refuseCardWrites(true);
  visible<ui::FlatButton>("clozeCreate")->click();
  settle();
  EXPECT_EQ(visible<ClozeEditorScreen>("clozeEditorScreen"), editor);
  EXPECT_TRUE(snackText().startsWith(QStringLiteral("Failed to save: "))) << snackText().toStdString();
  EXPECT_FALSE(editor->saving());
  refuseCardWrites(false);
  visible<ui::FlatButton>("clozeCreate")->click();
  settle();
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  EXPECT_EQ(snackText(), QStringLiteral("Created 2 cloze cards."));
  const QString trimmed = QStringLiteral("The {{c1::heart}} pumps {{c2::blood}}.");
  std::vector<FlashCard> cards = cardsOf(deck->deck().id);
  ASSERT_EQ(cards.size(), 2u);
  QStringList fronts;
  for (const FlashCard& card : cards) fronts << card.frontContent();
  fronts.sort();
  QStringList expected{buildClozeQuestionDelta(trimmed, 1), buildClozeQuestionDelta(trimmed, 2)};
  expected.sort();
  EXPECT_EQ(fronts, expected);

  // Reviewed: the front hides the blank, the back shows the answer in the card view.
  visible<ui::FlatButton>("reviewButton")->click();
  settle();
  auto* review = visible<ReviewScreen>("reviewScreen");
  ASSERT_TRUE(review);
  const QString front = review->frontText();
  EXPECT_TRUE(front == QStringLiteral("The [\u2026] pumps blood.") || front == QStringLiteral("The heart pumps [\u2026].")) << front.toStdString();
  EXPECT_TRUE(review->backText() == QStringLiteral("The heart pumps blood.")) << review->backText().toStdString();
}
