/*
 * Draws the rows, cards and small controls of the settings drawer and turns mouse releases into
 * callbacks. The tappable controls share isTapRelease(), and icons come from paintSettingsGlyph(),
 * which draws simple figures on a 24-unit grid. SettingsSwitchTile extends SettingsActionTile by
 * placing a SettingsSwitch in its trailing area. A tap only runs a callback or reports the wanted
 * value; what is shown changes when the owner calls a setter. SettingsCard stacks the rows and
 * keeps them clear of the border it paints.
 */
#include "settings/ui/SettingsTiles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"

namespace orv {

using ui::withAlpha;

// Qt sends the release to the widget that took the press, even when the pointer has left it. The
// check against the rectangle therefore lets the user cancel a tap by dragging off before letting
// go.
bool isTapRelease(QMouseEvent* e, const QWidget* w) {
  return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

// Draws one icon in color, scaled to the shorter side of box and centred in it. The painter's
// transform, pen and brush are saved and restored, so callers can go on painting in their own
// coordinates.
void paintSettingsGlyph(QPainter& p, SettingsGlyph glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  // Coordinates below are on a 24-unit grid centred in the box.
  p.translate(c.x() - s / 2, c.y() - s / 2);
  // The pen scales along with the grid: in an 18 px box the factor is 0.75, so the 2-unit stroke
  // becomes 1.5 px wide.
  p.scale(s / 24.0, s / 24.0);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case SettingsGlyph::Font:
      p.drawLine(QPointF(5, 20), QPointF(12, 4));
      p.drawLine(QPointF(12, 4), QPointF(19, 20));
      p.drawLine(QPointF(8, 14), QPointF(16, 14));
      break;
    case SettingsGlyph::DigitSize:
      p.drawRect(QRectF(4, 6, 16, 12));
      p.drawLine(QPointF(8, 10), QPointF(8, 14));
      p.drawLine(QPointF(12, 10), QPointF(16, 10));
      p.drawLine(QPointF(16, 10), QPointF(16, 14));
      p.drawLine(QPointF(12, 14), QPointF(16, 14));
      break;
    case SettingsGlyph::Flip:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case SettingsGlyph::Coffee:
      p.drawRoundedRect(QRectF(4, 8, 12, 11), 2, 2);
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. From -90 over
      // 180 degrees gives the right half of the circle, the cup's handle.
      p.drawArc(QRectF(13, 10, 6, 6), -90 * 16, 180 * 16);
      p.drawLine(QPointF(8, 3), QPointF(8, 5));
      p.drawLine(QPointF(12, 3), QPointF(12, 5));
      break;
    case SettingsGlyph::Buddy:
      p.drawEllipse(QPointF(9, 8), 3, 3);
      p.drawEllipse(QPointF(16, 9), 2.5, 2.5);
      p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
      p.drawArc(QRectF(12, 14, 9, 8), 0, 180 * 16);
      break;
    case SettingsGlyph::Immersive:
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
      p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
      p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
      break;
    case SettingsGlyph::Bell: {
      QPainterPath b;
      b.moveTo(6, 17);
      b.lineTo(6, 11);
      b.cubicTo(6, 4, 18, 4, 18, 11);
      b.lineTo(18, 17);
      b.closeSubpath();
      p.drawPath(b);
      p.drawLine(QPointF(4, 17), QPointF(20, 17));
      p.drawArc(QRectF(10, 17, 4, 4), 180 * 16, 180 * 16);
      break;
    }
    case SettingsGlyph::Help:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // The arc runs from -30 degrees over the top to 180. Its centre is (12, 9.5) and its radius
      // 3, so it starts at about (14.6, 11), where the next line takes over to form the hook.
      p.drawArc(QRectF(9, 6.5, 6, 6), -30 * 16, 210 * 16);
      p.drawLine(QPointF(14.6, 11), QPointF(12, 13.5));
      p.drawLine(QPointF(12, 13.5), QPointF(12, 14.5));
      p.drawPoint(QPointF(12, 17.5));
      break;
    case SettingsGlyph::Shield: {
      QPainterPath sh;
      sh.moveTo(12, 3);
      sh.lineTo(19, 6);
      sh.lineTo(19, 11);
      sh.cubicTo(19, 16, 15, 19.5, 12, 21);
      sh.cubicTo(9, 19.5, 5, 16, 5, 11);
      sh.lineTo(5, 6);
      sh.closeSubpath();
      p.drawPath(sh);
      p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(11, 14), QPointF(15, 10)}));
      break;
    }
    case SettingsGlyph::CloudSync: {
      QPainterPath cl;
      cl.moveTo(7, 18);
      cl.cubicTo(2, 18, 2, 11, 7, 11);
      cl.cubicTo(8, 5, 17, 5, 17.5, 11);
      cl.cubicTo(22, 11, 22, 18, 17, 18);
      cl.closeSubpath();
      p.drawPath(cl);
      p.drawLine(QPointF(12, 16), QPointF(12, 11));
      p.drawPolyline(QPolygonF({QPointF(10, 13), QPointF(12, 11), QPointF(14, 13)}));
      break;
    }
    case SettingsGlyph::Logout:
      p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20)}));
      p.drawLine(QPointF(9, 12), QPointF(20, 12));
      p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
      break;
    case SettingsGlyph::Delete:
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawLine(QPointF(9, 6), QPointF(10, 3.5));
      p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
      p.drawLine(QPointF(14, 3.5), QPointF(15, 6));
      p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6)}));
      p.drawLine(QPointF(10, 10), QPointF(10, 16));
      p.drawLine(QPointF(14, 10), QPointF(14, 16));
      break;
    case SettingsGlyph::Person:
      p.drawEllipse(QPointF(12, 8), 4, 4);
      p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
      break;
    case SettingsGlyph::Edit:
      p.drawLine(QPointF(5, 19), QPointF(6, 15));
      p.drawLine(QPointF(6, 15), QPointF(16, 5));
      p.drawLine(QPointF(16, 5), QPointF(19, 8));
      p.drawLine(QPointF(19, 8), QPointF(9, 18));
      p.drawLine(QPointF(9, 18), QPointF(5, 19));
      break;
    case SettingsGlyph::Store:
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(6, 4), QPointF(18, 4), QPointF(20, 9)}));
      p.drawLine(QPointF(4, 9), QPointF(20, 9));
      p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 20), QPointF(19, 20), QPointF(19, 9)}));
      p.drawRect(QRectF(10, 14, 4, 6));
      break;
    case SettingsGlyph::Chevron:
      p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
      break;
    case SettingsGlyph::ExpandMore:
      p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
      break;
    case SettingsGlyph::ExpandLess:
      p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
      break;
    case SettingsGlyph::Flame: {
      // Unlike the other glyphs this one is filled, so the outline pen is switched off. The inner
      // flame keeps its own yellow whatever color is passed.
      p.setPen(Qt::NoPen);
      QPainterPath f;
      f.moveTo(12, 2);
      f.cubicTo(13, 7, 19, 9, 19, 15);
      f.cubicTo(19, 19, 16, 22, 12, 22);
      f.cubicTo(8, 22, 5, 19, 5, 15);
      f.cubicTo(5, 11, 8, 10, 9, 7);
      f.cubicTo(10, 9, 11, 10, 11.5, 11);
      f.cubicTo(12.5, 8, 12.5, 5, 12, 2);
      p.setBrush(color);
      p.drawPath(f);
      QPainterPath inner;
      inner.moveTo(12, 12);
      inner.cubicTo(13, 15, 16, 16, 15.5, 18.5);
      inner.cubicTo(15, 20.5, 9, 20.5, 8.5, 18.5);
      inner.cubicTo(8.3, 16.5, 11, 15.5, 12, 12);
      p.setBrush(QColor(0xFFD54F));
      p.drawPath(inner);
      break;
    }
    case SettingsGlyph::Lock:
      p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
      // The half ellipse ends at y = 10, and the two short lines below carry it down to the body's
      // top edge at y = 11.
      p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
      p.drawLine(QPointF(8, 10), QPointF(8, 11));
      p.drawLine(QPointF(16, 10), QPointF(16, 11));
      break;
    case SettingsGlyph::Check:
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
      break;
    case SettingsGlyph::Grade:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
      p.drawLine(QPointF(9, 8), QPointF(15, 8));
      p.drawLine(QPointF(9, 12), QPointF(15, 12));
      p.drawLine(QPointF(9, 16), QPointF(12, 16));
      break;
  }
  p.restore();
}

