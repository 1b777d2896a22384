/*
 * Builds the planner's pop-up panels: a bottom sheet for adding or editing a task, a bottom sheet
 * of task actions, a confirmation dialog and a time picker. The task sheet copies the task into
 * one set of values when it is built, its fields and setters change that copy, and the caller gets
 * it through a callback when the user saves. The time buttons open the picker, whose result comes
 * back through the sheet's setters, which also redraw the buttons. The panels report through
 * callbacks and store nothing themselves; leaving one by its cancel button calls nothing back. The
 * free functions at the end of each part wrap a panel in a sheet or dialog layer.
 */
#include "planner/ui/TaskSheet.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"
#include "planner/ui/PlannerIcons.h"

namespace orv::ui {

namespace {

const QColor kSheetRed(0xFF, 0x52, 0x52);
// The 15px text size goes together with the height worked out for the description field, which
// measures three lines of a size 15 font, and with the 10px padding and 1px border counted there.
const QString kSheetFieldStyle = QStringLiteral(
    "QLineEdit,QPlainTextEdit{background:rgba(255,255,255,14);border:1px solid rgba(255,255,255,30);"
    "border-radius:12px;padding:10px 12px;color:white;font-size:15px;}"
    "QLineEdit:focus,QPlainTextEdit:focus{border:1px solid rgba(255,255,255,90);}");

TextBlock* sheetText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(font);
  t->setColor(color);
  return t;
}

// Shows a 12-hour clock, so 14:05 reads "2:05 PM", although the picker is filled in on a 24-hour
// clock.
QString sheetTimeText(QTime t) { return t.toString(QStringLiteral("h:mm AP")); }

// The sheet's drag handle.
QWidget* sheetHandle(QWidget* parent) {
  auto* handle = new QWidget(parent);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background:rgba(255,255,255,60);border-radius:2px;"));
  return handle;
}

// One round colour choice. A tap does not select the swatch by itself: it reports to the sheet,
// which stores the colour and then calls setSelected on the whole row, so two swatches cannot
// disagree about which is chosen.
class ColorSwatch : public QWidget {
 public:
  ColorSwatch(quint32 color, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), color_(color), onTap_(std::move(onTap)) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    makeKeyActivatable(this, [this] {
      if (onTap_) onTap_();
    });
    setObjectName(QStringLiteral("colorSwatch"));
    setProperty("color", qint64(color));
  }
  void setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    // The state is mirrored in a dynamic property, like the colour above, so it can be read from
    // outside without knowing this class, which is local to the file.
    setProperty("selected", on);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // fromRgba keeps the top byte as alpha, so palette values must carry it: 0xFFFF5252 is solid,
    // while 0x00FF5252 would paint nothing visible.
    const QColor c = QColor::fromRgba(color_);
    // The 44px widget draws a 32px circle. The 6px margin gives the selected glow somewhere to
    // spread and leaves a larger area to tap; the check mark takes the middle 16px.
    const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    if (selected_) drawBoxShadow(p, r, r.width() / 2, withAlpha(c, 0.6), 8);
    p.setPen(selected_ ? QPen(Qt::white, 2.5) : Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    if (selected_) paintIcon(p, Icon::Check, r.adjusted(8, 8, -8, -8), Qt::white);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release and only if the pointer is still inside, so pressing and then
    // sliding off cancels it.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  quint32 color_;
  std::function<void()> onTap_;
  bool selected_ = false;
};

// Made without a label; refreshTimes supplies either the chosen time or the placeholder.
FlatButton* sheetTimeButton(QWidget* parent, const char* name) {
  auto* b = new FlatButton(QString(), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setTextFont(uiFont(14, 600));
  b->setFill(QColor(255, 255, 255, 14));
  b->setBorder(QColor(255, 255, 255, 30), 1);
  b->setCornerRadius(12);
  b->setPadding(12, 12);
  return b;
}

}  // namespace

// The exam switch: a red track with a white knob while on.
class SheetSwitch : public QWidget {
 public:
  explicit SheetSwitch(QWidget* parent) : QWidget(parent) {
    setFixedSize(46, 26);
    setCursor(Qt::PointingHandCursor);
    makeKeyActivatable(this, [this] { flip(); });
  }
  bool isOn() const { return on_; }
  // Sets the state without calling onToggled. TaskSheet::setExam relies on this: it can correct
  // the switch without being called again by it.
  void setOn(bool on) {
    on_ = on;
    update();
  }
  std::function<void(bool)> onToggled;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? withAlpha(kSheetRed, 0.55) : QColor(255, 255, 255, 40));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(on_ ? kSheetRed : QColor(0xBD, 0xBD, 0xBD));
    // The track is 24px high, so the knob is 18px with a 3px gap. In the 46px wide widget its left
    // edge is at x = 4 when off and at x = 24 when on.
    const qreal d = r.height() - 6;
    p.drawEllipse(QRectF(on_ ? r.right() - d - 3 : r.left() + 3, r.top() + 3, d, d));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint())) flip();
  }

 private:
  // The user's way of changing the switch, by mouse or key. The new state is stored before
  // onToggled runs, so a listener that asks isOn() already sees it.
  void flip() {
    on_ = !on_;
    update();
    if (onToggled) onToggled(on_);
  }
  bool on_ = false;
};

