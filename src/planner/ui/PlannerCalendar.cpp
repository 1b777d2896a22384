/*
 * Draws the planner's day cells and runs the month or week grid that holds them. setPage() turns a
 * focused date into rows of dates, sizes and places the cells, then calls refresh(), which pulls
 * each day's content through the cellData callback and passes it to DayCell::setData(). A cell
 * reports a tap with its date, and the calendar passes it on as daySelected unless the same
 * gesture was a swipe. Press point and swipe flag are shared between the calendar's event filter
 * and its own mouse handlers. The calendar changes no page by itself: arrows and swipes emit
 * pageRequested, and the owner answers with a new setPage().
 */
#include "planner/ui/PlannerCalendar.h"

#include <QKeyEvent>
#include <QLocale>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "planner/ui/PlannerIcons.h"

namespace orv::ui {

namespace {

const QColor kCalendarRed(0xFF, 0x52, 0x52);  // red accent
const QColor kCalendarGreen(0x4C, 0xAF, 0x50);
const QColor kCalendarOrange(0xFF, 0x98, 0x00);
// In pixels of sideways movement; a shorter drag counts as a tap or as nothing.
constexpr int kCalendarSwipeMin = 60;

// fromRgba() keeps the top byte as alpha, which the plain QColor(QRgb) constructor would drop.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

struct CalendarFonts {
  QFont day = uiFont(12, 400);
  QFont dayBold = uiFont(12, 700);
  QFont study = uiFont(10, 700);
  QFont mcq = uiFont(8.5, 700);
  QFont chip = uiFont(9, 600);
  QFont chipBold = uiFont(9, 700);
  QFont more = uiFont(8.5, 600);
  QFont weekday = uiFont(10, 600);
};
// Built at the first call and then shared, so painting up to 42 cells does not make the same fonts
// again for each one.
const CalendarFonts& calendarFonts() {
  static const CalendarFonts f;
  return f;
}

// Paints one task bar: gradient, outline, optional icon, then the title in the width that is left.
// A done chip is struck through and has a fainter outline; an exam keeps its full gradient and
// white text even when done.
void paintCalendarChip(QPainter& p, const QRectF& r, const DayCellChip& chip) {
  const CalendarFonts& f = calendarFonts();
  const QPainterPath shape = roundedRect(r, 5);
  QColor textColor;
  if (chip.exam) {
    p.fillPath(shape, horizontalGradient(r, evenStops({QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0x8C, 0x00)})));
    p.setPen(QPen(withAlpha(kCalendarRed, chip.done ? 0.4 : 0.9), 1));
    textColor = Qt::white;
  } else {
    const QColor c = argb(chip.color);
    p.fillPath(shape, horizontalGradient(r, evenStops({withAlpha(c, chip.done ? 0.10 : 0.25), withAlpha(c, chip.done ? 0.05 : 0.15)})));
    p.setPen(QPen(withAlpha(c, chip.done ? 0.2 : 0.4), 1));
    textColor = withAlpha(c.lighter(125), chip.done ? 0.5 : 0.95);
  }
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  // Four pixels of padding on each side, from which an icon takes its share: a done chip 60 wide
  // leaves 60 - 8 - 11 = 41 for the title.
  QRectF text = r.adjusted(4, 0, -4, 0);
  // Done is tested before exam, so a finished exam shows the check mark in place of the cap.
  if (chip.done) {
    paintIcon(p, Icon::Check, QRectF(text.left(), r.center().y() - 4.5, 9, 9), textColor);
    text.setLeft(text.left() + 11);
  } else if (chip.exam) {
    paintPlannerIcon(p, PlannerIcon::Exam, QRectF(text.left(), r.center().y() - 5, 10, 10), Qt::white);
    text.setLeft(text.left() + 12);
  }
  const QFont& font = chip.exam ? f.chipBold : f.chip;
  QFont drawn = font;
  drawn.setStrikeOut(chip.done);
  p.setFont(drawn);
  p.setPen(textColor);
  // Measured with the font that is drawn, since the bold exam font needs more room than the normal
  // one.
  const QString elided = QFontMetricsF(drawn).elidedText(chip.title, Qt::ElideRight, text.width());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, elided);
}

}  // namespace

