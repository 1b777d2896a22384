/*
 * Shows a bottom sheet with a two-column grid of worlds and saves the one that is tapped. The
 * constructor makes a tile for each entry of roomWorlds() and marks the one whose id equals the
 * room's. A tile reports a click or key press through its tapped signal to chooseWorld, which
 * closes the layer first and then starts the write. The height depends on the width:
 * heightForWidth repeats the constructor's spacings as numbers and shares sideMargin with
 * resizeEvent, so these have to be changed together.
 */
#include "rooms/ui/ChangeAtmosphereSheet.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/AmbientPainters.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSheetWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

using ui::TextBlock;

namespace {
// A widget cannot paint outside its own rectangle, so the tile is drawn this much smaller than its
// widget and the glow fills the rim. The sheet takes the same amount off its own gaps: a visible
// side margin of 20 is laid out as 14.
constexpr int kWorldTileGlow = 6;  // room around a tile for the current world's glow

// A four-pointed sparkle with a small one beside it: the atmosphere symbol.
class AtmosphereIcon : public QWidget {
 public:
  explicit AtmosphereIcon(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto star = [&](QPointF c, qreal r) {
      QPainterPath path;
      path.moveTo(c + QPointF(0, -r));
      path.quadTo(c, c + QPointF(r, 0));
      path.quadTo(c, c + QPointF(0, r));
      path.quadTo(c, c + QPointF(-r, 0));
      path.quadTo(c, c + QPointF(0, -r));
      p.fillPath(path, kSheetAmber);
    };
    star(QPointF(10, 13), 9);
    star(QPointF(19, 5), 4.5);
  }
};

// The check badge of the current tile.
void paintWorldBadge(QPainter& p, const QPointF& center, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(center, 8, 8);
  p.setPen(QPen(QColor(0x0F172A), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({center + QPointF(-3.6, 0), center + QPointF(-1, 2.8), center + QPointF(3.6, -2.8)}));
}
}  // namespace

// The tile keeps a reference to world, not a copy, so the RoomWorld must live longer than the
// tile; the sheet passes elements of the list that roomWorlds() returns by reference.
WorldTile::WorldTile(const RoomWorld& world, bool current, QWidget* parent)
    : QWidget(parent), world_(world), current_(current) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
  setToolTip(world_.name);
  ui::makeKeyActivatable(this, [this] { click(); });
}

void WorldTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void WorldTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tile = QRectF(rect()).adjusted(kWorldTileGlow, kWorldTileGlow, -kWorldTileGlow, -kWorldTileGlow);
  if (current_) {
    QColor glow = world_.border;
    glow.setAlphaF(0.3f);
    ui::drawBoxShadow(p, tile, 16, glow, 10, 1);
  }
  const QPainterPath shape = ui::roundedRect(tile, 16);
  p.fillPath(shape, ui::diagonalGradient(tile, ui::evenStops({world_.gradientStart, world_.gradientEnd})));
  // The world's still pattern over the whole tile, clipped to its rounded shape.
  p.save();
  // ThemeTilePainter gets a size and no position, so the origin is moved to the tile's corner once
  // the clip is set in widget coordinates. restore() takes back both before the text is drawn.
  p.setClipPath(shape, Qt::IntersectClip);
  p.translate(tile.topLeft());
  ThemeTilePainter(world_.id).paint(p, tile.size());
  p.restore();
  p.save();
  p.setClipPath(shape);
  const QRectF inner = tile.adjusted(12, 12, -12, -12);
  p.setFont(ui::uiFont(13, current_ ? 700 : 600));
  const QFontMetricsF nameMetrics(p.font());
  QFont taglineFont = ui::uiFont(10);
  const QFontMetricsF taglineMetrics(taglineFont);
  const qreal lineStep = 10 * ui::textScale() * 1.25 * 1.2;
  // Two tagline lines are reserved even when one is enough, so the name's place does not depend on
  // the tagline's length. At a text scale of 1 a line step is 10 × 1.25 × 1.2 = 15, and the block
  // is the name's height plus 34.
  const qreal blockHeight = nameMetrics.height() + 4 + 2 * lineStep;
  const qreal top = inner.center().y() - blockHeight / 2;
  // Emoji, then the name on one line.
  QFont emojiFont = ui::uiFont(16);
  p.setFont(emojiFont);
  const qreal emojiWidth = QFontMetricsF(emojiFont).horizontalAdvance(world_.emoji);
  p.setPen(Qt::white);
  p.drawText(QRectF(inner.left(), top, emojiWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, world_.emoji);
  p.setFont(ui::uiFont(13, current_ ? 700 : 600));
  const qreal nameLeft = inner.left() + emojiWidth + 6;
  // The current name stops 14 earlier to clear the badge: it then ends 12 + 14 = 26 from the
  // tile's right edge, while the badge, centred 16 in with a radius of 8, starts at 24.
  const qreal nameRight = inner.right() - (current_ ? 14 : 0);
  p.drawText(QRectF(nameLeft, top, nameRight - nameLeft, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(world_.name, Qt::ElideRight, std::max<qreal>(0, nameRight - nameLeft)));
  // The tagline on at most two lines, the second cut with an ellipsis.
  p.setFont(taglineFont);
  p.setPen(QColor(255, 255, 255, 140));
  const QStringList words = world_.tagline.split(QLatin1Char(' '));
  QString first;
  int used = 0;
  for (; used < words.size(); ++used) {
    const QString tryLine = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
    // A first word wider than the tile is still taken, and elided when drawn; otherwise the first
    // line would stay empty. If "deep blue" fits but "deep blue sea" does not, used stops at 2 and
    // rest becomes "sea".
    if (taglineMetrics.horizontalAdvance(tryLine) > inner.width() && !first.isEmpty()) break;
    first = tryLine;
  }
  const QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
  const qreal taglineTop = top + nameMetrics.height() + 4;
  p.drawText(QRectF(inner.left(), taglineTop, inner.width(), lineStep), Qt::AlignLeft | Qt::AlignVCenter,
             taglineMetrics.elidedText(first, Qt::ElideRight, inner.width()));
  if (!rest.isEmpty())
    p.drawText(QRectF(inner.left(), taglineTop + lineStep, inner.width(), lineStep), Qt::AlignLeft | Qt::AlignVCenter,
               taglineMetrics.elidedText(rest, Qt::ElideRight, inner.width()));
  p.restore();
  // The border, and the badge of the current world.
  p.setBrush(Qt::NoBrush);
  if (current_) {
    p.setPen(QPen(world_.border, 2));
    // A pen straddles its path, so path and radius are cut by half the pen's width; the stroke's
    // outer edge then falls on the tile's outline of radius 16.
    p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 15, 15);
    paintWorldBadge(p, QPointF(tile.right() - 8 - 8, tile.top() + 8 + 8), world_.border);
  } else {
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
  }
}

