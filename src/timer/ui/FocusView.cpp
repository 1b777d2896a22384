/*
 * Builds the full-screen focus page: five self-painted parts in a scroll area, fed by one pull of
 * state. FocusView::refresh reads the timer, study data and mascot holders and pushes the values
 * into the parts, which keep just what they draw. The Start/Pause button changes nothing itself:
 * its signal starts or stops the timer, and a later refresh brings the new state back. arrange
 * moves the same parts into a fresh content widget when the view turns between portrait and
 * landscape. Presses that no part takes reach noteTap, which tells a tap from a drag and asks
 * openFocusView's handler to pop the route.
 */
#include "timer/ui/FocusView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Paint.h"
#include "common/ui/RollingCounter.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SystemUi.h"
#include "platform/ScreenAwake.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"
#include "timer/ui/MascotPicture.h"
#include "timer/ui/TimerMascot.h"

namespace orv {

namespace {

QColor lavender(double opacity = 1.0) { return ui::withAlpha(QColor::fromRgba(kFocusLavender), opacity); }

// Measuring, placing and painting all take their font from here; a different font in one of them
// would shift the colons away from the counters.
QFont digitFont(double size) { return ui::familyFont(QStringLiteral("Orbitron"), size, 600, -1); }
// Grows with the digit size, so a shrunken clock keeps its proportions: 7.68 on each side of a
// colon at size 64.
double colonMargin(double size) { return 0.12 * size; }

// The thin line between the two halves of the landscape layout.
class FocusDivider : public QWidget {
 public:
  explicit FocusDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 240); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::withAlpha(Qt::white, 0.06)); }
};

}  // namespace

QString focusActivityText(const QString& activeSubjectName, const QString& taskLabel) {
  // The subject wins over the task label. A label of spaces alone falls through to the default,
  // while other labels keep their outer spaces.
  if (!activeSubjectName.isEmpty()) return activeSubjectName.toUpper();
  if (!taskLabel.trimmed().isEmpty()) return taskLabel.toUpper();
  return QStringLiteral("STUDYING");
}

double focusBarHeight(qint64 t, qint64 m, double h) {
  if (t <= 0) return 3;
  // With h = 72, 1800 of at most 3600 seconds gives 0.5 × 68 = 34, and 60 seconds gives 1.1,
  // raised to 3. The largest hour reaches 68, and h caps a t above m. std::clamp needs h to be at
  // least 3.
  return std::clamp(double(t) / double(std::max<qint64>(1, m)) * (h - 4), 3.0, h);
}

