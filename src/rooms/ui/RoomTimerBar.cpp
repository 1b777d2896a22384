/*
 * Shows the user's timer as a bar and lets them start, stop or reassign it. Data flows one way:
 * the timer control's changed signal runs refresh, which takes a reading and updates the labels,
 * the dot and the button. Presses go to the control and don't alter the bar directly. The subject
 * chip opens a bottom sheet whose rows write the chosen subject back to the same control, which
 * bar and sheet hold by reference, so it must outlive both.
 */
#include "rooms/ui/RoomTimerBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

namespace {
// QColor built from a plain 0xRRGGBB number ignores the alpha byte, so these three are opaque.
const QColor kTimerBarGreen(0x69F0AE);
const QColor kTimerBarRed(0xFF5252);
const QColor kTimerBarAmber(0xFFC107);

// Gives no subject both when the reading has no id and when its id is not among the selectable
// ones; refresh shows "General Study" in either case.
std::optional<RoomSubjectChoice> timerBarSubject(const RoomTimerBarReading& r, const QList<RoomSubjectChoice>& subjects) {
  if (!r.subjectId) return std::nullopt;
  for (const RoomSubjectChoice& s : subjects)
    if (s.id == *r.subjectId) return s;
  return std::nullopt;
}

// The status light. Its picture comes from a cache, so whoever changes the public flag must also
// call update(), as refresh does.
class TimerBarDot : public QWidget {
 public:
  explicit TimerBarDot(QWidget* parent) : QWidget(parent) { cache_.setEnabled(true); }
  bool on = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    // The flag is passed as the cache's key because the drawing depends on it; without it the lit
    // and unlit pictures could not be told apart.
    cache_.paint(
        *this,
        [this](QPainter& p) {
          p.setRenderHint(QPainter::Antialiasing);
          // An 8 px dot in the middle. In the 16 px widget the bar gives it, it spans 4 to 12, and
          // the 4 px around it take the glow.
          const QRectF dot(QPointF(width() / 2.0 - 4, height() / 2.0 - 4), QSizeF(8, 8));
          if (on) ui::drawBoxShadow(p, dot, 4, ui::withAlpha(kTimerBarGreen, 0.7), 8);
          p.setPen(Qt::NoPen);
          p.setBrush(on ? kTimerBarGreen : QColor(255, 255, 255, 77));
          p.drawEllipse(dot);
        },
        quint32(on));
  }

 private:
  ui::PaintCache cache_;
};
}  // namespace

// Negative input counts as zero. Hours appear from 3600 seconds and have no upper limit: 3599
// gives "59:59", 3600 gives "1:00:00" and 90000 gives "25:00:00".
QString roomClockText(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  const qint64 m = (seconds / 60) % 60, s = seconds % 60;
  const QString ms = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
  if (seconds < 3600) return ms;
  return QString::number(seconds / 3600) + QLatin1Char(':') + ms;
}

