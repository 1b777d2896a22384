/*
 * Shows the room styles as a sideways scrolling row of tiles, each with three accent dots, under a
 * fade and a swipe hint. A click goes from the tile to ThemeProvider; its changed signal makes the
 * tiles start their animations, and what is selected is asked of the provider, not stored. The
 * fractions selected_ and dots_ carry the animation into painting, and dots_ also into the hit
 * test. Wheel events are caught at the scroll area's viewport and turned into a short animated
 * scroll.
 */
#include "settings/ui/RoomStylePicker.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"
#include "common/ui/SystemUi.h"
#include "common/ui/ThemeProvider.h"

namespace orv {

namespace {
constexpr int kPadLeft = 16;
constexpr int kPadTop = 4;
// The strip below the tiles; the swipe hint is laid out in exactly this height.
constexpr int kPadBottom = 20;
constexpr int kStyleTileGap = 10;
constexpr int kFadeWidth = 44;

// The row of tiles; the selected tile's glow is painted here, behind the tiles.
class TileRow : public QWidget {
 public:
  explicit TileRow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
  // Points at the picker's own list, which the constructor fills after setting this; null paints
  // no glow.
  std::vector<RoomStyleTile*>* tiles = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!tiles) return;
    QPainter p(this);
    for (RoomStyleTile* t : *tiles) {
      if (!t->isSelected()) continue;
      // Painted by the row because a tile cannot paint outside its own rectangle. A parent paints
      // before its children, which puts the glow behind the tiles. The radius 18 is that of the
      // tile's card.
      ui::drawBoxShadow(p, QRectF(t->geometry()), 18, ui::withAlpha(t->style().primaryColor, 0.55), 20);
    }
  }
};

// Over the right edge: transparent to black at 35 %, with a chevron near the edge.
class EdgeFade : public QWidget {
 public:
  // Clicks and drags pass through to the tiles underneath.
  explicit EdgeFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(),
               ui::horizontalGradient(rect(), ui::evenStops({QColor(0, 0, 0, 0), ui::withAlpha(Qt::black, 0.35)})));
    // With a width of 44 the chevron starts at x = 44 - 4 - 22 = 18 and ends 4 px before the edge.
    ui::paintIcon(p, ui::Icon::ChevronRight,
                  QRectF(width() - 4 - 22, (height() - kPadBottom - 22) / 2.0 + kPadTop, 22, 22),
                  ui::withAlpha(Qt::white, 0.70));
  }
};

class SwipeHint : public QWidget {
 public:
  explicit SwipeHint(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::uiFont(9, 600, 0.8));
    p.setPen(ui::withAlpha(Qt::white, 0.40));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("← swipe for more themes →"));
  }
};
}  // namespace

// ------------------------------------------------------------ RoomStylePicker

RoomStylePicker::RoomStylePicker(ThemeProvider& theme, QWidget* parent)
    : QWidget(parent), theme_(theme), scroll_(new QScrollArea(this)), scrollAnim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("roomStylePicker"));
  setFixedHeight(kHeight);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);

  auto* row = new TileRow(nullptr);
  row->tiles = &tiles_;
  auto* layout = new QHBoxLayout(row);
  // Each tile, the last one too, is followed by a gap of 10, so a right margin of 6 gives the same
  // 16 px as on the left.
  layout->setContentsMargins(kPadLeft, kPadTop, kPadLeft - kStyleTileGap, kPadBottom);
  layout->setSpacing(0);
  for (const RoomStyle& s : roomStyles()) {
    auto* tile = new RoomStyleTile(s, theme, row);
    tiles_.push_back(tile);
    layout->addWidget(tile);
    layout->addSpacing(kStyleTileGap);
    connect(&theme, &ThemeProvider::changed, row, qOverload<>(&QWidget::update));
  }
  // The scroll area does not resize the row, so its width must be worked out here. Three tiles of
  // width w give 16 + 3 * (w + 10) + 16 - 10 = 3w + 52: the tiles, two gaps between them and 16 px
  // at both ends. A change to the layout's margins or spacing has to be made here too.
  row->setFixedSize(kPadLeft + int(tiles_.size()) * (RoomStyleTile::kWidth + kStyleTileGap) + kPadLeft - kStyleTileGap, kHeight);
  // The scroll area takes ownership of the row, which was created without a parent.
  scroll_->setWidget(row);
  row->setAutoFillBackground(false);  // setWidget turns it on; the page shows through
  ui::enableDragScrolling(scroll_);
  // The tiles don't handle the wheel, so the event travels up through the row to the viewport,
  // where eventFilter takes it.
  scroll_->viewport()->installEventFilter(this);

  fade_ = new EdgeFade(this);
  hint_ = new SwipeHint(this);

  scrollAnim_->setDuration(80);
  scrollAnim_->setEasingCurve(ui::easeOut());
  connect(scrollAnim_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { scroll_->horizontalScrollBar()->setValue(v.toInt()); });
}

