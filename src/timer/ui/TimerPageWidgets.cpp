/*
 * Draws the controls of the timer screen with QPainter and turns mouse releases on them into
 * std::function callbacks; an unset callback is skipped. Values come in through setters that
 * compare them with what is held and ask for a repaint when the picture would differ, so a caller
 * may push them on every tick. Paint code reads the current theme each time, which means a theme
 * change needs a repaint but no setter call. The two costly pictures, the button's glow steps and
 * the card's frame, are kept as pixmaps and remade when their inputs change. Positions are
 * computed by hand, so the figures in size hints, hit tests and paint code have to change
 * together.
 */
#include "timer/ui/TimerPageWidgets.h"

#include <QDate>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "common/Format.h"
#include "common/ui/AppTheme.h"
#include "common/ui/BlurPanel.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "notifications/ui/NotificationBell.h"
#include "platform/HeapTuning.h"
#include "timer/TimerPageModel.h"

namespace orv {

namespace {
const QString kFire = QStringLiteral("🔥");

// Qt sends the release to the widget that got the press, even when the pointer has left it. The
// rectangle test lets a user cancel a click by dragging off before letting go.
bool leftRelease(QMouseEvent* e, const QWidget* w) {
  return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}
}  // namespace

// Icons are described on a 24 by 24 grid and scaled by the box's width alone, so the box should be
// square. The pen scales too: its 2 units become 1.5 pixels in an 18 wide box and 3 pixels in a 36
// wide one. The save and restore pair keeps the caller's pen, brush and transform intact.
void paintPageIcon(QPainter& p, PageIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double u = box.width() / 24.0;
  p.translate(box.topLeft());
  p.scale(u, u);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case PageIcon::Menu:
      for (double y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(4, y), QPointF(20, y));
      break;
    case PageIcon::Trend: {
      QPainterPath path(QPointF(3, 17));
      path.lineTo(9, 11);
      path.lineTo(13, 15);
      path.lineTo(21, 7);
      p.drawPath(path);
      QPainterPath head(QPointF(15, 7));
      head.lineTo(21, 7);
      head.lineTo(21, 13);
      p.drawPath(head);
      break;
    }
    case PageIcon::Planner:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2.5, 2.5);
      p.drawLine(QPointF(4, 10), QPointF(20, 10));
      p.drawLine(QPointF(8, 3), QPointF(8, 7));
      p.drawLine(QPointF(16, 3), QPointF(16, 7));
      // The dots are filled without an outline; the 2 unit pen would add 1 unit all round and turn
      // their 1.3 radius into 2.3.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(9, 14.5), 1.3, 1.3);
      p.drawEllipse(QPointF(15, 14.5), 1.3, 1.3);
      break;
    case PageIcon::Standby: {
      // A screen on a stand with a crescent: the quiet full-screen view.
      p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
      p.drawLine(QPointF(9, 20), QPointF(15, 20));
      p.drawLine(QPointF(12, 16), QPointF(12, 20));
      // The bite's centre lies 2 units up and right of the moon's. On the far side it reaches 2.6
      // - 2 = 0.6 units past the moon's centre, which leaves a crescent 3.2 - 0.6 = 2.6 units
      // thick at its widest, open to the upper right.
      QPainterPath moon;
      moon.addEllipse(QPointF(12, 10), 3.2, 3.2);
      QPainterPath bite;
      bite.addEllipse(QPointF(13.6, 8.8), 2.6, 2.6);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(moon.subtracted(bite));
      break;
    }
    case PageIcon::Play: {
      // The pen stays on here, so its round joins soften the corners and widen the triangle by 1
      // unit on every side.
      QPainterPath tri(QPointF(8, 5));
      tri.lineTo(19, 12);
      tri.lineTo(8, 19);
      tri.closeSubpath();
      p.setBrush(color);
      p.drawPath(tri);
      break;
    }
    case PageIcon::Stop:
      p.setBrush(color);
      // With half the pen's width on each side, the 11 unit square shows as 13 units.
      p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 2, 2);
      break;
    case PageIcon::DropDown: {
      QPainterPath tri(QPointF(7, 10));
      tri.lineTo(17, 10);
      tri.lineTo(12, 15);
      tri.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(tri);
      break;
    }
    case PageIcon::Checklist:
      p.drawLine(QPointF(11, 7), QPointF(20, 7));
      p.drawLine(QPointF(11, 12), QPointF(20, 12));
      p.drawLine(QPointF(11, 17), QPointF(20, 17));
      // Each tick is an open polyline, drawn while the brush is still empty, so its angle is not
      // filled in.
      p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(5.5, 8.5), QPointF(8, 5.5)}));
      p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(5.5, 13.5), QPointF(8, 10.5)}));
      p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(5.5, 18.5), QPointF(8, 15.5)}));
      break;
  }
  p.restore();
}

