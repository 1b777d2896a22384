/*
 * Paints and drives the side rail as one widget without child widgets. destinationRect() is the
 * shared geometry that painting, clicks, hover and tooltips all ask for a tile's place. Two
 * animations carry the state that changes over time: one moves width_ and with it the widget's
 * fixed width, the other blends the values in highlight_ towards selected_. A left click runs
 * setSelectedIndex() and then emits destinationSelected(); a call to setSelectedIndex() from
 * outside changes the look without emitting.
 */
#include "app/NavigationRail.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"

namespace orv {

namespace {
constexpr int kTopGap = 18;
constexpr int kLogo = 42;
constexpr int kLogoGap = 28;
constexpr int kTileWidth = 64;
constexpr int kTileGap = 4;
constexpr int kIcon = 23;
// Indexed by the same number as labels_, so both lists need the same length and order.
const ui::Icon kIcons[] = {ui::Icon::Timer, ui::Icon::Groups, ui::Icon::Trophy, ui::Icon::Cards};
}  // namespace

NavigationRail::NavigationRail(QWidget* parent)
    : QWidget(parent),
      labels_({QStringLiteral("Timer"), QStringLiteral("Rooms"), QStringLiteral("Rank"), QStringLiteral("Recall")}),
      highlight_(4, 0.0),
      widthAnim_(new QVariantAnimation(this)),
      highlightAnim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("navigationRail"));
  setMouseTracking(true);
  setFixedWidth(kWidth);
  highlight_[0] = 1.0;
  widthAnim_->setDuration(400);
  widthAnim_->setEasingCurve(ui::easeInOutExpo());
  // width_ keeps the fractional value for painting, while the layout gets it rounded to whole
  // pixels at each step.
  connect(widthAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    width_ = v.toDouble();
    setFixedWidth(int(std::round(width_)));
    update();
  });
  highlightAnim_->setDuration(280);
  highlightAnim_->setEasingCurve(ui::easeOutCubic());
  highlightAnim_->setStartValue(0.0);
  highlightAnim_->setEndValue(1.0);
  // Blends each tile from its saved value to 1 for the selected tile or 0 for the others. Going
  // from tile 0 to tile 2, at t = 0.25 tile 0 stands at 0.75 and tile 2 at 0.25. The target is
  // read from selected_ at each step, so selected_ must be set before the animation starts.
  connect(highlightAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    for (size_t i = 0; i < highlight_.size(); ++i) {
      const double target = int(i) == selected_ ? 1.0 : 0.0;
      highlight_[i] = highlightFrom_[i] + (target - highlightFrom_[i]) * t;
    }
    update();
  });
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize NavigationRail::sizeHint() const { return {int(width_), 600}; }

void NavigationRail::setSelectedIndex(int index) {
  if (index < 0 || index >= labels_.size() || index == selected_) return;
  selected_ = index;
  // The present values become the new starting point, so a second change in the middle of a fade
  // goes on from what is on screen instead of jumping.
  highlightFrom_ = highlight_;
  // start() does nothing on a running animation, so it has to be stopped first to begin again at
  // 0.
  highlightAnim_->stop();
  highlightAnim_->start();
  update();
}

void NavigationRail::setRailHidden(bool hidden, bool animate) {
  if (hidden == hidden_) return;
  // The flag flips at once, ahead of the width, so clicks are refused from the moment hiding
  // begins. Stopping the animation next keeps a running one from overwriting the width set below.
  hidden_ = hidden;
  widthAnim_->stop();
  if (!animate) {
    width_ = hidden ? 0.0 : double(kWidth);
    setFixedWidth(int(width_));
    update();
    return;
  }
  // Starts from the current width, so a reversal halfway, say at 40 px, grows back from 40 and not
  // from 0.
  widthAnim_->setStartValue(width_);
  widthAnim_->setEndValue(hidden ? 0.0 : double(kWidth));
  widthAnim_->start();
}

