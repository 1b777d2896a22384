/*
 * Shows the form for an AI study plan, runs the request and hands the finished tasks to a
 * callback. The input widgets write their values into form_, and refresh() carries form_, error_
 * and generating_ back to the labels, the row visibility and the page on show. Generating takes a
 * snapshot of form_ and starts a coroutine that can outlive the dialog, so it reaches the dialog
 * through a guarded pointer. Dates are picked in a second dialog, whose result comes back through
 * the date setters.
 */
#include "planner/ui/AiStudyPlannerDialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QStackedLayout>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "planner/ui/PlannerIcons.h"
#include "platform/functions/StudyPlanClient.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv::ui {

namespace {

constexpr int kAiPlanMaxWidth = 480;
constexpr int kAiPlanRadius = 24;
// Shared by the drop-down lists and the date picker, so both kinds of popup have the same
// background.
const QColor kAiPlanMenu(0x1C, 0x1C, 0x2E);

// The faint white fill, the border and the padding repeat those of the combo box style below, and
// the date buttons use the same fill; change them together to keep the fields alike.
const QString kAiPlanFieldStyle = QStringLiteral(
    "QLineEdit,QPlainTextEdit{background:rgba(255,255,255,14);border:1px solid rgba(255,255,255,30);"
    "border-radius:12px;padding:8px 12px;color:white;font-size:14px;}"
    "QLineEdit:focus,QPlainTextEdit:focus{border:1px solid rgba(255,255,255,90);}");

QString aiPlanComboStyle() {
  return QStringLiteral(
             "QComboBox{background:rgba(255,255,255,14);border:1px solid rgba(255,255,255,30);border-radius:12px;"
             "padding:8px 12px;color:white;font-size:14px;}"
             "QComboBox::drop-down{border:none;width:24px;}"
             "QComboBox QAbstractItemView{background:%1;color:white;selection-background-color:rgba(255,255,255,30);"
             "border:none;outline:none;padding:4px;}")
      .arg(kAiPlanMenu.name());
}

// The handle is 18 pixels high on a 4-pixel groove: the margin of -7 lets it stick out on both
// sides (4 + 7 + 7 = 18), and a radius of 9 makes it round.
QString aiPlanSliderStyle(const QColor& accent) {
  return QStringLiteral(
             "QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,40);border-radius:2px;}"
             "QSlider::sub-page:horizontal{background:%1;border-radius:2px;}"
             "QSlider::handle:horizontal{background:%1;width:18px;height:18px;margin:-7px 0;border-radius:9px;}")
      .arg(accent.name());
}

TextBlock* aiPlanText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(font);
  t->setColor(color);
  return t;
}

TextBlock* aiPlanLabel(const QString& text, QWidget* parent) {
  return aiPlanText(text, uiFont(14, 600), withAlpha(currentTheme().text, 0.85), parent);
}

// The current text is set before the caller connects its handler, so building the box does not run
// that handler. A text missing from the list leaves the first item selected.
QComboBox* aiPlanCombo(const char* name, const QStringList& items, const QString& current, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setView(new QListView(box));  // lets the item view take the style sheet
  box->addItems(items);
  box->setCurrentText(current);
  box->setStyleSheet(aiPlanComboStyle());
  return box;
}

// The slider counts in steps, not in units: 10 to 300 by 10 becomes positions 1 to 30, and a value
// of 45 would land on position 4. The caller's handler must multiply by the same step to get the
// unit back.
QSlider* aiPlanSlider(const char* name, int min, int max, int step, int value, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(min / step, max / step);
  s->setSingleStep(1);
  // Qt's default page step of 10 positions would make one jump worth 100 questions on the MCQ
  // slider.
  s->setPageStep(1);
  s->setValue(value / step);
  s->setStyleSheet(aiPlanSliderStyle(currentTheme().accent));
  return s;
}