// ------------------------------------------------------------ PageIconButton

PageIconButton::PageIconButton(PageIcon icon, const QString& tooltip, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  setFixedSize(40, 40);
}

void PageIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ThemeColors& t = ui::currentTheme();
  if (hover_) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(t.text, 0.08));
    p.drawEllipse(QRectF(rect()));
  }
  // The 24 pixel icon leaves 8 pixels on each side of the fixed 40 pixel button, the space the
  // hover disc shows in.
  paintPageIcon(p, icon_, QRectF(8, 8, 24, 24), t.text);
}

void PageIconButton::mouseReleaseEvent(QMouseEvent* e) {
  // Goes through click(), the same entry code can call directly, so both paths share its check for
  // an unset callback.
  if (leftRelease(e, this)) click();
}
void PageIconButton::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}
void PageIconButton::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

// ------------------------------------------------------------ TimerPageHeader

TimerPageHeader::TimerPageHeader(cloud::DocumentStore* store, auth::AuthService* auth,
                                 SupportThreadScreenFactory threads, QWidget* parent)
    : QWidget(parent),
      menu_(new PageIconButton(PageIcon::Menu, QString(), this)),
      bell_(new NotificationBell(store, auth, this, std::move(threads))),
      trend_(new PageIconButton(PageIcon::Trend, QStringLiteral("Trend Analytics"), this)),
      planner_(new PageIconButton(PageIcon::Planner, QString(), this)),
      standby_(new PageIconButton(PageIcon::Standby, QStringLiteral("Standby mode"), this)) {
  // The buttons are children of the header, which deletes them. Their callbacks are not set here;
  // whoever builds the header reaches the buttons through its accessors and sets them.
  setObjectName(QStringLiteral("timerPageHeader"));
  setAttribute(Qt::WA_TranslucentBackground);
  menu_->setObjectName(QStringLiteral("timerMenuButton"));
  bell_->setObjectName(QStringLiteral("notificationBell"));
  trend_->setObjectName(QStringLiteral("trendAnalyticsButton"));
  planner_->setObjectName(QStringLiteral("plannerButton"));
  standby_->setObjectName(QStringLiteral("standbyButton"));
  setFixedHeight(56);
}

// Hides the child widgets while the title stays, because the header paints the title itself. The
// early return relies on quiet_ starting as false, which matches the children's initial state.
void TimerPageHeader::setQuiet(bool quiet) {
  if (quiet == quiet_) return;
  quiet_ = quiet;
  for (QWidget* w : {static_cast<QWidget*>(menu_), static_cast<QWidget*>(bell_), static_cast<QWidget*>(trend_),
                     static_cast<QWidget*>(planner_), static_cast<QWidget*>(standby_)})
    w->setVisible(!quiet);
}

// Places the right-hand buttons from the edge inwards, 40 wide with gaps of 4. At a width of 600
// standby starts at 552, planner at 508, trend at 464 and the bell at 420. Hidden buttons are
// placed as well, so they are in the right spot when the quiet state ends after a resize.
void TimerPageHeader::resizeEvent(QResizeEvent*) {
  const int y = (height() - 40) / 2;
  menu_->move(8, y);
  int x = width() - 8;
  for (QWidget* w : {static_cast<QWidget*>(standby_), static_cast<QWidget*>(planner_), static_cast<QWidget*>(trend_),
                     static_cast<QWidget*>(bell_)}) {
    x -= 40;
    w->setGeometry(x, y, 40, 40);
    x -= 4;
  }
}

void TimerPageHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(ui::uiFont(20, 700, 0.3));
  p.setPen(ui::currentTheme().text);
  // Centred on the whole header rather than between the buttons, so the title does not shift when
  // they are hidden.
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Orvane Timer"));
}

// ----------------------------------------------------------------- DateHeader

DateHeader::DateHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dateHeader"));
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, Qt reports moves only while a button is held, and the hand cursor over the
  // chip would not appear on plain hovering.
  setMouseTracking(true);
}