QRect NavigationRail::destinationRect(int index) const {
  // Measured with the bold font whether or not the tile is selected, so a selection never shifts
  // the tiles. With a font height of 13 a tile is 10 + 23 + 4 + 13 + 10 = 60 px high; tile 0 then
  // starts at y = 18 + 42 + 28 = 88 and tile 2 at 88 + 2 * 64 = 216.
  const QFontMetrics fm(ui::uiFont(10, 700, 0.2));
  const int tileH = 10 + kIcon + 4 + fm.height() + 10;
  const int y = kTopGap + kLogo + kLogoGap + index * (tileH + kTileGap);
  return QRect((kWidth - kTileWidth) / 2, y, kTileWidth, tileH);
}

void NavigationRail::paintEvent(QPaintEvent*) {
  if (width_ < 1) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ThemeColors& t = ui::currentTheme();
  p.fillRect(rect(), ui::verticalGradient(rect(), ui::evenStops({t.gradient[0], t.gradient[1]})));
  // Drawn before the translation below, so the line stays on the rail's real right edge during the
  // animation.
  p.fillRect(QRectF(width() - 1, 0, 1, height()), ui::withAlpha(t.accent, 0.12));
  // Content is laid out at the full width and clipped while the rail animates.
  p.setClipRect(rect());
  // At a width of 44 everything moves 44 px to the left, so the content slides out under the left
  // edge. mousePressEvent() undoes the same shift.
  p.translate(width_ - kWidth, 0);
  const QRectF logo((kWidth - kLogo) / 2.0, kTopGap, kLogo, kLogo);
  p.setPen(QPen(ui::withAlpha(t.accent, 0.30), 1));
  p.setBrush(ui::withAlpha(t.accent, 0.14));
  // The half-pixel inset keeps the 1 px outline inside the tile and on whole pixels.
  p.drawRoundedRect(logo.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  ui::paintIcon(p, ui::Icon::Bolt, QRectF(logo.center() - QPointF(11, 11), QSizeF(22, 22)), t.accent);

  for (int i = 0; i < labels_.size(); ++i) {
    const QRect tile = destinationRect(i);
    const bool selected = i == selected_;
    const double h = highlight_[size_t(i)];
    // A highlight that is still fading wins over the hover tint, so the two are never painted on
    // top of each other.
    if (h > 0.001) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(t.accent, 0.14 * h));
      p.drawRoundedRect(tile, 16, 16);
    } else if (i == hover_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(t.text, 0.05));
      p.drawRoundedRect(tile, 16, 16);
    }
    // Text and icon change colour at once with the selection; only the tile's background fades.
    const QColor fg = selected ? t.accent : ui::withAlpha(t.text, 0.35);
    ui::paintIcon(p, kIcons[i], QRectF(tile.center().x() - kIcon / 2.0, tile.top() + 10, kIcon, kIcon), fg);
    p.setFont(ui::uiFont(10, selected ? 700 : 400, 0.2));
    p.setPen(fg);
    p.drawText(QRect(tile.left(), tile.top() + 10 + kIcon + 4, tile.width(), p.fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignTop, labels_[i]);
  }
}

void NavigationRail::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || hidden_) return;
  const QPoint pt = e->position().toPoint() - QPoint(int(width_) - kWidth, 0);
  for (int i = 0; i < labels_.size(); ++i) {
    if (destinationRect(i).contains(pt)) {
      // The selection changes before the signal, so a receiver already sees the new
      // selectedIndex(). A click on the selected tile leaves the state alone but still emits.
      setSelectedIndex(i);
      Q_EMIT destinationSelected(i);
      return;
    }
  }
}

void NavigationRail::mouseMoveEvent(QMouseEvent* e) {
  int h = -1;
  for (int i = 0; i < labels_.size(); ++i)
    if (destinationRect(i).contains(e->position().toPoint())) h = i;
  if (h != hover_) {
    hover_ = h;
    setCursor(h >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

bool NavigationRail::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    for (int i = 0; i < labels_.size(); ++i) {
      if (destinationRect(i).contains(he->pos())) {
        QToolTip::showText(he->globalPos(), labels_[i], this);
        return true;
      }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  // No move event follows once the pointer has left the widget, so the hover tint must be cleared
  // here. The event then goes on to the base class.
  if (e->type() == QEvent::Leave && hover_ >= 0) {
    hover_ = -1;
    update();
  }
  return QWidget::event(e);
}

}  // namespace orv
