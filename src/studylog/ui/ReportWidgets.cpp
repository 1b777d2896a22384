/*
 * Builds and paints the pieces of the statistics pages: cards, tiles, buttons, charts, a switch, a
 * top bar and dialogs. The free functions mostly assemble child widgets and layouts under a
 * parent, while the painted classes draw themselves from values kept in members. The charts take
 * their data in the constructor and have no setters, so new data means a new widget, and
 * clearLayout takes the old ones away. Mouse and keyboard input on the button and the switch ends
 * in click() and toggle(), which emit the signals that callers connect to.
 */
#include "studylog/ui/ReportWidgets.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "common/ui/Focus.h"

namespace orv::ui {

// Takes items from the front until takeAt returns null, and goes down into nested layouts so that
// their widgets go too. takeAt hands over the item; deleting it frees a nested layout or a spacer
// but not the widget it refers to, hence the separate deleteLater.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater waits for the event loop, so without hide() the old widgets could stay visible
      // among the new ones until then.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  // The content is resized with the viewport and there is no horizontal bar, so content whose
  // minimum width exceeds the viewport is cut at the side. setWidget below makes the scroll area
  // the owner of content.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical{background:transparent;width:8px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,40);border-radius:4px;min-height:30px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QLabel* textLabel(const QString& text, double px, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // By default QLabel renders text that looks like markup; PlainText shows it literally.
  l->setTextFormat(Qt::PlainText);
  l->setFont(uiFont(px, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

QColor primaryColor() { return currentTheme().accent; }

// Keeps the low 32 bits as alpha, red, green, blue. 4280163876 and its signed 32-bit form
// -14803420 both give 0xFF1E1E24, so either way of storing a colour works.
QColor argb(qint64 value) { return QColor::fromRgba(QRgb(quint32(value))); }

// ---- card -------------------------------------------------------------------------

ReportCard::ReportCard(const QString& heading, QWidget* parent) : QWidget(parent) {
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(16, 14, 16, 14);
  body_->setSpacing(10);
  // The heading is the first item of body_ itself, so calling clearLayout on body() removes it
  // along with the content. An empty heading adds no label and leaves no gap.
  if (!heading.isEmpty()) {
    auto* h = textLabel(heading, 12, 700, QColor(255, 255, 255, 150), this);
    h->setObjectName(QStringLiteral("cardHeading"));
    body_->addWidget(h);
  }
}

void ReportCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  p.setBrush(fill_);
  // The inset of half a pixel keeps the whole 1 px border inside the widget; on the bare rect its
  // outer half would be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QWidget* figureTile(const QString& label, const QString& value, const QColor& valueColor, const QString& objectName,
                    QWidget* parent) {
  auto* tile = new QWidget(parent);
  tile->setObjectName(objectName);
  auto* col = new QVBoxLayout(tile);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* v = textLabel(value, 22, 800, valueColor, tile);
  // The inner names are the same in each tile, so a lookup by name has to start from the tile,
  // whose own name the caller chooses.
  v->setObjectName(QStringLiteral("value"));
  auto* l = textLabel(label, 11, 600, QColor(255, 255, 255, 120), tile);
  l->setObjectName(QStringLiteral("label"));
  col->addWidget(v);
  col->addWidget(l);
  return tile;
}

// ---- glyphs ------------------------------------------------------------------------

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& b, const QColor& color) {
  // Paired with the restore at the end, so the caller gets its pen, brush and hints back whatever
  // a case sets in between. A case must therefore leave by break, not by return.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = b.width();
  // The stroke grows with the box but stays at least 1.5 px: a 22.4 px box gives about 2.04, and
  // below 16.5 px the floor applies.
  QPen pen(color, std::max<qreal>(1.5, w / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = b.center();
  // Maps fractions of the box to painter coordinates, (0, 0) being top left and (1, 1) bottom
  // right, so the shapes below hold at any size.
  auto pt = [&](qreal x, qreal y) { return QPointF(b.left() + x * w, b.top() + y * b.height()); };
  switch (glyph) {
    case Glyph::Back:
      p.drawPolyline(QPolygonF{pt(0.62, 0.2), pt(0.32, 0.5), pt(0.62, 0.8)});
      break;
    case Glyph::Forward:
    case Glyph::Chevron:
      p.drawPolyline(QPolygonF{pt(0.38, 0.2), pt(0.68, 0.5), pt(0.38, 0.8)});
      break;
    case Glyph::Share:
      p.drawLine(pt(0.5, 0.15), pt(0.5, 0.62));
      p.drawPolyline(QPolygonF{pt(0.32, 0.32), pt(0.5, 0.15), pt(0.68, 0.32)});
      p.drawPolyline(QPolygonF{pt(0.25, 0.5), pt(0.25, 0.85), pt(0.75, 0.85), pt(0.75, 0.5)});
      break;
    case Glyph::Sync: {
      const QRectF r(pt(0.2, 0.2), pt(0.8, 0.8));
      // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arcs
      // cover 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees near the arrow
      // heads.
      p.drawArc(r, 30 * 16, 150 * 16);
      p.drawArc(r, 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF{pt(0.74, 0.12), pt(0.76, 0.32), pt(0.56, 0.3)});
      p.drawPolyline(QPolygonF{pt(0.26, 0.88), pt(0.24, 0.68), pt(0.44, 0.7)});
      break;
    }
    case Glyph::Add:
      p.drawLine(pt(0.5, 0.22), pt(0.5, 0.78));
      p.drawLine(pt(0.22, 0.5), pt(0.78, 0.5));
      break;
    case Glyph::Edit:
    case Glyph::Pencil:
      p.drawLine(pt(0.25, 0.75), pt(0.7, 0.3));
      p.drawLine(pt(0.62, 0.22), pt(0.78, 0.38));
      p.drawLine(pt(0.2, 0.8), pt(0.3, 0.8));
      break;
    case Glyph::Delete:
      p.drawLine(pt(0.22, 0.3), pt(0.78, 0.3));
      p.drawLine(pt(0.42, 0.2), pt(0.58, 0.2));
      p.drawPolyline(QPolygonF{pt(0.3, 0.3), pt(0.34, 0.82), pt(0.66, 0.82), pt(0.7, 0.3)});
      break;
    case Glyph::Tune:
      for (int i = 0; i < 3; ++i) {
        const qreal y = 0.28 + i * 0.22;
        p.drawLine(pt(0.2, y), pt(0.8, y));
        p.setBrush(color);
        p.drawEllipse(pt(i == 1 ? 0.62 : 0.38, y), w * 0.06, w * 0.06);
        p.setBrush(Qt::NoBrush);
      }
      break;
    case Glyph::More:
      p.setBrush(color);
      for (int i = 0; i < 3; ++i) p.drawEllipse(pt(0.5, 0.25 + i * 0.25), w * 0.05, w * 0.05);
      break;
    case Glyph::Check:
      p.drawPolyline(QPolygonF{pt(0.24, 0.52), pt(0.42, 0.7), pt(0.76, 0.32)});
      break;
    case Glyph::Close:
      p.drawLine(pt(0.28, 0.28), pt(0.72, 0.72));
      p.drawLine(pt(0.72, 0.28), pt(0.28, 0.72));
      break;
    case Glyph::Badge: {
      // A medal: two ribbon tails under a filled disc with a ring inside.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPolygon(QPolygonF{pt(0.30, 0.52), pt(0.18, 0.94), pt(0.34, 0.86), pt(0.42, 0.98), pt(0.50, 0.60)});
      p.drawPolygon(QPolygonF{pt(0.70, 0.52), pt(0.82, 0.94), pt(0.66, 0.86), pt(0.58, 0.98), pt(0.50, 0.60)});
      const QRectF disc(pt(0.20, 0.04), pt(0.80, 0.64));
      // Drawn after the tails so that the disc covers their upper ends: they start at 0.52 of the
      // height and the disc reaches down to 0.64.
      p.drawEllipse(disc);
      p.setPen(QPen(withAlpha(Qt::black, 0.28), std::max<qreal>(1.0, w / 16)));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1));
      break;
    }
  }
  Q_UNUSED(c);
  p.restore();
}

GlyphButton::GlyphButton(Glyph glyph, const QString& tooltip, QWidget* parent, int size)
    : QWidget(parent), glyph_(glyph), size_(size) {
  setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(size, size);
  // Keys take the same path as the mouse, through click(), so listeners need only clicked().
  ui::makeKeyActivatable(this, [this] {
    if (isEnabled()) click();
  });
}

void GlyphButton::setColor(const QColor& color) {
  color_ = color;
  update();
}

void GlyphButton::setEnabledLook(bool enabled) {
  // This is more than a look: the widget is really disabled, so click() emits nothing even when
  // called from code.
  setEnabled(enabled);
  update();
}

void GlyphButton::click() {
  if (isEnabled()) Q_EMIT clicked();
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor c = isEnabled() ? color_ : withAlpha(color_, 0.25);
  // The padding is 22 % of the size on each side: a 40 px button has 8.8 px of it and a glyph box
  // of 22.4 px.
  const qreal pad = size_ * 0.22;
  paintGlyph(p, glyph_, QRectF(rect()).adjusted(pad, pad, -pad, -pad), c);
}

void GlyphButton::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the button cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

GlyphIcon::GlyphIcon(Glyph glyph, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color) {
  setFixedSize(size, size);
}

void GlyphIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintGlyph(p, glyph_, QRectF(rect()), color_);
}