// ------------------------------------------------------------------ GlyphView

GlyphView::GlyphView(SettingsGlyph glyph, QColor color, int size, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color) {
  setFixedSize(size, size);
  // Lets clicks pass through to the widget below, so a tap on a row's chevron counts as a tap on
  // the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setColor(const QColor& color) {
  color_ = color;
  update();
}

void GlyphView::setGlyph(SettingsGlyph glyph) {
  glyph_ = glyph;
  update();
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSettingsGlyph(p, glyph_, rect(), color_);
}

// --------------------------------------------------------- SettingsActionTile

namespace {
constexpr int kIconBox = 36;
constexpr int kTileHPad = 14;
constexpr int kTileVPad = 11;
}  // namespace

// The icon is painted in paintEvent(), while the texts and the trailing area are child widgets in
// a layout. An empty onTap gives a passive row without chevron or hand cursor, which
// SettingsSwitchTile uses to put its switch there instead.
SettingsActionTile::SettingsActionTile(SettingsGlyph icon, QColor color, const QString& title, const QString& subtitle,
                                       std::function<void()> onTap, bool isLast, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      color_(color),
      title_(title),
      subtitle_(subtitle),
      onTap_(std::move(onTap)),
      isLast_(isLast) {
  auto* row = new QHBoxLayout(this);
  // The left margin keeps the texts clear of the painted icon: 14 + 36 + 12 = 62 px. The extra
  // pixel at the bottom belongs to the separator.
  row->setContentsMargins(kTileHPad + kIconBox + 12, kTileVPad, kTileHPad, kTileVPad + 1);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleView_ = new ui::TextBlock(title, this);
  titleView_->setTextFont(ui::uiFont(13.5, 600));
  titleView_->setColor(Qt::white);
  titleView_->setElide(true);
  subtitleView_ = new ui::TextBlock(subtitle, this);
  subtitleView_->setTextFont(ui::uiFont(11));
  subtitleView_->setColor(withAlpha(Qt::white, 0.4));
  subtitleView_->setElide(true);
  // A hidden subtitle takes no space in the layout, so a row with only a title keeps it centred
  // beside the icon.
  subtitleView_->setVisible(!subtitle.isEmpty());
  texts->addWidget(titleView_);
  texts->addWidget(subtitleView_);
  row->addLayout(texts, 1);
  trailing_ = new QWidget(this);
  auto* trailingRow = new QHBoxLayout(trailing_);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  if (onTap_) {
    trailingRow->addWidget(new GlyphView(SettingsGlyph::Chevron, withAlpha(Qt::white, 0.3), 18, trailing_));
    setCursor(Qt::PointingHandCursor);
  }
  row->addWidget(trailing_);
  // The icon box with padding above and below plus the separator: 36 + 22 + 1 = 59 px.
  setMinimumHeight(kIconBox + 2 * kTileVPad + 1);
}

void SettingsActionTile::setSubtitle(const QString& subtitle) {
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  subtitleView_->setText(subtitle);
  subtitleView_->setVisible(!subtitle.isEmpty());
}

void SettingsActionTile::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

// The row does not know its neighbours. Whoever hides or shows the rows after it has to update
// this mark, or the separator ends up in the wrong place.
void SettingsActionTile::setLast(bool last) {
  isLast_ = last;
  update();
}

void SettingsActionTile::tap() {
  if (!onTap_) return;
  ui::hapticSelectionClick();
  // The local copy keeps the callback and what it captured alive until it returns, even when the
  // member is destroyed with the row. No member may be used after the call.
  auto action = onTap_;  // the action may delete this row
  action();
}

void SettingsActionTile::mouseReleaseEvent(QMouseEvent* e) {
  if (isTapRelease(e, this)) tap();
}

void SettingsActionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centred in the height without the separator's pixel. At the minimum height of 59 the top is
  // (59 - 1 - 36) / 2 = 11, the same as the vertical padding.
  const QRectF box(kTileHPad, (height() - 1 - kIconBox) / 2.0, kIconBox, kIconBox);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(color_, 0.13));
  p.drawRoundedRect(box, 11, 11);
  paintSettingsGlyph(p, icon_, box.adjusted(9, 9, -9, -9), color_);
  if (!isLast_) p.fillRect(QRectF(0, height() - 1, width(), 1), withAlpha(Qt::white, 0.06));
}

