/*
 * Turns mouse drags over a picture into occlusion regions and stores them as cards.
 * OcclusionCanvas converts mouse positions into fractions of the picture and passes them to the
 * editor, which holds the regions, the current drag and the loading and creating flags; the canvas
 * reads these back when it paints. Because regions are fractions, they stay in place when the
 * canvas is resized. The order is fixed: the picture is picked and copied first, then boxes can be
 * drawn, then cards created. refresh() brings the widgets in line with the state and has to follow
 * each change of the flags or the list of boxes.
 */
#include "flashcards/ui/OcclusionEditorScreen.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Errors.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardImages.h"
#include "flashcards/Occlusion.h"
#include "flashcards/ui/CardEmbeds.h"
#include "flashcards/ui/CardImagePicker.h"
#include "flashcards/ui/RecallHomeScreen.h"

namespace orv::flashcards {

// Draws in the coordinates of the picture, so the caller must first move the painter to the
// picture's top left corner and pass its displayed size. The finished boxes come first and the
// dragged one on top. save() and restore() keep the pen, brush and hints from leaking to the
// caller.
void OcclusionEditorPainter::paint(QPainter& p, const QSizeF& size, const std::vector<OcclusionRegion>& regions,
                                   const std::optional<OcclusionRegion>& dragged) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = kOcclusionMask;
  fill.setAlphaF(0.55);
  for (const OcclusionRegion& r : regions) {
    p.setPen(QPen(QColor(255, 255, 255, 217), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(regionToRect(r, size), 4, 4);
  }
  if (dragged) {
    QColor drag = kOcclusionTargetOutline;
    drag.setAlphaF(0.35);
    p.setPen(QPen(kOcclusionTargetOutline, 2));
    p.setBrush(drag);
    p.drawRoundedRect(regionToRect(*dragged, size), 4, 4);
  }
  p.restore();
}

namespace {
// Gives "1 card" for 1 and "3 cards" for 3.
QString occlusionCardsText(qsizetype n) { return QStringLiteral("%1 card%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")); }
}  // namespace

// The picture in a box of its aspect ratio (inset 12 left and right, corners
// of 10) with the editor's layer; drags become fractions of the picture.
class OcclusionCanvas : public QWidget {
 public:
  explicit OcclusionCanvas(OcclusionEditorScreen* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("occlusionCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(160);
  }
  // Fits the picture to the width first and falls back to the height if that is too tall; it sits
  // at the top, centred across. On a canvas of 424 by 300 the area is 400 by 300: an aspect of 2
  // gives 400 by 200, while an aspect of 1 would need 400 by 400 and so becomes 300 by 300 with
  // its left edge at 62. The result is empty when no area is left.
  QRectF box() const {
    const QRectF area = QRectF(rect()).adjusted(12, 0, -12, 0);
    if (area.width() <= 0 || area.height() <= 0) return {};
    QSizeF s(area.width(), area.width() / editor_->aspect_);
    if (s.height() > area.height()) s = QSizeF(area.height() * editor_->aspect_, area.height());
    return QRectF(QPointF(area.center().x() - s.width() / 2, area.top()), s);
  }
  // Clamping lets a drag run past the picture and end at its edge. With a box 300 wide starting at
  // x = 62, x = 212 gives 0.5 and x = 400 gives 1. An empty box yields (0, 0) and avoids dividing
  // by zero.
  QPointF fraction(QPointF at) const {
    const QRectF b = box();
    if (b.isEmpty()) return {};
    return {std::clamp((at.x() - b.left()) / b.width(), 0.0, 1.0), std::clamp((at.y() - b.top()) / b.height(), 0.0, 1.0)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRectF b = box();
    if (b.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(b, 10, 10);
    // The clip also applies to the boxes drawn later, so they follow the rounded corners.
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(b, editor_->picture_);
    // Moves the origin to the picture's corner, as the shared painter expects.
    p.translate(b.topLeft());
    std::optional<OcclusionRegion> dragged;
    if (editor_->dragStart_ && editor_->dragCurrent_)
      dragged = regionFromCorners(editor_->dragStart_->x(), editor_->dragStart_->y(), editor_->dragCurrent_->x(),
                                  editor_->dragCurrent_->y());
    OcclusionEditorPainter::paint(p, b.size(), editor_->regions_, dragged);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    editor_->dragStart(fraction(e->position()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moves with another button held do not count, because pressed_ is set by the left button
    // alone.
    if (pressed_) editor_->dragUpdate(fraction(e->position()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    editor_->dragUpdate(fraction(e->position()));  // the release point ends the box
    editor_->dragEnd();
  }

 private:
  // Not owned. The canvas reads the editor's private state as its friend.
  OcclusionEditorScreen* editor_;
  bool pressed_ = false;
};

OcclusionEditorScreen::OcclusionEditorScreen(RecallProvider& recall, QString deckId, QWidget* parent)
    : RecallPage(QStringLiteral("Image Occlusion  \u00B7  0"), /*withBack=*/true, parent), recall_(recall),
      deckId_(std::move(deckId)) {
  setObjectName(QStringLiteral("occlusionEditorScreen"));
  titleLabel()->setFont(recallFont(20, 700));
  // A drawn icon (as the image editor's Undo), not a font glyph: no face needs to have it.
  undo_ = recallIconButton(RecallIcon::Undo, QStringLiteral("Undo last box"), this);
  undo_->setObjectName(QStringLiteral("occlusionUndo"));
  connect(undo_, &QToolButton::clicked, this, &OcclusionEditorScreen::undoLastBox);
  actions()->addWidget(undo_);

  spinner_ = new ui::Spinner(columnWidget(), 36, 4);
  column()->addWidget(spinner_, 1, Qt::AlignCenter);  // while loading, in place of the picture

  body_ = new QWidget(columnWidget());
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(14);
  auto* hint = plainLabel(QStringLiteral("Drag across the parts you want to hide. By default, each box becomes one card. You can "
                                         "also choose to combine them into one single card."),
                          recallFont(13, 400), QColor(255, 255, 255, 179), body_);
  hint->setObjectName(QStringLiteral("occlusionHint"));
  hint->setWordWrap(true);
  bodyCol->addWidget(hint);
  canvas_ = new OcclusionCanvas(this, body_);
  bodyCol->addWidget(canvas_, 1);
  column()->addWidget(body_, 1);  // the picture fills the remaining height

  bar_ = new QWidget(columnWidget());
  auto* barRow = new QHBoxLayout(bar_);
  barRow->setContentsMargins(16, 16, 16, 16);
  barRow->setSpacing(12);
  createAll_ = new ui::FlatButton(QStringLiteral("Create 1 card (all)"), bar_);
  createAll_->setObjectName(QStringLiteral("occlusionCreateAll"));
  createAll_->setFill(Qt::transparent);
  createAll_->setTextColor(Qt::white);
  createAll_->setBorder(QColor(255, 255, 255, 51), 1);
  createAll_->setCornerRadius(14);
  createAll_->setTextFont(recallFont(14, 600));
  createAll_->setFixedHeight(52);
  connect(createAll_, &ui::FlatButton::clicked, this, [this] { createOcclusionCards(true); });
  barRow->addWidget(createAll_, 1);
  create_ = new ui::FlatButton(QString(), bar_);
  create_->setObjectName(QStringLiteral("occlusionCreate"));
  create_->setFill(kOcclusionMask);
  create_->setTextColor(Qt::white);
  create_->setCornerRadius(14);
  create_->setTextFont(recallFont(15, 700));
  create_->setFixedHeight(52);
  connect(create_, &ui::FlatButton::clicked, this, [this] { createOcclusionCards(false); });
  barRow->addWidget(create_, 1);
  column()->addWidget(bar_);

  // refresh() touches all the widgets made above, whose pointers have no default value, so it must
  // not run before this point. With loading_ still true it shows the spinner and hides the picture
  // and the bar.
  refresh();
  QPointer<OcclusionEditorScreen> self(this);
  // The picker waits for a frame and is skipped if the screen has been closed by then.
  ui::postFrame(this, [self] {
    if (self && ui::isMounted(self)) self->pickOcclusionImage();
  });
}

// The cast holds because the constructor puts an OcclusionCanvas here; the header knows it just as
// a QWidget.
QRectF OcclusionEditorScreen::pictureRect() const { return static_cast<OcclusionCanvas*>(canvas_)->box(); }

void OcclusionEditorScreen::leave() {
  if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
}

// Nobody awaits the task, so loadPickedImage() has to deal with its own errors.
void OcclusionEditorScreen::pickOcclusionImage() { (void)loadPickedImage(); }

// Picks, decodes and copies the picture, then opens the editor for drawing. The screen may be
// closed while the picker is open, so after the wait, and in the handler, it is checked before a
// member is used.
QCoro::Task<void> OcclusionEditorScreen::loadPickedImage() {
  QPointer<OcclusionEditorScreen> self(this);
  try {
    const PickedImages picked = co_await pickCardImages(this, /*multiple=*/false);
    if (!self || !ui::isMounted(this)) co_return;
    if (picked.isEmpty()) {
      leave();  // cancelled: no message
      co_return;
    }
    QImageReader reader(picked.first());
    // Must be set before read(), so that a rotation stored in the file is applied and width and
    // height are those of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) throw AppError(reader.errorString());
    const double aspect = image.height() == 0 ? 1.0 : double(image.width()) / image.height();
    // The copy is made whether or not cards are created later.
    const QString ref = saveCardImageFile(picked.first());
    // Members are set after saving has succeeded; a failure there leaves the editor in its loading
    // state and goes to the handler.
    imageRef_ = ref;
    imageFile_ = resolveCardImageSource(ref).value_or(QString());
    picture_ = imageFile_.isEmpty() ? QImage() : QImage(imageFile_);
    // Falls back to the picture decoded above when the stored copy cannot be found or read.
    if (picture_.isNull()) picture_ = image;
    // box() divides by the aspect, so it must stay above zero.
    aspect_ = aspect > 0 ? aspect : 1.0;
    loading_ = false;
    refresh();
  } catch (const std::exception& e) {
    if (!self || !ui::isMounted(this)) co_return;
    // Fetched before leave(), since the message must appear in a window that remains when this
    // screen goes.
    QWidget* window = this->window();
    leave();
    ui::showSnack(window, QStringLiteral("Could not load image: ") + recallErrorText(e), 4000);
  }
}

// Both ends start at the same point. A press while loading sets no start, so the updates and the
// end that follow find nothing to work on.
void OcclusionEditorScreen::dragStart(QPointF at) {
  if (loading_) return;
  dragStart_ = dragCurrent_ = at;
  canvas_->update();
}

void OcclusionEditorScreen::dragUpdate(QPointF at) {
  if (!dragStart_) return;
  dragCurrent_ = at;
  canvas_->update();
}

// Adds the box if keepsOcclusionBox accepts it. The drag is cleared in either case, or its outline
// would stay on the canvas.
void OcclusionEditorScreen::dragEnd() {
  if (dragStart_ && dragCurrent_) {
    const OcclusionRegion r = regionFromCorners(dragStart_->x(), dragStart_->y(), dragCurrent_->x(), dragCurrent_->y());
    if (keepsOcclusionBox(r)) regions_.push_back(r);
  }
  dragStart_.reset();
  dragCurrent_.reset();
  refresh();
}

void OcclusionEditorScreen::undoLastBox() {
  if (regions_.empty() || creating_) return;
  regions_.pop_back();
  refresh();
}

// Derives all visible state from the number of boxes and the two flags. With 0 boxes the bar and
// Undo are hidden; with 1 there is Undo and "Create 1 card"; from 2 on the "(all)" button joins
// and the other reads "Create 2 cards".
void OcclusionEditorScreen::refresh() {
  const qsizetype n = qsizetype(regions_.size());
  titleLabel()->setText(QStringLiteral("Image Occlusion  \u00B7  %1").arg(n));
  undo_->setVisible(n >= 1 && !creating_);
  spinner_->setVisible(loading_);
  body_->setVisible(!loading_);
  bar_->setVisible(!loading_ && n >= 1);
  createAll_->setVisible(n >= 2);
  createAll_->setEnabled(!creating_);
  create_->setEnabled(!creating_);
  create_->setText(creating_ ? QStringLiteral("Creating\u2026") : QStringLiteral("\u2713  Create ") + occlusionCardsText(n));
  canvas_->update();
}

void OcclusionEditorScreen::createOcclusionCards(bool combine) {
  // Refuses a second start while one is running, and does nothing without a box or a stored
  // picture.
  if (creating_ || regions_.empty() || imageRef_.isEmpty()) return;
  creating_ = true;
  refresh();
  int count = 0;
  try {
    count = addOcclusionCards(recall_, deckId_, imageRef_, regions_, combine, aspect_);
  } catch (const std::exception& e) {
    // Cards stored before the failure stay; the boxes stay for another try.
    if (!ui::isMounted(this)) return;
    // Gives the buttons and Undo back. Another try uses the same imageRef_, so the picture is not
    // copied again.
    creating_ = false;
    refresh();
    ui::showSnack(this, QStringLiteral("Failed to save: ") + recallErrorText(e), 4000);
    return;
  }
  // creating_ stays true on success, so a further tap cannot store the cards twice while the
  // screen closes.
  QWidget* window = this->window();
  leave();
  ui::showSnack(window, QStringLiteral("Created %1 occlusion card%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")), 4000);
}

}  // namespace orv::flashcards
