/*
 * Builds the day view as one column of widgets, either a prompt when no date is chosen or a
 * header, a progress bar or hint, and a timeline. setContent stores the content and rebuild
 * recreates the column from it; nothing is patched in place. Input runs the other way: cards,
 * anchors and buttons only call the DayViewActions callbacks, and the view changes when the owner
 * hands in new content. Each TaskCard copies the actions when it is built, while the header and
 * anchors read them from the view at click time, so set them before the first setContent.
 */
#include "planner/ui/DayView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "planner/PlannerViews.h"
#include "planner/ui/PlannerIcons.h"

namespace orv::ui {

namespace {

// Shared horizontal grid in pixels: the rail takes 0 to 68 and the marker column 68 to 104, so
// content starts at kDayLeft = 104 and markerX() gives 86. Anchor rows, task cards and filler rows
// place themselves by these values, which keeps the dashed line straight from row to row.
constexpr int kDayRailWidth = 68;
constexpr int kDayMarkerColumn = 36;
constexpr int kDayLeft = kDayRailWidth + kDayMarkerColumn;
const QColor kWakeColor(0xFF, 0x70, 0x43);
const QColor kSleepColor(0x42, 0x8B, 0xF5);
const QColor kDayGrey(0x9E, 0x9E, 0x9E);
const QColor kDayRed(0xFF, 0x52, 0x52);
const QColor kRestBlue(0x42, 0xA5, 0xF5);

// Reads the value as 0xAARRGGBB and keeps its alpha: 0x80FF0000 is a half-transparent red. A value
// with a zero alpha byte paints nothing.
QColor dayArgb(quint32 v) { return QColor::fromRgba(v); }
qreal markerX() { return kDayRailWidth + kDayMarkerColumn / 2.0; }

// A round check: filled with colour, a white check mark and a glow when done.
void paintRoundCheck(QPainter& p, const QRectF& r, bool done, const QColor& color) {
  if (done) {
    drawBoxShadow(p, r, r.width() / 2, withAlpha(color, 0.5), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r);
    paintIcon(p, Icon::Check, r.adjusted(5, 5, -5, -5), Qt::white);
  } else {
    // The ring is inset by 0.75, half of its 1.5 stroke, so the outer edge of the line stays
    // inside r.
    p.setPen(QPen(withAlpha(kDayGrey, 0.7), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
  }
}

// A painted widget that forwards taps (and Enter or Space from the keyboard);
// without a tap it is a picture.
class DayTapArea : public QWidget {
 public:
  // The paint callback runs on each repaint, long after the builder has returned, so it must
  // capture by value or capture something that outlives the widget. An empty tap leaves the area
  // without the hand cursor and without keyboard activation.
  DayTapArea(std::function<void(QPainter&, const QRect&)> paint, std::function<void()> tap, QSize size, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)), tap_(std::move(tap)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TranslucentBackground);
    if (tap_) {
      setCursor(Qt::PointingHandCursor);
      makeKeyActivatable(this, [this] { click(); });
    }
  }
  void click() {
    if (tap_) tap_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, rect());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!tap_) {  // a picture: the row beneath takes the click
      // Ignoring the event makes Qt offer it to the parent widget; an accepted release would end
      // here.
      e->ignore();
      return;
    }
    // Letting go outside the area cancels the tap, as with an ordinary button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
  }

 private:
  std::function<void(QPainter&, const QRect&)> paint_;
  std::function<void()> tap_;
};

