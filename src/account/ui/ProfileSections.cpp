/*
 * Builds and paints the statistics tiles, the health card, the focus map and the month calendar
 * from a UserProfile and a table of study seconds per day. Data goes in through the constructors,
 * and "today" is passed in rather than read from the clock, so the sections show a fixed snapshot.
 * FocusMapSection gives the same day totals to the FocusMapGrid and to the MonthlyAnalysisCard,
 * but the week range and the shown month change independently. Choosing a range replaces the whole
 * grid widget, while changing the month only updates the existing MonthGrid. The constructors
 * create their child widgets first and call setWeeks() or refresh() last, because those two write
 * to the children.
 */
#include "account/ui/ProfileSections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "account/ProfileFigures.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/SystemUi.h"

namespace orv::profileui {

using ui::withAlpha;

namespace {
// The values are 0xAARRGGBB with a full alpha byte, which fromRgba() keeps.
const QColor kDeepOrangeAccent = QColor::fromRgba(0xFFFF6E40);
const QColor kPurpleAccent = QColor::fromRgba(0xFFE040FB);

QLabel* profileSectionTitle(const QString& text, QWidget* parent) { return plainLabel(text, 18, 700, Qt::white, parent); }
}  // namespace

// Draws a glyph with lengths scaled from the box's width, so callers pass a square: 18 px in the
// tiles and 22 px in the donut. The save() and restore() pair keeps the caller's pen, brush and
// render hints as they were.
void paintTileGlyph(QPainter& p, TileGlyph glyph, const QRectF& b, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = b.width();
  // The stroke grows with the box but never gets thinner than 1.4 px: an 18 px box gives about
  // 1.64, a 22 px box gives 2, and the floor applies below 15.4 px.
  QPen pen(color, std::max<qreal>(1.4, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The 10 % inset leaves room for the stroke, which extends half its width beyond the path. An 18
  // px box leaves a 14.4 px drawing area.
  const QRectF in = b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
  switch (glyph) {
    case TileGlyph::Today:
    case TileGlyph::Longest:
      ui::paintIcon(p, ui::Icon::Timer, b, color);
      break;
    case TileGlyph::Week:
    // Both calendar glyphs share the frame, the header line and the two binder pegs; the month
    // adds a dot in the lower half.
    case TileGlyph::Month: {
      p.drawRoundedRect(in.adjusted(0, s * 0.08, 0, 0), s * 0.1, s * 0.1);
      p.drawLine(QPointF(in.left(), in.top() + s * 0.32), QPointF(in.right(), in.top() + s * 0.32));
      p.drawLine(QPointF(in.left() + s * 0.22, in.top()), QPointF(in.left() + s * 0.22, in.top() + s * 0.16));
      p.drawLine(QPointF(in.right() - s * 0.22, in.top()), QPointF(in.right() - s * 0.22, in.top() + s * 0.16));
      if (glyph == TileGlyph::Month) {
        p.setBrush(color);
        p.drawEllipse(QPointF(in.center().x(), in.bottom() - s * 0.22), s * 0.06, s * 0.06);
      }
      break;
    }
    case TileGlyph::Lifetime: {
      // An infinity loop.
      QPainterPath path;
      const QPointF c = b.center();
      const qreal w = s * 0.42, h = s * 0.22;
      // The path starts at the crossing point, runs round the right lobe back to the centre, then
      // round the left lobe. The left half mirrors the x offsets of the right one, so a change to
      // one lobe needs the same change in the other.
      path.moveTo(c);
      path.cubicTo(c + QPointF(w * 0.5, -h * 1.6), c + QPointF(w * 1.1, -h * 0.2), c + QPointF(w, 0));
      path.cubicTo(c + QPointF(w * 1.1, h * 0.2), c + QPointF(w * 0.5, h * 1.6), c);
      path.cubicTo(c + QPointF(-w * 0.5, -h * 1.6), c + QPointF(-w * 1.1, -h * 0.2), c + QPointF(-w, 0));
      path.cubicTo(c + QPointF(-w * 1.1, h * 0.2), c + QPointF(-w * 0.5, h * 1.6), c);
      p.drawPath(path);
      break;
    }
    case TileGlyph::Consistency: {
      // A rising trend line with an arrow head.
      const QPointF a(in.left(), in.bottom() - s * 0.1), m1(in.left() + s * 0.3, in.center().y()),
          m2(in.left() + s * 0.5, in.center().y() + s * 0.12), e(in.right(), in.top() + s * 0.12);
      // With y growing downwards, m2 lies 0.12 s below m1, which makes the small dip before the
      // line climbs to e. The arrow head is a right angle with its corner at e.
      p.drawPolyline(QPolygonF({a, m1, m2, e}));
      p.drawPolyline(QPolygonF({e + QPointF(-s * 0.25, 0), e, e + QPointF(0, s * 0.25)}));
      break;
    }
    case TileGlyph::Streak: {
      QPainterPath flame;
      const QPointF c = b.center();
      // Three curves close the flame: from the tip down the right side to the bottom, up the left
      // side to a notch just left of the centre, and from there back to the tip.
      flame.moveTo(c.x(), in.top());
      flame.cubicTo(c.x() + s * 0.45, c.y() - s * 0.05, c.x() + s * 0.3, in.bottom(), c.x(), in.bottom());
      flame.cubicTo(c.x() - s * 0.3, in.bottom(), c.x() - s * 0.4, c.y(), c.x() - s * 0.12, c.y() - s * 0.12);
      flame.cubicTo(c.x() - s * 0.1, c.y() + s * 0.05, c.x() + s * 0.05, c.y() - s * 0.15, c.x(), in.top());
      p.drawPath(flame);
      break;
    }
    case TileGlyph::Mcq: {
      p.drawEllipse(in);
      p.drawPolyline(QPolygonF({QPointF(in.left() + s * 0.22, in.center().y()),
                                QPointF(in.center().x() - s * 0.05, in.bottom() - s * 0.25),
                                QPointF(in.right() - s * 0.2, in.top() + s * 0.28)}));
      break;
    }
    case TileGlyph::Running: {
      // The figure is a head, then a line from neck through hip to the leading foot, then the
      // trailing leg from the same hip point, then both arms as one line bent at the shoulder. The
      // hip coordinates appear in two polylines and must stay equal, or the leg comes off the
      // body.
      p.drawEllipse(QPointF(b.center().x() + s * 0.1, in.top() + s * 0.08), s * 0.08, s * 0.08);
      p.drawPolyline(QPolygonF({QPointF(b.center().x() + s * 0.05, in.top() + s * 0.25),
                                QPointF(b.center().x() - s * 0.05, b.center().y() + s * 0.1),
                                QPointF(b.center().x() + s * 0.2, in.bottom())}));
      p.drawPolyline(QPolygonF({QPointF(b.center().x() - s * 0.05, b.center().y() + s * 0.1),
                                QPointF(in.left() + s * 0.1, in.bottom() - s * 0.05)}));
      p.drawPolyline(QPolygonF({QPointF(in.left() + s * 0.15, b.center().y() - s * 0.05),
                                QPointF(b.center().x() + s * 0.02, in.top() + s * 0.3),
                                QPointF(in.right() - s * 0.1, b.center().y())}));
      break;
    }
  }
  p.restore();
}

// ---- statistics ----

ProfileStatTile::ProfileStatTile(const QString& label, const QString& value, TileGlyph glyph, const QColor& color,
                                 QWidget* parent)
    : QWidget(parent), label_(label), value_(value), glyph_(glyph), color_(color) {
  setObjectName(QStringLiteral("profileStatTile"));
  setAccessibleName(label + QStringLiteral(": ") + value);
}

void ProfileStatTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving the edges in by half a pixel puts the 1 px border on whole pixels and keeps it inside
  // the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(Qt::white, 0.08), 1));
  p.setBrush(withAlpha(Qt::white, 0.05));
  p.drawRoundedRect(r, 14, 14);
  paintTileGlyph(p, glyph_, QRectF(14, 14, 18, 18), color_);
  const QFont labelFont = ui::uiFont(11);
  const QFont valueFont = ui::uiFont(18, 700);
  const QFontMetricsF lm(labelFont), vm(valueFont);
  // The text is placed from the bottom edge up: the label ends 14 px above it and the value sits
  // directly on top of the label. Extra tile height therefore opens up between the glyph and the
  // value. Both texts are elided to the width left by the 14 px side margins.
  const qreal labelTop = height() - 14 - lm.height();
  p.setFont(labelFont);
  p.setPen(withAlpha(Qt::white, 0.38));
  p.drawText(QRectF(14, labelTop, width() - 28, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             lm.elidedText(label_, Qt::ElideRight, width() - 28));
  p.setFont(valueFont);
  p.setPen(Qt::white);
  p.drawText(QRectF(14, labelTop - vm.height(), width() - 28, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             vm.elidedText(value_, Qt::ElideRight, width() - 28));
}

StatisticsSection::StatisticsSection(const UserProfile& profile, const ProfileColors& colors, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("statisticsSection"));
  title_ = profileSectionTitle(QStringLiteral("Statistics"), this);
  struct Row {
    const char* label;
    QString value;
    TileGlyph glyph;
    QColor color;
  };
  // The order here is the order on screen, since resizeEvent() places the tiles by their index.
  // Consistency is rounded to a whole percent, with halves away from zero, so 86.5 shows as 87%.
  const std::vector<Row> rows = {
      {"Today", formatProfileDuration(profile.todaySeconds), TileGlyph::Today, colors.accent},
      {"This Week", formatProfileDuration(profile.weekSeconds), TileGlyph::Week, colors.secondary},
      {"This Month", formatProfileDuration(profile.monthSeconds), TileGlyph::Month, colors.accent},
      {"Lifetime", formatProfileDuration(profile.lifetimeSeconds), TileGlyph::Lifetime, palette::amber},
      {"Longest Session", formatProfileDuration(profile.longestSessionSeconds), TileGlyph::Longest, palette::orange},
      {"Consistency", QString::number(std::lround(profile.consistencyPercent)) + QLatin1Char('%'),
       TileGlyph::Consistency, palette::greenAccent},
      {"Active Streak", QString::number(profile.currentStreak) + QStringLiteral(" days"), TileGlyph::Streak,
       kDeepOrangeAccent},
      {"MCQs Done", QString::number(profile.totalMcqs), TileGlyph::Mcq, kPurpleAccent},
  };
  for (const Row& row : rows) {
    tiles_.append(new ProfileStatTile(QString::fromLatin1(row.label), row.value, row.glyph, row.color, this));
  }
  // The height depends on the number of columns, so the parent layout has to ask heightForWidth().
  // No layout manages the tiles themselves; resizeEvent() positions them.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Rounding up means a column is added as soon as the width passes a multiple of 262, which keeps
// tiles near or below 250 px: 262 px gives one column, 263 px gives two, 600 px gives three. The
// minimum of one avoids a division by zero in tileGeometry() at width 0.
int StatisticsSection::columnsFor(int width) { return std::max(1, int(std::ceil(double(width) / (250 + 12)))); }

namespace {
struct TileGeometry {
  int columns;
  double tileW;
  double tileH;
};
// Shares the width left after the gaps among the columns. At 600 px there are three columns, so a
// tile is (600 - 24) / 3 = 192 px wide and about 137.1 px high. Both heightForWidth() and
// resizeEvent() use this, so the reserved height matches the placed tiles.
TileGeometry tileGeometry(int width) {
  const int c = StatisticsSection::columnsFor(width);
  const double w = (width - 12.0 * (c - 1)) / c;
  return {c, w, w / 1.4};
}
}  // namespace

int StatisticsSection::heightForWidth(int width) const {
  const TileGeometry g = tileGeometry(width);
  // Integer division rounded up: eight tiles in three columns give (8 + 2) / 3 = 3 rows. At 600 px
  // the result is the title height plus 14 plus ceil(3 * 137.14 + 24) = 436.
  const int rows = (int(tiles_.size()) + g.columns - 1) / g.columns;
  return title_->sizeHint().height() + 14 + int(std::ceil(rows * g.tileH + 12.0 * (rows - 1)));
}

void StatisticsSection::resizeEvent(QResizeEvent*) {
  const int titleH = title_->sizeHint().height();
  title_->setGeometry(0, 0, width(), titleH);
  const TileGeometry g = tileGeometry(width());
  for (int i = 0; i < tiles_.size(); ++i) {
    const int col = i % g.columns, row = i / g.columns;
    // The 14 px under the title and the 12 px gaps repeat the numbers in heightForWidth();
    // changing them in one place only would cut off the last row or leave a blank strip. Rounding
    // happens once per tile on the final rectangle, so fractions do not add up across columns.
    tiles_[i]->setGeometry(QRectF(col * (g.tileW + 12), titleH + 14 + row * (g.tileH + 12), g.tileW, g.tileH)
                               .toRect());
  }
}

// ---- physical health ----

bool hasPhysicalHealth(const UserProfile& p) {
  // One positive figure is enough, so a profile with only a distance counts too.
  return p.totalRunningSeconds > 0 || p.totalWorkoutSeconds > 0 || p.totalKmRun > 0;
}

namespace {
// A ring split between running and workout time, with the runner glyph in its hole. Seconds at or
// below zero add nothing to the total and get no segment.
class HealthDonut : public QWidget {
 public:
  HealthDonut(qint64 running, qint64 workout, QWidget* parent) : QWidget(parent), running_(running), workout_(workout) {
    setObjectName(QStringLiteral("physicalHealthChart"));
    setFixedSize(100, 100);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double total = double(std::max<qint64>(running_, 0) + std::max<qint64>(workout_, 0));
    const QPointF c(50, 50);
    const qreal mid = 28 + 9;  // hole radius 28, ring 18 thick
    // The pen is centred on the arc, so a radius of 37 with an 18 px pen covers 28 to 46 px from
    // the centre and stays inside the 100 px widget.
    const QRectF arc(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);
    // drawArc() counts in sixteenths of a degree, from three o'clock and counterclockwise.
    // Starting at 90 * 16 means twelve o'clock, and the negative spans run clockwise.
    int start = 90 * 16;
    auto segment = [&](qint64 seconds, const QColor& color) {
      if (seconds <= 0 || total <= 0) return;
      // With 1800 s of running and 5400 s of workout, running spans -1440 (a quarter turn) and
      // workout -4320. Each call moves start on, so the second segment begins where the first
      // ended.
      const int span = -int(std::lround(seconds / total * 360 * 16));
      p.setPen(QPen(color, 18, Qt::SolidLine, Qt::FlatCap));
      p.drawArc(arc, start, span);
      start += span;
    };
    segment(running_, palette::cyan400);
    segment(workout_, palette::purple400);
    paintTileGlyph(p, TileGlyph::Running, QRectF(c.x() - 11, c.y() - 11, 22, 22), palette::cyan400);
  }

 private:
  qint64 running_;
  qint64 workout_;
};
}  // namespace

PhysicalHealthSection::PhysicalHealthSection(const UserProfile& profile, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("physicalHealthSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(profileSectionTitle(QStringLiteral("Physical Health"), this));
  col->addSpacing(14);
  auto* card = new Card(withAlpha(palette::cyan400, 0.06), withAlpha(palette::cyan400, 0.20), 20, this);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(0);
  // A profile with only a distance still gets the card, but without the donut, which would have no
  // segments to draw.
  if (profile.totalRunningSeconds + profile.totalWorkoutSeconds > 0) {
    row->addWidget(new HealthDonut(profile.totalRunningSeconds, profile.totalWorkoutSeconds, card), 0,
                   Qt::AlignVCenter);
    row->addSpacing(20);
  }
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  // The label takes all the stretch, which pushes the values to the right edge. The spacing
  // between rows is the 10 px bottom margin of each line, so the last row has it as well.
  auto addRow = [&](const QString& label, const QString& value, const QColor& color) {
    auto* line = new QWidget(card);
    line->setObjectName(QStringLiteral("physicalHealthRow"));
    line->setAccessibleName(label);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 10);
    h->addWidget(plainLabel(label, 12, 400, withAlpha(Qt::white, 0.60), line), 1);
    auto* v = plainLabel(value, 14, 700, color, line);
    v->setObjectName(QStringLiteral("physicalHealthValue"));
    h->addWidget(v);
    rows->addWidget(line);
  };
  if (profile.totalKmRun > 0) {
    addRow(QStringLiteral("🏃 Total Distance"), QString::number(profile.totalKmRun, 'f', 1) + QStringLiteral(" km"),
           palette::cyan400);
  }
  if (profile.totalRunningSeconds > 0) {
    addRow(QStringLiteral("Running Time"), formatHealthDuration(profile.totalRunningSeconds), palette::cyan400);
  }
  if (profile.totalWorkoutSeconds > 0) {
    addRow(QStringLiteral("Workout Time"), formatHealthDuration(profile.totalWorkoutSeconds), palette::purple400);
  }
  row->addLayout(rows, 1);
  col->addWidget(card);
}

// ---- focus map ----

FocusMapGrid::FocusMapGrid(const ProfileDayTotals& dayTotals, int weeks, const QDate& today,
                           const ProfileColors& colors, QWidget* parent)
    : QWidget(parent), days_(dayTotals), weeks_(weeks), today_(today), colors_(colors) {
  setObjectName(QStringLiteral("focusMapGrid"));
  // sizeHint() reads weeks_, which the initializer list has already set. The size is fixed because
  // the scroll area must show the cells at their true size and not squeeze them.
  setFixedSize(sizeHint());
}

QDate FocusMapGrid::firstDay() const { return focusMapFirstDay(today_, weeks_); }

QDate FocusMapGrid::dayAt(int column, int row) const {
  // Days run down a column and then on to the next one: column 2, row 3 is 17 days after
  // firstDay().
  const QDate d = firstDay().addDays(7LL * column + row);
  return d > today_ ? QDate() : d;
}

QSize FocusMapGrid::sizeHint() const {
  // A cell with its margins takes 11.6 px, so 52 weeks need ceil(603.2) = 604 px and the seven
  // rows need ceil(81.2) = 82 px.
  const double step = kCell + 2 * kMargin;
  return {int(std::ceil(weeks_ * step)), int(std::ceil(7 * step))};
}

// Paints all cells once into cache_, so that scrolling only copies an image instead of redrawing
// up to 364 cells and their glows. The image has device resolution, while the painter works in
// logical pixels through the device pixel ratio.
void FocusMapGrid::render() {
  const qreal dpr = devicePixelRatioF();
  cache_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  cache_.setDevicePixelRatio(dpr);
  // A new QImage has undefined contents, so it must be cleared before anything is blended onto it.
  cache_.fill(Qt::transparent);
  QPainter p(&cache_);
  p.setRenderHint(QPainter::Antialiasing);
  const double step = kCell + 2 * kMargin;
  // Glows first, so no cell's shadow lies over a neighbour's fill.
  for (int pass = 0; pass < 2; ++pass) {
    for (int c = 0; c < weeks_; ++c) {
      for (int r = 0; r < 7; ++r) {
        const QDate d = dayAt(c, r);
        // Days after today stay fully transparent, unlike past days without study, which get a
        // faint fill.
        if (!d.isValid()) continue;
        const qint64 seconds = days_.value(d, 0);
        const FocusCellLook look = focusCellLook(seconds);
        const QRectF cell(c * step + kMargin, r * step + kMargin, kCell, kCell);
        if (pass == 0) {
          if (look.hasGlow) {
            ui::drawBoxShadow(p, cell, 2, withAlpha(colors_.secondary, look.glowOpacity), look.glowBlur,
                              look.glowSpread);
          }
          continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(seconds != 0 ? withAlpha(colors_.accent, look.fillOpacity) : withAlpha(Qt::white, 0.05));
        p.drawRoundedRect(cell, 2, 2);
        if (d == today_) {
          p.setPen(QPen(withAlpha(Qt::white, 0.60), 0.8));
          p.setBrush(Qt::NoBrush);
          // The 0.4 px inset is half the pen width, so today's outline stays within its own cell.
          p.drawRoundedRect(cell.adjusted(0.4, 0.4, -0.4, -0.4), 2, 2);
        }
      }
    }
  }
}

void FocusMapGrid::paintEvent(QPaintEvent*) {
  // The comparison uses logical sizes and rounds, because a fractional ratio does not divide back
  // exactly: 82 px at 1.25 is stored as 103 device pixels, which gives 82.4 and still counts as
  // 82.
  if (cache_.isNull() || cache_.deviceIndependentSize().toSize() != size()) render();
  QPainter p(this);
  p.drawImage(0, 0, cache_);
}

namespace {
class FocusMapLegend : public QWidget {
 public:
  FocusMapLegend(const ProfileColors& colors, QWidget* parent) : QWidget(parent), colors_(colors) {
    setObjectName(QStringLiteral("focusMapLegend"));
    const QFontMetrics fm(ui::uiFont(10));
    // The width covers both words, a 4 px gap on either side of the swatches, five swatches of 13
    // px (10 px plus 1.5 px margins) and 4 px to spare. paintEvent() moves along by the same
    // steps.
    setFixedSize(fm.horizontalAdvance(QStringLiteral("Less")) + fm.horizontalAdvance(QStringLiteral("More")) + 8 +
                     5 * 13 + 4,
                 std::max(fm.height(), 18));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = ui::uiFont(10);
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(withAlpha(Qt::white, 0.30));
    const int lessW = fm.horizontalAdvance(QStringLiteral("Less"));
    p.drawText(QRect(0, 0, lessW, height()), Qt::AlignVCenter, QStringLiteral("Less"));
    double x = lessW + 4;
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const QRectF sw(x + 1.5, (height() - 10) / 2.0, 10, 10);
      // Only the 0.75 and 1.0 swatches glow, with opacities of 0.3 and 0.4. The glow is drawn
      // before the swatch so that the fill covers its middle.
      if (v > 0.5) ui::drawBoxShadow(p, sw, 2, withAlpha(colors_.secondary, 0.4 * v), 4);
      p.setPen(Qt::NoPen);
      // Zero gets a neutral white; the others run from 0.3375 alpha at 0.25 to 0.90 at 1.0.
      p.setBrush(v == 0 ? withAlpha(Qt::white, 0.06) : withAlpha(colors_.accent, 0.75 * v + 0.15));
      p.drawRoundedRect(sw, 2, 2);
      x += 13;
    }
    p.setPen(withAlpha(Qt::white, 0.30));
    p.drawText(QRect(int(x) + 4, 0, width() - int(x) - 4, height()), Qt::AlignVCenter, QStringLiteral("More"));
  }

 private:
  ProfileColors colors_;
};

// The seven row labels beside the grid.
class RowLabels : public QWidget {
 public:
  explicit RowLabels(QWidget* parent) : QWidget(parent) {
    // Uses the grid's own cell constants, so each label stays level with its row if the cell size
    // changes. This also depends on both widgets being aligned to the top of their row.
    setFixedSize(10, int(std::ceil(7 * (FocusMapGrid::kCell + 2 * FocusMapGrid::kMargin))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::uiFont(8));
    p.setPen(withAlpha(Qt::white, 0.30));
    const double step = FocusMapGrid::kCell + 2 * FocusMapGrid::kMargin;
    const char* labels[7] = {"M", "", "W", "", "F", "", "S"};
    for (int r = 0; r < 7; ++r) {
      p.drawText(QRectF(0, r * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(labels[r]));
    }
  }
};
}  // namespace

FocusMapSection::FocusMapSection(const ProfileDayTotals& dayTotals, const ProfileColors& colors, const QDate& today,
                                 QWidget* parent)
    : QWidget(parent), days_(dayTotals), colors_(colors), today_(today) {
  setObjectName(QStringLiteral("focusMapSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(profileSectionTitle(QStringLiteral("Focus Map"), this));
  head->addStretch(1);
  for (int weeks : {12, 26, 52}) {
    auto* chip = new Pill(QString::number(weeks) + QLatin1Char('w'), this);
    chip->setObjectName(QStringLiteral("focusMapRange%1").arg(weeks));
    chip->setPadding(10, 5);
    // The lambda copies weeks, since the loop variable is gone by the time a chip is clicked.
    connect(chip, &Pill::clicked, this, [this, weeks] { setWeeks(weeks); });
    chips_.append(chip);
    head->addWidget(chip);
  }
  col->addLayout(head);
  col->addSpacing(16);

  auto* gridRow = new QHBoxLayout;
  gridRow->setSpacing(4);
  gridRow->addWidget(new RowLabels(this), 0, Qt::AlignTop);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("focusMapScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  // A grid narrower than the viewport, such as 12 weeks at 140 px, sits at the right edge, where
  // the wider grids also show their newest weeks.
  scroll_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Hidden scroll bars still hold the range and position, which setWeeks() uses to jump to the
  // end.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  ui::enableDragScrolling(scroll_);
  gridRow->addWidget(scroll_, 1);
  col->addLayout(gridRow);
  col->addSpacing(10);
  col->addWidget(new FocusMapLegend(colors_, this), 0, Qt::AlignRight);
  col->addSpacing(32);
  month_ = new MonthlyAnalysisCard(days_, colors_.accent, today_, this);
  col->addWidget(month_);
  // Must come after the chips and the scroll area exist, because it fills the one and restyles the
  // others.
  setWeeks(52);
}

// Replaces the grid with one for the new range. A pointer taken earlier from grid() is invalid
// after this call. Other week counts work too, but then no chip is highlighted.
void FocusMapSection::setWeeks(int weeks) {
  weeks_ = weeks;
  auto* grid = new FocusMapGrid(days_, weeks_, today_, colors_);
  scroll_->setWidget(grid);  // deletes the previous grid
  grid_ = grid;
  scroll_->setFixedHeight(grid->height());
  // Opens at its right end: the newest weeks are in view.
  auto* bar = scroll_->horizontalScrollBar();
  bar->setValue(bar->maximum());
  // The bar's maximum may still be out of date here, above all during construction when the
  // viewport has no final size. The second jump runs from the event loop, and with scroll_ as its
  // context it is dropped if the scroll area is destroyed first.
  QTimer::singleShot(0, scroll_, [bar] { bar->setValue(bar->maximum()); });
  restyleChips();
}

void FocusMapSection::restyleChips() {
  for (Pill* chip : chips_) {
    // Chips are matched by their text, so this format has to stay the same as the one used when
    // the chips are created.
    const bool selected = chip->text() == QString::number(weeks_) + QLatin1Char('w');
    chip->setProperty("selected", selected);
    if (selected) {
      chip->setLook(withAlpha(colors_.accent, 0.20), withAlpha(colors_.accent, 0.60), colors_.accent);
    } else {
      chip->setLook(Qt::transparent, withAlpha(Qt::white, 0.12), withAlpha(Qt::white, 0.38));
    }
  }
}

// ---- monthly analysis ----

class MonthGrid : public QWidget {
 public:
  MonthGrid(const ProfileDayTotals& days, const QColor& accent, QWidget* parent)
      : QWidget(parent), days_(days), accent_(accent) {
    setObjectName(QStringLiteral("monthGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Takes a date in the month to show; painting reads only its year and month. The card calls this
  // through refresh() in its constructor, so a month is set before the first paint.
  void setMonth(const QDate& first) {
    month_ = first;
    update();
  }
  // The 24 px are the six 4 px gaps between seven columns. A width of 304 gives 40 px cells, 360
  // reaches the 48 px limit, and anything below 24 gives 0 instead of a negative size.
  static double cellWidth(int width) { return std::clamp((width - 24.0) / 7.0, 0.0, 48.0); }
  bool hasHeightForWidth() const override { return true; }
  // Reserves six rows whatever the month, so the card keeps its height while paging. At 360 px
  // that is ceil(6 * 48 * 1.55 + 20) = 467.
  int heightForWidth(int width) const override { return int(std::ceil(6 * cellWidth(width) * 1.55 + 5 * 4)); }
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = cellWidth(width()), h = w * 1.55;
    const QFont plainFont = ui::uiFont(11), boldFont = ui::uiFont(11, 700), smallFont = ui::uiFont(8, 600);
    const QFontMetricsF dayM(boldFont), smallM(smallFont);
    // Six weeks of seven cells fit the longest case: a 31-day month starting in the last column
    // fills cells 6 to 36. Cells outside the month report day 0 and stay empty.
    for (int i = 0; i < 42; ++i) {
      const int day = monthCellDay(month_.year(), month_.month(), i);
      if (day == 0) continue;
      const QRectF cell((i % 7) * (w + 4), (i / 7) * (h + 4), w, h);
      const qint64 s = days_.value(QDate(month_.year(), month_.month(), day), 0);
      if (s <= 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.05));
        p.drawRoundedRect(cell, 6, 6);
        p.setFont(plainFont);
        p.setPen(withAlpha(Qt::white, 0.38));
        p.drawText(cell, Qt::AlignCenter, QString::number(day));
        continue;
      }
      p.setPen(QPen(withAlpha(accent_, 0.30), 0.5));
      p.setBrush(withAlpha(accent_, monthIntensity(s)));
      p.drawRoundedRect(cell, 6, 6);
      // The day number and the duration are centred together as one block with 2 px between them.
      const double block = dayM.height() + 2 + smallM.height();
      const double top = cell.center().y() - block / 2;
      p.setFont(boldFont);
      p.setPen(Qt::white);
      p.drawText(QRectF(cell.left(), top, cell.width(), dayM.height()), Qt::AlignCenter, QString::number(day));
      p.setFont(smallFont);
      p.setPen(withAlpha(Qt::white, 0.75));
      // The duration may extend 4 px past the cell on either side, into the gaps, since its text
      // can be wider than a narrow cell.
      p.drawText(QRectF(cell.left() - 4, top + dayM.height() + 2, cell.width() + 8, smallM.height()),
                 Qt::AlignCenter, formatCellDuration(s));
    }
  }

 private:
  ProfileDayTotals days_;
  QColor accent_;
  QDate month_;
};

namespace {
// A chevron button of the month header.
class ArrowButton : public Tappable {
 public:
  ArrowButton(bool left, QWidget* parent) : Tappable(parent), left_(left) {
    setObjectName(left ? QStringLiteral("monthPrevious") : QStringLiteral("monthNext"));
    setFixedSize(32, 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ui::paintIcon(p, left_ ? ui::Icon::ChevronLeft : ui::Icon::ChevronRight, QRectF(6, 6, 20, 20),
                  withAlpha(Qt::white, 0.70));
  }

 private:
  bool left_;
};
}  // namespace

// shownMonth_ starts as the first of the current month, and stepping by whole months keeps it on
// the first. Starting from a day such as the 31st would let addMonths() shift the day in shorter
// months.
MonthlyAnalysisCard::MonthlyAnalysisCard(const ProfileDayTotals& dayTotals, const QColor& accent, const QDate& today,
                                         QWidget* parent)
    : QWidget(parent), days_(dayTotals), accent_(accent), shownMonth_(today.year(), today.month(), 1) {
  setObjectName(QStringLiteral("monthlyAnalysisCard"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(2);
  head->addWidget(profileSectionTitle(QStringLiteral("Monthly Analysis"), this));
  head->addStretch(1);
  auto* prev = new ArrowButton(true, this);
  connect(prev, &Tappable::clicked, this, &MonthlyAnalysisCard::showPreviousMonth);
  head->addWidget(prev);
  month_ = plainLabel(QString(), 14, 400, Qt::white, this);
  month_->setObjectName(QStringLiteral("monthLabel"));
  head->addWidget(month_);
  auto* next = new ArrowButton(false, this);
  connect(next, &Tappable::clicked, this, &MonthlyAnalysisCard::showNextMonth);
  head->addWidget(next);
  col->addLayout(head);
  total_ = plainLabel(QString(), 13, 500, accent_, this);
  total_->setObjectName(QStringLiteral("monthTotal"));
  col->addWidget(total_);
  col->addSpacing(16);
  grid_ = new MonthGrid(days_, accent_, this);
  col->addWidget(grid_);
  // The labels were created empty, so this fills in the first month once both of them and the grid
  // exist.
  refresh();
}

void MonthlyAnalysisCard::showPreviousMonth() {
  shownMonth_ = shownMonth_.addMonths(-1);
  refresh();
}

void MonthlyAnalysisCard::showNextMonth() {
  // addMonths() carries over the year, so 1 December is followed by 1 January. There is no stop at
  // the current month.
  shownMonth_ = shownMonth_.addMonths(1);
  refresh();
}

QString MonthlyAnalysisCard::monthText() const { return month_->text(); }
QString MonthlyAnalysisCard::totalText() const { return total_->text(); }

// The single place where shownMonth_ reaches the screen. Code that changes the month must call
// this, or the label, the total and the calendar stop agreeing.
void MonthlyAnalysisCard::refresh() {
  month_->setText(monthLabel(shownMonth_.year(), shownMonth_.month()));
  total_->setText(monthTotalText(monthTotalSeconds(days_, shownMonth_.year(), shownMonth_.month())));
  grid_->setMonth(shownMonth_);
}

}  // namespace orv::profileui