RoomTimerBar::RoomTimerBar(RoomTimerControl& timer, QWidget* parent) : QWidget(parent), timer_(timer) {
  setObjectName(QStringLiteral("roomTimerBar"));
  backdrop_.setEnabled(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(12);
  auto* dot = new TimerBarDot(this);
  dot->setFixedSize(16, 16);
  // Kept as a plain QWidget pointer; refresh casts it back to TimerBarDot, so nothing else may be
  // stored here.
  dot_ = dot;
  row->addWidget(dot_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  auto* chip = new ui::FlatButton(QString(), this);
  chip->setObjectName(QStringLiteral("roomTimerSubject"));
  chip->setTextFont(ui::familyFont(QStringLiteral("Outfit"), 10, 600));
  chip->setFill(Qt::transparent);
  chip->setPadding(2, 0);
  // Also kept as a QWidget: refresh and subjectText cast it to FlatButton without a check.
  subject_ = chip;
  connect(chip, &ui::FlatButton::clicked, this, [this] { showSubjectSwitcherSheet(this, timer_); });
  lines->addWidget(chip, 0, Qt::AlignLeft);
  elapsed_ = new ui::TextBlock(QString(), this);
  elapsed_->setObjectName(QStringLiteral("roomTimerElapsed"));
  elapsed_->setTextFont(ui::familyFont(QStringLiteral("Roboto Mono"), 20, 700));
  lines->addWidget(elapsed_);
  row->addLayout(lines, 1);
  auto* todayBox = new QVBoxLayout;
  todayBox->setSpacing(0);
  auto* todayCaption = ui::roomText(QStringLiteral("today"), 10, 500, this, 110);
  todayBox->addWidget(todayCaption);
  today_ = new ui::TextBlock(QString(), this);
  today_->setObjectName(QStringLiteral("roomTimerToday"));
  today_->setTextFont(ui::familyFont(QStringLiteral("Roboto Mono"), 11, 600));
  today_->setColor(QColor(255, 255, 255, 138));
  todayBox->addWidget(today_);
  row->addLayout(todayBox);
  toggle_ = new ui::FlatButton(QString(), this);
  toggle_->setObjectName(QStringLiteral("roomTimerToggle"));
  toggle_->setFixedSize(40, 40);
  toggle_->setCornerRadius(20);
  toggle_->setPadding(0, 0);
  toggle_->setTextFont(ui::uiFont(15, 800));
  connect(toggle_, &ui::FlatButton::clicked, this, &RoomTimerBar::toggle);
  row->addWidget(toggle_);
  connect(&timer_, &RoomTimerControl::changed, this, &RoomTimerBar::refresh);
  // Runs last because it writes to the widgets created above. The toggle's text is still empty at
  // this point, which makes this first call style the button.
  refresh();
}

// Leaves running_ alone; refresh is where it is set, from the timer's own reading.
void RoomTimerBar::toggle() {
  // Acts on the state the bar showed when it was last built.
  if (running_)
    timer_.stopTimer();
  else
    timer_.startTimer();
}

// Compares texts before setting them, so a notification that changes nothing visible does not
// reset the labels. The parts that depend on the running state are handled in the block at the
// end.
void RoomTimerBar::refresh() {
  const RoomTimerBarReading r = timer_.reading();
  const std::optional<RoomSubjectChoice> subject = timerBarSubject(r, timer_.selectableSubjects());
  // The stored colour is read as 0xAARRGGBB, and fromRgba keeps its alpha, unlike the QColor
  // constructor used for the constants above.
  const QColor color = subject ? QColor::fromRgba(QRgb(quint32(subject->colorValue))) : QColor(255, 255, 255, 138);
  auto* chip = static_cast<ui::FlatButton*>(subject_);
  const QString chipText =
      QString::fromUtf8("●  ") + (subject ? subject->name : QStringLiteral("General Study")) + QString::fromUtf8("  ▾");
  if (chip->text() != chipText) chip->setText(chipText);
  chip->setTextColor(color);
  const QString elapsed = roomClockText(r.elapsedSeconds);
  if (elapsed_->text() != elapsed) elapsed_->setText(elapsed);
  elapsed_->setColor(r.running ? kTimerBarAmber : QColor(255, 255, 255, 179));
  // The running segment is added to the day's total: 307 seconds now and 3600 before give 3907,
  // shown as "1:05:07".
  const QString today = roomClockText(r.elapsedSeconds + r.todayTotal);
  if (today_->text() != today) today_->setText(today);
  // running_ starts out false, so a timer that is stopped at first would look unchanged and leave
  // the button without glyph or colours. The test for empty text catches that first pass.
  if (running_ != r.running || toggle_->text().isEmpty()) {
    running_ = r.running;
    const QColor c = running_ ? kTimerBarRed : kTimerBarGreen;
    toggle_->setText(running_ ? QString::fromUtf8("■") : QString::fromUtf8("▶"));
    toggle_->setTextColor(c);
    toggle_->setFill(ui::withAlpha(c, 0.16));
    toggle_->setBorder(ui::withAlpha(c, 0.8), 1.2);
    // The flag goes in before the repaint is asked for, because the dot reads it while painting.
    static_cast<TimerBarDot*>(dot_)->on = running_;
    dot_->update();
    // The bar's border colour follows running_ as well.
    update();
  }
}

// Takes the name back out of the chip's text. The two decorations must match, spaces included,
// those that refresh puts around it.
QString RoomTimerBar::subjectText() const {
  QString t = static_cast<ui::FlatButton*>(subject_)->text();
  t.remove(QString::fromUtf8("●  "));
  t.remove(QString::fromUtf8("  ▾"));
  return t;
}
QString RoomTimerBar::elapsedText() const { return elapsed_->text(); }
QString RoomTimerBar::todayText() const { return today_->text(); }

void RoomTimerBar::paintEvent(QPaintEvent*) {
  // The running state is the key, since the border is amber while running and faint white
  // otherwise.
  backdrop_.paint(
      *this,
      [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 0, 0, 140));
        p.setPen(QPen(running_ ? ui::withAlpha(kTimerBarAmber, 0.35) : QColor(255, 255, 255, 26), 1));
        // Inset by half a pixel so that the 1 px border lies wholly inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
      },
      quint32(running_));
}