// ---- ring ---------------------------------------------------------------------------

RingChart::RingChart(QList<RingSlice> slices, int diameter, double holeRadius, QWidget* parent)
    : QWidget(parent), slices_(std::move(slices)), diameter_(diameter), hole_(holeRadius) {
  setFixedSize(diameter, diameter);
}

void RingChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  double total = 0;
  for (const auto& s : slices_) total += std::max(0.0, s.value);
  const QPointF c = QRectF(rect()).center();
  const double outer = diameter_ / 2.0;
  // The ring is at most 25 px thick and grows outwards from the hole. With diameter 160 and hole
  // radius 50 it would have room for 30, takes 25 and ends at radius 75; mid is then 62.5.
  const double thickness = std::min(25.0, outer - hole_);
  const double mid = hole_ + thickness / 2.0;
  // An empty list or nothing but zeros leaves the widget blank, and the division by total below is
  // never reached with zero.
  if (total <= 0) return;
  // Turns a gap of 2 px, measured along the middle of the ring, into degrees: at mid 62.5 that is
  // about 1.83. A single slice gets no gap.
  const double gapDeg = slices_.size() > 1 ? 2.0 / (2 * M_PI * mid) * 360.0 : 0.0;
  double angle = 90.0;  // start at the top, clockwise
  QFont f = uiFont(10, 700);
  p.setFont(f);
  for (const auto& s : slices_) {
    // Values 3 and 1 get spans of 270 and 90 degrees. The angle moves on by the full span, not by
    // the shortened arc, so the gaps do not add up and the last slice ends at the top again.
    const double span = s.value / total * 360.0;
    QPainterPath path;
    const QRectF o(c.x() - hole_ - thickness, c.y() - hole_ - thickness, 2 * (hole_ + thickness), 2 * (hole_ + thickness));
    const QRectF i(c.x() - hole_, c.y() - hole_, 2 * hole_, 2 * hole_);
    // A slice narrower than the gap still shows as a sliver of 0.1 degrees.
    const double draw = std::max(0.1, span - gapDeg);
    // Outer arc clockwise (negative sweep), then the inner arc back the other way; arcTo adds the
    // joining edge and closeSubpath the last one.
    path.arcMoveTo(o, angle);
    path.arcTo(o, angle, -draw);
    path.arcTo(i, angle - draw, draw);
    path.closeSubpath();
    p.fillPath(path, s.color);
    if (!s.label.isEmpty()) {
      // The label sits at the middle of the span. The sine is subtracted because angles run
      // counter-clockwise while y grows downwards.
      const double a = (angle - span / 2.0) * M_PI / 180.0;
      const QPointF at(c.x() + mid * std::cos(a), c.y() - mid * std::sin(a));
      p.setPen(Qt::white);
      p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, s.label);
    }
    angle -= span;
  }
}

