/*
 * Draws small custom widgets and keeps copies of what they drew so repaints stay cheap. A
 * TextBlock or FlatButton paints through its PaintCache, whose pixmap is good until a setter
 * invalidates it or the state key, size or pixel ratio changes. LayerCache, one level up, records
 * the pixmap copies made by the widgets under a root and replays just those over the region being
 * painted. It depends on the first level: text painted directly makes the recording unusable and
 * the source is drawn instead, so cacheLayer pays off where cachePaintsWithin has been applied.
 * Spinner and the back button stand apart.
 */
#include "common/ui/Widgets.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPaintEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVariantAnimation>
#include <climits>
#include <cmath>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"

namespace orv::ui {

namespace {
constexpr int kFlatButtonIconGap = 8;  // between a button's icon and its text
struct Laid {
  std::vector<std::pair<QString, qreal>> lines;  // text and natural width
};

// Wraps text into lines at width (words, then characters when a word is too long).
Laid wrapText(const QString& text, const QFont& font, int width) {
  Laid out;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (const QString& para : paragraphs) {
    QTextLayout layout(para, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    bool any = false;
    // Each line needs its width set before the next is created, since that decides where the next
    // begins. The floor of 1 covers a widget that has no width yet.
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(1, width));
      out.lines.emplace_back(para.mid(line.textStart(), line.textLength()), line.naturalTextWidth());
      any = true;
    }
    layout.endLayout();
    // A paragraph that yields no line still takes one, so blank lines in the text keep their
    // height.
    if (!any) out.lines.emplace_back(QString(), 0);
  }
  return out;
}
}  // namespace

void styleThinScrollBar(QScrollBar* bar) {
  bar->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical{background:transparent;width:8px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,50);border-radius:4px;min-height:30px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
}

// ----------------------------------------------------------------- PaintCache

void PaintCache::setEnabled(bool enabled) {
  // Dropped in both directions: switching off frees the memory, switching on starts from a fresh
  // drawing.
  enabled_ = enabled;
  pixmap_ = QPixmap();
}

// Holds one drawing at a time, so each change of stateKey costs a redraw, also back to a state
// seen before. The caller must invalidate for changes that neither the key nor the size shows.
void PaintCache::paint(QWidget& widget, const std::function<void(QPainter&)>& draw, quint32 stateKey,
                       const QRegion& region) {
  if (!enabled_) {
    QPainter p(&widget);
    draw(p);
    return;
  }
  const qreal dpr = widget.devicePixelRatioF();
  // Device pixels: a 100 x 40 widget at ratio 1.5 needs 150 x 60, or the copy would be blurred.
  const QSize pixels = (QSizeF(widget.size()) * dpr).toSize();
  if (pixmap_.isNull() || key_ != stateKey || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != dpr) {
    pixmap_ = QPixmap(pixels);
    pixmap_.setDevicePixelRatio(dpr);
    pixmap_.fill(Qt::transparent);
    QPainter p(&pixmap_);
    draw(p);
    key_ = stateKey;
  }
  QPainter p(&widget);
  constexpr int band = 64;
  // The widget's painter is already clipped to the region, so a small single rectangle needs no
  // clip of its own. Larger ones go in strips, 100 rows as 64 and 36.
  if (region.rectCount() <= 1 && region.boundingRect().height() <= band) {
    p.drawPixmap(0, 0, pixmap_);
    return;
  }
  for (const QRect& area : region) {
    for (int top = area.top(); top <= area.bottom(); top += band) {
      const QRect part(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
      p.setClipRect(part);
      p.drawPixmap(0, 0, pixmap_);
    }
  }
}

// ------------------------------------------------------------------ TextBlock

TextBlock::TextBlock(const QString& text, QWidget* parent) : QWidget(parent), text_(text), font_(uiFont(14)) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

void TextBlock::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  cache_.invalidate();
  update();
}
void TextBlock::setTextFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  updateGeometry();
  cache_.invalidate();
  update();
}
// Colour and alignment leave the size as it is, so only the drawing is dropped, without
// updateGeometry.
void TextBlock::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  cache_.invalidate();
  update();
}
void TextBlock::setAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  cache_.invalidate();
  update();
}
void TextBlock::setLineHeight(double factor) {
  lineHeight_ = factor;
  updateGeometry();
  cache_.invalidate();
  update();
}
// An elided text is one line at any width, so height-for-width is switched off with it.
void TextBlock::setElide(bool elide) {
  elide_ = elide;
  QSizePolicy sp = sizePolicy();
  sp.setHeightForWidth(!elide);
  setSizePolicy(sp);
  updateGeometry();
  cache_.invalidate();
  update();
}