// Compares the formatted texts, so calls within the same day cost no repaint. No updateGeometry()
// is needed, since the size hint depends on the fonts and not on these values.
void DateHeader::setValues(const QDate& date, int streak, bool chipShown) {
  // A fixed locale keeps the names in English, in line with the page's other texts, whatever the
  // system language is.
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QString weekday = en.toString(date, QStringLiteral("dddd")).toUpper();
  const QString text = en.toString(date, QStringLiteral("MMMM d, yyyy"));
  if (weekday == weekday_ && text == date_ && streak == streak_ && chipShown == chip_) return;
  weekday_ = weekday;
  date_ = text;
  streak_ = streak;
  chip_ = chipShown;
  update();
}

QSize DateHeader::sizeHint() const {
  // Weekday line, a gap of 6 and the date line: the same fonts and gap that paintEvent uses, to be
  // changed in both places.
  return {320, QFontMetrics(ui::uiFont(15, 700, 2)).height() + 6 + QFontMetrics(ui::uiFont(26, 700)).height()};
}

// The chip's place, shared by painting, cursor and click. Weekday, a gap of 10 and chip are
// centred as one group: in a width of 320, a weekday of 90 and a chip of 60 make 160, so the group
// starts at 80 and the chip at 180. A hidden chip gives a null rectangle, which contains no point,
// so the mouse handlers need no check of their own.
QRect DateHeader::chipRect() const {
  if (!chip_) return {};
  const QFontMetrics wf(ui::uiFont(15, 700, 2));
  const QFontMetrics cf(ui::uiFont(14, 700));
  const int w = cf.horizontalAdvance(kFire + QLatin1Char(' ') + QString::number(streak_)) + 20;
  const int total = wf.horizontalAdvance(weekday_) + 10 + w;
  const int x = (width() - total) / 2 + wf.horizontalAdvance(weekday_) + 10;
  return {x, (wf.height() - 26) / 2, w, 26};
}

void DateHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ThemeColors& t = ui::currentTheme();
  const QFont wfont = ui::uiFont(15, 700, 2);
  const QFontMetrics wf(wfont);
  const QRect chip = chipRect();
  // Must be the same sum as in chipRect(), or weekday and chip drift apart. Without a chip the
  // weekday is centred alone.
  const int total = wf.horizontalAdvance(weekday_) + (chip_ ? 10 + chip.width() : 0);
  p.setFont(wfont);
  p.setPen(t.accent);
  // The text is left aligned, so the 4 spare pixels give the last letter room without moving the
  // weekday.
  p.drawText(QRect((width() - total) / 2, 0, wf.horizontalAdvance(weekday_) + 4, wf.height()),
             Qt::AlignLeft | Qt::AlignVCenter, weekday_);
  if (chip_) {
    p.setPen(QPen(ui::withAlpha(QColor(0xFF9F43), 0.45), 1));
    p.setBrush(ui::withAlpha(QColor(0xFF9F43), 0.14));
    // The half pixel inset puts the 1 pixel outline on pixel centres, which keeps it sharp and
    // inside the chip. The radius of 13 is half the height of 26 and gives round ends.
    p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.setFont(ui::uiFont(14, 700));
    p.setPen(QColor(0xFFB870));
    p.drawText(chip, Qt::AlignCenter, kFire + QLatin1Char(' ') + QString::number(streak_));
  }
  p.setFont(ui::uiFont(26, 700));
  p.setPen(t.text);
  p.drawText(QRect(0, wf.height() + 6, width(), height() - wf.height() - 6), Qt::AlignHCenter | Qt::AlignTop, date_);
}