DayCell::DayCell(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plannerDayCell"));
  setAttribute(Qt::WA_TranslucentBackground);
  // Tab reaches a shown day; Enter or Space taps it.
  makeKeyActivatable(this, [this] {
    if (data_.date.isValid()) Q_EMIT tapped(data_.date);
  });
  setFocusPolicy(Qt::NoFocus);  // until it shows a day
}

// The early return keeps frequent refreshes cheap, so whatever the painting takes from the day
// must be a field of DayCellData and take part in its comparison; otherwise a change there would
// not repaint. A new cell already holds empty data, so a first empty content returns here too and
// relies on the constructor having set the empty state.
void DayCell::setData(const DayCellData& data) {
  if (data == data_) return;
  data_ = data;
  setProperty("dayKey", data_.date.isValid() ? data_.date.toString(Qt::ISODate) : QString());
  setFocusPolicy(data_.date.isValid() ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(data_.date.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(data_.date.isValid() ? QLocale().toString(data_.date, QLocale::LongFormat) : QString());
  update();
}

void DayCell::mouseReleaseEvent(QMouseEvent* event) {
  if (!data_.date.isValid()) {  // an empty cell is no control
    event->ignore();
    return;
  }
  // A press dragged off the cell before the release is no tap, and other buttons do nothing.
  if (event->button() == Qt::LeftButton && data_.date.isValid() && rect().contains(event->position().toPoint()))
    Q_EMIT tapped(data_.date);
}

// Paints from back to front: shadow, fill, frame, number, study texts, then either the rest icon
// or the chips. An empty cell paints nothing and so stays transparent.
void DayCell::paintEvent(QPaintEvent*) {
  if (!data_.date.isValid()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& t = currentTheme();
  const CalendarFonts& f = calendarFonts();
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);

  QColor fill, border;
  qreal borderWidth = 1;
  bool coloured = true;
  // The first match wins: exam, selected, today, studied. A selected exam day therefore stays red,
  // and its selection shows in the accent colour of its number, unless it is also today.
  if (data_.examDay) fill = withAlpha(kCalendarRed, 0.15);
  else if (data_.isSelected) fill = withAlpha(t.accent, 0.18);
  else if (data_.isToday) fill = withAlpha(t.accent, 0.30);
  else if (data_.studyShown) fill = withAlpha(kCalendarGreen, 0.10);
  else {
    fill = QColor(255, 255, 255, 5);
    coloured = false;
  }
  // Same order as the fill but without a case for today, which is marked by its fill and the disc
  // behind its number.
  if (data_.examDay) {
    border = withAlpha(kCalendarRed, 0.5);
    borderWidth = 1.5;
  } else if (data_.isSelected) {
    border = t.accent;
    borderWidth = 2;
  } else if (data_.studyShown) {
    border = withAlpha(kCalendarGreen, 0.5);
  } else {
    border = QColor(255, 255, 255, 13);
  }
  if (coloured) drawBoxShadow(p, r, 10, withAlpha(fill, 0.35), 6, 0, QPointF(0, 2));
  const QPainterPath shape = roundedRect(r, 10);
  p.fillPath(shape, fill);
  p.setPen(QPen(border, borderWidth));
  p.drawPath(shape);

  // Top line, from the right: the day's number, then the study column.
  const QRectF number(r.right() - 24, r.top() + 3, 21, 21);
  const QString digits = QString::number(data_.date.day());
  if (data_.isToday) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawEllipse(number);
    p.setFont(f.dayBold);
    p.setPen(Qt::black);
  } else if (data_.isSelected) {
    p.setFont(f.dayBold);
    p.setPen(t.accent);
  } else {
    p.setFont(f.day);
    p.setPen(withAlpha(t.text, 0.85));
  }
  p.drawText(number, Qt::AlignCenter, digits);
  // Normally 26 below the frame's top (3 + 21 + 2). The second text line ends at 3 + 14 + 13 = 30,
  // so with it the body starts 4 lower.
  qreal bodyTop = number.bottom() + 2;
  if (data_.studyShown) {
    // Ends 2 pixels before the number. In a cell 51 wide the frame runs from 2 to 49 and the
    // number starts at 25, so the column covers 6 to 23.
    const QRectF column(r.left() + 4, r.top() + 3, number.left() - r.left() - 6, 14);
    p.setFont(f.study);
    p.setPen(kCalendarGreen.lighter(120));
    p.drawText(column, Qt::AlignRight | Qt::AlignVCenter,
               QFontMetricsF(f.study).elidedText(data_.studyText, Qt::ElideRight, column.width()));
    if (!data_.mcqText.isEmpty()) {
      p.setFont(f.mcq);
      p.setPen(kCalendarOrange);
      p.drawText(column.translated(0, 13), Qt::AlignRight | Qt::AlignVCenter,
                 QFontMetricsF(f.mcq).elidedText(data_.mcqText, Qt::ElideRight, column.width()));
      bodyTop = std::max(bodyTop, column.bottom() + 13);
    }
  }

  const QRectF body(r.left() + 3, bodyTop, r.width() - 6, r.bottom() - bodyTop - 2);
  if (data_.restDay) {
    // Follows the body's height within 10 to 18 pixels: a body 15 high gives an icon of 13. The
    // return below means that a rest day shows no chips.
    const qreal s = std::min(18.0, std::max(10.0, body.height() - 2));
    paintPlannerIcon(p, PlannerIcon::Rest, QRectF(body.center().x() - s / 2, body.center().y() - s / 2, s, s),
                     QColor(0x9E, 0x9E, 0x9E));
    return;
  }
  qreal y = body.top();
  for (const DayCellChip& chip : data_.chips) {
    // A chip is 16 high with a gap of 2 and may overrun the body by 1. In a cell 72 high without
    // the second text line the body spans 28 to 68, so chips at 28 and 46 both fit.
    if (y + 16 > body.bottom() + 1) break;
    paintCalendarChip(p, QRectF(body.left(), y, body.width(), 16), chip);
    y += 18;
  }
  // After two chips in that 72 high cell y is 64, and 64 + 11 is more than 70, so the line is left
  // out; it appears from a row height of 77.
  if (data_.more > 0 && y + 11 <= body.bottom() + 2) {
    p.setFont(f.more);
    p.setPen(withAlpha(t.text, 0.6));
    p.drawText(QRectF(body.left() + 2, y - 1, body.width(), 12), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("+") + QString::number(data_.more) + QStringLiteral(" more"));
  }
}

PlannerCalendar::PlannerCalendar(QWidget* parent)
    : QWidget(parent),
      prev_(new FlatButton(QString(), this)),
      next_(new FlatButton(QString(), this)),
      formatButton_(new FlatButton(QStringLiteral("Week"), this)) {
  setObjectName(QStringLiteral("plannerCalendar"));
  setAttribute(Qt::WA_TranslucentBackground);
  prev_->setObjectName(QStringLiteral("calendarPrevious"));
  next_->setObjectName(QStringLiteral("calendarNext"));
  formatButton_->setObjectName(QStringLiteral("calendarFormatButton"));
  // The arrows have no text and must stay transparent: their glyphs are painted by the calendar,
  // which lies beneath its child buttons.
  for (FlatButton* b : {prev_, next_}) {
    b->setFixedSize(36, 36);
    b->setFill(Qt::transparent);
    b->setCornerRadius(18);
  }
  formatButton_->setTextFont(uiFont(12, 600));
  formatButton_->setPadding(6, 12);
  formatButton_->setCornerRadius(12);
  formatButton_->setFill(Qt::transparent);
  formatButton_->setBorder(QColor(255, 255, 255, 60), 1);
  connect(prev_, &FlatButton::clicked, this, [this] { Q_EMIT pageRequested(-1); });
  connect(next_, &FlatButton::clicked, this, [this] { Q_EMIT pageRequested(1); });
  connect(formatButton_, &FlatButton::clicked, this, &PlannerCalendar::formatToggled);
  for (int i = 0; i < kMaxCells; ++i) {
    auto* cell = new DayCell(this);
    // Presses in the grid land on the cells, so the calendar has to watch them there to recognise
    // a swipe.
    cell->installEventFilter(this);
    connect(cell, &DayCell::tapped, this, [this](QDate d) {
      // The filter runs before the cell's own release handler, so swiped_ is already set when a
      // swipe ends inside the cell, and turning the page does not also select a day.
      if (!swiped_) Q_EMIT daySelected(d);
    });
    cells_.append(cell);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes over the new page and brings buttons, cell visibility, height, positions and contents into
// line with it. calendarPage() must give at most six rows, as there are 42 cells.
void PlannerCalendar::setPage(QDate focused, CalendarFormat format, int rowHeight) {
  // Compared before the fields are overwritten. The row count matters on its own, because two
  // months at the same row height can need five and six rows.
  const bool reshaped = format != format_ || rowHeight != rowHeight_ ||
                        calendarPage(focused, format).size() != rows_.size();
  focused_ = focused;
  format_ = format;
  rowHeight_ = rowHeight;
  rows_ = calendarPage(focused, format);
  // The button names the format it switches to.
  formatButton_->setText(format_ == CalendarFormat::Month ? QStringLiteral("Week") : QStringLiteral("Month"));
  prev_->setEnabled(hasPage(focused_, format_, -1));
  next_->setEnabled(hasPage(focused_, format_, 1));
  // Five rows show 35 cells and hide the last 7.
  for (int i = 0; i < kMaxCells; ++i) cells_[i]->setVisible(i < rows_.size() * 7);
  if (reshaped) {
    updateGeometry();
    setFixedHeight(sizeHint().height());
  }
  layoutCells();
  refresh();
  // The title and the arrow glyphs are painted by the calendar itself, so the header needs its own
  // repaint; the cells take care of theirs.
  update(QRect(0, 0, width(), kHeaderHeight));
}

// Days outside the calendar's first and last day become empty cells, like invalid dates. Without a
// cellData callback a day shows just its number.
void PlannerCalendar::refresh() {
  for (qsizetype r = 0; r < rows_.size(); ++r)
    for (int c = 0; c < 7; ++c) {
      const QDate d = rows_[r][size_t(c)];
      DayCellData data;
      if (d.isValid() && d >= kCalendarFirstDay && d <= kCalendarLastDay) data = cellData ? cellData(d) : DayCellData{d};
      cells_[int(r * 7 + c)]->setData(data);
    }
}

// Hidden cells keep the content of an earlier page, so the visibility test prevents a stale match.
// isVisibleTo() also works while the window itself is not shown.
DayCell* PlannerCalendar::cellFor(QDate date) const {
  for (DayCell* c : cells_)
    if (c->isVisibleTo(this) && c->data().date == date) return c;
  return nullptr;
}

// Assumes five rows until the first page is set: 48 + 16 + 6 + 5 * 72 = 430.
QSize PlannerCalendar::sizeHint() const {
  const int rows = rows_.isEmpty() ? 5 : int(rows_.size());
  return QSize(360, kHeaderHeight + kWeekdayRowHeight + 6 + rows * rowHeight_);
}

void PlannerCalendar::layoutCells() {
  const int top = kHeaderHeight + kWeekdayRowHeight + 6;
  const double w = width() / 7.0;
  for (qsizetype r = 0; r < rows_.size(); ++r)
    for (int c = 0; c < 7; ++c) {
      // Rounding both edges, not the width, leaves no gaps: at a width of 360 the edges fall on 0,
      // 51, 103, 154, so columns are 51 or 52 wide and together fill the row.
      const int x0 = int(std::round(c * w)), x1 = int(std::round((c + 1) * w));
      cells_[int(r * 7 + c)]->setGeometry(x0, top + int(r) * rowHeight_, x1 - x0, rowHeight_);
    }
  prev_->move(4, (kHeaderHeight - prev_->height()) / 2);
  // The format button's width changes with its label, so it is measured and placed first and the
  // next arrow is then set to its left.
  const QSize fb = formatButton_->sizeHint();
  formatButton_->resize(fb);
  formatButton_->move(width() - fb.width() - 4, (kHeaderHeight - fb.height()) / 2);
  next_->move(formatButton_->x() - next_->width() - 8, (kHeaderHeight - next_->height()) / 2);
}

void PlannerCalendar::resizeEvent(QResizeEvent*) { layoutCells(); }

void PlannerCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& t = currentTheme();
  p.setFont(uiFont(17, 700));
  p.setPen(t.text);
  p.drawText(QRect(0, 0, width(), kHeaderHeight), Qt::AlignCenter, calendarTitle(focused_));
  paintIcon(p, Icon::ChevronLeft, QRectF(prev_->geometry()).adjusted(8, 8, -8, -8),
            withAlpha(t.text, prev_->isEnabled() ? 0.9 : 0.25));
  paintIcon(p, Icon::ChevronRight, QRectF(next_->geometry()).adjusted(8, 8, -8, -8),
            withAlpha(t.text, next_->isEnabled() ? 0.9 : 0.25));
  static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  p.setFont(calendarFonts().weekday);
  const double w = width() / 7.0;
  for (int c = 0; c < 7; ++c) {
    const bool weekend = c == 0 || c == 6;
    p.setPen(weekend ? withAlpha(t.accent, 0.8) : withAlpha(t.text, 0.6));
    p.drawText(QRectF(c * w, kHeaderHeight, w, kWeekdayRowHeight), Qt::AlignCenter, QString::fromLatin1(names[c]));
  }
}

// Asks for a page when the movement is at least 60 sideways and at least twice as wide as high.
// Going 80 left and 30 down asks for the next page; 80 left and 50 down fails, as 80 is less than
// 100.
bool PlannerCalendar::swipe(QPointF from, QPointF to) {
  const QPointF d = to - from;
  if (std::abs(d.x()) < kCalendarSwipeMin || std::abs(d.x()) < 2 * std::abs(d.y())) return false;
  Q_EMIT pageRequested(d.x() < 0 ? 1 : -1);
  return true;
}

// Notes the gesture and passes the event on, so the cell still handles it. Global positions are
// used because press and release may lie over different widgets.
bool PlannerCalendar::eventFilter(QObject* watched, QEvent* event) {
  auto* cell = qobject_cast<DayCell*>(watched);
  if (cell && event->type() == QEvent::MouseButtonPress) {
    pressAt_ = static_cast<QMouseEvent*>(event)->globalPosition();
    swiped_ = false;
  } else if (cell && event->type() == QEvent::MouseButtonRelease) {
    // The page request is emitted inside swipe(), so the cell may already hold another date when
    // its own release handler runs; that is why the tap has to be suppressed.
    swiped_ = swipe(pressAt_, static_cast<QMouseEvent*>(event)->globalPosition());
  }
  return QWidget::eventFilter(watched, event);
}

// Covers drags that start on the header or the weekday row, which the cells' filter does not see.
void PlannerCalendar::mousePressEvent(QMouseEvent* event) { pressAt_ = event->globalPosition(); }

void PlannerCalendar::mouseReleaseEvent(QMouseEvent* event) { swipe(pressAt_, event->globalPosition()); }

}  // namespace orv::ui
