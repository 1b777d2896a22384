/*
 * Lets the user draw on, label and crop one picture, and returns the result as PNG bytes.
 * ImageEditorCanvas turns mouse events into positions relative to the picture's box and passes
 * them to dragStart, dragUpdate and dragEnd, which edit the strokes, labels and crop rectangle
 * kept by the screen. paintLayer draws that state both for the canvas and for renderEdited, so the
 * export follows what is on screen, without the crop overlay. openCardImageEditor pushes the
 * screen and hands its route result to the caller.
 */
#include "flashcards/ui/CardImageEditorScreen.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/Errors.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv::flashcards {

// ---- painters ------------------------------------------------------------------------

void StrokePainter::paint(QPainter& p, const std::vector<Stroke>& strokes) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Stroke& s : strokes) {
    if (s.points.empty()) continue;
    p.setPen(QPen(s.colour, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A path with just a start point draws no line, so a click is drawn as a point, which the
    // round cap makes a dot of the pen's width.
    if (s.points.size() == 1) {
      p.drawPoint(s.points.front());
      continue;
    }
    QPainterPath path(s.points.front());
    for (size_t i = 1; i < s.points.size(); ++i) path.lineTo(s.points[i]);
    // drawPath() also fills with the current brush, which would close a curved stroke into a solid
    // shape.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.restore();
}

void CropOverlayPainter::paint(QPainter& p, const QSizeF& canvas, const std::optional<QRectF>& rect) {
  p.save();
  const QColor dim(0, 0, 0, 115);  // black at 45 %
  QPainterPath outside;
  outside.addRect(QRectF(QPointF(0, 0), canvas));
  if (rect) {
    QPainterPath inner;
    inner.addRect(*rect);
    // Cutting the rectangle out of the dimmed area leaves the picture inside it at full
    // brightness.
    outside = outside.subtracted(inner);
  }
  p.fillPath(outside, dim);
  if (rect) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB7, 0x94, 0xF6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(*rect);
  }
  p.restore();
}

namespace {

QFont imageLabelFont(int size) {
  QFont f = recallFont(size, 700);
  // A size in pixels does not depend on the device's resolution, so a label takes the same room on
  // the widget and on the export image, where the painter's scale alone enlarges it.
  f.setPixelSize(size);
  return f;
}

// The label's box on the canvas, used for hit testing. It uses the same font as paintImageLabel(),
// so the area that can be grabbed matches the drawn text, with 2 px to spare in width.
QRectF imageLabelRect(const TextLabel& l) {
  const QFontMetricsF m(imageLabelFont(l.fontSize));
  return QRectF(l.position, QSizeF(m.horizontalAdvance(l.text) + 2, m.height()));
}

void paintImageLabel(QPainter& p, const TextLabel& l) {
  p.save();
  p.setFont(imageLabelFont(l.fontSize));
  const QFontMetricsF m(p.font());
  // drawText() places the baseline, while position is the top-left corner, so the ascent is added.
  const QPointF base = l.position + QPointF(0, m.ascent());
  // A soft black shadow (blur about 3): the text a few times, faint, around its place.
  p.setPen(QColor(0, 0, 0, 45));
  for (const QPointF d : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5), QPointF(1, 1.5), QPointF(1.5, 1)})
    p.drawText(base + d, l.text);
  p.setPen(l.colour);
  p.drawText(base, l.text);
  p.restore();
}

// The two icons the flash-card set has no shape for.
QIcon imageEditorCropIcon() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF{QPointF(14, 6), QPointF(14, 34), QPointF(42, 34)});
  p.drawPolyline(QPolygonF{QPointF(6, 14), QPointF(34, 14), QPointF(34, 42)});
  return QIcon(pm);
}

}  // namespace

// ---- canvas ----------------------------------------------------------------------------