// Fills the fields from values_, which holds the existing task's values or the defaults for a new
// one. From then on values_ is the single source for saving. The existing task is read only during
// construction, so later changes to it do not show up here, and the sheet never writes to it.
TaskSheet::TaskSheet(QDate date, const std::optional<PlannerTask>& existing,
                     std::function<void(const TaskSheetValues&)> onSave, QWidget* parent)
    : QWidget(parent),
      values_(TaskSheetValues::of(existing ? &*existing : nullptr)),
      onSave_(std::move(onSave)),
      title_(new QLineEdit(this)),
      description_(new QPlainTextEdit(this)),
      start_(sheetTimeButton(this, "taskSheetStart")),
      end_(sheetTimeButton(this, "taskSheetEnd")),
      exam_(new SheetSwitch(this)),
      examBox_(new QWidget(this)) {
  setObjectName(QStringLiteral("taskSheet"));
  setAttribute(Qt::WA_TranslucentBackground);
  const ThemeColors& t = currentTheme();
  const bool editing = existing.has_value();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 12, 24, 24);
  col->setSpacing(0);
  col->addWidget(sheetHandle(this), 0, Qt::AlignHCenter);
  col->addSpacing(16);
  auto* heading = sheetText(editing ? QStringLiteral("Edit Task") : QStringLiteral("Add Task"), uiFont(22, 800), t.text, this);
  heading->setObjectName(QStringLiteral("taskSheetTitle"));
  col->addWidget(heading);
  auto* dateLine = sheetText(sheetDateText(date), uiFont(13), withAlpha(t.text, 0.6), this);
  dateLine->setObjectName(QStringLiteral("taskSheetDate"));
  col->addWidget(dateLine);
  col->addSpacing(18);

  title_->setObjectName(QStringLiteral("taskSheetTitleField"));
  title_->setPlaceholderText(QStringLiteral("Task Title (e.g. Study Anatomy)"));
  title_->setText(values_.title);
  title_->setStyleSheet(kSheetFieldStyle);
  // Connected after the starting text is set, so only later changes come through here. Every edit
  // goes straight into values_, and save() needs no pass over the fields.
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& s) { values_.title = s; });
  col->addWidget(title_);
  col->addSpacing(12);
  description_->setObjectName(QStringLiteral("taskSheetDescription"));
  description_->setPlaceholderText(QStringLiteral("Description (e.g. Chapters 1-3, do PYQs)"));
  description_->setPlainText(values_.description);
  description_->setStyleSheet(kSheetFieldStyle);
  // Tab moves on to the next control instead of typing a tab character, which keeps the sheet
  // usable from the keyboard.
  description_->setTabChangesFocus(true);
  // Room for three lines: 26 covers 20px of padding and 2px of border from the style sheet, with
  // 4px over. Change it together with kSheetFieldStyle.
  description_->setFixedHeight(int(QFontMetricsF(uiFont(15)).lineSpacing() * 3) + 26);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] { values_.description = description_->toPlainText(); });
  col->addWidget(description_);
  col->addSpacing(18);

  col->addWidget(sheetText(QStringLiteral("Time (Optional)"), uiFont(13, 700), withAlpha(t.text, 0.7), this));
  col->addSpacing(8);
  auto* times = new QHBoxLayout;
  times->setSpacing(12);
  times->addWidget(start_, 1);
  times->addWidget(end_, 1);
  col->addLayout(times);
  connect(start_, &FlatButton::clicked, this, [this] {
    const QTime now = Clock::instance().now().time();
    // Opens at the time already chosen, otherwise at the present hour and minute with the seconds
    // dropped. Cancelling leaves startTime as it was, so an unset time stays unset.
    pickTimeOfDay(this, values_.startTime.value_or(QTime(now.hour(), now.minute())), [this](QTime picked) { setStartTime(picked); });
  });
  connect(end_, &FlatButton::clicked, this, [this] {
    const QTime now = Clock::instance().now().time();
    // Falls back from the end time to the start time and then to now. With a start of 14:00 and no
    // end yet, the picker opens at 14:00, close to the likely answer.
    pickTimeOfDay(this, values_.endTime.value_or(values_.startTime.value_or(QTime(now.hour(), now.minute()))),
                  [this](QTime picked) { setEndTime(picked); });
  });
  refreshTimes();
  col->addSpacing(18);

  col->addWidget(sheetText(QStringLiteral("Tile Color"), uiFont(13, 700), withAlpha(t.text, 0.7), this));
  col->addSpacing(6);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  int i = 0;
  for (quint32 c : taskPalette()) {
    auto* sw = new ColorSwatch(c, [this, c] { chooseColor(c); }, this);
    // Appended in palette order, because refreshSwatches matches swatch i with palette entry i.
    swatches_.append(sw);
    // Six to a row: entry 7 goes to row 1, column 1.
    grid->addWidget(sw, i / 6, i % 6);
    ++i;
  }
  // Column 6 holds no swatch and takes all the spare width, which keeps the six real columns
  // packed to the left.
  grid->setColumnStretch(6, 1);
  col->addLayout(grid);
  refreshSwatches();
  col->addSpacing(16);

  examBox_->setObjectName(QStringLiteral("taskSheetExamBox"));
  auto* eb = new QHBoxLayout(examBox_);
  eb->setContentsMargins(14, 10, 14, 10);
  auto* ebText = new QVBoxLayout;
  ebText->setSpacing(2);
  ebText->addWidget(sheetText(QStringLiteral("Mark as Exam Date"), uiFont(15, 700), t.text, examBox_));
  ebText->addWidget(sheetText(QStringLiteral("Highlights on calendar and shows countdown"), uiFont(12), withAlpha(t.text, 0.6), examBox_));
  eb->addLayout(ebText, 1);
  exam_->setObjectName(QStringLiteral("taskSheetExam"));
  // The switch was created as a child of the sheet; here it moves into the box it is laid out in.
  exam_->setParent(examBox_);
  exam_->setOn(values_.isExam);
  exam_->onToggled = [this](bool on) { setExam(on); };
  eb->addWidget(exam_);
  // The switch already shows the right state, so this call is for the box, which has no background
  // until setExam styles it.
  setExam(values_.isExam);
  col->addWidget(examBox_);
  col->addSpacing(20);

  auto* saveButton = new FlatButton(editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Task"), this);
  saveButton->setObjectName(QStringLiteral("taskSheetSave"));
  saveButton->setTextFont(uiFont(16, 700));
  saveButton->setFill(t.accent);
  saveButton->setTextColor(t.onPrimary);
  saveButton->setCornerRadius(14);
  saveButton->setPadding(14, 16);
  connect(saveButton, &FlatButton::clicked, this, &TaskSheet::save);
  col->addWidget(saveButton);
}