// ------------------------------------------------------------- SettingsSwitch

SettingsSwitch::SettingsSwitch(QWidget* parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("settingsSwitch"));
  setFixedSize(54, 34);
  setCursor(Qt::PointingHandCursor);
  const ui::ThemeColors& theme = ui::currentTheme();
  accent_ = theme.accent;
  glow_ = theme.accentSecondary;
  anim_->setDuration(240);
  anim_->setEasingCurve(ui::cubicBezier(0.215, 0.61, 0.355, 1.0));
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    pos_ = v.toDouble();
    update();
  });
}

// This is what moves the knob; a tap alone does not. The value changes at once, while pos_ follows
// over the animation, so value_ and the drawn position can differ for up to 240 ms.
void SettingsSwitch::setValue(bool on) {
  if (on == value_) return;
  value_ = on;
  anim_->stop();
  // Starting from the drawn position instead of 0 or 1 means that a change in mid-move turns the
  // knob round where it is, without a jump.
  anim_->setStartValue(pos_);
  anim_->setEndValue(on ? 1.0 : 0.0);
  // A switch that is not on screen goes straight to its end position, so a drawer does not open
  // with its switches still sliding.
  if (isVisible()) {
    anim_->start();
  } else {
    pos_ = on ? 1.0 : 0.0;
    update();
  }
}