// Shows the picture in a box of its aspect ratio (inset 12) and turns mouse
// drags into canvas coordinates.
class ImageEditorCanvas : public QWidget {
 public:
  explicit ImageEditorCanvas(CardImageEditorScreen* editor) : QWidget(editor), editor_(editor) {
    setObjectName(QStringLiteral("imageEditorCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
  }
  // The picture's place inside the widget. Its top-left corner is the origin of the canvas
  // coordinates and its size is canvasSize(). It is empty when the widget leaves no room inside
  // the inset; then nothing is painted and renderEdited() throws.
  QRectF box() const {
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    if (area.width() <= 0 || area.height() <= 0) return {};
    // Fits the width first and falls back to the height. In a 424 x 324 widget the area is 400 x
    // 300: aspect 2 gives 400 x 200, while aspect 1 would give 400 x 400, which is too tall, and
    // so becomes 300 x 300.
    QSizeF s(area.width(), area.width() / editor_->aspect_);
    if (s.height() > area.height()) s = QSizeF(area.height() * editor_->aspect_, area.height());
    s = QSizeF(std::floor(s.width()), std::floor(s.height()));  // whole pixels: the export is exactly 3 ×
    return QRectF(QPointF(std::round(area.center().x() - s.width() / 2), std::round(area.center().y() - s.height() / 2)), s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF b = box();
    if (b.isEmpty()) return;
    // paintLayer() draws from (0, 0), as it does on the export image, so the box offset is applied
    // here.
    p.translate(b.topLeft());
    editor_->paintLayer(p, editor_->tool_ == ImageEditorTool::Crop);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    // The position can be negative or beyond the box when the mouse is in the margin; only the
    // crop rectangle is clamped later, in dragEnd().
    editor_->dragStart(e->position() - box().topLeft());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (pressed_) editor_->dragUpdate(e->position() - box().topLeft());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // The button may come up at a place no move event reported. An unchanged position is skipped,
    // so a plain click stays a stroke of one point.
    if (e->position() - box().topLeft() != editor_->lastDrag_) editor_->dragUpdate(e->position() - box().topLeft());
    editor_->dragEnd();
  }

 private:
  CardImageEditorScreen* editor_;
  bool pressed_ = false;
};

// ---- screen ----------------------------------------------------------------------------

CardImageEditorScreen::CardImageEditorScreen(QByteArray bytes, QWidget* parent)
    : RecallPage(QStringLiteral("Edit Image"), /*withBack=*/true, parent) {
  setObjectName(QStringLiteral("cardImageEditorScreen"));
  // Decoding: the size gives the aspect; a picture that cannot be decoded
  // leaves a square canvas.
  picture_ = QImage::fromData(bytes);
  // The aspect must be set before the canvas is laid out, because box() divides by it. A 1600 x
  // 900 picture gives about 1.78.
  if (!picture_.isNull() && picture_.height() > 0) aspect_ = double(picture_.width()) / picture_.height();
  loading_ = false;

  done_ = new ui::FlatButton(QStringLiteral("Done"), this);
  done_->setObjectName(QStringLiteral("imageEditorDone"));
  done_->setFill(Qt::transparent);
  done_->setTextColor(kRecallBlue);
  done_->setTextFont(recallFont(16, 600));
  done_->setPadding(8, 14);
  connect(done_, &ui::FlatButton::clicked, this, &CardImageEditorScreen::exportEditedImage);
  actions()->addWidget(done_);

  canvas_ = new ImageEditorCanvas(this);
  column()->setContentsMargins(0, 0, 0, 0);
  column()->addWidget(canvas_, 1);

  auto* panel = new QWidget(columnWidget());
  panel->setObjectName(QStringLiteral("imageEditorToolbar"));
  panel->setStyleSheet(QStringLiteral("#imageEditorToolbar { background: rgba(255,255,255,10); border-top: 1px solid rgba(255,255,255,20); }"));
  auto* panelCol = new QVBoxLayout(panel);
  panelCol->setContentsMargins(16, 12, 16, 14);
  panelCol->setSpacing(10);

  swatches_ = new QWidget(panel);
  auto* swatchRow = new QHBoxLayout(swatches_);
  swatchRow->setContentsMargins(0, 0, 0, 0);
  swatchRow->setSpacing(14);
  swatchRow->addStretch(1);
  for (QRgb rgb : kImageEditorSwatches) {
    auto* swatch = new QToolButton(swatches_);
    // The name carries the colour as eight hex digits, alpha first: 0xFFFF5252 becomes
    // swatch_FFFF5252.
    swatch->setObjectName(QStringLiteral("swatch_%1").arg(QColor::fromRgba(rgb).name(QColor::HexArgb).mid(1).toUpper()));
    swatch->setFixedSize(26, 26);
    // refreshControls() reads this property back to find the swatch of the current colour.
    swatch->setProperty("swatchColour", QColor::fromRgba(rgb));
    connect(swatch, &QToolButton::clicked, this, [this, rgb] { setColour(QColor::fromRgba(rgb)); });
    swatchRow->addWidget(swatch);
  }
  swatchRow->addStretch(1);
  panelCol->addWidget(swatches_);

  auto* toolRow = new QHBoxLayout;
  toolRow->setSpacing(6);
  auto toolButton = [&](const QIcon& icon, const QString& label, const char* name) {
    auto* b = new QToolButton(panel);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setText(label);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFont(recallFont(11, 600));
    b->setMinimumSize(64, 52);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; border-radius: 10px; padding: 4px; }"
                                    "QToolButton[active=\"true\"] { background: rgba(255,255,255,30); }"
                                    "QToolButton:disabled { color: rgba(255,255,255,80); }"));
    toolRow->addWidget(b, 1);
    return b;
  };
  // The array is indexed by the enum's value (Crop 0, Pen 1, Text 2), while the order on screen is
  // the order of these calls. A further tool needs a larger array and an entry in both loops over
  // the tools.
  toolButtons_[int(ImageEditorTool::Pen)] = toolButton(recallIcon(RecallIcon::Edit, Qt::white), QStringLiteral("Pen"), "imageToolPen");
  toolButtons_[int(ImageEditorTool::Text)] = toolButton(recallIcon(RecallIcon::Text, Qt::white), QStringLiteral("Text"), "imageToolText");
  toolButtons_[int(ImageEditorTool::Crop)] = toolButton(imageEditorCropIcon(), QStringLiteral("Crop"), "imageToolCrop");
  for (ImageEditorTool t : {ImageEditorTool::Pen, ImageEditorTool::Text, ImageEditorTool::Crop})
    connect(toolButtons_[int(t)], &QToolButton::clicked, this, [this, t] { setTool(t); });
  addText_ = toolButton(recallIcon(RecallIcon::Plus, Qt::white), QStringLiteral("Add text"), "imageAddText");
  connect(addText_, &QToolButton::clicked, this, &CardImageEditorScreen::addTextLabel);
  auto* undo = toolButton(recallIcon(RecallIcon::Undo, Qt::white), QStringLiteral("Undo"), "imageUndo");
  connect(undo, &QToolButton::clicked, this, &CardImageEditorScreen::undoLastEdit);
  panelCol->addLayout(toolRow);
  column()->addWidget(panel);
  // Only now do all the widgets it touches exist.
  refreshControls();
}