void TextBlock::setPaintCached(bool cached) {
  cache_.setEnabled(cached);
  update();
}

// The factor applies to the font's pixel size, not its natural spacing: 14 pixels at 1.5 give 21.
// It needs a font sized in pixels. A factor of 0 or less selects the font's own spacing.
double TextBlock::lineStep() const {
  const QFontMetricsF fm(font_);
  return lineHeight_ > 0 ? font_.pixelSize() * lineHeight_ : fm.lineSpacing();
}

int TextBlock::heightForWidth(int width) const {
  if (elide_) return int(std::ceil(lineStep()));
  // Rounded once for the total: three lines of 19.6 need 59 pixels, not 60.
  return int(std::ceil(wrapText(text_, font_, width).lines.size() * lineStep()));
}

QSize TextBlock::sizeHint() const {
  const QFontMetricsF fm(font_);
  qreal w = 0;
  for (const QString& l : text_.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(l));
  // The spare pixel keeps rounding from wrapping the widest line at the very width asked for.
  const int width = int(std::ceil(w)) + 1;
  return {width, elide_ ? int(std::ceil(lineStep())) : heightForWidth(width)};
}

// No minimum width, so a layout may squeeze the block and let it wrap or elide.
QSize TextBlock::minimumSizeHint() const { return {0, int(std::ceil(lineStep()))}; }

void TextBlock::paintEvent(QPaintEvent* event) {
  // The key is constant because the look depends on no hover or focus state; the setters
  // invalidate instead.
  cache_.paint(*this, [this](QPainter& p) { paintText(p); }, 0, event->region());
}

void TextBlock::paintText(QPainter& p) {
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font_);
  p.setPen(color_);
  const QFontMetricsF fm(font_);
  const double step = lineStep();
  const double lead = (step - fm.height()) / 2;  // half-leading above and below each line
  if (elide_) {
    const QString t =
        fm.elidedText(QString(text_).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width());
    p.drawText(QRectF(0, lead, width(), fm.height()), int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, t);
    return;
  }
  const Laid laid = wrapText(text_, font_, width());
  const double total = laid.lines.size() * step;
  double y = 0;
  if (alignment_ & Qt::AlignVCenter) y = (height() - total) / 2;
  if (alignment_ & Qt::AlignBottom) y = height() - total;
  for (const auto& [line, w] : laid.lines) {
    double x = 0;
    if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2;
    if (alignment_ & Qt::AlignRight) x = width() - w;
    p.drawText(QPointF(x, y + lead + fm.ascent()), line);
    y += step;
  }
}

// ----------------------------------------------------------------- FlatButton

FlatButton::FlatButton(const QString& text, QWidget* parent) : QWidget(parent), text_(text), font_(uiFont(16, 600)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FlatButton::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  cache_.invalidate();
  update();
}
// The setters repaint only on a change: screens set them again at each refresh.
void FlatButton::setFill(const QColor& fill) {
  if (fill == fill_) return;
  fill_ = fill;
  cache_.invalidate();
  update();
}
void FlatButton::setTextColor(const QColor& color) {
  if (color == textColor_) return;
  textColor_ = color;
  cache_.invalidate();
  update();
}
void FlatButton::setTextFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  updateGeometry();
  cache_.invalidate();
  update();
}
void FlatButton::setCornerRadius(qreal radius) {
  radius_ = radius;
  cache_.invalidate();
  update();
}
void FlatButton::setPadding(int vertical, int horizontal) {
  padV_ = vertical;
  padH_ = horizontal;
  updateGeometry();
}
void FlatButton::setBorder(const QColor& color, qreal width) {
  if (color == border_ && width == borderWidth_) return;
  border_ = color;
  borderWidth_ = width;
  cache_.invalidate();
  update();
}

void FlatButton::setIcon(const QIcon& icon, int size) {
  // QIcon has no equality operator, so a repeated icon cannot be skipped here.
  icon_ = icon;
  iconSize_ = size;
  updateGeometry();
  cache_.invalidate();
  update();
}