QString focusStudiedText(qint64 total) {
  // Leftover seconds are dropped and a negative total counts as zero: 59 gives "0m", 3600 gives
  // "1h 0m", and 7500 is 125 minutes, so "2h 5m".
  const qint64 minutes = std::max<qint64>(0, total) / 60;
  if (total < 3600) return QString::number(minutes) + QLatin1Char('m');
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

// ---------------------------------------------------------------- FocusDigits

FocusDigits::FocusDigits(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("focusDigits"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The order is hours, minutes, seconds; setSeconds and text() rely on these indexes. The
  // counters let the mouse through so that a tap on a digit still closes the view.
  for (int i = 0; i < 3; ++i) {
    auto* c = new ui::RollingCounter(this);
    c->setMinDigits(2);
    c->setColor(Qt::white);
    c->setDurationMs(300);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    counters_.append(c);
  }
  // Comes after the loop because it runs place(), which measures the counters.
  setDigitSize(64);
}

void FocusDigits::setSeconds(qint64 s) {
  s = std::max<qint64>(0, s);
  // Hours are not wrapped at 24, so a long run can need a third digit; 3661 seconds gives 1, 1 and
  // 1. place() follows because the counters' widths may have changed.
  counters_[0]->setValue(s / 3600);
  counters_[1]->setValue((s % 3600) / 60);
  counters_[2]->setValue(s % 60);
  place();
}

void FocusDigits::setDigitSize(double size) {
  size_ = size;
  // No real size is near -1, so place() is sure to hand the font to the counters again.
  fitted_ = -1;
  updateGeometry();
  place();
}

QString FocusDigits::text() const {
  return counters_[0]->text() + QStringLiteral(" : ") + counters_[1]->text() + QStringLiteral(" : ") +
         counters_[2]->text();
}

double FocusDigits::naturalWidth(double size) const {
  const QFontMetricsF fm(digitFont(size));
  qreal digitW = 0;
  // Takes the widest digit for every position, so the measured width depends on how many digits
  // are shown and not on which ones.
  for (char c = '0'; c <= '9'; ++c) digitW = std::max(digitW, fm.horizontalAdvance(QLatin1Char(c)));
  const double spacing = digitFont(size).letterSpacing();
  double w = 0;
  for (const ui::RollingCounter* c : counters_) {
    const auto n = c->text().size();
    // n digits have n - 1 gaps between them; the max keeps an empty counter from adding a negative
    // gap.
    w += digitW * n + spacing * std::max<qsizetype>(0, n - 1);
  }
  return w + 2 * (fm.horizontalAdvance(QLatin1Char(':')) + 2 * colonMargin(size));
}

QSize FocusDigits::sizeHint() const {
  return QSize(int(std::ceil(naturalWidth(size_))), int(std::ceil(QFontMetricsF(digitFont(size_)).height())));
}

// A minimum width of 0 lets the layout make the widget narrower than its digits, which is what
// sets off the scaling in place().
QSize FocusDigits::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void FocusDigits::resizeEvent(QResizeEvent*) { place(); }

void FocusDigits::place() {
  // Scaled down to fit the width, never up.
  const double natural = naturalWidth(size_);
  // A natural width of 600 in a width of 300 turns size 96 into 48. Before the first layout the
  // width can be 0, and then the full size is kept.
  const double size = (width() > 0 && natural > width()) ? size_ * width() / natural : size_;
  // place() runs on every refresh, so the fonts are set only when the size has really moved.
  if (std::abs(size - fitted_) > 0.01) {
    fitted_ = size;
    for (ui::RollingCounter* c : counters_) c->setDigitFont(digitFont(size));
  }
  // Measures with fitted_, the size the counters actually have, since a change under the threshold
  // above was not applied.
  const QFontMetricsF fm(digitFont(fitted_));
  const double colonW = fm.horizontalAdvance(QLatin1Char(':')) + 2 * colonMargin(fitted_);
  double x = (width() - naturalWidth(fitted_)) / 2;
  for (int i = 0; i < counters_.size(); ++i) {
    const QSize hint = counters_[i]->sizeHint();
    counters_[i]->setGeometry(int(std::round(x)), (height() - hint.height()) / 2, hint.width(), hint.height());
    // Leaves room for a colon after the first two counters only; paintEvent draws the colons into
    // these gaps.
    x += hint.width() + (i < 2 ? colonW : 0);
  }
  update();
}

void FocusDigits::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(digitFont(fitted_));
  p.setPen(lavender(0.8));
  const QFontMetricsF fm(digitFont(fitted_));
  const double colonW = fm.horizontalAdvance(QLatin1Char(':'));
  for (int i = 0; i < 2; ++i) {
    const QRect c = counters_[i]->geometry();
    // QRect::right() is the last pixel inside the counter, hence the + 1 to reach its outer edge.
    const QRectF box(c.right() + 1 + colonMargin(fitted_), 0, colonW, height());
    p.drawText(box, Qt::AlignCenter, QStringLiteral(":"));
  }
}

// ---------------------------------------------------------- FocusSubjectLabel

namespace {
QFont labelFont() { return ui::uiFont(15, 800, 2.5); }
constexpr double kLabelGap = 8;
}  // namespace

FocusSubjectLabel::FocusSubjectLabel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("focusSubjectLabel"));
  setAttribute(Qt::WA_TranslucentBackground);
}

void FocusSubjectLabel::setState(const QString& text, bool running) {
  // refresh calls this at least once a second, so an unchanged state must not cost a layout and a
  // repaint.
  if (text == text_ && running == running_) return;
  text_ = text;
  running_ = running;
  updateGeometry();
  update();
}

QSize FocusSubjectLabel::sizeHint() const {
  const QFontMetricsF fm(labelFont());
  // Room for a 16-wide icon, the gap and the text; paintEvent uses the same sum to centre them.
  return QSize(int(std::ceil(16 + kLabelGap + fm.horizontalAdvance(text_))), int(std::ceil(std::max(20.0, fm.height()))));
}

void FocusSubjectLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF fm(labelFont());
  const double textW = fm.horizontalAdvance(text_);
  // Centres icon and text as one group: in a width of 300, a text of 100 starts the icon at (300 -
  // 124) / 2 = 88 and the text at 112. A text that is too long starts at the left edge and is
  // elided below.
  const double x0 = std::max(0.0, (width() - (16 + kLabelGap + textW)) / 2);
  const double cy = height() / 2.0;
  p.setPen(Qt::NoPen);
  if (running_) {
    p.setBrush(QColor::fromRgba(0xFF69F0AE));
    p.drawEllipse(QPointF(x0 + 8, cy), 5, 5);
  } else {
    // A crescent: resting while the timer is stopped.
    QPainterPath moon;
    moon.addEllipse(QPointF(x0 + 8, cy), 7, 7);
    QPainterPath bite;
    // A circle shifted right and up is cut out of the full disc, leaving the crescent at the lower
    // left.
    bite.addEllipse(QPointF(x0 + 11.5, cy - 3), 6, 6);
    p.setBrush(lavender());
    p.drawPath(moon.subtracted(bite));
  }
  p.setFont(labelFont());
  p.setPen(lavender());
  const QRectF box(x0 + 16 + kLabelGap, 0, width() - x0 - 16 - kLabelGap, height());
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fm.elidedText(text_, Qt::ElideRight, box.width()));
}

// ---------------------------------------------------------------- FocusMascot

FocusMascot::FocusMascot(QWidget* parent)
    : QWidget(parent), picture_(new MascotPicture(QSize(160, 160), this)) {
  setObjectName(QStringLiteral("focusMascot"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The picture can change after its candidates were set, so the widget repaints on its signal
  // too.
  connect(picture_, &MascotPicture::changed, this, [this] { update(); });
  setPictureHeight(120);
}

void FocusMascot::setPictureHeight(int height) {
  height_ = height;
  setFixedHeight(height);
  updateGeometry();
  update();
}

void FocusMascot::setCandidates(const QStringList& images) { picture_->setCandidates(images); }

// The width is one and a half times the height: 180 for 120, 240 for 160.
QSize FocusMascot::sizeHint() const { return QSize(height_ * 3 / 2, height_); }

void FocusMascot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  picture_->paint(p, QRectF(rect()));
}

// ------------------------------------------------------------ FocusHourlyBars

namespace {
constexpr double kBarSideSpace = 1.4;
constexpr double kBarTextGap = 10;
QFont barTextFont() { return ui::uiFont(11, 700, 1.5); }
}  // namespace

FocusHourlyBars::FocusHourlyBars(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("focusHourlyBars"));
  setAttribute(Qt::WA_TranslucentBackground);
}

void FocusHourlyBars::setHours(const QList<qint64>& hours) {
  // Keeps hours_ at exactly 24 values, which paintEvent relies on when it indexes without a check.
  const QList<qint64> next = hours.size() == 24 ? hours : QList<qint64>(24, 0);
  if (next == hours_) return;
  hours_ = next;
  update();
}

void FocusHourlyBars::setLandscape(bool landscape) {
  landscape_ = landscape;
  updateGeometry();
  update();
}

QList<double> FocusHourlyBars::barHeights() const {
  // Starting at 1 keeps a day without study from dividing by zero.
  qint64 m = 1;
  for (qint64 t : hours_) m = std::max(m, t);
  QList<double> heights;
  for (qint64 t : hours_) heights.append(focusBarHeight(t, m, areaHeight()));
  return heights;
}

QString FocusHourlyBars::studiedText() const {
  qint64 total = 0;
  for (qint64 t : hours_) total += std::max<qint64>(0, t);
  return QStringLiteral("TODAY · ") + focusStudiedText(total);
}

QSize FocusHourlyBars::sizeHint() const {
  // 24 slots of bar plus side space: 163.2 in portrait and 211.2 in landscape. The text sets the
  // width when it is wider.
  const double w = 24 * (barWidth() + 2 * kBarSideSpace);
  const double textW = QFontMetricsF(barTextFont()).horizontalAdvance(studiedText());
  return QSize(int(std::ceil(std::max(w, textW))),
               int(std::ceil(areaHeight() + kBarTextGap + QFontMetricsF(barTextFont()).height())));
}

void FocusHourlyBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double slot = barWidth() + 2 * kBarSideSpace;
  const double x0 = (width() - 24 * slot) / 2;
  const double base = areaHeight();
  const QList<double> heights = barHeights();
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 24; ++i) {
    // The colour is what tells an empty hour from a very short one, as both bars are 3 high.
    p.setBrush(hours_[i] > 0 ? lavender(0.9) : ui::withAlpha(Qt::white, 0.07));
    const QRectF bar(x0 + i * slot + kBarSideSpace, base - heights[i], barWidth(), heights[i]);
    // The radius never exceeds half the bar: an empty hour, 3 high, gets 1.5 vertically, and a
    // portrait bar, 4 wide, gets 2 horizontally.
    p.drawRoundedRect(bar, std::min(3.0, barWidth() / 2), std::min(3.0, heights[i] / 2));
  }
  p.setFont(barTextFont());
  p.setPen(ui::withAlpha(Qt::white, 0.45));
  p.drawText(QRectF(0, base + kBarTextGap, width(), height() - base - kBarTextGap), Qt::AlignHCenter | Qt::AlignTop,
             studiedText());
}

// ------------------------------------------------------ FocusStartPauseButton

namespace {
constexpr double kButtonDiameter = 76;
// Room around the circle for its glow, which the widget's edge would otherwise cut off; the widget
// becomes 76 + 2 × 28 = 132 square.
constexpr int kButtonGlowMargin = 28;
}  // namespace

FocusStartPauseButton::FocusStartPauseButton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("focusStartPause"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  setRunning(false);
}

void FocusStartPauseButton::setRunning(bool running) {
  running_ = running;
  // The name tells what a press will do, so it is the opposite of the current state.
  setAccessibleName(running ? QStringLiteral("Pause timer") : QStringLiteral("Start timer"));
  update();
}

// Shared by mouse and keyboard. running_ stays as it is until the owner calls setRunning with the
// timer's real state.
void FocusStartPauseButton::click() { Q_EMIT clicked(); }

QSize FocusStartPauseButton::sizeHint() const {
  const int s = int(kButtonDiameter) + 2 * kButtonGlowMargin;
  return QSize(s, s);
}

bool FocusStartPauseButton::onCircle(const QPointF& pos) const {
  const QPointF d = pos - QRectF(rect()).center();
  // The widget is square but only the circle counts: a point 30 right and 30 down of the centre is
  // 42.4 away, beyond the radius of 38.
  return std::hypot(d.x(), d.y()) <= kButtonDiameter / 2;
}

void FocusStartPauseButton::mousePressEvent(QMouseEvent* e) {
  // Taps beside the circle belong to the view (they close it).
  if (e->button() != Qt::LeftButton || !onCircle(e->position())) {
    // An ignored press travels up through the parents to the scroll viewport, where the view's
    // event filter sees it.
    e->ignore();
    return;
  }
  down_ = true;
  e->accept();
}

void FocusStartPauseButton::mouseReleaseEvent(QMouseEvent* e) {
  // The press was not on the circle, so the release is passed on as well and the view can complete
  // its tap.
  if (!down_) {
    e->ignore();
    return;
  }
  down_ = false;
  e->accept();
  // Sliding off the circle before letting go cancels the click. The release is already accepted,
  // so it does not close the view either.
  if (onCircle(e->position())) click();
}

void FocusStartPauseButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QWidget::keyPressEvent(e);
}

void FocusStartPauseButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  const QRectF circle(c.x() - kButtonDiameter / 2, c.y() - kButtonDiameter / 2, kButtonDiameter, kButtonDiameter);
  ui::drawBoxShadow(p, circle, kButtonDiameter / 2, lavender(0.25), 24, 1);
  p.setBrush(lavender(0.15));
  p.setPen(QPen(lavender(0.6), 1.5));
  p.drawEllipse(circle);
  // The icon, 38 across.
  p.setPen(Qt::NoPen);
  p.setBrush(lavender());
  if (running_) {
    p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 13, 8, 26), 2, 2);
    p.drawRoundedRect(QRectF(c.x() + 3, c.y() - 13, 8, 26), 2, 2);
  } else {
    // The triangle reaches 9 to the left and 15 to the right, which puts its centre of mass within
    // 1 of the circle's centre.
    QPainterPath play;
    play.moveTo(c.x() - 9, c.y() - 15);
    play.lineTo(c.x() + 15, c.y());
    play.lineTo(c.x() - 9, c.y() + 15);
    play.closeSubpath();
    p.drawPath(play);
  }
}