// The cast holds because the constructor sets canvas_ to an ImageEditorCanvas and nothing else
// assigns it.
QSizeF CardImageEditorScreen::canvasSize() const { return static_cast<ImageEditorCanvas*>(canvas_)->box().size(); }

// Brings the controls in line with tool_, colour_ and saving_. Code that changes one of these
// calls it afterwards.
void CardImageEditorScreen::refreshControls() {
  for (ImageEditorTool t : {ImageEditorTool::Pen, ImageEditorTool::Text, ImageEditorTool::Crop}) {
    QToolButton* b = toolButtons_[int(t)];
    b->setProperty("active", t == tool_);
    // A style sheet rule that selects on a property is not evaluated again when the property
    // changes; unpolish and polish force it, or the highlight would stay on the old tool.
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
  addText_->setEnabled(tool_ == ImageEditorTool::Text);
  swatches_->setVisible(tool_ != ImageEditorTool::Crop);
  for (QToolButton* s : swatches_->findChildren<QToolButton*>()) {
    const QColor c = s->property("swatchColour").value<QColor>();
    const bool selected = c == colour_;
    // The radius of 13 is half the fixed size of 26, which makes the swatch round.
    s->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 13px; border: %2 solid %3; }")
                         .arg(c.name(), selected ? QStringLiteral("2.5px") : QStringLiteral("1px"),
                              selected ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,60)")));
  }
  done_->setText(saving_ ? QStringLiteral("Saving\u2026") : QStringLiteral("Done"));
  done_->setEnabled(!saving_);
  canvas_->update();
}

void CardImageEditorScreen::setTool(ImageEditorTool tool) {
  tool_ = tool;  // strokes, labels and the crop rectangle stay
  refreshControls();
}

void CardImageEditorScreen::setColour(const QColor& colour) {
  colour_ = colour;
  refreshControls();
}

// Returns the index of the label under the point, or -1. It searches from the end because later
// labels are painted over earlier ones, so the topmost one is picked.
int CardImageEditorScreen::labelAt(QPointF at) const {
  for (int i = int(labels_.size()) - 1; i >= 0; --i)
    if (imageLabelRect(labels_[size_t(i)]).contains(at)) return i;
  return -1;
}