RoomStyleTile* RoomStylePicker::tile(int index) const {
  // Any index outside the row, negative ones included, gives null.
  return index >= 0 && index < int(tiles_.size()) ? tiles_[size_t(index)] : nullptr;
}

void RoomStylePicker::scrollPickerByWheel(QPointF delta) {
  QScrollBar* bar = scroll_->horizontalScrollBar();
  // The larger component wins, so an ordinary vertical wheel moves the row sideways; on a tie the
  // vertical one is used.
  const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  // While a scroll still runs, the new step is added to its goal, so quick notches add up: with
  // the bar at 40 on its way to 100, another 100 leads to 200 and not 140. This has to be read
  // before stop(), which ends the Running state.
  const int from = scrollAnim_->state() == QAbstractAnimation::Running ? scrollAnim_->endValue().toInt() : bar->value();
  // Limiting the goal keeps notches past the end from piling up, so a turn back takes effect at
  // once.
  const int target = std::clamp(int(std::lround(from + d)), bar->minimum(), bar->maximum());
  scrollAnim_->stop();
  scrollAnim_->setStartValue(bar->value());
  scrollAnim_->setEndValue(target);
  scrollAnim_->start();
}

bool RoomStylePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(event);
    // The toolkits' scroll delta: a wheel notch is 100 px, downwards positive.
    QPointF delta = we->pixelDelta().isNull() ? QPointF(we->angleDelta()) * (100.0 / 120.0) : QPointF(we->pixelDelta());
    // Qt counts a turn towards the user as negative: one notch down is -120, scaled to -100, and
    // negated it scrolls 100 px to the right.
    scrollPickerByWheel(-delta);
    // Consumed here, otherwise the scroll area would handle the same wheel event as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RoomStylePicker::resizeEvent(QResizeEvent*) {
  scroll_->setGeometry(rect());
  fade_->setGeometry(width() - kFadeWidth, 0, kFadeWidth, height());
  hint_->setGeometry(0, height() - kPadBottom, width(), kPadBottom);
  // Both overlays must lie above the scroll area, and the hint is raised last because the two
  // overlap in the bottom right corner.
  fade_->raise();
  hint_->raise();
}

// --------------------------------------------------------------- RoomStyleTile

RoomStyleTile::RoomStyleTile(const RoomStyle& style, ThemeProvider& theme, QWidget* parent)
    : QWidget(parent),
      style_(style),
      theme_(theme),
      anim_(new QVariantAnimation(this)),
      dotAnim_(new QVariantAnimation(this)) {
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  // Set directly, so a tile that is already selected appears in its final look without an
  // animation.
  selected_ = isSelected() ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    dots_[size_t(i)] = isSelected() && theme_.currentAccent().id == style_.accents[size_t(i)].id ? 1 : 0;
  anim_->setDuration(300);
  anim_->setEasingCurve(ui::easeOutCubic());
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double target = isSelected() ? 1 : 0;
    // Runs from the value held when the theme changed to the present target: from 0.4 towards 0,
    // half way gives 0.2.
    selected_ = selectedFrom_ + (target - selectedFrom_) * v.toDouble();
    update();
    // The glow belongs to the row, so the row is repainted along with the tile.
    if (parentWidget()) parentWidget()->update();
  });
  dotAnim_->setDuration(200);
  dotAnim_->setStartValue(0.0);
  dotAnim_->setEndValue(1.0);
  connect(dotAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    for (int i = 0; i < 3; ++i) {
      // An accent counts as chosen only in the selected tile, so the dots of the other tiles all
      // shrink to 0.
      const double target = isSelected() && theme_.currentAccent().id == style_.accents[size_t(i)].id ? 1 : 0;
      dots_[size_t(i)] = dotsFrom_[size_t(i)] + (target - dotsFrom_[size_t(i)]) * v.toDouble();
    }
    update();
  });
  connect(&theme_, &ThemeProvider::changed, this, &RoomStyleTile::onThemeChanged);
}

bool RoomStyleTile::isSelected() const { return theme_.selectedStyle().id == style_.id; }

void RoomStyleTile::onThemeChanged() {
  // The present values become the starting points before the animations start, so a change in
  // mid-animation goes on from there without a jump. A tile whose state stays the same runs from
  // its value to the same value.
  selectedFrom_ = selected_;
  dotsFrom_ = dots_;
  anim_->stop();
  anim_->start();
  dotAnim_->stop();
  dotAnim_->start();
}