// ---- bars -----------------------------------------------------------------------------

BarChart::BarChart(QList<Bar> bars, int bandHeight, QWidget* parent)
    : QWidget(parent), bars_(std::move(bars)), band_(bandHeight) {
  bool labels = false;
  for (const auto& b : bars_) labels = labels || !b.label.isEmpty();
  // One non-empty label reserves the 22 px strip for the whole chart, so the bars keep a common
  // baseline. Without labels a band of 60 gives a height of 64, with them 86.
  labelHeight_ = labels ? 22 : 0;
  setMinimumHeight(band_ + 4 + labelHeight_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BarChart::sizeHint() const { return {int(bars_.size()) * 24, band_ + 4 + labelHeight_}; }

// Each bar is centred in an equal slot and takes 60 % of it, between 3 and 36 px. At width 280
// with 7 bars the slot is 40, the bar 24 wide with 8 px on both sides; fraction 0.5 in a band of
// 60 gives height 34 and top 30. Fraction 0 still leaves a stub of 4 px. The index must be valid,
// as it is not checked here.
QRectF BarChart::barRect(int index) const {
  const qreal slot = qreal(width()) / std::max<qsizetype>(1, bars_.size());
  const qreal w = std::clamp(slot * 0.6, 3.0, 36.0);
  const qreal h = std::min<qreal>(band_ + 4, std::clamp(bars_[index].fraction, 0.0, 1.0) * band_ + 4);
  const qreal baseline = band_ + 4;
  return QRectF(index * slot + (slot - w) / 2, baseline - h, w, h);
}

bool BarChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const qreal slot = qreal(width()) / std::max<qsizetype>(1, bars_.size());
    // The whole slot answers, not just the bar, so a tiny bar is easy to hit: with slots of 40 px,
    // x = 130 belongs to bar 3. The bounds check also covers an empty chart.
    const int i = int(help->pos().x() / slot);
    if (i >= 0 && i < bars_.size() && !bars_[i].tooltip.isEmpty())
      QToolTip::showText(help->globalPos(), bars_[i].tooltip, this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = primaryColor();
  const qreal slot = qreal(width()) / std::max<qsizetype>(1, bars_.size());
  p.setFont(uiFont(10, 600));
  for (int i = 0; i < bars_.size(); ++i) {
    const QRectF r = barRect(i);
    const qreal radius = std::min<qreal>(6, r.width() / 2);
    if (bars_[i].active) {
      // The glow goes first so that the bar is painted over it.
      drawBoxShadow(p, r, radius, withAlpha(primary, 0.35), 10);
      p.setPen(Qt::NoPen);
      p.setBrush(primary);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 13));
    }
    p.drawRoundedRect(r, radius, radius);
    if (!bars_[i].label.isEmpty()) {
      p.setPen(QColor(255, 255, 255, 130));
      // The text box is 10 px wider than the slot on both sides, so a label may run past its own
      // bar.
      p.drawText(QRectF(i * slot - 10, band_ + 8, slot + 20, 16), Qt::AlignCenter, bars_[i].label);
    }
  }
}