// Puts the cursor in the title when the sheet appears, since the title is the one field that
// saving requires.
void TaskSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  title_->setFocus();
}

void TaskSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const QRectF r = rect();
  // The shape runs 30px past the bottom edge. With a radius of 28 the lower corners fall outside
  // the widget and are cut off, so only the top looks rounded.
  shape.addRoundedRect(r.adjusted(0, 0, 0, 30), 28, 28);
  if (ModalLayer* layer = ModalLayer::of(this)) {
    const QImage backdrop = layer->blurredBackdrop(12);
    if (!backdrop.isNull()) {
      p.save();
      p.setClipPath(shape);
      // Takes from the layer's blurred picture the part that lies behind the sheet, by mapping the
      // sheet's corner into layer coordinates. The clip keeps it inside the rounded top, and
      // restore() lifts the clip before the outline is drawn.
      p.drawImage(QPointF(0, 0), backdrop, QRectF(mapTo(layer, QPoint(0, 0)), size()));
      p.restore();
    }
  }
  // At alpha 225 of 255 the tint lets a little of the blur through. Without a layer or a backdrop
  // it is the whole background, still dark enough for the white text.
  p.fillPath(shape, QColor(0x16, 0x16, 0x22, 225));
  p.setPen(QPen(QColor(255, 255, 255, 24), 1));
  p.drawPath(shape);
}