QRectF RoomStyleTile::dotRect(int index) const {
  // The dots sit in a row at the bottom, 6 px apart, the selected one 20 px and the others 14 px.
  qreal x = 12;
  // Each dot before this one adds its present size and the gap: dot 1 starts at 12 + 14 + 6 = 32,
  // or at 38 when dot 0 is fully selected. Later dots therefore shift during the animation.
  for (int i = 0; i < index; ++i) x += 14 + 6 * dots_[size_t(i)] + 6;
  const qreal d = 14 + 6 * dots_[size_t(index)];
  // Smaller dots are centred in the 20 px strip: one of 14 px starts 3 px lower than one of 20 px.
  return QRectF(x, height() - 12 - 20 + (20 - d) / 2, d, d);
}

void RoomStyleTile::tap() {
  ui::hapticSelectionClick();
  // No state of the tile changes here; it follows when the provider emits changed.
  theme_.selectRoomStyle(style_.id);
}

void RoomStyleTile::tapDot(int index) {
  ui::hapticSelectionClick();
  theme_.selectRoomStyleAccent(style_.id, style_.accents[size_t(index)].id);
}

void RoomStyleTile::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the tile before the release selects nothing.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  for (int i = 0; i < 3; ++i) {
    // The click area reaches 3 px beyond the dot, half of the 6 px gap, so neighbouring areas just
    // meet. dotRect is also what paintEvent uses, so clicks match the dots as drawn.
    if (dotRect(i).adjusted(-3, -3, 3, 3).contains(e->position())) {
      tapDot(i);
      return;
    }
  }
  tap();
}

void RoomStyleTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half of the widest border, 1.5 px, so the stroke stays inside the widget.
  const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  p.setBrush(ui::diagonalGradient(card, ui::evenStops({style_.gradient[0], style_.gradient[1]})));
  // Border: 1 px white at 10 % turning into 1.5 px of the secondary colour.
  QColor border = ui::withAlpha(Qt::white, 0.10);
  const QColor sel = style_.secondaryColor;
  // Colour, opacity and width move together: at selected_ = 0.5 the opacity is 0.10 + 0.90 * 0.5 =
  // 0.55 and the pen 1.25 px wide.
  border = QColor::fromRgbF(border.redF() + (sel.redF() - border.redF()) * selected_,
                            border.greenF() + (sel.greenF() - border.greenF()) * selected_,
                            border.blueF() + (sel.blueF() - border.blueF()) * selected_,
                            border.alphaF() + (1.0 - border.alphaF()) * selected_);
  p.setPen(QPen(border, 1.0 + 0.5 * selected_));
  p.drawRoundedRect(card, 18, 18);

  // Name row with the check circle of the selected tile.
  const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
  p.setFont(ui::uiFont(11, 700));
  p.setPen(style_.textColor);
  // Room for the 16 px check circle and a 6 px gap. It follows isSelected() and not the fraction,
  // so the name is shortened at once while the border still fades.
  const qreal checkW = isSelected() ? 16 + 6 : 0;
  const QString name = p.fontMetrics().elidedText(style_.name, Qt::ElideRight, int(inner.width() - checkW));
  p.drawText(QRectF(inner.left(), inner.top(), inner.width() - checkW, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
  if (isSelected()) {
    const QRectF circle(inner.right() - 16, inner.top(), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(style_.secondaryColor);
    p.drawEllipse(circle);
    ui::paintIcon(p, ui::Icon::Check, circle.adjusted(3, 3, -3, -3), Qt::white);
  }
  // The bar: 2.5 px, radius 2, from the secondary to the primary colour.
  const QRectF bar(inner.left(), inner.top() + 16 + 10, inner.width(), 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::horizontalGradient(bar, ui::evenStops({style_.secondaryColor, style_.primaryColor})));
  p.drawRoundedRect(bar, 2, 2);

  for (int i = 0; i < 3; ++i) {
    const RoomStyleAccent& a = style_.accents[size_t(i)];
    const QRectF dot = dotRect(i);
    const double s = dots_[size_t(i)];
    if (s > 0.01) {
      p.setOpacity(s);
      ui::drawBoxShadow(p, dot, dot.width() / 2, ui::withAlpha(a.secondaryColor, 0.85), 8, 1);
      // Back to full opacity, or the dot itself and the ones after it would be drawn faded too.
      p.setOpacity(1);
    }
    p.setBrush(a.color);
    p.setPen(s > 0.01 ? QPen(ui::withAlpha(Qt::white, s), 2) : QPen(Qt::NoPen));
    // The 2 px ring is centred on the outline, so the ellipse shrinks by 1 px to keep the ring's
    // outer edge on the dot's rectangle.
    p.drawEllipse(s > 0.01 ? dot.adjusted(1, 1, -1, -1) : dot);
  }
}

}  // namespace orv