// ---- SubjectSwitcherSheet ----

namespace {
// One subject in the sheet. Its mark is fixed when it is built, which is enough because a new
// sheet is made for each opening.
class SubjectRow : public ui::FlatButton {
 public:
  SubjectRow(const RoomSubjectChoice& s, bool marked, QWidget* parent)
      : FlatButton(s.name, parent), color_(QColor::fromRgba(QRgb(quint32(s.colorValue)))), marked_(marked) {
    setObjectName(QStringLiteral("subjectRow_") + s.id);
    setTextFont(ui::uiFont(14, marked ? 700 : 400));
    setPadding(12, 14);
  }
  bool marked() const { return marked_; }

 protected:
  // The row drawn whole: a dot in the subject's colour, the name, and for the
  // timer's subject a tinted fill, a left border and a check.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (marked_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(color_, 0.08));
      p.drawRoundedRect(r, 10, 10);
      // A 3 px strip along the left edge, 4 px short at top and bottom: on a row 48 high it runs
      // from 4 to 44.
      p.fillRect(QRectF(0, 4, 3, height() - 8), color_);
    }
    const QPointF dot(20, height() / 2.0);
    if (marked_) ui::drawBoxShadow(p, QRectF(dot - QPointF(5, 5), QSizeF(10, 10)), 5, ui::withAlpha(color_, 0.7), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(dot, 5, 5);
    p.setFont(ui::uiFont(14, marked_ ? 700 : 400));
    p.setPen(marked_ ? QColor(Qt::white) : QColor(255, 255, 255, 166));
    // 36 px stay free on both sides, for the dot centred at 20 on the left and the check on the
    // right.
    p.drawText(QRectF(36, 0, width() - 72, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (marked_) {
      p.setPen(color_);
      p.drawText(QRectF(width() - 36, 0, 24, height()), Qt::AlignCenter, QString::fromUtf8("✓"));
    }
  }

 private:
  QColor color_;
  bool marked_;
};
}  // namespace

SubjectSwitcherSheet::SubjectSwitcherSheet(RoomTimerControl& timer, QList<RoomSubjectChoice> subjects, QWidget* parent)
    : QWidget(parent), timer_(timer) {
  setObjectName(QStringLiteral("subjectSwitcherSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ui::RoomSheetPanel(this, QColor(0x0F0F1A));
  outer->addWidget(panel);
  auto* head = new QHBoxLayout;
  head->addWidget(ui::roomText(QStringLiteral("Switch Subject"), 16, 700, panel));
  head->addStretch();
  head->addWidget(ui::roomText(QStringLiteral("tap to select"), 11, 400, panel, 77));
  panel->content()->addLayout(head);
  auto* divider = new QWidget(panel);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);"));
  panel->content()->addSpacing(8);
  panel->content()->addWidget(divider);
  panel->content()->addSpacing(6);
  // Read once, before the rows. Without a current subject no row is marked.
  const std::optional<QString> current = timer.reading().subjectId;
  for (const RoomSubjectChoice& s : subjects) {
    auto* row = new SubjectRow(s, current && *current == s.id, panel);
    // The id is copied into the handler because the list it comes from ends with the constructor.
    connect(row, &ui::FlatButton::clicked, this, [this, id = s.id] { choose(id); });
    panel->content()->addWidget(row);
  }
}

// Closing comes last, so nothing here touches the sheet after its layer starts to go.
void SubjectSwitcherSheet::choose(const QString& subjectId) {
  timer_.setSelectedSubject(subjectId);
  ui::closeEnclosingLayer(this);
}

// The subjects are taken at the moment of opening; a later change to them does not reach a sheet
// already on screen.
void showSubjectSwitcherSheet(QWidget* context, RoomTimerControl& timer) {
  ui::LayerOptions options;
  options.maxHeightFraction = 0.55;
  ui::showBottomSheet(context, new SubjectSwitcherSheet(timer, timer.selectableSubjects()), options);
}

}  // namespace orv