QSize FlatButton::sizeHint() const {
  const QFontMetrics fm(font_);
  int w = fm.horizontalAdvance(text_);
  int h = fm.height();
  if (!icon_.isNull()) {
    w += iconSize_ + (text_.isEmpty() ? 0 : kFlatButtonIconGap);
    h = std::max(h, iconSize_);
  }
  return {w + 2 * padH_, h + 2 * padV_};
}

void FlatButton::click() { Q_EMIT clicked(); }

void FlatButton::setPaintCached(bool cached) {
  cache_.setEnabled(cached);
  update();
}

void FlatButton::paintEvent(QPaintEvent* event) {
  // One bit each, so hovered with focus is 1 + 4 = 5. Without the focus bit a cached button would
  // keep an outdated ring.
  const quint32 state = quint32(hover_) | quint32(pressed_) << 1 | quint32(hasFocus()) << 2;
  cache_.paint(*this, [this](QPainter& p) { paintButton(p); }, state, event->region());
}

void FlatButton::paintButton(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // Pressed wins over hover. Hover raises the opacity, 0.1 to 0.17, and the added 0.02 gives a
  // fully transparent fill a faint tint as well.
  QColor fill = fill_;
  if (pressed_)
    fill = fill.lighter(140);
  else if (hover_)
    fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.5 + 0.02));
  const QRectF r = QRectF(rect());
  p.setPen(borderWidth_ > 0 ? QPen(border_, borderWidth_) : QPen(Qt::NoPen));
  p.setBrush(fill);
  // The pen is centred on its path, so half its width is taken in on each side; otherwise the
  // widget's edge would cut the border.
  const qreal h = borderWidth_ / 2;
  p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius_, radius_);
  if (hasFocus()) {
    p.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius_ - 1, radius_ - 1);
  }
  p.setFont(font_);
  p.setPen(textColor_);
  if (icon_.isNull()) {
    p.drawText(r, Qt::AlignCenter, text_);
    return;
  }
  // The icon and the text as one centred group.
  const int textWidth = text_.isEmpty() ? 0 : QFontMetrics(font_).horizontalAdvance(text_) + kFlatButtonIconGap;
  // With 120 pixels, an icon of 20 and text of 50 plus the gap of 8, the group starts at 21. When
  // too wide it starts at the padding and runs out on the right.
  const qreal left = std::max<qreal>(padH_, (r.width() - iconSize_ - textWidth) / 2.0);
  const QRectF iconRect(left, (r.height() - iconSize_) / 2.0, iconSize_, iconSize_);
  icon_.paint(&p, iconRect.toAlignedRect(), Qt::AlignCenter);  // its colour is the caller's, as the text's
  if (!text_.isEmpty())
    p.drawText(QRectF(iconRect.right() + kFlatButtonIconGap, 0, r.width() - iconRect.right() - kFlatButtonIconGap, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void FlatButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void FlatButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  // Releasing outside cancels the click. The signal comes last, so no member is touched after the
  // slots have run.
  if (rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

void FlatButton::keyPressEvent(QKeyEvent* e) {
  // Returning without the base class leaves the event accepted, so Enter does not also reach the
  // parent.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    Q_EMIT clicked();
    return;
  }
  QWidget::keyPressEvent(e);
}

void FlatButton::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}
void FlatButton::leaveEvent(QEvent*) {
  hover_ = false;
  pressed_ = false;
  update();
}

// Covers the widgets that exist at the time of the call; those added later keep painting directly.
void cachePaintsWithin(QWidget* root) {
  const auto cache = [](QWidget* w) {
    if (auto* b = qobject_cast<FlatButton*>(w))
      b->setPaintCached(true);
    else if (auto* t = qobject_cast<TextBlock*>(w))
      t->setPaintCached(true);
  };
  cache(root);
  for (QWidget* w : root->findChildren<QWidget*>()) cache(w);
}

// ----------------------------------------------------------------- LayerCache

namespace {

// A paint device whose engine keeps the pixmap copies painted on it, with the
// transform, clip and opacity of each; any other drawing (lines, text, fills
// that show) makes the recording unusable. Fully transparent fills, which
// change no pixel, are let pass.
class CopyRecorderEngine : public QPaintEngine {
 public:
  // Claiming all features makes QPainter hand over transforms, clips and opacity instead of
  // emulating them.
  CopyRecorderEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<LayerCache::Copy> copies;
  bool usable = true;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    QPainter* p = painter();
    // The replay draws with the default mode, so a copy made in another one could not be repeated.
    if (!p || p->compositionMode() != QPainter::CompositionMode_SourceOver) {
      usable = false;
      return;
    }
    LayerCache::Copy copy;
    copy.transform = p->deviceTransform();
    // The system clip is in device coordinates, so the painter's own is mapped there before the
    // two are intersected.
    QRegion clip = systemClip();
    if (p->hasClipping()) {
      const QRegion painterClip = p->deviceTransform().map(p->clipRegion());
      clip = clip.isEmpty() ? painterClip : clip & painterClip;
    }
    copy.clip = clip;
    copy.target = r;
    copy.source = sr;
    copy.pixmap = pm;
    copy.opacity = p->opacity();
    copies.push_back(std::move(copy));
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    drawPixmap(r, QPixmap::fromImage(image), sr);
  }
  void drawRects(const QRectF* rects, int count) override {
    if (!invisibleFill()) usable = false;
    (void)rects, (void)count;
  }
  void drawRects(const QRect* rects, int count) override {
    if (!invisibleFill()) usable = false;
    (void)rects, (void)count;
  }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { usable = false; }
  void drawPath(const QPainterPath&) override { usable = false; }
  void drawTextItem(const QPointF&, const QTextItem&) override { usable = false; }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { usable = false; }

 private:
  // A fill of no visible colour and no pen (a transparent background).
  bool invisibleFill() const {
    const QPainter* p = painter();
    if (!p || p->compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const bool noBrush = p->brush().style() == Qt::NoBrush ||
                         (p->brush().style() == Qt::SolidPattern && p->brush().color().alpha() == 0);
    const bool noPen = p->pen().style() == Qt::NoPen || p->pen().color().alpha() == 0;
    return noBrush && noPen;
  }
};

// Reports the size, pixel ratio and dpi of the widget it stands for, so the children paint as they
// would on screen.
class CopyRecorder : public QPaintDevice {
 public:
  explicit CopyRecorder(const QWidget& like)
      : size_(like.size()), dpr_(like.devicePixelRatioF()), dpiX_(like.logicalDpiX()), dpiY_(like.logicalDpiY()) {}
  CopyRecorderEngine engine;
  QPaintEngine* paintEngine() const override { return const_cast<CopyRecorderEngine*>(&engine); }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDevicePixelRatio: return int(dpr_);
      // Fixed-point form that carries fractions: ratio 1.5 becomes 98304, while the plain metric
      // above gives 1.
      case PdmDevicePixelRatioScaled: return int(dpr_ * devicePixelRatioFScale());
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDpiX: case PdmPhysicalDpiX: return dpiX_;
      case PdmDpiY: case PdmPhysicalDpiY: return dpiY_;
      // 25.4 mm to the inch in integers: 960 pixels at 96 dpi are 254 mm.
      case PdmWidthMM: return size_.width() * 254 / (10 * dpiX_);
      case PdmHeightMM: return size_.height() * 254 / (10 * dpiY_);
      default: return 0;
    }
  }

 private:
  QSize size_;
  qreal dpr_;
  int dpiX_, dpiY_;
};

}  // namespace

