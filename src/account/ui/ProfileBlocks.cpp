/*
 * Supplies small painted building blocks for profile pages: colours, labels, a rounded card, a
 * clickable base widget and a pill built on it. The widgets paint themselves from stored colours,
 * so a theme change reaches them only when the owner calls setColors or setLook again.
 */
#include "account/ui/ProfileBlocks.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/ThemeProvider.h"

namespace orv::profileui {

// A given theme supplies its selected style and accent; with null, the app-wide current theme is
// used.
ProfileColors currentProfileColors(const ThemeProvider* theme) {
  if (theme) {
    const RoomStyle& style = theme->selectedStyle();
    const RoomStyleAccent& accent = theme->currentAccent();
    return {style.gradient[0], style.gradient[1], accent.color, accent.secondaryColor};
  }
  const ui::ThemeColors& t = ui::currentTheme();
  return {t.gradient[0], t.gradient[1], t.accent, t.accentSecondary};
}

// Sets both text roles and leaves the rest of the label's palette as it was.
void setLabelColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  label->setPalette(pal);
}

QLabel* plainLabel(const QString& text, double sizePx, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Set before the text, so the text is never examined for markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(ui::uiFont(sizePx, weight));
  setLabelColor(label, color);
  return label;
}

Card::Card(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void Card::setColors(const QColor& fill, const QColor& border) {
  fill_ = fill;
  border_ = border;
  update();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A fully transparent border means no outline at all.
  p.setPen(border_.alpha() ? QPen(border_, 1) : Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

Tappable::Tappable(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

// Releasing outside the widget cancels the click, as with ordinary buttons.
void Tappable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void Tappable::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Q_EMIT clicked();
    return;
  }
  // Other keys go to the base class, so Tab and shortcuts keep working.
  QWidget::keyPressEvent(event);
}

Pill::Pill(const QString& text, QWidget* parent) : Tappable(parent), text_(text), font_(ui::uiFont(11, 600)) {}

void Pill::setLook(const QColor& fill, const QColor& border, const QColor& textColor) {
  fill_ = fill;
  border_ = border;
  textColor_ = textColor;
  update();
}

void Pill::setTextFont(const QFont& font) {
  font_ = font;
  // The size hint depends on the font, so the layout must ask again.
  updateGeometry();
}

void Pill::setPadding(int horizontal, int vertical) {
  padH_ = horizontal;
  padV_ = vertical;
  updateGeometry();
}

// A text 50 wide and 14 high with padding (10, 4) gives 70 by 22.
QSize Pill::sizeHint() const {
  const QFontMetrics fm(font_);
  return {fm.horizontalAdvance(text_) + 2 * padH_, fm.height() + 2 * padV_};
}

void Pill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(border_.alpha() ? QPen(border_, 1) : Qt::NoPen);
  p.setBrush(fill_);
  // A radius of half the height makes the ends full half circles.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(font_);
  p.setPen(textColor_);
  p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace orv::profileui