// Decides what the whole drag will do: move a label if one is under the point, otherwise start a
// stroke or a crop. With the text tool a press beside the labels changes nothing.
void CardImageEditorScreen::dragStart(QPointF at) {
  lastDrag_ = at;
  draggedLabel_ = labelAt(at);
  if (draggedLabel_ >= 0) return;  // a label moves with any tool
  if (tool_ == ImageEditorTool::Pen) {
    // The stroke takes the current colour now; choosing another swatch later leaves it as it is.
    strokes_.push_back(Stroke{{at}, colour_, kStrokeWidth});
  } else if (tool_ == ImageEditorTool::Crop) {
    cropStart_ = cropEnd_ = at;
  }
  canvas_->update();
}

void CardImageEditorScreen::dragUpdate(QPointF at) {
  if (draggedLabel_ >= 0) {
    // Moving by the step since the last position keeps the label under the same spot of the mouse.
    // Pressed at (50, 50) and moved to (60, 55), a label at (40, 40) goes to (50, 45).
    labels_[size_t(draggedLabel_)].position += at - lastDrag_;
  } else if (tool_ == ImageEditorTool::Pen && !strokes_.empty()) {
    strokes_.back().points.push_back(at);
  } else if (tool_ == ImageEditorTool::Crop && cropStart_) {
    cropEnd_ = at;
  }
  lastDrag_ = at;
  canvas_->update();
}

// Ends the drag, and for a crop turns its two corners into cropRect_. The drag state is cleared in
// every case, so paintLayer() goes back to showing the stored rectangle.
void CardImageEditorScreen::dragEnd() {
  if (draggedLabel_ < 0 && tool_ == ImageEditorTool::Crop && cropStart_ && cropEnd_) {
    const QSizeF size = canvasSize();
    auto clampX = [&](qreal x) { return std::clamp<qreal>(x, 0, size.width()); };
    auto clampY = [&](qreal y) { return std::clamp<qreal>(y, 0, size.height()); };
    // min and max allow a drag in any direction, and clamping keeps the rectangle on the picture.
    // On a 400 x 200 canvas, a drag from (-20, 30) to (150, 260) gives the corners (0, 30) and
    // (150, 200).
    const QRectF r(QPointF(clampX(std::min(cropStart_->x(), cropEnd_->x())), clampY(std::min(cropStart_->y(), cropEnd_->y()))),
                   QPointF(clampX(std::max(cropStart_->x(), cropEnd_->x())), clampY(std::max(cropStart_->y(), cropEnd_->y()))));
    if (r.width() > kMinCropSide && r.height() > kMinCropSide) cropRect_ = r;  // a small drag keeps the previous one
  }
  cropStart_.reset();
  cropEnd_.reset();
  draggedLabel_ = -1;
  canvas_->update();
}

void CardImageEditorScreen::addTextLabel() {
  if (tool_ != ImageEditorTool::Text) return;
  // The dialog's callback may run after the screen is gone; the QPointer is null by then.
  QPointer<CardImageEditorScreen> self(this);
  auto* dialog = new TextPromptDialog(QStringLiteral("Add text"), QStringLiteral("Label\u2026"), QString(), QStringLiteral("Add"),
                                      [self](const QString& text) {
                                        if (self) self->addLabel(text);
                                        return true;
                                      });
  dialog->setObjectName(QStringLiteral("addTextDialog"));
  showTextPrompt(this, dialog);
}

// Adds a label in the current colour; blank text adds none. Each one starts at the same place and
// is dragged from there, and of labels lying on each other labelAt() finds the newest.
void CardImageEditorScreen::addLabel(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  labels_.push_back(TextLabel{QPointF(40, 40), trimmed, colour_, kLabelFontSize});
  canvas_->update();
}

// Takes back one item per call and does nothing when there is none left. Moving a label is not
// recorded, so it cannot be undone, and removing a crop does not bring back an earlier one.
void CardImageEditorScreen::undoLastEdit() {
  // The crop first, then strokes (newest first), then labels: strokes always
  // go before labels, whatever order they were made in.
  if (cropRect_)
    cropRect_.reset();
  else if (!strokes_.empty())
    strokes_.pop_back();
  else if (!labels_.empty())
    labels_.pop_back();
  canvas_->update();
}