LayerCache::LayerCache(QWidget* root) : QGraphicsEffect(root), root_(root) {}
LayerCache::~LayerCache() = default;

// Qt keeps a widget source's pixmap in QPixmapCache under the source's key and
// removes it there whenever the widget or one of its children is updated (it
// reuses the pixmap itself only for graphics items). The stamp shares that
// pixmap's data, so the recording is current exactly while the cache still
// holds it too: detached, it is stale (an update inside, or the cache let it go).
bool LayerCache::holdsLayer() const { return !stamp_.isNull() && !stamp_.isDetached(); }

void LayerCache::draw(QPainter* painter) {
  if (painter->worldTransform().isScaling()) {  // copies made at one scale do not fit another
    drawSource(painter);
    return;
  }
  if (!holdsLayer()) {
    ++renders_;
    // Holding this pixmap is what makes the staleness test in holdsLayer work; it is not drawn
    // from here.
    stamp_ = sourcePixmap(Qt::LogicalCoordinates, nullptr, NoPad);
    CopyRecorder recorder(*root_);
    {
      QPainter p(&recorder);
      root_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The verdict lasts as long as the stamp, so an unusable layer is not recorded again at each
    // paint.
    recordable_ = recorder.engine.usable;
    copies_ = recordable_ ? std::move(recorder.engine.copies) : std::vector<Copy>();
    for (Copy& copy : copies_) {
      copy.area = copy.transform.mapRect(copy.target).toAlignedRect();
      // A single clip rectangle that covers the whole copy has no effect, so the replay can skip
      // that intersection.
      copy.clipped = !copy.clip.isEmpty() && !(copy.clip.rectCount() == 1 && copy.clip.boundingRect().contains(copy.area));
      if (!copy.clip.isEmpty()) copy.area &= copy.clip.boundingRect();
    }
  }
  if (!recordable_) {
    drawSource(painter);
    return;
  }
  // Only the copies over the region being painted, each under its own clip,
  // rect by rect of that region and at most 64 rows at a time, as in
  // PaintCache::paint: a copy under a clip of many rects, or a tall one, would
  // wake the raster engine's worker threads, whose wake-ups cost more than it.
  const QTransform base = painter->worldTransform();
  const QRegion painting = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
  // Copies are stored relative to the root, the painted region relative to the device: with the
  // root at (100, 50), a region at (110, 60) becomes (10, 10).
  const QPoint toDevice = painter->deviceTransform().map(QPoint(0, 0));
  constexpr int band = 64;
  painter->save();
  for (const Copy& copy : copies_) {
    QRegion parts = painting.isEmpty() ? QRegion(copy.area) : painting.translated(-toDevice) & copy.area;
    if (copy.clipped && !parts.isEmpty()) parts &= copy.clip;
    if (parts.isEmpty()) continue;
    painter->setOpacity(copy.opacity);
    for (const QRect& area : parts) {
      for (int top = area.top(); top <= area.bottom(); top += band) {
        // The strip is in root coordinates, so the clip is set under the base transform and only
        // then the copy's own is added. The reset is needed because the last strip left the copy's
        // transform in place.
        painter->setWorldTransform(base);
        painter->setClipRect(QRect(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top)));
        painter->setWorldTransform(copy.transform * base);
        painter->drawPixmap(copy.target, copy.pixmap, copy.source);
      }
    }
  }
  painter->restore();
}