void DateHeader::mouseMoveEvent(QMouseEvent* e) {
  setCursor(chipRect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DateHeader::mouseReleaseEvent(QMouseEvent* e) {
  // Only the chip reacts, so the test is against its rectangle and not the whole widget as in
  // leftRelease().
  if (e->button() == Qt::LeftButton && chipRect().contains(e->position().toPoint()) && onChipClicked) onChipClicked();
}

// -------------------------------------------------------------- SubjectPicker

SubjectPicker::SubjectPicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("subjectPicker"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
}

void SubjectPicker::setSubject(const QString& name, const QColor& dot, bool mcqIcon) {
  if (name == name_ && dot == dot_ && mcqIcon == mcq_) return;
  name_ = name;
  dot_ = dot;
  mcq_ = mcqIcon;
  // The size hint follows the name's width, so the layout has to ask for it again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

QSize SubjectPicker::sizeHint() const {
  const QFontMetrics fm(ui::uiFont(15, 600));
  // The fixed parts add up to 88, so a name 100 wide asks for 188. At the cap of 360, paintEvent
  // has 360 - 38 - 36 = 286 pixels for the name and elides anything longer.
  return {std::min(360, 18 + 16 + 10 + fm.horizontalAdvance(name_) + 8 + 20 + 16), 44};
}

void SubjectPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ThemeColors& t = ui::currentTheme();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ui::withAlpha(t.accent, 0.35), 1));
  p.setBrush(ui::withAlpha(Qt::white, 0.08));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  double x = 18;
  if (mcq_) {
    paintPageIcon(p, PageIcon::Checklist, QRectF(x - 2, (height() - 18) / 2.0, 18, 18), t.accent);
    // Both branches advance by 16, so the name starts at 38 with the icon as well as with the dot
    // and does not jump when the kind of subject changes.
    x += 16;
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(dot_);
    p.drawEllipse(QPointF(x + 5, height() / 2.0), 5, 5);
    x += 16;
  }
  x += 4;
  const QFont f = ui::uiFont(15, 600);
  const QFontMetrics fm(f);
  // The 36 pixels kept free at the right hold the arrow, which starts 34 from the edge.
  const int textW = int(width() - x - 36);
  p.setFont(f);
  p.setPen(t.text);
  p.drawText(QRectF(x, 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(name_, Qt::ElideRight, textW));
  paintPageIcon(p, PageIcon::DropDown, QRectF(width() - 34, (height() - 22) / 2.0, 22, 22), ui::withAlpha(t.text, 0.7));
}

void SubjectPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (leftRelease(e, this) && onClicked) onClicked();
}

// ------------------------------------------------------------ StartStopButton

namespace {
constexpr double kCircle = 80;
}  // namespace

StartStopButton::StartStopButton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("startStopButton"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  // Matches the initial stopped state; setRunning() returns early for an unchanged flag and would
  // not set the name on a first call with false.
  setAccessibleName(QStringLiteral("Start timer"));
  // The page's bottom button: snack messages sit above it, not over it.
  ui::markFloating(this);
}

void StartStopButton::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  setAccessibleName(running ? QStringLiteral("Stop timer") : QStringLiteral("Start timer"));
  update();
}

void StartStopButton::setPulse(double pulse) {
  const int before = int(std::lround(pulse_ * kTimerPulseSteps));
  pulse_ = pulse;
  if (int(std::lround(pulse * kTimerPulseSteps)) != before) update();
}

// Centred in the whole widget, which may be larger than the circle to leave room for the glow.
// Drawing and the click test both use it.
QRectF StartStopButton::circle() const {
  return {(width() - kCircle) / 2.0, (height() - kCircle) / 2.0, kCircle, kCircle};
}

// Returns the finished picture for one step, from 0 to kTimerPulseSteps, and makes it on first
// use. The key holds everything the pictures depend on: running flag, accent, size and pixel
// ratio. One set is held at a time, so a change of any of these, including a start or stop, drops
// all steps.
const ui::TrimmedPixmap& StartStopButton::glow(int step) {
  const ui::ThemeColors& t = ui::currentTheme();
  const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                          .arg(running_)
                          .arg(t.accent.rgba())
                          .arg(width())
                          .arg(height())
                          .arg(devicePixelRatioF());
  if (key != glowKey_) {
    glowKey_ = key;
    // One more than the step count, because both ends of the pulse, 0 and 16, have a picture.
    glows_.reset(kTimerPulseSteps + 1);
  }
  // Has to be read before at(), which makes the missing step.
  const bool fresh = !glows_.made(step);
  const ui::TrimmedPixmap& shown = glows_.at(step, [&] {
    // The whole button at one pulse value: glow, circle and icon. Antialiased
    // shapes are costly to fill; a frame of the pulse is then a few copies.
    const double pv = double(step) / kTimerPulseSteps;
    // The glow grows with the pulse and is stronger while stopped. At step 8 pv is 0.5, which
    // gives a stopped button opacity 0.4, blur 27.5 and spread 4.5, and a running one 0.25, 22.5
    // and 3.5.
    const double opacity = (running_ ? 0.15 : 0.3) + 0.2 * pv;
    const double blur = (running_ ? 15 : 20) + 15 * pv;
    const double spread = (running_ ? 1 : 2) + 5 * pv;
    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels and then tagged with the ratio, so the drawing below can use the
    // widget's logical coordinates and stay sharp on scaled screens.
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    ui::drawBoxShadow(p, circle(), kCircle / 2, ui::withAlpha(t.accent, opacity), blur, spread, {}, false);
    const QRectF c = circle();
    if (running_) {
      p.setPen(QPen(t.accent, 2));
      p.setBrush(ui::withAlpha(t.accent, 0.15));
      // Inset by half the pen's width, here and in the stopped branch, so the outer edge of both
      // outlines lies exactly on the 80 pixel circle.
      p.drawEllipse(c.adjusted(1, 1, -1, -1));
      paintPageIcon(p, PageIcon::Stop, QRectF(c.center() - QPointF(18, 18), QSizeF(36, 36)), t.accent);
    } else {
      p.setPen(QPen(ui::withAlpha(Qt::white, 0.8), 1.5));
      p.setBrush(t.accent);
      p.drawEllipse(c.adjusted(0.75, 0.75, -0.75, -0.75));
      // Set one pixel to the right of centre: the triangle's centre of mass is at 11.67 of 24
      // units, so an exactly centred box would look shifted to the left.
      paintPageIcon(p, PageIcon::Play, QRectF(c.center() - QPointF(17, 18), QSizeF(36, 36)), QColor(0x10, 0x12, 0x1A));
    }
    // The painter must be finished before the pixmap it draws on is read.
    p.end();
    // The glow's faint edge does not reach the widget's corners at most steps.
    return ui::trimmedToContent(pm);
  });
  // What making the steps used and dropped goes back once the last is made.
  if (fresh && glows_.complete()) returnFreedHeap();
  return shown;
}

void StartStopButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Clamping keeps the step within the pictures that exist; setPulse() stores its value as given.
  glow(int(std::lround(std::clamp(pulse_, 0.0, 1.0) * kTimerPulseSteps))).draw(p, QPoint());
}

void StartStopButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Measures the distance from the centre, so the glow and the corners around the circle do not
  // start or stop the timer. A release 30 right and 30 below the centre is 42.4 away, beyond the
  // radius of 40, and is ignored.
  const QPointF d = e->position() - circle().center();
  if (std::hypot(d.x(), d.y()) <= kCircle / 2 && onClicked) onClicked();
}

// ------------------------------------------------------------------ TodayCard

TodayCard::TodayCard(QWidget* parent) : QWidget(parent), hourly_(24, 0) {
  setObjectName(QStringLiteral("todayCard"));
  setAttribute(Qt::WA_TranslucentBackground);
}

// The figures start at -1, a value no real time or streak has, so the first real call differs and
// repaints.
void TodayCard::setValues(qint64 today, qint64 longest, int streak, const QList<qint64>& hourly) {
  if (today == today_ && longest == longest_ && streak == streak_ && hourly == hourly_) return;
  today_ = today;
  longest_ = longest;
  streak_ = streak;
  hourly_ = hourly;
  update();
}

QStringList TodayCard::figureTexts() const {
  return {formatClockPadded(today_), formatClockPadded(longest_), kFire + QLatin1Char(' ') + QString::number(streak_)};
}