void TaskSheet::refreshTimes() {
  start_->setText(values_.startTime ? sheetTimeText(*values_.startTime) : QStringLiteral("Start Time"));
  end_->setText(values_.endTime ? sheetTimeText(*values_.endTime) : QStringLiteral("End Time"));
  for (FlatButton* b : {start_, end_}) b->setTextColor(withAlpha(currentTheme().text, 0.85));
}

void TaskSheet::refreshSwatches() {
  // Compares the full 32-bit value, alpha included. A task whose colour is not in the palette
  // leaves every swatch unmarked, and its colour is kept until another one is tapped. The cast
  // holds because only ColorSwatch objects are put into swatches_.
  for (int i = 0; i < swatches_.size(); ++i)
    static_cast<ColorSwatch*>(swatches_[i])->setSelected(taskPalette()[size_t(i)] == values_.color);
}

void TaskSheet::setStartTime(QTime t) {
  // Rebuilt from hour and minute so that seconds never reach the saved values.
  values_.startTime = QTime(t.hour(), t.minute());
  refreshTimes();
}

void TaskSheet::setEndTime(QTime t) {
  values_.endTime = QTime(t.hour(), t.minute());
  refreshTimes();
}

void TaskSheet::chooseColor(quint32 color) {
  values_.color = color;
  refreshSwatches();
}

// Keeps three things in step: the stored value, the switch and the box's colours. It serves both
// the switch's own callback and direct calls.
void TaskSheet::setExam(bool on) {
  values_.isExam = on;
  if (exam_->isOn() != on) exam_->setOn(on);
  // The rule names the box by its object name, so the border and background do not spread to the
  // labels and the switch inside it. Renaming the box means changing both strings.
  examBox_->setStyleSheet(on ? QStringLiteral("#taskSheetExamBox{background:rgba(255,82,82,36);border:1px solid rgba(255,82,82,90);border-radius:14px;}")
                             : QStringLiteral("#taskSheetExamBox{background:rgba(255,255,255,10);border:1px solid rgba(255,255,255,20);border-radius:14px;}"));
}

// Trimming is only for the test: a title of three spaces counts as empty, but an accepted title is
// passed on as typed.
void TaskSheet::save() {
  if (values_.title.trimmed().isEmpty()) return;  // refused silently; the sheet stays open
  // Runs before the sheet is closed, because values_ belongs to the sheet and is passed while the
  // sheet is certain to exist.
  if (onSave_) onSave_(values_);
  closeEnclosingLayer(this);
}

void showTaskSheet(QWidget* context, QDate date, const std::optional<PlannerTask>& existing,
                   std::function<void(const TaskSheetValues&)> onSave) {
  LayerOptions options;
  // Lets the sheet take up to 95% of the available height, as its column of fields is tall.
  options.maxHeightFraction = 0.95;
  showBottomSheet(context, new TaskSheet(date, existing, std::move(onSave)), options);
}

// ---- options sheet ------------------------------------------------------------