// ------------------------------------------------------------------ FocusView

FocusView::FocusView(AppContext& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      scroll_(new QScrollArea(this)),
      digits_(new FocusDigits),
      label_(new FocusSubjectLabel),
      mascot_(new FocusMascot),
      bars_(new FocusHourlyBars),
      button_(new FocusStartPauseButton),
      tick_(Clock::instance().createTimer(this)) {
  setObjectName(QStringLiteral("focusView"));
  // Qt no longer clears the background with this set, so paintEvent has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Only the mouse wheel scrolls here: a press is a tap that closes the view.
  scroll_->setProperty("orvDragScroll", true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette black = scroll_->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::Base, Qt::black);
  scroll_->setPalette(black);
  scroll_->viewport()->setPalette(black);
  scroll_->viewport()->setAutoFillBackground(true);
  // The scroll area covers the whole view, so taps land on its viewport and have to be picked up
  // there.
  scroll_->viewport()->installEventFilter(this);

  connect(button_, &FocusStartPauseButton::clicked, this, [this] {
    TimerProvider& timer = app_.timer();
    // Asks the timer and not the button, whose picture may be older than the timer's state.
    if (timer.isRunning())
      timer.stopTimer();
    else
      timer.startTimer();
  });
  AppContext& ctx = app_;
  // A braced list needs one common type, so a signal with another signature needs a connect of its
  // own.
  for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
    connect(&ctx.timer(), signal, this, &FocusView::refresh);
  connect(&ctx.studyData(), &StudyDataProvider::changed, this, &FocusView::refresh);
  connect(&ctx.mascot(), &MascotProvider::changed, this, &FocusView::refresh);
  connect(tick_.get(), &ClockTimer::timeout, this, &FocusView::refresh);
  // Refreshes every second even when none of the signals above fires.
  tick_->start(1000);

  // The parts were created without a parent; this first arrange gives them one. resizeEvent
  // arranges again if the view turns out to be wider than high.
  arrange(false);
  refresh();
}

// Defined here because the header only declares ClockTimer, and the unique_ptr needs the full type
// to delete it.
FocusView::~FocusView() = default;

// Pulls everything anew on each call, so any signal may trigger it, in any order and as often as
// it likes. Without an active subject the empty name lets the task label take over.
void FocusView::refresh() {
  AppContext& ctx = app_;
  const TimerProvider& timer = ctx.timer();
  const std::optional<Subject> subject = ctx.studyData().activeSubject();
  digits_->setSeconds(timer.elapsedSeconds());
  label_->setState(focusActivityText(subject ? subject->name : QString(), timer.currentTask()), timer.isRunning());
  mascot_->setCandidates(
      poseImageCandidates(ctx.mascot().currentPackOrDefault(), focusPoseFor(timer.isRunning(), timer.elapsedSeconds())));
  bars_->setHours(timer.hourly());
  button_->setRunning(timer.isRunning());
}

// Sizes the parts first, then builds a new content widget around them. All five parts must be
// added to it before setWidget, because those left in the old content would be deleted with it.
void FocusView::arrange(bool landscape) {
  landscape_ = landscape;
  arranged_ = true;
  digits_->setDigitSize(landscape ? 96 : 64);
  mascot_->setPictureHeight(landscape ? 160 : 120);
  bars_->setLandscape(landscape);

  auto* content = new QWidget;
  const auto column = [](QBoxLayout* col, std::initializer_list<std::pair<QWidget*, int>> items) {
    // Equal stretches above and below centre the group vertically when there is height to spare.
    col->addStretch(1);
    for (const auto& [w, gapAfter] : items) {
      // Centred at their own width; the digits shrink to the column when it is narrower.
      col->addWidget(w, 0, Qt::AlignHCenter);
      if (gapAfter > 0) col->addSpacing(gapAfter);
    }
    col->addStretch(1);
  };
  if (landscape) {
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(28, 20, 28, 20);
    row->setSpacing(0);
    // Two equal halves whatever their contents ask for.
    const auto half = [content] {
      auto* w = new QWidget(content);
      // Ignored drops the width hint, so the equal stretch factors alone decide: a view 800 wide
      // leaves 800 - 56 - 1 = 743 for the two halves.
      w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      auto* col = new QVBoxLayout(w);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(0);
      return std::pair{w, col};
    };
    auto [left, leftCol] = half();
    column(leftCol, {{digits_, 30}, {button_, 0}});
    auto [right, rightCol] = half();
    column(rightCol, {{label_, 18}, {mascot_, 26}, {bars_, 0}});
    row->addWidget(left, 1);
    row->addWidget(new FocusDivider(content), 0, Qt::AlignVCenter);
    row->addWidget(right, 1);
  } else {
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(28, 20, 28, 20);
    col->setSpacing(0);
    column(col, {{label_, 14}, {mascot_, 20}, {bars_, 40}, {digits_, 22}, {button_, 0}});
  }
  scroll_->setWidget(content);  // deletes the previous content (its parts moved over)
  // Qt hides a widget when its parent changes, so the moved parts are shown again. The casts give
  // the braced list a single pointer type.
  for (QWidget* w : {static_cast<QWidget*>(digits_), static_cast<QWidget*>(label_), static_cast<QWidget*>(mascot_),
                     static_cast<QWidget*>(bars_), static_cast<QWidget*>(button_)})
    w->show();
  // Has to follow setWidget, which turns the fill on; without it the viewport's black shows
  // through.
  content->setAutoFillBackground(false);
}

void FocusView::resizeEvent(QResizeEvent*) {
  scroll_->setGeometry(rect());
  // A square view counts as portrait. Only a change of orientation rebuilds the layout, other
  // resizes just stretch it.
  const bool landscape = width() > height();
  if (landscape != landscape_ || !arranged_) arrange(landscape);
}

void FocusView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

void FocusView::noteTap(QEvent* event) {
  // Callers must pass mouse press or release events only, as the cast is not checked.
  auto* e = static_cast<QMouseEvent*>(event);
  if (e->button() != Qt::LeftButton) return;
  if (event->type() == QEvent::MouseButtonPress) {
    pressed_ = true;
    // Global coordinates, because the events come from both the viewport and the view, each with
    // its own local origin.
    pressAt_ = e->globalPosition();
    return;
  }
  if (!pressed_) return;
  // One release can arrive twice, through the filter and again when it travels up to the view.
  // Clearing the flag first makes the second a no-op, so a tap asks to close once.
  pressed_ = false;
  const QPointF moved = e->globalPosition() - pressAt_;
  // A move of 6 by 7 is 9.2 long and still a tap; 6 by 8 is exactly 10 and is taken for a drag.
  if (std::hypot(moved.x(), moved.y()) < 10) Q_EMIT closeRequested();
}

bool FocusView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
    noteTap(event);
  // Only watches: the event goes on to the scroll area as usual.
  return QWidget::eventFilter(watched, event);
}