// One row of the timeline: the rail with the dash (and optionally a marker)
// on the left, content on the right.
class TimelineRow : public QWidget {
 public:
  // Full draws the line above and below the marker, or unbroken when the marker size is 0. Below
  // starts under the marker and suits the first row; Above stops over the marker and suits the
  // last one.
  enum class Dash { Full, Below, Above };
  TimelineRow(Dash dash, qreal markerTop, qreal markerSize, QWidget* parent)
      : QWidget(parent), dash_(dash), markerTop_(markerTop), markerSize_(markerSize) {
    setAttribute(Qt::WA_TranslucentBackground);
  }
  // Optional extra painting, run after the dash with the row's own painter and coordinates, so it
  // lies on top of the line.
  std::function<void(QPainter&)> paintRail;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineDashPainter dash(QColor(255, 255, 255, 50));
    const qreal x = markerX() - 10, w = 20;
    // Leaves a gap of 2 px around the marker. A wake-up row with its marker at 14, size 32, starts
    // the dash at 48 and runs it to the row's bottom at 60; the sleep row draws from 0 to 12.
    const qreal below = markerTop_ + markerSize_ + 2;
    if (dash_ == Dash::Full && markerSize_ == 0) dash.paint(p, QRectF(x, 0, w, height()));
    else if (dash_ == Dash::Full || dash_ == Dash::Below) dash.paint(p, QRectF(x, below, w, height() - below));
    if (dash_ == Dash::Full && markerSize_ > 0) dash.paint(p, QRectF(x, 0, w, std::max(0.0, markerTop_ - 2)));
    if (dash_ == Dash::Above) dash.paint(p, QRectF(x, 0, w, std::max(0.0, markerTop_ - 2)));
    if (paintRail) paintRail(p);
  }

 private:
  Dash dash_;
  qreal markerTop_;
  // Zero means the row has no marker, which turns Full into one uninterrupted line.
  qreal markerSize_;
};

TextBlock* dayText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(font);
  t->setColor(color);
  return t;
}

}  // namespace

// Starts the dash pattern afresh at the top of the area and clips the last dash to its end: a
// height of 10 gives dashes 0 to 4 and 8 to 10. An empty or negative area draws nothing, so
// callers may pass the remainder of a subtraction. The painter's state is restored afterwards.
void TimelineDashPainter::paint(QPainter& p, const QRectF& area) const {
  if (area.height() <= 0) return;
  p.save();
  // The flat cap keeps a dash exactly 4 long; a square or round cap would lengthen both ends and
  // narrow the gaps.
  p.setPen(QPen(color_, 1.5, Qt::SolidLine, Qt::FlatCap));
  const qreal x = area.center().x();
  for (qreal y = 0; y < area.height(); y += 8)
    p.drawLine(QPointF(x, area.top() + y), QPointF(x, area.top() + std::min(y + 4, area.height())));
  p.restore();
}

// ---- task card -------------------------------------------------------------

struct TaskCard::Lines {
  int titleHeight = 0;
  int descriptionHeight = 0;
  bool target = false;
  bool exam = false;
  // Height of the card itself with its 14 px padding at top and bottom, but without the 10 px gap
  // below it.
  int height = 0;
};

// Keeps its own copies of the task and the callbacks, so the card does not depend on the caller's
// objects. The options button is a real child widget laid over the painted card, which gives it
// its own tooltip, accessible name and tap handling.
TaskCard::TaskCard(const PlannerTask& task, const DayViewActions& actions, QWidget* parent)
    : QWidget(parent),
      task_(task),
      actions_(actions),
      options_(new DayTapArea([](QPainter& p, const QRect& r) {
        paintPlannerIcon(p, PlannerIcon::More, QRectF(r).adjusted(4, 4, -4, -4), withAlpha(currentTheme().text, 0.6));
      }, [this] { if (actions_.options) actions_.options(task_.id); }, QSize(28, 28), this)),
      longPress_(new QTimer(this)) {
  options_->setObjectName(QStringLiteral("plannerTaskOptions"));
  options_->setToolTip(QStringLiteral("Options"));
  options_->setAccessibleName(QStringLiteral("Options"));
  setObjectName(QStringLiteral("plannerTaskCard"));
  setProperty("taskId", task.id);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  // Enter or Space completes it (or opens it again).
  makeKeyActivatable(this, [this] {
    if (actions_.toggle) actions_.toggle(task_.id);
  });
  setAccessibleName(task.title);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Set before the callback runs, so that the release ending this press is not also taken as a
    // tap that toggles the task.
    longPressed_ = true;
    if (actions_.edit) actions_.edit(task_.id);
  });
}

