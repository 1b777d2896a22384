/*
 * Paints the daily, weekly and monthly progress cards with QPainter. The base class's paintEvent
 * draws the glow and gradient, then calls the subclass's paintContent twice: once into a recording
 * to learn the height, once on the widget with the resulting scale. Each paintContent runs down
 * one column by passing a y coordinate through the shared steps, which draw and hand back the y
 * for the next. Coordinates inside paintContent are layout units on a 340-wide column, not widget
 * pixels. Because of the double call, paintContent must return the same height both times and
 * leave the card's data alone.
 */
#include "studylog/ui/ShareCards.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "studylog/ShareExport.h"

namespace orv::ui {

namespace {

// Width of the layout column; the horizontal positions below derive from it, and paintEvent scales
// the result to the widget.
constexpr double W = ShareCard::kLayoutWidth;

QColor white(double a) { return withAlpha(QColor(Qt::white), a); }
// Keeps the low 32 bits as alpha, red, green, blue. An opaque colour such as 0xFF2196F3 does not
// fit a signed 32-bit int, hence the 64-bit parameter and the cast through quint32.
QColor argbColor(qint64 v) { return QColor::fromRgba(QRgb(quint32(v))); }

// Sets font and pen on the painter and leaves them set, so a caller that strokes a shape
// afterwards has to choose its own pen again. TextSingleLine turns line breaks in s into spaces,
// which keeps user-entered names on one row.
void drawCardText(QPainter& p, const QRectF& r, const QString& s, const QFont& f, const QColor& c,
          Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, int(a) | Qt::TextSingleLine, s);
}

// The width is in layout units, and f must be the font the text is later drawn with, otherwise the
// cut falls in the wrong place.
QString elided(const QString& s, const QFont& f, double width) {
  return QFontMetricsF(f).elidedText(s, Qt::ElideRight, width);
}

}  // namespace

ShareCard::ShareCard(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Sets scale_ on each paint, so contentScale() reflects the latest paint and not a pending resize
// or data change.
void ShareCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The 4-pixel margin leaves part of the glow visible around the card, since a widget cannot
  // paint outside its own rectangle.
  const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
  drawBoxShadow(p, card, 28, withAlpha(accent(), glowOpacity()), 28, 2);
  const QList<QColor> stops = backgroundStops();
  p.setPen(QPen(withAlpha(accent(), 0.18), 1));
  // Reads exactly three stops, so backgroundStops() must return at least three colours.
  p.setBrush(diagonalGradient(card, evenStops({stops[0], stops[1], stops[2]})));
  p.drawRoundedRect(card, 28, 28);

  // Measure the column first, then draw it scaled to fit the padded box.
  QPicture measure;
  // QPicture records the drawing commands without showing them; the recording is dropped and the
  // returned height is what matters here.
  QPainter m(&measure);
  const double contentHeight = paintContent(m);
  m.end();
  const QRectF box = card.adjusted(28, 24, -28, -24);
  // The tightest of three limits wins. A 340 by 604 widget leaves a box of 276 by 548, so the
  // width allows 276 / 340 = 0.81. Content 600 tall allows 0.91 and the width decides; content 700
  // tall allows 0.78 and the height decides. The zero check avoids a division by zero for an empty
  // column.
  scale_ = std::min({1.0, box.width() / W, contentHeight > 0 ? box.height() / contentHeight : 1.0});
  p.save();
  // Centres the scaled column both ways. The offset is applied before the scale, so it is in
  // widget pixels; max() keeps rounding from pushing the top above the box.
  p.translate(box.center().x() - W * scale_ / 2, box.top() + std::max(0.0, (box.height() - contentHeight * scale_) / 2));
  p.scale(scale_, scale_);
  paintContent(p);
  p.restore();
}