ChangeAtmosphereSheet::ChangeAtmosphereSheet(RoomProvider& rooms, QString code, QString environmentId, QWidget* parent)
    : QWidget(parent), rooms_(rooms), code_(std::move(code)) {
  setObjectName(QStringLiteral("changeAtmosphereSheet"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 12, 20, 24);
  column_->setSpacing(0);
  column_->addWidget(roomSheetHandle(this), 0, Qt::AlignHCenter);
  column_->addSpacing(20);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(new AtmosphereIcon(this));
  auto* title = new TextBlock(QStringLiteral("Chamber Atmosphere"), this);
  title->setObjectName(QStringLiteral("changeAtmosphereTitle"));
  title->setTextFont(ui::uiFont(20, 700, -0.5));
  titleRow->addWidget(title, 1);
  column_->addLayout(titleRow);
  column_->addSpacing(6);
  auto* line = new TextBlock(
      QStringLiteral("Select a new cozy world to instantly set the focus mood for everyone in this chamber."), this);
  line->setTextFont(ui::uiFont(13));
  line->setColor(QColor(255, 255, 255, 153));
  line->setLineHeight(1.4);
  column_->addWidget(line);
  line_ = line;
  column_->addSpacing(20 - kWorldTileGlow);

  auto* scroll = ui::roomScrollArea(this);
  auto* gridHost = new QWidget;
  auto* grid = new QGridLayout(gridHost);
  grid->setContentsMargins(0, 0, 0, 0);
  // Tiles carry their glow's room inside them, so the visible gap stays 12.
  grid->setSpacing(12 - 2 * kWorldTileGlow);
  const std::vector<RoomWorld>& worlds = roomWorlds();
  for (int i = 0; i < int(worlds.size()); ++i) {
    auto* tile = new WorldTile(worlds[size_t(i)], worlds[size_t(i)].id == environmentId, gridHost);
    tile->setObjectName(QStringLiteral("worldTile_") + worlds[size_t(i)].id);
    connect(tile, &WorldTile::tapped, this, &ChangeAtmosphereSheet::chooseWorld);
    grid->addWidget(tile, i / 2, i % 2);
  }
  ui::setRoomScrollContent(scroll, gridHost);
  grid_ = gridHost;
  column_->addWidget(scroll, 1);
}

void ChangeAtmosphereSheet::chooseWorld(const QString& worldId) {
  ui::hapticMediumImpact();
  // Closing the layer can take the sheet with it, so what the write needs is held in locals and no
  // member is read after the close.
  RoomProvider& rooms = rooms_;
  const QString code = code_;
  ui::closeEnclosingLayer(this);
  // The sheet is gone before the write starts; a failure stays inside it.
  (void)rooms.setRoomEnvironment(code, worldId);
}

// Up to a width of 668 the margin is 14; beyond it the content stays 640 wide. At 390 the second
// term is negative and 14 wins, at 1000 it gives 180 on both sides.
int ChangeAtmosphereSheet::sideMargin(int width) const {
  // On a wide window the grid keeps a phone-like width, centred.
  return std::max(20 - kWorldTileGlow, (width - 640) / 2);
}

// The fixed parts add up to 108. At a width of 390 the inner width is 362, so with no grid spacing
// two tiles get 181 each and every row adds 90.
int ChangeAtmosphereSheet::heightForWidth(int width) const {
  const int inner = width - 2 * sideMargin(width);
  // Margins, handle, spaces and title row, the line, then every tile.
  return 12 + 4 + 20 + 28 + 6 + line_->heightForWidth(inner) + (20 - kWorldTileGlow) + grid_->heightForWidth(inner) + 24;
}

void ChangeAtmosphereSheet::resizeEvent(QResizeEvent* event) {
  const int side = sideMargin(width());
  column_->setContentsMargins(side, 12, side, 24);
  QWidget::resizeEvent(event);
}

void ChangeAtmosphereSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  QPainterPath panel;
  // The panel reaches 24 below the widget and the clip cuts that off, so the top corners are round
  // and the bottom edge is straight, without a border line.
  panel.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
  p.setClipRect(r);
  p.setClipPath(panel, Qt::IntersectClip);
  if (ui::ModalLayer* layer = ui::ModalLayer::of(this)) {
    // The source rectangle counts in device pixels, hence the factor: with a ratio of 2, a sheet
    // 300 down the layer copies from row 600. Outside a ModalLayer the fill alone shows.
    const QImage back = layer->blurredBackdrop(20);
    const qreal dpr = back.devicePixelRatio();
    const QPointF origin = mapTo(layer, QPoint(0, 0));
    p.drawImage(r, back, QRectF(origin * dpr, r.size() * dpr));
  }
  QColor fill(0x0F172A);
  fill.setAlphaF(0.85f);
  p.fillPath(panel, fill);
  p.setPen(QPen(QColor(255, 255, 255, 20), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(panel);
}

void showChangeAtmosphereSheet(QWidget* from, RoomProvider& rooms, const QString& code, const QString& environmentId) {
  ui::LayerOptions options;
  options.barrierColor = QColor(0, 0, 0, 128);
  // The limit can be less than heightForWidth asks for; the scroll area around the grid then gives
  // up the height, as the column's one item with a stretch.
  options.maxHeightFraction = 0.95;
  ui::showBottomSheet(from, new ChangeAtmosphereSheet(rooms, code, environmentId), options);
}

}  // namespace orv