// ---- line -------------------------------------------------------------------------------

LineChart::LineChart(QList<double> values, QColor color, double areaOpacity, QList<bool> dots, QStringList labels,
                     int height, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), color_(color), areaOpacity_(areaOpacity), dots_(std::move(dots)),
      labels_(std::move(labels)), height_(height) {
  setMinimumHeight(height + 22);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Counts the set flags, which equals the dots painted as long as dots_ is no longer than values_.
int LineChart::dotCount() const { return int(std::count(dots_.begin(), dots_.end(), true)); }

void LineChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  double maxV = 0;
  for (double v : values_) maxV = std::max(maxV, v);
  // With no positive value the scale becomes 1, which avoids dividing by zero and puts zeros on
  // the bottom line.
  if (maxV <= 0) maxV = 1;
  const QRectF area(8, 6, width() - 16, height_ - 12);
  p.setPen(QPen(QColor(255, 255, 255, 15), 1));
  // Drawn before the check for no values, so an empty chart still shows its grid.
  for (int g = 0; g <= 4; ++g) p.drawLine(QPointF(area.left(), area.top() + area.height() * g / 4),
                                         QPointF(area.right(), area.top() + area.height() * g / 4));
  const int n = int(values_.size());
  auto at = [&](int i) {
    // A lone value sits in the middle, since n - 1 would be zero. For height 120 the area runs
    // from y 6 to 114, so a value of half the maximum lands at 60.
    const qreal x = n > 1 ? area.left() + area.width() * i / (n - 1) : area.center().x();
    return QPointF(x, area.bottom() - values_[i] / maxV * area.height());
  };
  if (n == 0) return;
  QPainterPath line;
  line.moveTo(at(0));
  for (int i = 1; i < n; ++i) line.lineTo(at(i));
  // The area is closed on a copy; closing line itself would stroke the sides and the bottom as
  // well.
  QPainterPath fill = line;
  fill.lineTo(at(n - 1).x(), area.bottom());
  fill.lineTo(at(0).x(), area.bottom());
  fill.closeSubpath();
  p.fillPath(fill, verticalGradient(area, {{0, withAlpha(color_, areaOpacity_)}, {1, withAlpha(color_, 0)}}));
  p.setPen(QPen(color_, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(line);
  // Set only after drawPath, which would otherwise fill the open line with the solid colour.
  p.setBrush(color_);
  p.setPen(Qt::NoPen);
  // value(i) yields false past the end, so dots_ may be shorter than values_; the label loop below
  // checks its own bound for the same reason.
  for (int i = 0; i < n; ++i)
    if (dots_.value(i)) p.drawEllipse(at(i), 3.5, 3.5);
  p.setPen(QColor(255, 255, 255, 130));
  p.setFont(uiFont(10, 600));
  for (int i = 0; i < n && i < labels_.size(); ++i)
    if (!labels_[i].isEmpty())
      p.drawText(QRectF(at(i).x() - 24, height_ + 2, 48, 18), Qt::AlignCenter, labels_[i]);
}

// ---- switch ------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(const QColor& activeColor, QWidget* parent) : QWidget(parent), color_(activeColor) {
  setFixedSize(44, 26);
  setCursor(Qt::PointingHandCursor);
  // The check belongs here because toggle(), unlike GlyphButton::click(), flips the switch even
  // when it is disabled.
  ui::makeKeyActivatable(this, [this] {
    if (isEnabled()) toggle();
  });
}

void ToggleSwitch::setOn(bool on) {
  // Emits nothing, so code can show a stored state without setting off the handlers of toggled().
  on_ = on;
  update();
}

void ToggleSwitch::toggle() {
  // The state changes before the signal, so a handler that reads isOn() sees the value it was
  // passed.
  on_ = !on_;
  update();
  Q_EMIT toggled(on_);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 4, -1, -4);
  p.setPen(Qt::NoPen);
  p.setBrush(on_ ? withAlpha(color_, 0.45) : QColor(255, 255, 255, 40));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // At height 26 the knob is 22 px wide and moves from x = 2 to x = 20. The track is 18 px high,
  // so the knob stands out 2 px above and below it.
  const qreal d = height() - 4;
  const QRectF knob(on_ ? width() - d - 2 : 2, 2, d, d);
  p.setBrush(on_ ? color_ : QColor(200, 200, 210));
  p.drawEllipse(knob);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

// ---- legends ------------------------------------------------------------------------------

QWidget* legendRow(const QColor& color, const QString& name, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("legendRow"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* dot = new QWidget(row);
  dot->setFixedSize(10, 10);
  // HexArgb keeps the alpha of the colour, which the default name() would drop.
  dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(color.name(QColor::HexArgb)));
  auto* n = textLabel(name, 13, 500, Qt::white, row);
  n->setObjectName(QStringLiteral("legendName"));
  n->setMinimumWidth(40);
  // Ignored keeps a long name from widening the row: the name gets what the mark and the value
  // leave over, but at least 40 px.
  n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* v = textLabel(value, 13, 600, QColor(255, 255, 255, 170), row);
  v->setObjectName(QStringLiteral("legendValue"));
  h->addWidget(dot);
  h->addWidget(n, 1);
  h->addWidget(v);
  return row;
}

QWidget* pageTopBar(QWidget* page, const QString& title, const QList<QWidget*>& actions) {
  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("topBar"));
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(8, 8, 12, 4);
  auto* back = new GlyphButton(Glyph::Back, QStringLiteral("Back"), bar, 40);
  back->setObjectName(QStringLiteral("backButton"));
  back->setColor(currentTheme().text);
  // The navigator is looked up at the click, not while the bar is built, so the page may be put
  // into one later. With none found the click does nothing.
  QObject::connect(back, &GlyphButton::clicked, page, [page] {
    if (auto* nav = Navigator::of(page)) nav->popRouteOf(page);
  });
  h->addWidget(back);
  auto* t = textLabel(title, 20, 700, currentTheme().text, bar);
  t->setObjectName(QStringLiteral("pageTitle"));
  h->addWidget(t, 1);
  for (auto* a : actions) {
    // The bar becomes the parent of the actions, so they are deleted with it.
    a->setParent(bar);
    h->addWidget(a);
  }
  return bar;
}