// The halo and the dot share the centre (3.5, y + 9): the halo has radius 6, the dot is 7 wide.
double ShareCard::paintHeader(QPainter& p, double y, const QString& rightLabel) const {
  const QColor a = accent();
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(a, 0.35));
  p.drawEllipse(QPointF(3.5, y + 9), 6, 6);
  p.setBrush(a);
  p.drawEllipse(QRectF(0, y + 5.5, 7, 7));
  drawCardText(p, QRectF(14, y, 150, 18), QStringLiteral("ORVANE"), uiFont(13, 900, 2.5), a);
  drawCardText(p, QRectF(W - 200, y, 200, 18), rightLabel.toUpper(), uiFont(10, 700, 1.2), white(0.33),
       Qt::AlignRight | Qt::AlignVCenter);
  return y + 18;
}

double ShareCard::paintMascot(QPainter& p, double x, double y, double size, const QString& source, double glow) const {
  const QPointF c(x + size / 2, y + size / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(radialGradient(c, size * 0.62, {{0, withAlpha(accent(), glow)}, {1, withAlpha(accent(), 0)}}));
  p.drawEllipse(c, size * 0.62, size * 0.62);
  // Asks for twice the drawn size in each direction, 220 by 220 for a size of 110, so that a
  // larger paint scale still has detail to draw from.
  const QImage img = loadAssetImage(source, QSize(int(size * 2), int(size * 2)));
  // A missing image leaves just the glow. The returned y is the same, so the rest of the column
  // does not move.
  if (!img.isNull()) {
    QSizeF s = QSizeF(img.size()).scaled(QSizeF(size, size), Qt::KeepAspectRatio);
    p.drawImage(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()), img);
  }
  return y + size;
}

// Upper-cases before eliding, because capitals are usually wider and the cut has to be measured on
// the text that is shown. The first copy sits one unit lower in the accent colour and acts as a
// shadow under the white one. Callers pass a horizontal alignment; the vertical one is added here.
double ShareCard::paintName(QPainter& p, double x, double y, double width, const QString& name,
                            Qt::Alignment align) const {
  const QFont f = uiFont(20, 900, 0.5);
  const QString shown = elided(name.toUpper(), f, width);
  drawCardText(p, QRectF(x, y + 1, width, 26), shown, f, withAlpha(accent(), 0.35), align | Qt::AlignVCenter);
  drawCardText(p, QRectF(x, y, width, 26), shown, f, Qt::white, align | Qt::AlignVCenter);
  return y + 26;
}