void TodayCard::paintEvent(QPaintEvent*) {
  // The frame starts as a null pixmap, so the first paint makes it too. Its colours are fixed
  // shades of white, which is why a theme change does not have to discard it.
  if (frame_.size() != size() * devicePixelRatioF()) {
    // The card's rounded frame is drawn once per size; each second only the figures change.
    frame_ = QPixmap(size() * devicePixelRatioF());
    frame_.setDevicePixelRatio(devicePixelRatioF());
    frame_.fill(Qt::transparent);
    QPainter fp(&frame_);
    fp.setRenderHint(QPainter::Antialiasing);
    fp.setPen(QPen(ui::withAlpha(Qt::white, 0.08), 1));
    fp.setBrush(ui::withAlpha(Qt::white, 0.05));
    fp.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, frame_);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::ThemeColors& t = ui::currentTheme();

  const QStringList values = figureTexts();
  const QStringList labels = {QStringLiteral("Today"), QStringLiteral("Longest"), QStringLiteral("Streak")};
  // At 380 wide, 344 remain between the paddings, and each of the three columns gets about 114.7.
  const double pad = 18, colW = (width() - 2 * pad) / 3.0;
  const QFont vf = ui::uiFont(18, 700);
  const QFont lf = ui::uiFont(11, 500, 0.5);
  const int vh = QFontMetrics(vf).height(), lh = QFontMetrics(lf).height();
  for (int i = 0; i < 3; ++i) {
    const QRectF cell(pad + i * colW, pad, colW, vh);
    p.setFont(vf);
    p.setPen(i == 0 ? t.accent : t.text);
    p.drawText(cell, Qt::AlignCenter, values[i]);
    p.setFont(lf);
    p.setPen(ui::withAlpha(t.text, 0.55));
    p.drawText(QRectF(cell.left(), cell.bottom() + 2, colW, lh), Qt::AlignCenter, labels[i]);
  }
  // 24 bars, 30 high at most, on a shared baseline.
  qint64 largest = 1;
  for (qint64 s : hourly_) largest = std::max(largest, s);
  const double baseline = height() - pad;
  // At 380 wide a slot is 344 / 24 = 14.3 and its bar 10.3, leaving a gap of 4. On a very narrow
  // card the bar stays 2 wide and the gap shrinks instead.
  const double slot = (width() - 2 * pad) / 24.0, barW = std::max(2.0, slot - 4);
  p.setPen(Qt::NoPen);
  for (int h = 0; h < 24; ++h) {
    // Hours missing from a list shorter than 24 count as 0, so all 24 slots are drawn.
    const timerpage::HourBar bar = timerpage::hourBar(h < hourly_.size() ? hourly_[h] : 0, largest);
    p.setBrush(bar.empty ? ui::withAlpha(Qt::white, bar.opacity) : ui::withAlpha(t.accent, bar.opacity));
    // The y axis points down, so the top is the baseline minus the height, and bars of different
    // heights share their lower edge.
    p.drawRect(QRectF(pad + h * slot + (slot - barW) / 2, baseline - bar.height, barW, bar.height));
  }
}

// ----------------------------------------------------------------- InfoDialog

namespace {
// A blurred panel with a heading, a text and one button. It does not manage its own window: the
// button closes the layer that encloses it, so it has to be shown inside one.
class InfoDialog : public ui::BlurPanel {
 public:
  InfoDialog(const QString& title, const QString& text, const QString& button) {
    setBlurSigma(10);
    setCornerRadius(20);
    setFill(QColor(0x1C, 0x1C, 0x23, 217));
    setBorder(ui::withAlpha(Qt::white, 0.10), 1);
    setShadow(ui::withAlpha(Qt::black, 0.40), 15, 5);
    // The shadow's margin is added on both sides, so the visible panel can itself reach 420.
    setMaximumWidth(420 + 2 * shadowMargin());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto* heading = new ui::TextBlock(title, this);
    heading->setObjectName(QStringLiteral("infoDialogTitle"));
    heading->setTextFont(ui::uiFont(20, 700, 0.3));
    heading->setColor(Qt::white);
    col->addWidget(heading);
    col->addSpacing(14);
    auto* body = new ui::TextBlock(text, this);
    body->setObjectName(QStringLiteral("infoDialogText"));
    body->setTextFont(ui::uiFont(15));
    body->setLineHeight(1.45);
    body->setColor(ui::withAlpha(Qt::white, 0.75));
    col->addWidget(body);
    col->addSpacing(22);
    auto* ok = new ui::FlatButton(button, this);
    ok->setObjectName(QStringLiteral("infoDialogButton"));
    ok->setTextFont(ui::uiFont(15, 700));
    // The accent is taken once, when the dialog is built, unlike the painted widgets that look it
    // up on each repaint.
    ok->setFill(ui::currentTheme().accent);
    ok->setTextColor(QColor(0x10, 0x12, 0x1A));
    ok->setPadding(12, 20);
    ok->setCornerRadius(12);
    // Right alignment also keeps the button at its own width; without it the column would stretch
    // it across the dialog.
    col->addWidget(ok, 0, Qt::AlignRight);
    // The dialog is the connection's context, so Qt drops the connection when the dialog is
    // destroyed.
    QObject::connect(ok, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  }
  bool hasHeightForWidth() const override { return true; }
  // Wrapped text gets taller as the dialog gets narrower, so the height comes from the layout for
  // the given width. The constructor installs that layout, so it is there on every call.
  int heightForWidth(int w) const override { return layout()->heightForWidth(w); }
};
}  // namespace

// The dialog is created without a parent, so the caller has to hand it to an owner. It comes back
// as a plain QWidget, which keeps the class private to this file; its parts can be found by their
// object names.
QWidget* makeInfoDialog(const QString& objectName, const QString& title, const QString& text, const QString& button) {
  auto* d = new InfoDialog(title, text, button);
  d->setObjectName(objectName);
  return d;
}

}  // namespace orv