void SettingsSwitch::setAccent(const QColor& color, const QColor& glow) {
  accent_ = color;
  glow_ = glow;
  update();
}

// Only asks for the opposite value and leaves value_ as it is. If the owner refuses the change,
// the switch stays put; if it accepts, it has to call setValue().
void SettingsSwitch::tap() {
  ui::hapticSelectionClick();
  Q_EMIT changeRequested(!value_);
}

void SettingsSwitch::mouseReleaseEvent(QMouseEvent* e) {
  if (isTapRelease(e, this)) tap();
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The widget leaves room around the 46 x 26 track for the glow.
  const QRectF track((width() - 46) / 2.0, (height() - 26) / 2.0, 46, 26);
  const QColor off = withAlpha(Qt::white, 0.12);
  // Blends each channel, opacity included, by the knob's position. For an opaque accent the
  // opacity goes from 0.12 to 1, so halfway it is 0.56.
  auto mix = [this](double a, double b) { return a + (b - a) * pos_; };
  QColor fill;
  fill.setRgbF(mix(off.redF(), accent_.redF()), mix(off.greenF(), accent_.greenF()), mix(off.blueF(), accent_.blueF()),
               mix(off.alphaF(), accent_.alphaF()));
  // The glow grows with the position and is left out near the off end, where it could not be seen.
  if (pos_ > 0.01) ui::drawBoxShadow(p, track, 13, withAlpha(glow_, 0.45 * pos_), 10);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(track, 13, 13);
  p.setBrush(Qt::white);
  // The 20 px knob keeps 3 px to the track's edge at both ends: its left side moves from 3 to 23,
  // and 23 + 20 + 3 = 46, the track's width.
  p.drawEllipse(QRectF(track.x() + 3 + 20 * pos_, track.y() + 3, 20, 20));
}

// --------------------------------------------------------- SettingsSwitchTile

SettingsSwitchTile::SettingsSwitchTile(SettingsGlyph icon, QColor color, const QString& title, const QString& subtitle,
                                       bool value, std::function<void(bool)> onChange, bool isLast, QWidget* parent)
    : SettingsActionTile(icon, color, title, subtitle, {}, isLast, parent), switch_(new SettingsSwitch(trailing_)) {
  // The base class has created trailing_ with an empty row layout, because no onTap was passed to
  // it. Only the switch reacts to taps here, not the rest of the row.
  trailing_->layout()->addWidget(switch_);
  // The widget is not shown yet, so the starting value is set without an animation.
  switch_->setValue(value);
  connect(switch_, &SettingsSwitch::changeRequested, this, [onChange = std::move(onChange)](bool v) {
    if (onChange) onChange(v);
  });
}

bool SettingsSwitchTile::value() const { return switch_->value(); }
void SettingsSwitchTile::setValue(bool on) { switch_->setValue(on); }
void SettingsSwitchTile::setAccent(const QColor& color, const QColor& glow) { switch_->setAccent(color, glow); }

// ------------------------------------------------------------ SettingsStatTile