namespace {

class TaskOptionsPanel : public QWidget {
 public:
  // Reads the task's colour and done state once while building. The actions are copied into the
  // buttons, so the panel keeps no link to the task.
  TaskOptionsPanel(const PlannerTask& task, TaskOptionActions actions) {
    setObjectName(QStringLiteral("taskOptionsSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 20);
    col->setSpacing(4);
    col->addWidget(sheetHandle(this), 0, Qt::AlignHCenter);
    col->addSpacing(10);
    const QColor taskColor = QColor::fromRgba(task.color);
    // Builds one row. It captures the constructor's locals by reference and so must not outlive
    // the constructor; the click handler inside it copies run for that reason.
    auto entry = [&](const char* name, const QString& text, PlannerIcon icon, QColor iconColor, QColor textColor,
                     std::function<void()> run) {
      // The leading spaces push the label past the icon, which is a separate widget laid over the
      // button's left end from x = 16 to x = 38.
      auto* b = new FlatButton(QStringLiteral("      ") + text, this);
      b->setObjectName(QString::fromLatin1(name));
      b->setTextFont(uiFont(15, 600));
      b->setTextColor(textColor);
      b->setFill(Qt::transparent);
      b->setPadding(14, 16);
      connect(b, &FlatButton::clicked, this, [this, run] {
        // The sheet is told to close before the action runs, so anything the action opens comes
        // after it. An empty action just closes the sheet.
        closeEnclosingLayer(this);
        if (run) run();
      });
      auto* mark = new QWidget(b);
      // Without this the icon would take the clicks that land on it and the row would not react
      // there.
      mark->setAttribute(Qt::WA_TransparentForMouseEvents);
      mark->setGeometry(16, 14, 22, 22);
      // The icon is a plain QWidget with no paint code of its own. This panel draws it from
      // eventFilter, using the two properties set below.
      mark->installEventFilter(this);
      mark->setProperty("icon", int(icon));
      mark->setProperty("iconColor", iconColor);
      col->addWidget(b);
      return b;
    };
    const QColor text = currentTheme().text;
    entry("taskOptionEdit", QStringLiteral("Edit task"), PlannerIcon::Edit, text, text, actions.edit);
    entry("taskOptionToggle", task.isDone ? QStringLiteral("Mark as incomplete") : QStringLiteral("Mark as complete"),
          PlannerIcon::Sparkle, taskColor, text, actions.toggleDone);
    entry("taskOptionDelete", QStringLiteral("Delete"), PlannerIcon::Delete, kSheetRed, kSheetRed, actions.remove);
  }

 protected:
  // The filter is installed only on the icon widgets, which makes the cast to QWidget right and
  // the properties present. Returning true ends the paint event here.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(watched);
      QPainter p(w);
      paintPlannerIcon(p, PlannerIcon(w->property("icon").toInt()), QRectF(w->rect()), w->property("iconColor").value<QColor>());
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The bottom corners are pushed below the edge and cut off, as on the task sheet.
    shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 30), 24, 24);
    p.fillPath(shape, currentTheme().dialog);
  }
};

// A dialog panel: the dialog colour with rounded corners, a column, and a row
// of text buttons at the bottom right whose first one closes the dialog.
class PlannerDialogPanel : public QWidget {
 public:
  PlannerDialogPanel(const char* name, int maxWidth) : column_(new QVBoxLayout(this)) {
    setObjectName(QString::fromLatin1(name));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maxWidth);
    column_->setContentsMargins(24, 20, 16, 12);
    column_->setSpacing(12);
  }
  // Text that wraps makes the height depend on the width, so the panel passes the question on to
  // its layout; a plain widget would not report this itself.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

 protected:
  QVBoxLayout* column() const { return column_; }
  // The cancelling button and the confirming one, in that order.
  std::pair<FlatButton*, FlatButton*> addButtons(const char* cancelName, const char* okName, const QString& okText) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new FlatButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::fromLatin1(cancelName));
    auto* ok = new FlatButton(okText, this);
    ok->setObjectName(QString::fromLatin1(okName));
    for (FlatButton* b : {cancel, ok}) {
      b->setFill(Qt::transparent);
      b->setTextFont(uiFont(14, 700));
      b->setTextColor(currentTheme().accent);
      b->setPadding(10, 14);
      row->addWidget(b);
    }
    connect(cancel, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
    column_->addLayout(row);
    return {cancel, ok};
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRect(QRectF(rect()), currentTheme().dialogRadius), currentTheme().dialog);
  }

 private:
  QVBoxLayout* column_;
};