// Measures the card's parts for a given card width. heightForWidth uses the total and paintEvent
// steps down by the same part heights, so a new part needs both a height here and drawing code
// there. With a target and an exam mark but no description, the height is 14 + title + 26 + 20 +
// 14, that is 74 plus the title.
TaskCard::Lines TaskCard::lines(qreal width) const {
  Lines l;
  // The lower bound of 40 keeps the wrapping width positive when the layout asks about a very
  // narrow card.
  const qreal textWidth = std::max(40.0, width - 14 - 40);
  l.titleHeight = int(QFontMetricsF(uiFont(15, 600)).height()) + 1;
  if (task_.description && !task_.description->isEmpty()) {
    const QFontMetricsF fm(uiFont(12.5));
    const QRectF b = fm.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap, *task_.description);
    // Caps the description at two lines plus 4 px of air. With a line spacing of 16, one line
    // takes 20, and three wrapped lines take 36, not 52.
    l.descriptionHeight = int(std::min(b.height(), fm.lineSpacing() * 2)) + 4;
  }
  l.target = task_.mcqTarget > 0;
  l.exam = task_.isExam;
  l.height = 14 + l.titleHeight + l.descriptionHeight + (l.target ? 26 : 0) + (l.exam ? 20 : 0) + 14;
  return l;
}

// Takes off the rail before measuring, then adds the 10 px that separate this card from the next
// row.
int TaskCard::heightForWidth(int width) const { return lines(width - kDayLeft).height + 10; }

QSize TaskCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

// The card where it is now, shifted left by the current swipe since dragX_ is zero or negative.
// The 10 px taken off the bottom are the gap between cards, through which the dash still runs.
QRectF TaskCard::cardRect() const { return QRectF(kDayLeft, 0, width() - kDayLeft - 2, height() - 10).translated(dragX_, 0); }

// Derived from cardRect(), so it moves with the swipe. Whoever changes dragX_ must also move
// options_ here, because no layout manages that child.
QRectF TaskCard::menuRect() const {
  const QRectF c = cardRect();
  return QRectF(c.right() - 36, c.top() + 8, 28, 28);
}

void TaskCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& t = currentTheme();
  const QColor color = dayArgb(task_.color);
  const bool done = task_.isDone;

  // The rail: the round check near the top and the dash below it.
  const QRectF check(markerX() - 12, 14, 24, 24);
  // The check ends at 38, so the dash starts at 40 and runs to the widget's bottom, past the
  // card's lower edge, to meet the next row.
  TimelineDashPainter(QColor(255, 255, 255, 50)).paint(p, QRectF(markerX() - 10, check.bottom() + 2, 20, height() - check.bottom() - 2));
  paintRoundCheck(p, check, done, color);

  // The resting place of the card, without the swipe offset, so the red area stays still while the
  // card slides off it.
  const QRectF base(kDayLeft, 0, width() - kDayLeft - 2, height() - 10);
  if (dragX_ < 0) {  // the red background the card slides away over
    p.fillPath(roundedRect(base, 14), withAlpha(kDayRed, 0.85));
    paintPlannerIcon(p, PlannerIcon::Delete, QRectF(base.right() - 40, base.center().y() - 11, 22, 22), Qt::white);
  }
  const QRectF c = cardRect();
  const QPainterPath shape = roundedRect(c, 14);
  if (!done) drawBoxShadow(p, c, 14, QColor(0, 0, 0, 90), 10, 0, QPointF(0, 3));
  p.fillPath(shape, done ? QColor(255, 255, 255, 8) : QColor(0x1C, 0x1C, 0x2A));
  p.setPen(QPen(QColor(255, 255, 255, done ? 10 : 22), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  p.fillPath(roundedRect(QRectF(c.left() + 8, c.top() + 12, 4, c.height() - 24), 2), done ? kDayGrey : color);

  // Measured once per paint; y then moves down by each part's height, so optional parts close up
  // when absent.
  const Lines l = lines(c.width());
  qreal y = c.top() + 14;
  const qreal x = c.left() + 22;
  const qreal textWidth = std::max(40.0, c.width() - 22 - 40);
  QFont title = uiFont(15, 600);
  title.setStrikeOut(done);
  p.setFont(title);
  p.setPen(done ? kDayGrey : t.text);
  p.drawText(QRectF(x, y, textWidth, l.titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(task_.title, Qt::ElideRight, textWidth));
  y += l.titleHeight;
  if (l.descriptionHeight > 0) {
    const QFont df = uiFont(12.5);
    p.setFont(df);
    p.setPen(withAlpha(t.text, done ? 0.35 : 0.6));
    const QFontMetricsF fm(df);
    // At most two lines, the second cut with an ellipsis.
    QString rest = *task_.description;
    qreal ly = y + 2;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
      int fit = rest.size();
      // Finds how much of the text fits by cutting back one word at a time. For "Revise cardiac
      // cycle", 20 characters, a line too narrow for the whole text tries 14 next, "Revise
      // cardiac", then 6. A single word that is too long loses one character at a time instead.
      while (fit > 0 && fm.horizontalAdvance(rest.left(fit)) > textWidth) {
        const int space = rest.lastIndexOf(QLatin1Char(' '), fit - 1);
        fit = space > 0 ? space : fit - 1;
      }
      // The first line shows the part that fits; the second is given the whole remainder, so that
      // the ellipsis appears if it is too long. Taking at least one character guarantees that the
      // remainder shrinks even when nothing fits.
      QString text = line == 1 ? fm.elidedText(rest, Qt::ElideRight, textWidth) : rest.left(std::max(1, fit));
      p.drawText(QRectF(x, ly, textWidth, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, text);
      rest = rest.mid(std::max(1, fit)).trimmed();
      ly += fm.lineSpacing();
    }
    y += l.descriptionHeight;
  }
  if (l.target) {
    const QString text = QString::fromUtf8("🎯 Target: ") + QString::number(task_.mcqTarget) + QStringLiteral(" MCQs");
    const QFont cf = uiFont(11, 600);
    const qreal w = QFontMetricsF(cf).horizontalAdvance(text) + 16;
    const QRectF chip(x, y + 4, w, 20);
    p.fillPath(roundedRect(chip, 10), withAlpha(QColor(0xFF, 0x98, 0x00), 0.15));
    p.setFont(cf);
    p.setPen(QColor(0xFF, 0xB7, 0x4D));
    p.drawText(chip, Qt::AlignCenter, text);
    // The step of 26 is the chip's 20 px with 4 above and 2 below, and must match the amount
    // lines() adds for a target.
    y += 26;
  }
  if (l.exam) {
    paintPlannerIcon(p, PlannerIcon::Exam, QRectF(x, y + 3, 14, 14), kDayRed);
    p.setFont(uiFont(12, 700));
    p.setPen(kDayRed);
    p.drawText(QRectF(x + 18, y, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Exam"));
  }
}

void TaskCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  options_->move(menuRect().topLeft().toPoint());
}

void TaskCard::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Shift is deliberately not excluded, since Shift+F10 has to pass. Auto-repeat is filtered out
  // so that holding a key opens the options or the editor once. A key whose callback is unset goes
  // on to the base class.
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && !e->isAutoRepeat()) {
    if ((key == Qt::Key_Menu || (key == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) && actions_.options) {
      e->accept();
      actions_.options(task_.id);
      return;
    }
    if (key == Qt::Key_F2 && actions_.edit) {
      e->accept();
      actions_.edit(task_.id);
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

void TaskCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  longPressed_ = false;
  pressAt_ = e->position();
  dragX_ = 0;
  // A press on the menu button does not arm the long press, so holding it does not open the
  // editor.
  if (!menuRect().contains(e->position())) longPress_->start();
}

void TaskCard::mouseMoveEvent(QMouseEvent* e) {
  // Once the long press has fired, the rest of the gesture no longer moves the card.
  if (!pressed_ || longPressed_) return;
  const QPointF d = e->position() - pressAt_;
  // More than 8 px on either axis means the pointer is travelling, not holding, so the edit action
  // is called off.
  if (std::abs(d.x()) > 8 || std::abs(d.y()) > 8) longPress_->stop();
  // Only a swipe from the end towards the start moves the card.
  dragX_ = std::min(0.0, d.x());
  options_->move(menuRect().topLeft().toPoint());
  update();
}

void TaskCard::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_ || e->button() != Qt::LeftButton) return;
  pressed_ = false;
  longPress_->stop();
  // The offset is saved and then cleared before the hit tests below, so they use the card's
  // resting place. The card snaps back whatever the gesture turns out to be.
  const qreal dragged = dragX_;
  dragX_ = 0;
  options_->move(menuRect().topLeft().toPoint());
  update();
  if (longPressed_) return;
  const qreal cardWidth = width() - kDayLeft;
  // A swipe must pass 35% of the width right of the rail: at a widget width of 404 that is 300 *
  // 0.35 = 105, so 120 px to the left removes the task, while 60 px falls through to the next
  // check and does nothing.
  if (-dragged > cardWidth * 0.35) {
    if (actions_.remove) actions_.remove(task_.id);
    return;
  }
  // The second test catches movement that dragX_ does not record, to the right or vertical: 10
  // right and 5 down add up to 15, which is no tap.
  if (std::abs(dragged) > 8 || (e->position() - pressAt_).manhattanLength() > 12) return;
  if (menuRect().contains(e->position())) {
    if (actions_.options) actions_.options(task_.id);
  } else if (QRectF(kDayLeft, 0, cardWidth, height()).contains(e->position()) ||
             QRectF(markerX() - 14, 12, 28, 28).contains(e->position())) {
    if (actions_.toggle) actions_.toggle(task_.id);
  }
}

// ---- day view --------------------------------------------------------------

DayView::DayView(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("plannerDayView"));
  setAttribute(Qt::WA_TranslucentBackground);
  column_->setContentsMargins(0, 0, 0, 0);
  // No spacing, because a gap between rows would break the dashed line; rows carry their own
  // margins instead.
  column_->setSpacing(0);
}

bool DayView::setContent(const DayViewContent& content) {
  // built_ lets the first call through even when it brings default content, which would compare
  // equal to the initial content_ and leave the view blank.
  if (built_ && content == content_) return false;
  content_ = content;
  built_ = true;
  rebuild();
  return true;
}

void DayView::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // A rebuild can be set off from a click on one of these very widgets, so they are deleted
    // later, once control is back in the event loop. Hiding them keeps the old rows from showing
    // until then. Spacer items have no widget and go with the layout item.
    if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
    delete item;
  }
  const ThemeColors& t = currentTheme();
  if (!content_.date) {
    auto* empty = new QWidget(this);
    auto* col = new QVBoxLayout(empty);
    col->setContentsMargins(0, 40, 0, 40);
    auto* icon = new DayTapArea([](QPainter& p, const QRect& r) {
      paintPlannerIcon(p, PlannerIcon::Event, QRectF(r).adjusted(4, 4, -4, -4), withAlpha(currentTheme().text, 0.35));
    }, {}, QSize(48, 48), empty);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = dayText(QStringLiteral("Tap a day to view tasks"), uiFont(14), withAlpha(t.text, 0.5), empty);
    text->setObjectName(QStringLiteral("dayViewNoSelection"));
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    column_->addWidget(empty);
    return;
  }
  const QDate d = *content_.date;
  const int n = int(content_.tasks.size());
  int done = 0;
  for (const auto& task : content_.tasks) done += task.isDone ? 1 : 0;

  // 1. Header row.
  auto* header = new QWidget(this);
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(0, 4, 0, 12);
  hrow->setSpacing(14);
  const bool today = content_.isToday;
  auto* badge = new DayTapArea([d, today](QPainter& p, const QRect& r) {
    const QColor base = today ? currentTheme().accent : QColor(0x61, 0x61, 0x61);
    p.fillPath(roundedRect(QRectF(r), 14), verticalGradient(QRectF(r), evenStops({base, withAlpha(base, 0.6)})));
    p.setPen(today ? Qt::black : Qt::white);
    p.setFont(uiFont(22, 800));
    p.drawText(QRectF(r).adjusted(0, 4, 0, -16), Qt::AlignCenter, QString::number(d.day()));
    p.setFont(uiFont(10, 700, 1));
    p.drawText(QRectF(r).adjusted(0, 34, 0, -4), Qt::AlignCenter, monthAbbrev(d));
  }, {}, QSize(56, 58), header);
  badge->setObjectName(QStringLiteral("dayViewBadge"));
  hrow->addWidget(badge);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* weekday = dayText(weekdayName(d), uiFont(18, 700), t.text, header);
  weekday->setObjectName(QStringLiteral("dayViewWeekday"));
  names->addWidget(weekday);
  auto* count = dayText(completedText(done, n), uiFont(12.5), withAlpha(t.text, 0.6), header);
  count->setObjectName(QStringLiteral("dayViewCount"));
  names->addWidget(count);
  hrow->addLayout(names, 1);
  const bool rest = content_.restDay;
  const QString restText = rest ? QStringLiteral("Day Off") : QStringLiteral("Rest");
  // The 44 px beyond the text hold the 1 px inset on both sides, 28 for the icon, 8 at the right
  // end and 6 to spare.
  const int restWidth = int(QFontMetricsF(uiFont(12, 600)).horizontalAdvance(restText)) + 44;
  auto* restChip = new DayTapArea([rest, restText](QPainter& p, const QRect& r) {
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    const QColor c = rest ? kRestBlue : kDayGrey;
    if (rest) p.fillPath(roundedRect(box, box.height() / 2), withAlpha(kRestBlue, 0.15));
    p.setPen(QPen(withAlpha(c, rest ? 0.9 : 0.6), 1));
    p.drawPath(roundedRect(box, box.height() / 2));
    paintPlannerIcon(p, PlannerIcon::Rest, QRectF(box.left() + 10, box.center().y() - 7, 14, 14), c);
    p.setFont(uiFont(12, 600));
    p.setPen(c);
    p.drawText(box.adjusted(28, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, restText);
  }, [this] { if (actions.toggleRest) actions.toggleRest(); }, QSize(restWidth, 32), header);
  restChip->setObjectName(QStringLiteral("restDayChip"));
  restChip->setProperty("text", restText);
  hrow->addWidget(restChip);
  auto* add = new FlatButton(QStringLiteral("Add"), header);
  add->setObjectName(QStringLiteral("dayViewAdd"));
  add->setTextFont(uiFont(13, 700));
  add->setPadding(8, 16);
  add->setCornerRadius(16);
  add->setFill(t.accent);
  add->setTextColor(t.onPrimary);
  connect(add, &FlatButton::clicked, this, [this] { if (actions.add) actions.add(); });
  hrow->addWidget(add);
  column_->addWidget(header);

  // 2. Progress bar, or 3. the first-task hint.
  if (n > 0) {
    // Division is safe from zero because n > 0 here; 2 of 5 tasks done gives 0.4, and the painter
    // fills that share of the current width.
    const double value = double(done) / n;
    auto* bar = new DayTapArea([value](QPainter& p, const QRect& r) {
      p.fillPath(roundedRect(QRectF(r), 2), withAlpha(kDayGrey, 0.25));
      if (value > 0) p.fillPath(roundedRect(QRectF(r.left(), r.top(), r.width() * value, r.height()), 2), currentTheme().accent);
    }, {}, QSize(10, 4), this);
    bar->setObjectName(QStringLiteral("dayViewProgress"));
    bar->setProperty("value", value);
    // DayTapArea fixes its size in the constructor, so the width limits are opened again to let
    // the bar stretch across the column; the height stays at 4.
    bar->setMinimumWidth(10);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_->addWidget(bar);
    column_->addSpacing(16);
  } else {
    auto* hint = new QWidget(this);
    auto* h = new QHBoxLayout(hint);
    h->setContentsMargins(0, 0, 0, 16);
    h->addStretch(1);
    h->addWidget(new DayTapArea([](QPainter& p, const QRect& r) {
      paintPlannerIcon(p, PlannerIcon::Sparkle, QRectF(r), withAlpha(currentTheme().accent, 0.8));
    }, {}, QSize(18, 18), hint));
    auto* text = dayText(QStringLiteral("Tap \"Add\" to create your first task!"), uiFont(13), withAlpha(t.text, 0.55), hint);
    text->setObjectName(QStringLiteral("dayViewFirstTaskHint"));
    h->addWidget(text);
    h->addStretch(1);
    column_->addWidget(hint);
  }

  // 4. The timeline.
  auto anchorRow = [this, &t](bool wake) {
    const QTime time = wake ? content_.wakeUp : content_.sleep;
    const bool doneFlag = wake ? content_.wakeDone : content_.sleepDone;
    const QColor color = wake ? kWakeColor : kSleepColor;
    auto* row = new TimelineRow(wake ? TimelineRow::Dash::Below : TimelineRow::Dash::Above, 14, 32, this);
    row->setObjectName(wake ? QStringLiteral("wakeUpAnchor") : QStringLiteral("sleepAnchor"));
    row->setFixedHeight(60);
    row->paintRail = [time, color, wake](QPainter& p) {
      p.setFont(uiFont(13, 600));
      p.setPen(withAlpha(currentTheme().text, 0.7));
      p.drawText(QRectF(0, 14, kDayRailWidth - 4, 32), Qt::AlignRight | Qt::AlignVCenter, anchorRailTime(time));
      const QRectF marker(markerX() - 16, 14, 32, 32);
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(color, 0.18));
      p.drawEllipse(marker);
      paintPlannerIcon(p, wake ? PlannerIcon::Sun : PlannerIcon::Moon, marker.adjusted(7, 7, -7, -7), color);
    };
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kDayLeft + 4, 8, 2, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* timeButton = new DayTapArea([time](QPainter& p, const QRect& r) {
      p.setFont(uiFont(12.5, 500));
      p.setPen(withAlpha(currentTheme().text, 0.6));
      const QString text = anchorTime(time);
      p.drawText(QRectF(r), Qt::AlignLeft | Qt::AlignVCenter, text);
      const qreal w = QFontMetricsF(uiFont(12.5, 500)).horizontalAdvance(text);
      paintPlannerIcon(p, PlannerIcon::Edit, QRectF(w + 6, r.height() / 2.0 - 6, 12, 12), withAlpha(currentTheme().text, 0.5));
    }, [this, wake] { if (actions.pickAnchorTime) actions.pickAnchorTime(wake); }, QSize(110, 18), row);
    timeButton->setObjectName(wake ? QStringLiteral("wakeUpTime") : QStringLiteral("sleepTime"));
    timeButton->setProperty("text", anchorTime(time));
    texts->addWidget(timeButton);
    texts->addWidget(dayText(wake ? QStringLiteral("Up and Ready") : QStringLiteral("Lights out"), uiFont(15, 700), t.text, row));
    h->addLayout(texts, 1);
    auto* check = new DayTapArea([doneFlag, color](QPainter& p, const QRect& r) { paintRoundCheck(p, QRectF(r).adjusted(2, 2, -2, -2), doneFlag, color); },
                                 [this, wake] { if (actions.checkAnchor) actions.checkAnchor(wake); }, QSize(28, 28), row);
    check->setObjectName(wake ? QStringLiteral("wakeUpCheck") : QStringLiteral("sleepCheck"));
    check->setProperty("done", doneFlag);
    h->addWidget(check);
    return row;
  };
  column_->addWidget(anchorRow(true));
  // Cards follow the order of content_.tasks; nothing is sorted here.
  for (const PlannerTask& task : content_.tasks) column_->addWidget(new TaskCard(task, actions, this));
  if (n == 0) {
    // Stands in for the cards on an empty day. With marker size 0 the dash covers the full height,
    // so the line still joins the wake-up row to the rows below.
    auto* row = new TimelineRow(TimelineRow::Dash::Full, 0, 0, this);
    row->setFixedHeight(64);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kDayLeft + 4, 8, 2, 8);
    h->addWidget(new DayTapArea([](QPainter& p, const QRect& r) {
      paintPlannerIcon(p, PlannerIcon::Sparkle, QRectF(r), withAlpha(currentTheme().text, 0.35));
    }, {}, QSize(18, 18), row));
    auto* text = dayText(QStringLiteral("A full day of potential!"), uiFont(13.5), withAlpha(t.text, 0.5), row);
    text->setObjectName(QStringLiteral("dayViewEmptyTimeline"));
    h->addWidget(text, 1);
    column_->addWidget(row);
  }
  auto* addRow = new TimelineRow(TimelineRow::Dash::Full, 0, 0, this);
  addRow->setFixedHeight(52);
  auto* ah = new QHBoxLayout(addRow);
  ah->setContentsMargins(kDayLeft, 6, 2, 6);
  auto* addTask = new FlatButton(QStringLiteral("Add Task"), addRow);
  addTask->setObjectName(QStringLiteral("timelineAddTask"));
  addTask->setTextFont(uiFont(13, 600));
  addTask->setTextColor(withAlpha(t.accent, 0.95));
  addTask->setFill(QColor(255, 255, 255, 8));
  addTask->setBorder(withAlpha(t.accent, 0.35), 1);
  addTask->setPadding(10, 16);
  connect(addTask, &FlatButton::clicked, this, [this] { if (actions.add) actions.add(); });
  ah->addWidget(addTask, 1);
  column_->addWidget(addRow);
  column_->addWidget(anchorRow(false));
}

}  // namespace orv::ui