SettingsStatTile::SettingsStatTile(QWidget* icon, const QString& value, const QString& label, QColor color,
                                   QWidget* parent)
    : QWidget(parent), color_(color) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 7, 12, 7);
  row->setSpacing(7);
  // The tile becomes the icon's owner and deletes it along with itself. The icon must not be null.
  icon->setParent(this);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  value_ = new ui::TextBlock(value, this);
  value_->setTextFont(ui::uiFont(14, 800));
  value_->setColor(color);
  value_->setElide(true);
  auto* labelView = new ui::TextBlock(label, this);
  labelView->setTextFont(ui::uiFont(9, 700, 1.0));
  labelView->setColor(withAlpha(color, 0.65));
  col->addWidget(value_);
  col->addWidget(labelView);
  row->addLayout(col);
}

QString SettingsStatTile::valueText() const { return value_->text(); }
void SettingsStatTile::setValueText(const QString& value) {
  if (value != value_->text()) value_->setText(value);
}

void SettingsStatTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(color_, 0.24), 1));
  p.setBrush(withAlpha(color_, 0.10));
  // The half-pixel inset puts the middle of the 1 px pen on pixel centres, which keeps the
  // straight edges sharp and the border inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---------------------------------------------------------- SettingsIconButton

SettingsIconButton::SettingsIconButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("editNameButton"));
  setFixedSize(26, 26);
  setCursor(Qt::PointingHandCursor);
}

void SettingsIconButton::tap() {
  if (onTap_) onTap_();
}

void SettingsIconButton::mouseReleaseEvent(QMouseEvent* e) {
  if (isTapRelease(e, this)) tap();
}

void SettingsIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(Qt::white, 0.08));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  paintSettingsGlyph(p, SettingsGlyph::Edit, QRectF(6, 6, 14, 14), withAlpha(Qt::white, 0.6));
}

// -------------------------------------------------------- headers and cards

namespace {
class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), withAlpha(Qt::white, 0.06)); }
};
}  // namespace

QWidget* makeSectionHeader(const QString& title, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("sectionHeader"));
  // Keeps the title readable from outside without reaching for the text block. The object name is
  // the same for each header, and a caller may replace it.
  header->setProperty("title", title);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 18, 20, 8);
  row->setSpacing(10);
  auto* text = new ui::TextBlock(title, header);
  text->setTextFont(ui::uiFont(10, 700, 2.2));
  text->setColor(withAlpha(Qt::white, 0.28));
  row->addWidget(text);
  // The stretch factor gives the line the width that the title leaves over.
  row->addWidget(new Hairline(header), 1, Qt::AlignVCenter);
  return header;
}

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(17, 5, 17, 5);  // 16 px outer margin plus the 1-px border
  col->setSpacing(0);
}

// The card owns the row from here on and places it below the earlier ones.
void SettingsCard::addRow(QWidget* row) {
  row->setParent(this);
  layout()->addWidget(row);
}

// takeAt() hands over the layout item but not the widget, so both are released separately.
// deleteLater() puts the widget's end off until control is back in the event loop, so a row may
// clear the card from its own callback.
void SettingsCard::clearRows() {
  while (QLayoutItem* item = layout()->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

void SettingsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(Qt::white, 0.09), 1));
  p.setBrush(withAlpha(Qt::white, 0.05));
  // Matches the layout margins: the border is drawn around 16.5 and 4.5, so it covers pixels 16 to
  // 17 and 4 to 5, and the rows start right inside it.
  p.drawRoundedRect(QRectF(rect()).adjusted(16.5, 4.5, -16.5, -4.5), 18, 18);
}

// ------------------------------------------------------------ SettingsGlowBlob

SettingsGlowBlob::SettingsGlowBlob(QWidget* parent) : QWidget(parent) {
  setFixedSize(260, 260);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsGlowBlob::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void SettingsGlowBlob::setT(double t) {
  // qFuzzyCompare measures the difference relative to the values, so it is no use near 0, which
  // the phase reaches in each cycle. Adding 1 to both sides moves the comparison into 1 to 2 and
  // still skips needless repaints.
  if (qFuzzyCompare(t + 1, t_ + 1)) return;
  t_ = t;
  update();
}

void SettingsGlowBlob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  p.setPen(Qt::NoPen);
  // Fades from the centre to nothing at the edge, 130 px out. The phase moves the centre's opacity
  // between 0.11 and 0.18; at 0.5 it is 0.145.
  p.setBrush(ui::radialGradient(r.center(), r.width() / 2,
                                ui::evenStops({withAlpha(color_, 0.11 + 0.07 * t_), withAlpha(color_, 0.0)})));
  p.drawEllipse(r);
}

}  // namespace orv