class ConfirmPanel : public PlannerDialogPanel {
 public:
  // Restyles the returned buttons after addButtons has given them the common look; done earlier,
  // the red confirm text would be overwritten.
  ConfirmPanel(const QString& title, const QString& text, const QString& confirmLabel, std::function<void()> onConfirm)
      : PlannerDialogPanel("plannerConfirmDialog", 400) {
    const ThemeColors& t = currentTheme();
    auto* titleText = sheetText(title, uiFont(20, 700), t.text, this);
    titleText->setObjectName(QStringLiteral("confirmTitle"));
    column()->addWidget(titleText);
    auto* body = sheetText(text, uiFont(14), withAlpha(t.text, 0.75), this);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setLineHeight(1.4);
    column()->addWidget(body);
    auto [cancel, confirm] = addButtons("confirmCancel", "confirmAccept", confirmLabel);
    cancel->setTextFont(uiFont(14, 600));
    cancel->setTextColor(withAlpha(t.text, 0.8));
    confirm->setTextFont(uiFont(14, 800));
    confirm->setTextColor(kSheetRed);
    // Only this button runs onConfirm, and it does so after asking the dialog to close.
    connect(confirm, &FlatButton::clicked, this, [this, onConfirm] {
      closeEnclosingLayer(this);
      if (onConfirm) onConfirm();
    });
  }
};