// The widget takes ownership of the effect and deletes any it had.
void cacheLayer(QWidget* root) { root->setGraphicsEffect(new LayerCache(root)); }

// -------------------------------------------------------------------- Spinner

Spinner::Spinner(QWidget* parent, int diameter, qreal stroke)
    : QWidget(parent),
      diameter_(diameter),
      stroke_(stroke),
      color_(currentTheme().accent),
      anim_(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  anim_->setDuration(1400);
  anim_->setLoopCount(-1);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toDouble();
    update();
  });
}

void Spinner::setColor(const QColor& color) {
  color_ = color;
  update();
}

// Runs only while shown, so a hidden spinner causes no timer work.
void Spinner::showEvent(QShowEvent*) { anim_->start(); }
void Spinner::hideEvent(QHideEvent*) { anim_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::FlatCap));
  const qreal m = stroke_ / 2;
  const QRectF r = QRectF(rect()).adjusted(m, m, -m, -m);
  // The arc grows and shrinks while the whole turns, as the toolkit's indicator does.
  const qreal t = phase_;
  // 30 degrees at both ends of the cycle and 270 in the middle. The start moves two full turns in
  // the same time, so the loop closes without a jump.
  const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
  const qreal start = -t * 720;
  // Sixteenths of a degree, negative for clockwise: t = 0.25 gives a start of -180 and a sweep of
  // 150, so -2880 and -2400.
  p.drawArc(r, int(start * 16), int(-sweep * 16));
}

QToolButton* pageBackButton(QWidget* page, QWidget* parent) {
  auto* back = new QToolButton(parent);
  back->setObjectName(QStringLiteral("backButton"));
  back->setIcon(makeIcon(Icon::ArrowBack, Qt::white, 24));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  // With page as context the connection ends when the page is destroyed. The navigator is looked
  // up at the click, so the button may be built before the page is in one.
  QObject::connect(back, &QToolButton::clicked, page, [page] {
    if (auto* nav = Navigator::of(page)) nav->popRouteOf(page);
  });
  return back;
}

}  // namespace orv::ui