DialogPanel::DialogPanel(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(14);
  auto* t = textLabel(title, 19, 700, Qt::white, this);
  t->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(t);
  // A layout of its own between title and buttons, so rows added to body() after addActions still
  // appear above the buttons.
  body_ = new QVBoxLayout;
  body_->setSpacing(10);
  col->addLayout(body_);
}

void DialogPanel::addActions(const QList<QWidget*>& buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->setSpacing(8);
  for (auto* b : buttons) row->addWidget(b);
  // The cast relies on the constructor having installed a QVBoxLayout; change both together.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  // Enter in a field of the panel presses its last (main) button.
  QWidget* main = buttons.isEmpty() ? nullptr : buttons.last();
  if (!main) return;
  // Only fields already in the panel are found. Call this once, with the main button last: a
  // second call would connect the same fields again, and Enter would then press the main button of
  // both rows.
  for (auto* field : findChildren<QLineEdit*>()) {
    connect(field, &QLineEdit::returnPressed, main, [main] {
      // Enter does nothing while the main button is disabled or hidden. A widget that is neither
      // of the two button types below is ignored too.
      if (!main->isEnabled() || !main->isVisible()) return;
      if (auto* flat = qobject_cast<FlatButton*>(main))
        flat->click();
      else if (auto* button = qobject_cast<QAbstractButton*>(main))
        button->click();
    });
  }
}