// style picks the look: 0 daily, 1 weekly, 2 monthly. Daily rows have a wide bar measured against
// total; the other two have a short bar measured against the sum of seconds and ignore total.
double ShareCard::paintSubjects(QPainter& p, double y, const QList<QPair<QString, double>>& seconds,
                                const QList<Subject>& subjects, int limit, int style, double total) const {
  const bool daily = style == 0;
  const auto rows = share::topSubjects(seconds, subjects, limit, style == 1);
  // With no rows the y comes back unchanged, so neither the divider nor its spacing appears.
  if (rows.isEmpty()) return y;
  double sum = 0;
  // Sums the whole input, not just the rows that made the limit, so a weekly or monthly bar shows
  // a subject's share of all study time.
  for (const auto& [id, s] : seconds) sum += s;
  y += 10;
  p.fillRect(QRectF(0, y, W, 1), white(0.06));
  y += 10;
  const QFont nameFont = uiFont(12, 600);
  const QFont durFont = uiFont(11, 700);
  for (const auto& row : rows) {
    const QColor c = argbColor(row.subject.colorValue);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(0, y + 7, 6, 6));
    const QString dur = daily ? share::formatCardDuration(qint64(row.seconds)) : share::hoursAndMinutes(qint64(row.seconds));
    if (daily) {
      // The units add up as follows: 340 - 14 - 60 = 266, of which the name gets 106.4 and the bar
      // 151.6. The bar runs from 122.4 to 274 and so ends before the duration column, which starts
      // at 280.
      const double nameW = (W - 14 - 60) * 2 / 5, barW = (W - 14 - 60) * 3 / 5 - 8;
      drawCardText(p, QRectF(12, y, nameW, 20), elided(row.subject.name, nameFont, nameW), nameFont, white(0.7));
      // A total below one second would divide by zero or blow the bar up, so it counts as empty.
      // The clamp holds the bar in its track when a subject's seconds exceed the total. 1800 of
      // 3600 seconds fills half, 75.8 units.
      const double f = total < 1 ? 0 : std::clamp(row.seconds / total, 0.0, 1.0);
      p.setBrush(white(0.06));
      p.drawRoundedRect(QRectF(12 + nameW + 4, y + 8, barW, 4), 2, 2);
      p.setBrush(withAlpha(c, 0.8));
      p.drawRoundedRect(QRectF(12 + nameW + 4, y + 8, barW * f, 4), 2, 2);
    } else {
      drawCardText(p, QRectF(12, y, W - 150, 20), elided(row.subject.name, nameFont, W - 150), nameFont, white(0.7));
      // The bar starts at 210 and is 60 units long at a full share: 3600 of 7200 seconds gives 30
      // units. That keeps it clear of the duration column at 280.
      double f = sum > 0 ? row.seconds / sum : 0;
      if (style == 2) f = std::clamp(f, 0.0, 1.0);
      p.setBrush(withAlpha(c, 0.6));
      p.drawRoundedRect(QRectF(W - 130, y + 8, 60 * f, 4), 2, 2);
    }
    drawCardText(p, QRectF(W - 60, y, 60, 20), dur, durFont, white(0.48), Qt::AlignRight | Qt::AlignVCenter);
    y += 24;
  }
  return y;
}

// Takes 40 units in all: 12 above the divider, 12 below it and a 16-unit text row. The bolt spans
// 86 to 95, just left of the text that starts at 100.
double ShareCard::paintFooter(QPainter& p, double y) const {
  y += 12;
  p.fillRect(QRectF(0, y, W, 1), white(0.06));
  y += 12;
  p.setPen(Qt::NoPen);
  p.setBrush(accent());
  QPainterPath bolt;
  bolt.addPolygon(QPolygonF{{W / 2 - 78, y + 2}, {W / 2 - 84, y + 9}, {W / 2 - 80, y + 9}, {W / 2 - 82, y + 15},
                            {W / 2 - 75, y + 7}, {W / 2 - 79, y + 7}});
  p.drawPath(bolt);
  drawCardText(p, QRectF(W / 2 - 70, y, 170, 16), QStringLiteral("study with me · orvane.app"), uiFont(10, 600, 0.5),
       white(0.28), Qt::AlignLeft | Qt::AlignVCenter);
  return y + 16;
}

// Lays chips out left to right and wraps like text. With width 238 and gap 6, chips of 90, 80 and
// 60 put the third at 182; 182 + 60 passes 238, so it moves to a second row 24 units down. The
// result is the bottom of the last row, and an empty list still takes up one row.
double ShareCard::paintChips(QPainter& p, double x, double y, double width, const QList<QPair<QString, QColor>>& chips,
                             double fill, double gap) const {
  const QFont f = uiFont(10, 700);
  const QFontMetricsF fm(f);
  double cx = x, rowH = 20;
  for (const auto& [label, color] : chips) {
    // The 14 units are the padding, 7 on each side of the label.
    const double w = fm.horizontalAdvance(label) + 14;
    // The cx > x test lets a chip wider than the whole row stay at the row's start. Without it
    // such a chip would first leave an empty row behind.
    if (cx + w > x + width && cx > x) {
      cx = x;
      y += rowH + 4;
    }
    const QRectF r(cx, y, w, rowH);
    p.setPen(QPen(withAlpha(color, 0.25), 1));
    p.setBrush(withAlpha(color, fill));
    p.drawRoundedRect(r, 6, 6);
    drawCardText(p, r, label, f, color, Qt::AlignCenter);
    cx += w + gap;
  }
  return y + rowH;
}