// A row: a title (and a dimmer subtitle) at the left, a switch at the right.
QWidget* aiPlanSwitchRow(const QString& title, const QString& subtitle, ToggleSwitch* toggle, QWidget* parent) {
  // The toggle becomes a child of this row when it is added to the layout, so hiding the row hides
  // its switch as well.
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(aiPlanText(title, uiFont(14, 600), currentTheme().text, row));
  if (!subtitle.isEmpty()) texts->addWidget(aiPlanText(subtitle, uiFont(12), withAlpha(currentTheme().text, 0.6), row));
  h->addLayout(texts, 1);
  h->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

// Created without a text; refresh() fills in the date.
FlatButton* aiPlanDateButton(const char* name, QWidget* parent) {
  auto* b = new FlatButton(QString(), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setTextFont(uiFont(14, 600));
  b->setFill(QColor(255, 255, 255, 14));
  b->setBorder(withAlpha(currentTheme().accent, 0.5), 1);
  b->setTextColor(currentTheme().accent);
  b->setCornerRadius(12);
  b->setPadding(8, 14);
  return b;
}

// The dialog's header icon: the planner's sparkle on a tinted disc.
class AiPlanHeaderIcon : public QWidget {
 public:
  explicit AiPlanHeaderIcon(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = currentTheme().accent;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, 0.18));
    p.drawEllipse(QRectF(rect()));
    // The inset of 9 on each side leaves a 22-pixel icon in the 40-pixel disc.
    paintPlannerIcon(p, PlannerIcon::Sparkle, QRectF(rect()).adjusted(9, 9, -9, -9), accent);
  }
};

// The calendar popup behind pickPlanDate. It reports through onPicked when OK is pressed; Cancel
// just closes the layer, so the caller's date stays as it was.
class PlanDatePanel : public QWidget {
 public:
  PlanDatePanel(QDate initial, QDate first, QDate last, std::function<void(QDate)> onPicked) {
    setObjectName(QStringLiteral("planDatePicker"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(360);
    const QColor accent = currentTheme().accent;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 10);
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("planDateCalendar"));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // The calendar keeps its selection within this range, so the date handed out by OK lies
    // between first and last, both included.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setStyleSheet(QStringLiteral(
                                "QCalendarWidget QWidget{background:%1;color:white;}"
                                "QCalendarWidget QAbstractItemView{background:%1;color:white;selection-background-color:%2;"
                                "selection-color:black;outline:none;}"
                                "QCalendarWidget QAbstractItemView:disabled{color:rgba(255,255,255,70);}"
                                "QCalendarWidget QToolButton{color:white;background:transparent;font-weight:600;}"
                                "QCalendarWidget QSpinBox{background:%1;color:white;}")
                                .arg(kAiPlanMenu.name(), accent.name()));
    // Replaces the calendar's default red for Saturdays and Sundays, so that all weekdays look the
    // same on the dark panel.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(Qt::white));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Its month arrows and month and year buttons: Tab reaches them too.
    for (QToolButton* b : calendar->findChildren<QToolButton*>()) makeKeyActivatable(b);
    col->addWidget(calendar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new FlatButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("planDateCancel"));
    auto* ok = new FlatButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("planDateOk"));
    for (FlatButton* b : {cancel, ok}) {
      b->setFill(Qt::transparent);
      b->setTextFont(uiFont(14, 700));
      b->setTextColor(accent);
      b->setPadding(10, 14);
      row->addWidget(b);
    }
    col->addLayout(row);
    connect(cancel, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
    connect(ok, &FlatButton::clicked, this, [this, calendar, onPicked] {
      // Read before the layer is closed, because the calendar is part of that layer. The picker is
      // told to close before the callback runs.
      const QDate picked = calendar->selectedDate();
      closeEnclosingLayer(this);
      if (onPicked) onPicked(picked);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRect(QRectF(rect()), 20), kAiPlanMenu);
  }
};

}  // namespace