void FocusView::mousePressEvent(QMouseEvent* e) { noteTap(e); }
void FocusView::mouseReleaseEvent(QMouseEvent* e) { noteTap(e); }

// ------------------------------------------------------------- the route

void openFocusView(AppContext& app, QWidget* context) {
  // Without a navigator or a mounted context it returns before the screen or window state is
  // touched.
  Navigator* nav = Navigator::of(context);
  if (!nav || !ui::isMounted(context)) return;
  auto* view = new FocusView(app);
  ScreenAwake::instance().enable();
  ui::setImmersiveMode(nav, true);
  // Leaving the view (tap, back action) restores the normal window.
  QObject::connect(nav, &Navigator::routePopped, view, [nav, view](QWidget* page) {
    // The navigator can report other pages as well, so only the popping of this view ends
    // immersive mode. With view as the connection's context, the handler disappears together with
    // it.
    if (page == view) ui::setImmersiveMode(nav, false);
  });
  QObject::connect(view, &FocusView::closeRequested, view, [view] {
    // Looks the navigator up at the time of the tap and does nothing when the view no longer has
    // one.
    if (Navigator* n = Navigator::of(view)) n->popRouteOf(view);
  });
  // Pushed last, so both handlers are in place before the view can be closed.
  nav->push(view, QStringLiteral("FocusView"), Navigator::Transition::Fade);
}

}  // namespace orv