// Draws in canvas coordinates from (0, 0), with labels above strokes. The painter's scale decides
// the resolution, and the picture is drawn from its decoded original, so an export does not
// enlarge a screen-sized copy.
void CardImageEditorScreen::paintLayer(QPainter& p, bool withOverlay) const {
  const QSizeF size = canvasSize();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!picture_.isNull())
    p.drawImage(QRectF(QPointF(0, 0), size), picture_);
  else
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(255, 255, 255, 10));
  StrokePainter::paint(p, strokes_);
  for (const TextLabel& l : labels_) paintImageLabel(p, l);
  if (withOverlay) {
    std::optional<QRectF> shown = cropRect_;
    // While a crop is being dragged, the live rectangle is shown in place of the stored one. It
    // needs normalizing because a drag up or to the left has a negative size.
    if (cropStart_ && cropEnd_) shown = QRectF(*cropStart_, *cropEnd_).normalized();
    CropOverlayPainter::paint(p, size, shown);
  }
  p.restore();
}

QImage CardImageEditorScreen::renderEdited() const {
  const QSizeF size = canvasSize();
  if (size.isEmpty()) throw AppError(QStringLiteral("The picture is not laid out yet."));
  // The result's size follows the canvas, not the picture's own pixels: a 400 x 200 canvas gives
  // 1200 x 600.
  QImage layer(QSize(int(std::round(size.width() * kExportPixelRatio)), int(std::round(size.height() * kExportPixelRatio))),
               QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) throw AppError(QStringLiteral("Not enough memory for the picture."));
  layer.fill(Qt::transparent);
  {
    // The inner block ends this painter before the layer is returned or read for the crop.
    QPainter p(&layer);
    p.scale(kExportPixelRatio, kExportPixelRatio);
    paintLayer(p, /*withOverlay=*/false);  // the crop overlay is never part of the result
  }
  if (!cropRect_) return layer;
  // The crop rectangle is in canvas units and is scaled like the layer: x 50, y 20, 100 x 80
  // becomes x 150, y 60, 300 x 240. dragEnd() keeps only sides above 12, so the cut has at least
  // 36 pixels each way.
  const QRectF source(cropRect_->x() * kExportPixelRatio, cropRect_->y() * kExportPixelRatio,
                      cropRect_->width() * kExportPixelRatio, cropRect_->height() * kExportPixelRatio);
  QImage cut(QSize(int(std::round(source.width())), int(std::round(source.height()))), QImage::Format_ARGB32_Premultiplied);
  cut.fill(Qt::transparent);
  QPainter p(&cut);
  p.drawImage(QRectF(QPointF(0, 0), cut.size()), layer, source);
  return cut;
}

void CardImageEditorScreen::exportEditedImage() {
  // Ignores a second call while the first is still at work.
  if (saving_) return;
  saving_ = true;
  refreshControls();
  try {
    const QImage edited = renderEdited();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!edited.save(&buffer, "PNG")) throw AppError(QStringLiteral("The picture could not be encoded."));
    // The bytes travel as the route's result, which openCardImageEditor() receives through
    // routePopped.
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this, QVariant(png));
  } catch (const std::exception& e) {
    // The screen is checked first because the failure handling below touches its widgets.
    if (!ui::isMounted(this)) return;
    saving_ = false;
    refreshControls();
    // AppError carries its own message text; for other exceptions what() is shown.
    const auto* app = dynamic_cast<const AppError*>(&e);
    ui::showSnack(this, QStringLiteral("Could not save edit: ") + (app ? app->text() : QString::fromUtf8(e.what())), 4000);
  }
}

void openCardImageEditor(QWidget* context, const QByteArray& bytes, std::function<void(std::optional<QByteArray>)> done) {
  auto* nav = Navigator::of(context);
  if (!nav) {
    // Without a navigator the caller still gets its answer, at once and with no result.
    done(std::nullopt);
    return;
  }
  auto* editor = new CardImageEditorScreen(bytes);
  // The handler has to disconnect itself, but its handle exists only after connect() returns, so
  // both sides share it through a pointer. With context as the receiver, the connection ends if
  // context is destroyed, and done is then not called.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(nav, &Navigator::routePopped, context,
                                 [editor, connection, done](QWidget* page, const QString&, const QVariant& result) {
                                   // The signal also reports other pages being popped; only this
                                   // editor's counts.
                                   if (page != editor) return;
                                   QObject::disconnect(*connection);
                                   // An invalid result means the page was closed without "Done".
                                   done(result.isValid() ? std::optional<QByteArray>(result.toByteArray()) : std::nullopt);
                                 });
  nav->push(editor, QStringLiteral("CardImageEditorScreen"));
}

}  // namespace orv::flashcards