// Turns the raw form state into what the prompt builder expects: trimmed texts, a subject list,
// and 0 as the MCQ target when the goal is off, whatever the slider still says.
StudyPlanRequest AiPlanForm::request() const {
  StudyPlanRequest r;
  r.examName = examChoice == QLatin1String("Other") ? otherExamName.trimmed() : examChoice;
  r.startDate = startDate;
  r.examDate = examDate;
  r.subjects = splitSubjects(subjectsText);
  r.hoursPerDay = hoursPerDay;
  // A switch left on does not count while its row is hidden. Choosing "Other" sends false, yet
  // form_.useTemplate keeps its value, so going back to "NEET PG" brings the choice back. The exam
  // test must match the one in refresh() that shows the row.
  r.useTemplate = (examChoice == QLatin1String("NEET PG") || examChoice == QLatin1String("INICET")) && useTemplate;
  r.gtFrequency = gtFrequency;
  r.mcqTarget = mcqGoalOn ? int(std::lround(mcqGoal)) : 0;
  r.customInstructions = customInstructions.trimmed();
  return r;
}

// Day first and without padding, so 5 March 2025 reads "5/3/2025". This is for the buttons alone;
// the prompt formats its dates separately.
QString planDateButtonText(const QDateTime& date) {
  const QDate d = date.date();
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

AiStudyPlannerDialog::AiStudyPlannerDialog(functions::StudyPlanClient* client, StudyPlanTemplate tmpl,
                                           OnPlanGenerated onPlanGenerated, QWidget* parent)
    : QWidget(parent),
      client_(client),
      template_(std::move(tmpl)),
      onPlanGenerated_(std::move(onPlanGenerated)),
      alive_(std::make_shared<bool>(true)) {
  setObjectName(QStringLiteral("aiStudyPlannerDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumWidth(kAiPlanMaxWidth);
  // The dates must be in form_ before the final refresh(), which writes them on the buttons.
  const QDateTime now = Clock::instance().now();
  // Whole 24-hour steps from now, so the default plan is 44 days long.
  form_.startDate = now.addSecs(24 * 3600);
  form_.examDate = now.addSecs(45 * 24 * 3600);

  // The order of adding fixes the page numbers that refresh() uses: the form is 0 and the progress
  // page is 1.
  views_ = new QStackedLayout(this);
  formView_ = buildForm();
  views_->addWidget(formView_);

  auto* progress = new QWidget(this);
  progress->setObjectName(QStringLiteral("aiPlanProgress"));
  auto* pcol = new QVBoxLayout(progress);
  pcol->setContentsMargins(24, 48, 24, 48);
  pcol->setSpacing(20);
  auto* spinner = new Spinner(progress);
  spinner->setColor(currentTheme().accent);
  pcol->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* label = aiPlanText(QStringLiteral("Generating personalized schedule..."), uiFont(15, 600), currentTheme().text, progress);
  label->setAlignment(Qt::AlignHCenter);
  pcol->addWidget(label);
  views_->addWidget(progress);
  // Must come last, since it touches widgets from the whole form and switches between both pages.
  refresh();
}

AiStudyPlannerDialog::~AiStudyPlannerDialog() { *alive_ = false; }

// Builds the scrolling form page. Each input takes its first value from form_ before its signal is
// connected, so no handler, and with it no refresh(), runs while later widgets are still missing.
// Handlers call refresh() only where another widget depends on the value.
QWidget* AiStudyPlannerDialog::buildForm() {
  const ThemeColors& t = currentTheme();
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("aiPlanScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from field to field
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport, the scroll area nor the body fills its background, so the panel drawn in
  // paintEvent shows through.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("aiPlanForm"));
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new AiPlanHeaderIcon(body));
  auto* title = aiPlanText(QStringLiteral("AI Study Planner"), uiFont(22, 800), t.text, body);
  title->setObjectName(QStringLiteral("aiPlanTitle"));
  header->addWidget(title, 1, Qt::AlignVCenter);
  col->addLayout(header);
  col->addSpacing(8);

  errorBox_ = aiPlanText(QString(), uiFont(13, 500), QColor(0xFF, 0x8A, 0x80), body);
  errorBox_->setObjectName(QStringLiteral("aiPlanError"));
  errorBox_->setContentsMargins(12, 10, 12, 10);
  // Lets a plain custom widget draw the background of its style sheet; the selector there finds
  // the box by its object name, so the two names must stay equal.
  errorBox_->setAttribute(Qt::WA_StyledBackground);
  errorBox_->setStyleSheet(QStringLiteral("#aiPlanError{background:rgba(255,82,82,38);border:1px solid rgba(255,82,82,110);"
                                          "border-radius:12px;}"));
  col->addWidget(errorBox_);

  col->addWidget(aiPlanLabel(QStringLiteral("Target Exam"), body));
  exam_ = aiPlanCombo("aiPlanExam", kPlanExamChoices, form_.examChoice, body);
  // An empty text falls back to "NEET PG", so the exam choice is not left blank. The refresh shows
  // or hides the field for another exam's name and the template row.
  connect(exam_, &QComboBox::currentTextChanged, this, [this](const QString& v) {
    form_.examChoice = v.isEmpty() ? QStringLiteral("NEET PG") : v;
    refresh();
  });
  col->addWidget(exam_);
  otherName_ = new QLineEdit(body);
  otherName_->setObjectName(QStringLiteral("aiPlanOtherExam"));
  otherName_->setPlaceholderText(QStringLiteral("Specify Exam Name"));
  otherName_->setStyleSheet(kAiPlanFieldStyle);
  connect(otherName_, &QLineEdit::textChanged, this, [this](const QString& v) { form_.otherExamName = v; });
  col->addWidget(otherName_);
  col->addSpacing(6);

  col->addWidget(aiPlanLabel(QStringLiteral("Subjects (comma separated)"), body));
  subjects_ = new QPlainTextEdit(body);
  subjects_->setObjectName(QStringLiteral("aiPlanSubjects"));
  subjects_->setPlainText(form_.subjectsText);
  subjects_->setStyleSheet(kAiPlanFieldStyle);
  // Tab moves on to the next field instead of typing a tab character into the text.
  subjects_->setTabChangesFocus(true);
  // Three lines of text plus 24 pixels, which make room for the 8-pixel padding and the 1-pixel
  // border above and below.
  subjects_->setFixedHeight(int(QFontMetricsF(uiFont(14)).lineSpacing() * 3) + 24);
  connect(subjects_, &QPlainTextEdit::textChanged, this, [this] { form_.subjectsText = subjects_->toPlainText(); });
  col->addWidget(subjects_);
  col->addSpacing(6);

  templateSwitch_ = new ToggleSwitch(t.accent, body);
  templateSwitch_->setObjectName(QStringLiteral("aiPlanTemplate"));
  templateSwitch_->setOn(form_.useTemplate);
  connect(templateSwitch_, &ToggleSwitch::toggled, this, [this](bool on) { form_.useTemplate = on; });
  // The row shows the same two names from template_ that studyPlanPrompt writes into the prompt.
  templateRow_ = aiPlanSwitchRow(QStringLiteral("Follow ") + template_.name,
                                 QStringLiteral("Strictly map subjects according to ") + template_.shortName +
                                     QStringLiteral(" cycle"),
                                 templateSwitch_, body);
  templateRow_->setObjectName(QStringLiteral("aiPlanTemplateRow"));
  col->addWidget(templateRow_);
  col->addSpacing(6);

  col->addWidget(aiPlanLabel(QStringLiteral("Grand Test (GT) Frequency"), body));
  gt_ = aiPlanCombo("aiPlanGt", kPlanGtFrequencies, form_.gtFrequency, body);
  // An empty text becomes "None", which the prompt builder reads as no grand tests.
  connect(gt_, &QComboBox::currentTextChanged, this,
          [this](const QString& v) { form_.gtFrequency = v.isEmpty() ? QStringLiteral("None") : v; });
  col->addWidget(gt_);
  col->addSpacing(6);

  mcqSwitch_ = new ToggleSwitch(t.accent, body);
  mcqSwitch_->setObjectName(QStringLiteral("aiPlanMcqSwitch"));
  mcqSwitch_->setOn(form_.mcqGoalOn);
  connect(mcqSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
    form_.mcqGoalOn = on;
    refresh();
  });
  col->addWidget(aiPlanSwitchRow(QStringLiteral("Daily MCQ Goal"), QString(), mcqSwitch_, body));
  mcqRow_ = new QWidget(body);
  auto* mcq = new QHBoxLayout(mcqRow_);
  mcq->setContentsMargins(0, 0, 0, 0);
  mcq->addWidget(aiPlanLabel(QStringLiteral("Target:"), mcqRow_));
  // Positions 1 to 30 stand for 10 to 300 questions. The step given here and the factor of 10 in
  // the handler below belong together.
  mcqSlider_ = aiPlanSlider("aiPlanMcqSlider", 10, 300, 10, int(form_.mcqGoal), mcqRow_);
  mcq->addWidget(mcqSlider_, 1);
  mcqValue_ = aiPlanText(QString(), uiFont(14, 700), t.accent, mcqRow_);
  mcqValue_->setObjectName(QStringLiteral("aiPlanMcqValue"));
  // A fixed minimum keeps the slider from changing length as the text grows from "10 Qs" to "300
  // Qs".
  mcqValue_->setMinimumWidth(60);
  mcq->addWidget(mcqValue_);
  connect(mcqSlider_, &QSlider::valueChanged, this, [this](int v) {
    form_.mcqGoal = v * 10;
    refresh();
  });
  col->addWidget(mcqRow_);

  auto* divider = new QWidget(body);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,26);"));
  col->addSpacing(6);
  col->addWidget(divider);
  col->addSpacing(6);

  startButton_ = aiPlanDateButton("aiPlanStartDate", body);
  examButton_ = aiPlanDateButton("aiPlanExamDate", body);
  // Both date rows share one handler, and the flag tells pickDate which date to change. It is
  // captured as a copy under its own name because a structured binding could not be captured
  // directly before C++20.
  for (auto [label, button, exam] : {std::tuple{QStringLiteral("Start Date:"), startButton_, false},
                                     std::tuple{QStringLiteral("Exam Date:"), examButton_, true}}) {
    auto* row = new QHBoxLayout;
    row->addWidget(aiPlanLabel(label, body), 1);
    row->addWidget(button);
    connect(button, &FlatButton::clicked, this, [this, exam = exam] { pickDate(exam); });
    col->addLayout(row);
  }
  col->addSpacing(6);

  auto* hours = new QHBoxLayout;
  hours->addWidget(aiPlanLabel(QStringLiteral("Hours per day:"), body));
  // With a step of 1 the slider position is the number of hours itself, so the handler needs no
  // factor.
  hoursSlider_ = aiPlanSlider("aiPlanHoursSlider", 1, 16, 1, int(form_.hoursPerDay), body);
  hours->addWidget(hoursSlider_, 1);
  hoursValue_ = aiPlanText(QString(), uiFont(14, 700), t.accent, body);
  hoursValue_->setObjectName(QStringLiteral("aiPlanHoursValue"));
  hoursValue_->setMinimumWidth(28);
  hours->addWidget(hoursValue_);
  connect(hoursSlider_, &QSlider::valueChanged, this, [this](int v) {
    form_.hoursPerDay = v;
    refresh();
  });
  col->addLayout(hours);
  col->addSpacing(6);

  col->addWidget(aiPlanLabel(QStringLiteral("Custom Instructions (Optional)"), body));
  custom_ = new QPlainTextEdit(body);
  custom_->setObjectName(QStringLiteral("aiPlanCustom"));
  custom_->setPlaceholderText(QStringLiteral("e.g. Include 2 rest days every week"));
  custom_->setStyleSheet(kAiPlanFieldStyle);
  custom_->setTabChangesFocus(true);
  custom_->setFixedHeight(int(QFontMetricsF(uiFont(14)).lineSpacing() * 2) + 24);
  connect(custom_, &QPlainTextEdit::textChanged, this, [this] { form_.customInstructions = custom_->toPlainText(); });
  col->addWidget(custom_);
  col->addSpacing(12);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new FlatButton(QStringLiteral("Cancel"), body);
  cancel->setObjectName(QStringLiteral("aiPlanCancel"));
  cancel->setFill(Qt::transparent);
  cancel->setTextFont(uiFont(14, 600));
  cancel->setTextColor(withAlpha(t.text, 0.8));
  cancel->setPadding(10, 16);
  // This button sits on the form page, so it is out of sight while a plan is being generated.
  connect(cancel, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
  buttons->addWidget(cancel);
  auto* generate = new FlatButton(QStringLiteral("Generate Plan"), body);
  generate->setObjectName(QStringLiteral("aiPlanGenerate"));
  generate->setFill(t.accent);
  generate->setTextColor(t.onPrimary);
  generate->setTextFont(uiFont(14, 700));
  generate->setCornerRadius(14);
  generate->setPadding(10, 18);
  // The dates are not checked here; requestStudyPlan does that and its message comes back through
  // the error box.
  connect(generate, &FlatButton::clicked, this, &AiStudyPlannerDialog::onGeneratePlan);
  buttons->addWidget(generate);
  col->addLayout(buttons);

  // The body was created without a parent; from here on the scroll area owns it.
  scroll->setWidget(body);
  return scroll;
}

// Brings everything that depends on the state up to date, so call it after changing form_, error_
// or generating_. It sets labels, button texts and visibility but does not write to the inputs, so
// their handlers can call it without starting a loop.
void AiStudyPlannerDialog::refresh() {
  errorBox_->setVisible(error_.has_value());
  errorBox_->setText(error_.value_or(QString()));
  otherName_->setVisible(form_.examChoice == QLatin1String("Other"));
  templateRow_->setVisible(form_.examChoice == QLatin1String("NEET PG") || form_.examChoice == QLatin1String("INICET"));
  mcqRow_->setVisible(form_.mcqGoalOn);
  mcqValue_->setText(QString::number(std::lround(form_.mcqGoal)) + QStringLiteral(" Qs"));
  hoursValue_->setText(QString::number(std::lround(form_.hoursPerDay)));
  startButton_->setText(planDateButtonText(form_.startDate));
  examButton_->setText(planDateButtonText(form_.examDate));
  views_->setCurrentIndex(generating_ ? 1 : 0);
  // Showing or hiding a row, or changing the page, changes the wanted height, so the surrounding
  // layout has to ask for the size again.
  updateGeometry();
}

// The height is taken from the form's content, because a scroll area's own size hint is capped and
// does not follow its content all the way. The progress page has a fixed height of 220. The cast
// relies on buildForm() returning the scroll area, and the width counts because wrapped texts grow
// taller when it shrinks.
int AiStudyPlannerDialog::heightForWidth(int width) const {
  if (generating_) return 220;
  auto* scroll = static_cast<QScrollArea*>(formView_);
  QWidget* body = scroll->widget();
  return body->layout()->hasHeightForWidth() ? body->layout()->heightForWidth(width) : body->sizeHint().height();
}

QSize AiStudyPlannerDialog::sizeHint() const { return {kAiPlanMaxWidth, heightForWidth(kAiPlanMaxWidth)}; }

// Accepts any date, even one after the exam; the order of the two dates is checked when the plan
// is requested.
void AiStudyPlannerDialog::setStartDate(const QDateTime& date) {
  form_.startDate = date;
  refresh();
}

void AiStudyPlannerDialog::setExamDate(const QDateTime& date) {
  form_.examDate = date;
  refresh();
}

// Offers the days from today to 730 days ahead, for either date. The callback holds a guarded
// pointer, so a pick that arrives after this dialog is gone does nothing.
void AiStudyPlannerDialog::pickDate(bool exam) {
  const QDate today = Clock::instance().now().date();
  const QDate initial = (exam ? form_.examDate : form_.startDate).date();
  pickPlanDate(this, initial, today, today.addDays(730), [self = QPointer<AiStudyPlannerDialog>(this), exam](QDate d) {
    if (!self) return;
    // A picked date starts at midnight, while a date left alone keeps the time of day at which the
    // dialog was created. studyPlanDays takes that into account: a start on 1 June at 15:00 and an
    // exam picked for 3 June count as 1 whole day, but as 2 when both were picked.
    const QDateTime midnight(d, QTime(0, 0));
    if (exam) self->setExamDate(midnight);
    else self->setStartDate(midnight);
  });
}

void AiStudyPlannerDialog::onGeneratePlan() {
  // One request at a time: a second call while one is running is ignored. The old error is cleared
  // before the progress page appears.
  if (generating_) return;
  generating_ = true;
  error_.reset();
  refresh();
  QPointer<AiStudyPlannerDialog> self(this);
  // The lambda captures nothing and receives everything as parameters. The closure is a temporary
  // that is gone once this statement ends, whereas the parameters are copied into the coroutine
  // and last until it finishes. The request is a snapshot, so later changes to form_ do not affect
  // it.
  [](QPointer<AiStudyPlannerDialog> self, StudyPlanRequest request, StudyPlanTemplate tmpl,
     QPointer<functions::StudyPlanClient> client, OnPlanGenerated deliver) -> QCoro::Task<void> {
    std::optional<QString> failure;
    try {
      // A client that has been destroyed by now gives null here, which requestStudyPlan reports as
      // a failure to reach the service. The delivery below is in the same try block, so an
      // exception thrown by the callback ends up in the error box too.
      const PlanTasks plan = co_await requestStudyPlan(std::move(request), std::move(tmpl), client.data());
      // Delivered also when the dialog was dismissed meanwhile.
      if (deliver) deliver(plan);
      // A dismissed dialog may still exist for a while, so being alive is not enough: it must also
      // still be mounted before its layer is closed.
      if (self && isMounted(self)) closeEnclosingLayer(self);
    } catch (const PlanReplyError& e) {
      // This handler must stay ahead of the one for AppError, its base class, which would
      // otherwise catch it and put "Exception: " in front of a text that already begins with
      // "FormatException: ".
      failure = e.text();
    } catch (const AppError& e) {
      failure = QStringLiteral("Exception: ") + e.text();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    // With the dialog gone there is nowhere to show a failure, so it is dropped. Otherwise the
    // state is set first and refresh() then leaves the progress page, with the form and its inputs
    // as the user left them.
    if (!self) co_return;
    if (failure) self->error_ = failure;
    self->generating_ = false;
    self->refresh();
  }(self, form_.request(), template_, client_, onPlanGenerated_);
}

void AiStudyPlannerDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = roundedRect(QRectF(rect()), kAiPlanRadius);
  if (ModalLayer* layer = ModalLayer::of(this)) {
    // The blurred picture of what lies behind is optional: without a modal layer or an image, the
    // dark fill below is drawn by itself.
    const QImage backdrop = layer->blurredBackdrop(12);
    if (!backdrop.isNull()) {
      // The clip keeps the picture inside the rounded corners. It is undone before the outline is
      // drawn, since half of that line falls outside the shape and would be cut off.
      p.save();
      p.setClipPath(shape);
      // The source rectangle is the dialog's own place within the layer, so the picture lines up
      // with what is really behind it.
      p.drawImage(QPointF(0, 0), backdrop, QRectF(mapTo(layer, QPoint(0, 0)), size()));
      p.restore();
    }
  }
  // An alpha of 232 out of 255 covers about 91 percent, letting a little of the backdrop through.
  p.fillPath(shape, QColor(0x16, 0x16, 0x22, 232));
  p.setPen(QPen(QColor(255, 255, 255, 26), 1));
  p.drawPath(shape);
}

void showAiStudyPlannerDialog(QWidget* context, functions::StudyPlanClient* client, const StudyPlanTemplate& tmpl,
                              AiStudyPlannerDialog::OnPlanGenerated onPlanGenerated) {
  LayerOptions options;
  // The same limit the dialog sets on itself, so the layer and the widget agree on the width.
  options.maxWidth = kAiPlanMaxWidth;
  showDialog(context, new AiStudyPlannerDialog(client, tmpl, std::move(onPlanGenerated)), options);
}

// Opens the picker with the default layer options; the panel limits its own width to 360. The
// callback runs if the user confirms with OK, and a caller that may vanish meanwhile has to guard
// itself, as pickDate does.
void pickPlanDate(QWidget* context, QDate initial, QDate first, QDate last, std::function<void(QDate)> onPicked) {
  showDialog(context, new PlanDatePanel(initial, first, last, std::move(onPicked)));
}

}  // namespace orv::ui