// ---- daily ------------------------------------------------------------------------------

DailyShareCard::DailyShareCard(DailyCardData data, QWidget* parent) : ShareCard(parent), d_(std::move(data)) {
  setObjectName(QStringLiteral("dailyShareCard"));
}

// update() schedules a repaint, which measures the column again, so the scale may change with the
// new data.
void DailyShareCard::setData(DailyCardData data) {
  d_ = std::move(data);
  update();
}

QList<QColor> DailyShareCard::backgroundStops() const { return {QColor(0x08080F), QColor(0x0E0E1D), QColor(0x08080F)}; }

double DailyShareCard::paintContent(QPainter& p) {
  const QColor a = d_.accent;
  const QLocale en(QLocale::English);
  double y = paintHeader(p, 0, en.toString(d_.day, QStringLiteral("dddd, MMM d")));
  y += 10;
  // 55 is half of the 110 size and centres the mascot; the two have to change together.
  y = paintMascot(p, W / 2 - 55, y, 110, d_.mascot, 0.18) + 6;
  y = paintName(p, 0, y, W, d_.name, Qt::AlignHCenter);
  drawCardText(p, QRectF(0, y, W, 16), d_.isToday ? QStringLiteral("TODAY'S GRIND") : QStringLiteral("DAILY GRIND"),
       uiFont(10, 700, 2), white(0.35), Qt::AlignCenter);
  y += 24;

  const QRectF panel(0, y, W, 92);
  p.setPen(QPen(withAlpha(a, 0.25), 1));
  p.setBrush(diagonalGradient(panel, {{0, withAlpha(a, 0.14)}, {1, withAlpha(a, 0.06)}}));
  p.drawRoundedRect(panel, 20, 20);
  // The same text one unit lower and fainter gives the shadow, so both calls must keep the same
  // string and font.
  drawCardText(p, QRectF(0, y + 9, W, 56), share::formatCardDuration(d_.focusedSeconds), uiFont(48, 900), withAlpha(a, 0.3),
       Qt::AlignCenter);
  drawCardText(p, QRectF(0, y + 8, W, 56), share::formatCardDuration(d_.focusedSeconds), uiFont(48, 900), a, Qt::AlignCenter);
  drawCardText(p, QRectF(0, y + 64, W, 16), QStringLiteral("FOCUSED"), uiFont(10, 800, 2), withAlpha(a, 0.6), Qt::AlignCenter);
  y += 100;

  // The longest-focus tile is present in every case; the others appear when their count is above
  // zero. The row therefore holds one to four tiles, and the list is never empty when its size
  // divides the width.
  QList<std::tuple<QString, QString, QColor>> tiles{
      {QStringLiteral("LONGEST"), share::formatCardDuration(d_.longestSeconds), a}};
  if (d_.streak > 0) tiles.append({QStringLiteral("STREAK"), QStringLiteral("%1 🔥").arg(d_.streak), palette::deepOrange400});
  if (d_.mcqs > 0) tiles.append({QStringLiteral("MCQs"), QStringLiteral("%1 Qs").arg(d_.mcqs), palette::amber});
  if (d_.cards > 0) tiles.append({QStringLiteral("CARDS"), QStringLiteral("%1 🗂️").arg(d_.cards), palette::lightBlueAccent});
  // Tiles share the row with 8-unit gaps: four are (340 - 24) / 4 = 79 wide, a single one takes
  // all 340.
  const double tileW = (W - 8 * (tiles.size() - 1)) / tiles.size();
  for (int i = 0; i < tiles.size(); ++i) {
    const auto& [label, value, color] = tiles[i];
    const QRectF r(i * (tileW + 8), y, tileW, 52);
    p.setPen(QPen(withAlpha(color, 0.2), 1));
    p.setBrush(withAlpha(color, 0.08));
    p.drawRoundedRect(r, 14, 14);
    drawCardText(p, QRectF(r.x(), r.y() + 8, r.width(), 20), value, uiFont(15, 700), color, Qt::AlignCenter);
    drawCardText(p, QRectF(r.x(), r.y() + 30, r.width(), 14), label, uiFont(8, 700, 1.2), white(0.35), Qt::AlignCenter);
  }
  y += 62;

  // Stands in for the chart until the hours are set. Qt counts arc angles in sixteenths of a
  // degree, so this starts at the top and sweeps three quarters of a circle. It takes 66 units
  // where the chart and its labels take 58, so the column gets slightly shorter once loading ends.
  if (d_.loading) {
    p.setPen(QPen(withAlpha(a, 0.5), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(W / 2 - 11, y + 22, 22, 22), 90 * 16, 270 * 16);
    y += 66;
  } else {
    const double slot = W / 24;
    for (int h = 0; h < 24; ++h) {
      // A full hour fills the bar, and entries missing from a short list count as zero. 1800
      // seconds gives 4 + 36 * 0.5 = 22 units; an idle hour keeps a 4-unit stub.
      const double f = std::clamp(double(d_.hourly.value(h, 0)) / 3600.0, 0.0, 1.0);
      const double bh = 4 + 36 * f;
      const QRectF r(h * slot + 1, y + 40 - bh, slot - 2, bh);
      // 0.005 of an hour is 18 seconds; anything up to that is drawn as an idle hour, without glow
      // or accent.
      if (f > 0.005) drawBoxShadow(p, r, 2, withAlpha(a, 0.3), 6);
      p.setPen(Qt::NoPen);
      p.setBrush(f > 0.005 ? withAlpha(a, 0.85) : white(0.06));
      p.drawRoundedRect(r, 2, 2);
    }
    y += 44;
    const QStringList labels{QStringLiteral("12 AM"), QStringLiteral("6 AM"), QStringLiteral("12 PM"),
                             QStringLiteral("6 PM"), QStringLiteral("11 PM")};
    for (int i = 0; i < labels.size(); ++i) {
      // The first and last labels are pinned to the edges so they stay inside the column; the
      // middle three are centred on 85, 170 and 255, where hours 6, 12 and 18 begin. The literal 4
      // is the last index and must follow the length of the list.
      const Qt::Alignment al = i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter;
      const double cx = W * i / 4.0;
      const QRectF r = i == 0 ? QRectF(0, y, 60, 12) : i == 4 ? QRectF(W - 60, y, 60, 12) : QRectF(cx - 30, y, 60, 12);
      drawCardText(p, r, labels[i], uiFont(8, 600), white(0.2), al | Qt::AlignVCenter);
    }
    y += 14;
  }
  y = paintSubjects(p, y, d_.subjectSeconds, d_.subjects, 5, 0, double(d_.focusedSeconds));
  return paintFooter(p, y);
}

// ---- weekly ------------------------------------------------------------------------------

WeeklyShareCard::WeeklyShareCard(WeeklyCardData data, QWidget* parent) : ShareCard(parent), d_(std::move(data)) {
  setObjectName(QStringLiteral("weeklyShareCard"));
}

QList<QColor> WeeklyShareCard::backgroundStops() const { return {QColor(0x08080F), QColor(0x0E0E1D), QColor(0x080813)}; }

double WeeklyShareCard::paintContent(QPainter& p) {
  const QColor a = d_.accent;
  const QLocale en(QLocale::English);
  // The check matters because first() and last() must not be called on an empty list.
  const QString range = d_.days.isEmpty() ? QString()
                                          : en.toString(d_.days.first(), QStringLiteral("MMM d")) + QStringLiteral(" – ") +
                                                en.toString(d_.days.last(), QStringLiteral("MMM d"));
  double y = paintHeader(p, 0, range) + 14;
  // The returned y is ignored: the text column starts at the same y to the right of the mascot,
  // and ty tracks it separately.
  paintMascot(p, 0, y, 90, d_.mascot, 0.20);
  const double x = 102, w = W - x;
  double ty = paintName(p, x, y, w, d_.name, Qt::AlignLeft);
  drawCardText(p, QRectF(x, ty, w, 14), QStringLiteral("WEEKLY GRIND"), uiFont(9, 700, 2), white(0.35));
  ty += 16;
  const QString total = reports::oneDecimal(d_.totalHours) + QLatin1Char('h');
  drawCardText(p, QRectF(x, ty + 1, w, 40), total, uiFont(36, 900), withAlpha(a, 0.3));
  drawCardText(p, QRectF(x, ty, w, 40), total, uiFont(36, 900), a);
  ty += 42;
  QList<QPair<QString, QColor>> chips{{QStringLiteral("avg ") + reports::oneDecimal(d_.averageHours) + QStringLiteral("h/day"), white(0.54)}};
  if (d_.mcqs > 0) chips.append({QStringLiteral("%1 MCQs").arg(d_.mcqs), palette::amber});
  if (d_.cards > 0) chips.append({QStringLiteral("%1 🗂️").arg(d_.cards), palette::orangeAccent});
  ty = paintChips(p, x, ty, w, chips, 0.10, 6);
  // Continues below whichever column is taller. With one row of chips the text ends at y + 104,
  // past the mascot's y + 90, and wrapped chips push it further.
  y = std::max(y + 90, ty) + 16;

  // Bars are relative to the week's best day. The floor of 0.1 hours avoids dividing by zero and
  // keeps a week with hardly any study from showing full bars.
  double scale = 0.1;
  for (double h : d_.hours) scale = std::max(scale, h);
  const double col = W / 7;
  // The chart has seven columns, so further days are not drawn. hours and mcqsPerDay are matched
  // to days by index, and a missing entry counts as zero.
  for (int i = 0; i < d_.days.size() && i < 7; ++i) {
    const double h = d_.hours.value(i, 0);
    const qint64 q = d_.mcqsPerDay.value(i, 0);
    const double cx = i * col + col / 2;
    // The best day gets 48 units. If that day has 5 hours, one with 2.5 hours gets 4 + 44 * 0.5 =
    // 26.
    const double bh = 4 + 44 * std::clamp(h / scale, 0.0, 1.0);
    const double base = y + 84 - 16;
    if (q >= 1) {
      // The badge floats above the bar. Over the tallest bar, 48 units, its top lands exactly on
      // y, so raising the bar height needs a lower base too.
      const QRectF badge(cx - 16, base - bh - 20, 32, 15);
      p.setPen(QPen(withAlpha(palette::orange, 0.4), 1));
      p.setBrush(withAlpha(palette::orange, 0.15));
      p.drawRoundedRect(badge, 5, 5);
      drawCardText(p, badge, QStringLiteral("%1Q").arg(q), uiFont(8, 800), palette::orange, Qt::AlignCenter);
    }
    const QRectF bar(cx - col * 0.3, base - bh, col * 0.6, bh);
    if (h > 0.05) drawBoxShadow(p, bar, 3, withAlpha(a, 0.3), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(h > 0.05 ? withAlpha(a, 0.85) : white(0.06));
    p.drawRoundedRect(bar, 3, 3);
    // Days up to 0.3 hours, 18 minutes, go unlabelled. Longer ones read in minutes below one hour,
    // so 0.5 gives "30m", and in hours with one decimal from there on.
    if (h > 0.3) {
      const QString label = h >= 1 ? reports::oneDecimal(h) + QLatin1Char('h') : QStringLiteral("%1m").arg(qRound(60 * h));
      drawCardText(p, QRectF(bar.x() - 6, bar.y() + 2, bar.width() + 12, 11), label, uiFont(7, 800), QColor(0, 0, 0, 190),
           Qt::AlignCenter);
    }
    drawCardText(p, QRectF(cx - 10, base + 2, 20, 14), en.toString(d_.days[i], QStringLiteral("ddd")).left(1),
         uiFont(9, 700), white(0.3), Qt::AlignCenter);
  }
  y += 88;
  y = paintSubjects(p, y, d_.subjectSeconds, d_.subjects, 3, 1, 0);
  return paintFooter(p, y);
}

// ---- monthly ------------------------------------------------------------------------------

MonthlyShareCard::MonthlyShareCard(MonthlyCardData data, QWidget* parent) : ShareCard(parent), d_(std::move(data)) {
  setObjectName(QStringLiteral("monthlyShareCard"));
}

QList<QColor> MonthlyShareCard::backgroundStops() const { return {QColor(0x08080F), QColor(0x0E0E1D), QColor(0x080813)}; }

double MonthlyShareCard::paintContent(QPainter& p) {
  const QColor a = d_.accent;
  const QLocale en(QLocale::English);
  double y = paintHeader(p, 0, en.toString(d_.month, QStringLiteral("MMMM yyyy"))) + 14;
  // As on the weekly card, the mascot and the text share a starting y, and the larger bottom edge
  // decides where the calendar begins.
  paintMascot(p, 0, y, 88, d_.mascot, 0.20);
  const double x = 100, w = W - x;
  double ty = paintName(p, x, y, w, d_.name, Qt::AlignLeft);
  drawCardText(p, QRectF(x, ty, w, 14), QStringLiteral("MONTHLY GRIND"), uiFont(9, 700, 2), white(0.35));
  ty += 16;
  const QString total = share::hoursAndMinutes(d_.totalSeconds);
  drawCardText(p, QRectF(x, ty + 1, w, 34), total, uiFont(30, 900), withAlpha(a, 0.3));
  drawCardText(p, QRectF(x, ty, w, 34), total, uiFont(30, 900), a);
  ty += 36;
  QList<QPair<QString, QColor>> chips{{QStringLiteral("%1 days").arg(d_.studyDays), palette::cyanAccent},
                                      {QStringLiteral("%1🔥 streak").arg(d_.bestStreak), palette::orange}};
  if (d_.mcqs > 0) chips.append({QStringLiteral("%1 MCQs").arg(d_.mcqs), palette::amber});
  if (d_.cards > 0) chips.append({QStringLiteral("%1 Cards").arg(d_.cards), palette::orangeAccent});
  ty = paintChips(p, x, ty, w, chips, 0.12, 5);
  y = std::max(y + 88, ty) + 14;

  // Heat map, Sunday first.
  const double cw = (W - 18) / 7, ch = 1.15 * cw;
  const char* letters[] = {"S", "M", "T", "W", "T", "F", "S"};
  for (int c = 0; c < 7; ++c)
    drawCardText(p, QRectF(c * (cw + 3), y, cw, 12), QString::fromLatin1(letters[c]), uiFont(8, 700), white(0.25), Qt::AlignCenter);
  y += 15;
  // Number of blank cells before the first day; an invalid month gets none.
  const int leading = d_.month.isValid() ? reports::sundayFirstLeadingCells(d_.month) : 0;
  // Adding 6 rounds the division up: 3 blanks and 31 days give 40 / 7 = 5 rows, while 6 blanks and
  // 31 days give 43 / 7 = 6.
  const int rows = (leading + int(d_.days.size()) + 6) / 7;
  for (int i = 0; i < d_.days.size(); ++i) {
    const auto& day = d_.days[i];
    const int slot = leading + i;
    // Cells are placed by list index, not by date. With 3 blanks, index 4 is slot 7, the first
    // column of the second row.
    const QRectF r((slot % 7) * (cw + 3), y + (slot / 7) * (ch + 3), cw, ch);
    // A scale below one second would make the division meaningless and counts as no heat. Days
    // above the scale stop at full colour.
    const double t = d_.heatScale < 1 ? 0 : std::clamp(double(day.seconds) / double(d_.heatScale), 0.0, 1.0);
    p.setPen(Qt::NoPen);
    // Even a short day starts at 0.22 opacity, which sets it apart from an empty one. Half the
    // scale gives 0.22 + 0.78 * 0.5 = 0.61.
    p.setBrush(day.seconds < 1 ? white(0.04) : withAlpha(a, 0.22 + 0.78 * t));
    p.drawRoundedRect(r, 4, 4);
    // Strongly coloured cells switch to dark text, because white would be hard to read on them.
    const bool dark = t > 0.55;
    // From two minutes on, the cell is split between day number and time; below that the number
    // has the whole cell.
    const bool withTime = day.seconds >= 120;
    const QColor dayColor = dark ? QColor(0, 0, 0, 179) : (day.seconds < 1 ? white(0.22) : white(0.9));
    const QRectF top = withTime ? r.adjusted(0, 2, 0, -r.height() * 0.42) : r;
    // The font size follows the cell width within limits. At 46 units, 0.28 * 46 = 12.9 is cut to
    // 12; the time label below is cut to 9 in the same way.
    drawCardText(p, top, QString::number(day.date.day()), uiFont(std::clamp(0.28 * cw, 7.0, 12.0), 800), dayColor, Qt::AlignCenter);
    if (withTime) {
      const double hrs = day.seconds / 3600.0;
      // The integer division drops leftover seconds, so 3599 seconds reads "59m".
      const QString label = hrs >= 1 ? reports::oneDecimal(hrs) + QLatin1Char('h') : QStringLiteral("%1m").arg(day.seconds / 60);
      drawCardText(p, r.adjusted(0, r.height() * 0.5, 0, -2), label, uiFont(std::clamp(0.21 * cw, 5.5, 9.0), 700),
           dark ? QColor(0, 0, 0, 140) : white(0.55), Qt::AlignCenter);
    }
    if (day.mcqs > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(palette::orange);
      p.drawEllipse(QRectF(r.right() - 7, r.bottom() - 7, 5, 5));
    }
  }
  y += rows * (ch + 3) + 4;
  // Legend: Less ■■■■■ More  • MCQ
  double lx = W;
  // The legend is built from the right edge inwards, with lx moving left past each piece, so the
  // pieces are drawn in the reverse of reading order.
  drawCardText(p, QRectF(lx - 30, y, 30, 12), QStringLiteral("MCQ"), uiFont(8, 600), white(0.35), Qt::AlignRight | Qt::AlignVCenter);
  lx -= 36;
  p.setPen(Qt::NoPen);
  p.setBrush(palette::orange);
  p.drawEllipse(QRectF(lx, y + 3.5, 5, 5));
  lx -= 12;
  drawCardText(p, QRectF(lx - 30, y, 30, 12), QStringLiteral(" More"), uiFont(8, 600), white(0.35), Qt::AlignRight | Qt::AlignVCenter);
  lx -= 34;
  // Strongest first, because drawing goes leftwards; read from left to right the swatches go from
  // faint to full. The last level uses the same faint white as a day without study.
  for (double level : {1.0, 0.85, 0.6, 0.3, 0.04}) {
    lx -= 12;
    p.setPen(Qt::NoPen);
    p.setBrush(level < 0.1 ? white(0.04) : withAlpha(a, level));
    p.drawRoundedRect(QRectF(lx, y + 1, 10, 10), 2, 2);
  }
  drawCardText(p, QRectF(lx - 34, y, 32, 12), QStringLiteral("Less "), uiFont(8, 600), white(0.35), Qt::AlignRight | Qt::AlignVCenter);
  y += 14;
  // The total of 0 is a filler: styles other than 0 do not use it.
  y = paintSubjects(p, y, d_.subjectSeconds, d_.subjects, 3, 2, 0);
  return paintFooter(p, y);
}

}  // namespace orv::ui