int DialogPanel::heightForWidth(int width) const {
  // A layout in which no item trades width for height has no useful answer for a width, so its
  // size hint stands in.
  return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

void DialogPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  p.setBrush(QColor(0x1E, 0x1E, 0x24));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

FlatButton* dialogButton(const QString& text, const QColor& fill, QWidget* parent) {
  auto* b = new FlatButton(text, parent);
  b->setFill(fill);
  b->setTextFont(uiFont(14, 600));
  b->setPadding(10, 18);
  b->setCornerRadius(10);
  return b;
}

namespace {
// Puts the ring beside the legend or above it, depending on its own width. The layout is installed
// on this widget, so the ring and the legend rows become its children and are deleted with it.
class ResponsiveRing : public QWidget {
 public:
  ResponsiveRing(RingChart* ring, const QList<QWidget*>& legend, int wideFrom, QWidget* parent)
      : QWidget(parent), wideFrom_(wideFrom) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(20);
    box_->addWidget(ring, 0, Qt::AlignCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(8);
    for (auto* w : legend) col->addWidget(w);
    box_->addLayout(col, 1);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    // Decided afresh at each resize: with wideFrom 420, a width of 420 is side by side and 419 is
    // stacked. The direction given in the constructor holds only until the first resize.
    box_->setDirection(width() >= wideFrom_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QWidget::resizeEvent(e);
  }

 private:
  QBoxLayout* box_;
  int wideFrom_;
};
}  // namespace

QWidget* ringWithLegend(RingChart* ring, const QList<QWidget*>& legend, int wideFrom, QWidget* parent) {
  return new ResponsiveRing(ring, legend, wideFrom, parent);
}

}  // namespace orv::ui