// The time of day as two fields, hour and minute (24-hour clock), typed or
// stepped: two digits of the hour (or one that no second digit can follow)
// move on to the minutes, Up and Down step the focused field, Enter confirms
// as "OK" does, Esc cancels. The fields open with the hour selected.
class TimePickerPanel : public PlannerDialogPanel {
 public:
  TimePickerPanel(QTime initial, std::function<void(QTime)> onPicked)
      : PlannerDialogPanel("plannerTimePicker", 320), onPicked_(std::move(onPicked)) {
    const ThemeColors& t = currentTheme();
    column()->addWidget(sheetText(QStringLiteral("Select time"), uiFont(13, 600), withAlpha(t.text, 0.7), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // An invalid QTime reports its hour and minute as -1, which would end up in the fields, so it
    // starts at 00:00 instead.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    hour_ = field("timePickerHour", start.hour(), 23, QStringLiteral("Hour"));
    minute_ = field("timePickerMinute", start.minute(), 59, QStringLiteral("Minute"));
    auto* colon = sheetText(QStringLiteral(":"), uiFont(32, 700), t.text, this);
    row->addWidget(hour_, 1);
    row->addWidget(colon);
    row->addWidget(minute_, 1);
    column()->addLayout(row);
    auto [cancel, ok] = addButtons("timePickerCancel", "timePickerOk", QStringLiteral("OK"));
    connect(ok, &FlatButton::clicked, this, [this] { confirm(); });
    // textEdited fires for typing but not for setText, so stepping with Up and Down or padding to
    // two digits does not throw the focus on to the minutes. A "3" moves on at once, while a "2"
    // waits because 20 to 23 are possible.
    connect(hour_, &QLineEdit::textEdited, this, [this](const QString& text) {
      // "09", "14", or a "3" that no second digit can follow: on to the minutes.
      if (text.size() >= 2 || (text.size() == 1 && text.toInt() > 2)) {
        minute_->setFocus(Qt::TabFocusReason);
        minute_->selectAll();
      }
    });
    QWidget::setTabOrder(hour_, minute_);
    QWidget::setTabOrder(minute_, cancel);
    QWidget::setTabOrder(cancel, ok);
    // Queued so that it runs from the event loop, after the code that is now building and showing
    // the dialog has finished. With the field as context, the call is dropped if the field is gone
    // by then.
    QMetaObject::invokeMethod(hour_, [h = hour_] {
      h->setFocus(Qt::OtherFocusReason);
      h->selectAll();
    }, Qt::QueuedConnection);
  }

  // An empty field converts to 0. The clamp is needed because a validator lets unfinished or
  // out-of-range text stand while it is being typed, and QTime would turn invalid from such a
  // number.
  QTime time() const { return QTime(std::clamp(hour_->text().toInt(), 0, 23), std::clamp(minute_->text().toInt(), 0, 59)); }

 protected:
  // Sees the events of both fields before the fields do. Enter and the arrows are used up here;
  // focus events are acted on and then still passed to the field.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* f = qobject_cast<QLineEdit*>(watched);
    if (f && event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        confirm();
        return true;  // never on to a button below the dialog
      }
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        const int top = f == hour_ ? 23 : 59;
        // Down adds top instead of subtracting 1, so the sum never goes below zero. For hours, 5
        // gives (5 + 23) % 24 = 4 and 0 gives 23; Up from 23 gives 24 % 24 = 0.
        const int v = (f->text().toInt() + (key->key() == Qt::Key_Up ? 1 : top)) % (top + 1);
        f->setText(QString::number(v).rightJustified(2, QLatin1Char('0')));
        f->selectAll();
        return true;
      }
    }
    // Delayed because the field handles the focus change after this filter, and a mouse click then
    // places the cursor, either of which could undo a selection made now.
    if (f && event->type() == QEvent::FocusIn) QMetaObject::invokeMethod(f, [f] { f->selectAll(); }, Qt::QueuedConnection);
    // Leaving a field pads it, so "7" becomes "07". An empty field stays empty on screen and is
    // read as 0.
    if (f && event->type() == QEvent::FocusOut && !f->text().isEmpty())
      f->setText(QString::number(f->text().toInt()).rightJustified(2, QLatin1Char('0')));
    return PlannerDialogPanel::eventFilter(watched, event);
  }

 private:
  // Makes one two-digit field. Here top only sets the validator's limit; eventFilter picks its own
  // 23 or 59 by comparing with hour_, so a change of range has to be made in both places.
  QLineEdit* field(const char* name, int value, int top, const QString& accessible) {
    auto* f = new QLineEdit(QString::number(value).rightJustified(2, QLatin1Char('0')), this);
    f->setObjectName(QString::fromLatin1(name));
    f->setAccessibleName(accessible);
    f->setValidator(new QIntValidator(0, top, f));
    f->setMaxLength(2);
    f->setAlignment(Qt::AlignCenter);
    f->setInputMethodHints(Qt::ImhDigitsOnly);
    f->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border-radius:10px;padding:8px 12px;color:white;font-size:32px;"
                                    "border:2px solid transparent;} QLineEdit:focus{border:2px solid %2;}")
                         .arg(currentTheme().timePickerField.name(), currentTheme().accent.name()));
    // This is what brings the field's key and focus events to eventFilter; without it Enter,
    // stepping and padding would stop working.
    f->installEventFilter(this);
    return f;
  }
  // Shared by OK and Enter. The time and the callback are copied into locals first, so nothing
  // after the close call depends on the panel or its fields still existing.
  void confirm() {
    const QTime picked = time();
    std::function<void(QTime)> done = onPicked_;
    closeEnclosingLayer(this);
    if (done) done(picked);
  }
  QLineEdit* hour_;
  QLineEdit* minute_;
  std::function<void(QTime)> onPicked_;
};

}  // namespace

void showTaskOptions(QWidget* context, const PlannerTask& task, TaskOptionActions actions) {
  showBottomSheet(context, new TaskOptionsPanel(task, std::move(actions)));
}

// onPicked is called at most once for each confirmation, with a valid time that has no seconds.
void pickTimeOfDay(QWidget* context, QTime initial, std::function<void(QTime)> onPicked) {
  showDialog(context, new TimePickerPanel(initial, std::move(onPicked)));
}

void showConfirmDialog(QWidget* context, const QString& title, const QString& text, const QString& confirmLabel,
                       std::function<void()> onConfirm) {
  showDialog(context, new ConfirmPanel(title, text, confirmLabel, std::move(onConfirm)));
}

}  // namespace orv::ui
