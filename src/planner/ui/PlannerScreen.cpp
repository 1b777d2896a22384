/*
 * Puts the planner page together and keeps its state: the focused date that decides the calendar
 * page, the selected day, the format, the filters and the daily wake and sleep anchors. The
 * calendar, the day view and the menus call back into the screen, which changes that state or the
 * task store. Task edits are not followed by a redraw here; the store's changed signal leads to
 * refresh(). Timer and study changes take the shorter way through refreshTimer(). Loading waits
 * for startUp(), which runs once after the first show.
 */
#include "planner/ui/PlannerScreen.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"
#include "planner/ui/AiStudyPlannerDialog.h"
#include "planner/ui/DayView.h"
#include "planner/ui/ExamStrip.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerIcons.h"
#include "planner/ui/TaskSheet.h"
#include "platform/prefs/Preferences.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

namespace {

constexpr int kPlannerMaxWidth = 980;

// A round icon button of the title bar.
class PlannerBarButton : public ui::FlatButton {
 public:
  // The glyph function must not be empty, as it is called at every paint. Since it runs then, a
  // colour it reads from the current theme is up to date.
  PlannerBarButton(std::function<void(QPainter&, const QRectF&)> glyph, QWidget* parent)
      : ui::FlatButton(QString(), parent), glyph_(std::move(glyph)) {
    setFixedSize(40, 40);
    setCornerRadius(20);
    setFill(QColor(255, 255, 255, 14));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The button's own painting comes first, or its fill would cover the glyph. The inset of 10
    // leaves a 20 pixel icon in the 40 pixel button.
    ui::FlatButton::paintEvent(e);
    QPainter p(this);
    glyph_(p, QRectF(rect()).adjusted(10, 10, -10, -10));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> glyph_;
};

}  // namespace

// Builds the widget tree, then the callbacks, then the signals, and ends with a first drawing
// before the store is started. The timer is wrapped by timer_, while study may be null and is
// checked wherever it is used.
PlannerScreen::PlannerScreen(PlannerServices services, TimerProvider* timer, StudyDataProvider* study,
                             AiPlanServices aiPlan, QWidget* parent)
    : ui::GradientPage(parent),
      store_(std::make_unique<PlannerStore>(services)),
      timer_(timer),
      study_(study),
      prefs_(services.prefs),
      aiPlanServices_(std::move(aiPlan)),
      focused_(Clock::instance().now().date()),
      scroll_(new QScrollArea(this)),
      examStrip_(new ui::ExamStrip),
      calendar_(new ui::PlannerCalendar),
      dayView_(new ui::DayView) {
  setObjectName(QStringLiteral("plannerScreen"));
  const ui::ThemeColors& t = ui::currentTheme();

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("plannerTitleBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 12, 16, 8);
  back_ = new PlannerBarButton([](QPainter& p, const QRectF& r) { ui::paintIcon(p, ui::Icon::ArrowBack, r, ui::currentTheme().text); }, bar);
  back_->setObjectName(QStringLiteral("plannerBack"));
  connect(back_, &ui::FlatButton::clicked, this, [this] {
    // Does nothing when the screen is not inside a navigator.
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  barRow->addWidget(back_);
  auto* title = new ui::TextBlock(QStringLiteral("Study Log"), bar);
  title->setObjectName(QStringLiteral("plannerTitle"));
  title->setTextFont(ui::uiFont(22, 800));
  title->setColor(t.text);
  barRow->addWidget(title, 1);
  filterButton_ = new PlannerBarButton(
      [](QPainter& p, const QRectF& r) { ui::paintPlannerIcon(p, ui::PlannerIcon::Filter, r, ui::currentTheme().text); }, bar);
  filterButton_->setObjectName(QStringLiteral("plannerFilterButton"));
  filterButton_->setToolTip(QStringLiteral("Filter View"));
  connect(filterButton_, &ui::FlatButton::clicked, this, [this] {
    QMenu* menu = buildFilterMenu();
    // Each click builds a new menu owned by the screen; without this attribute they would pile up
    // until the screen closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Lines up the right edges of menu and button: a menu 180 wide under the 40 wide button starts
    // at x = -140.
    menu->popup(filterButton_->mapToGlobal(QPoint(filterButton_->width() - menu->sizeHint().width(), filterButton_->height())));
  });
  barRow->addWidget(filterButton_);
  col->addWidget(bar);

  scroll_->setObjectName(QStringLiteral("plannerScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("plannerBody"));
  body->setAutoFillBackground(false);
  auto* outer = new QHBoxLayout(body);
  // The deep bottom margin lets the end of the page scroll clear of the floating AI Plan button.
  outer->setContentsMargins(16, 4, 16, 96);
  auto* content = new QVBoxLayout;
  content->setSpacing(16);
  content->addWidget(examStrip_);
  content->addWidget(calendar_);
  auto* divider = new QWidget(body);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,26);"));
  content->addWidget(divider);
  content->addWidget(dayView_);
  content->addStretch(1);
  auto* centre = new QWidget(body);
  centre->setMaximumWidth(kPlannerMaxWidth);
  // Gives the widgets added to the layout so far their parent; the strip, the calendar and the day
  // view were created without one.
  centre->setLayout(content);
  content->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(centre, 1);
  scroll_->setWidget(body);
  // No drag scrolling here (the wheel and the bar scroll): a drag scroller
  // holds back every press inside the page, and the calendar's swipes, the
  // cards' long presses and their swipes to delete need the presses at once.
  scroll_->setProperty("orvDragScroll", true);
  col->addWidget(scroll_, 1);

  // Belongs to no layout, so that it can float over the scroll area; resizeEvent() places it.
  aiPlan_ = new ui::FlatButton(QString::fromUtf8("✦  AI Plan"), this);
  aiPlan_->setObjectName(QStringLiteral("aiPlanButton"));
  aiPlan_->setTextFont(ui::uiFont(15, 700));
  aiPlan_->setFill(t.accent);
  aiPlan_->setTextColor(t.onPrimary);
  aiPlan_->setCornerRadius(18);
  aiPlan_->setPadding(14, 20);
  aiPlan_->resize(aiPlan_->sizeHint());
  ui::markFloating(aiPlan_);  // Tab brings a control out from under it
  connect(aiPlan_, &ui::FlatButton::clicked, this, &PlannerScreen::openAiPlan);

  // Set before the first setPage() below, which already asks for the content of every shown day.
  calendar_->cellData = [this](QDate d) { return cellData(d); };
  connect(calendar_, &ui::PlannerCalendar::daySelected, this, &PlannerScreen::selectDay);
  connect(calendar_, &ui::PlannerCalendar::pageRequested, this, &PlannerScreen::changePage);
  connect(calendar_, &ui::PlannerCalendar::formatToggled, this, &PlannerScreen::toggleFormat);

  ui::DayViewActions& a = dayView_->actions;
  a.toggle = [this](const QString& id) { toggleTaskDone(id); };
  a.edit = [this](const QString& id) { openTaskSheet(id); };
  a.options = [this](const QString& id) { openTaskOptions(id); };
  a.remove = [this](const QString& id) { removeTask(id); };
  a.add = [this] { openTaskSheet(std::nullopt); };
  a.toggleRest = [this] { toggleRestDay(); };
  // The anchors are kept in the preferences and not in the store, so no changed signal follows and
  // the day view is refreshed by hand.
  a.checkAnchor = [this](bool wake) {
    if (!selected_) return;
    anchors_.toggle(*prefs_, anchorKey(*selected_, wake));
    ui::hapticMediumImpact();
    refreshDayView();
  };
  a.pickAnchorTime = [this](bool wake) {
    // The picker answers later, when the screen may be gone, hence the guarded pointer.
    ui::pickTimeOfDay(this, wake ? anchors_.wakeUp : anchors_.sleep, [self = QPointer<PlannerScreen>(this), wake](QTime picked) {
      if (!self) return;
      if (wake) self->anchors_.setWakeUp(*self->prefs_, picked);
      else self->anchors_.setSleep(*self->prefs_, picked);
      self->refreshDayView();
    });
  };

  connect(store_.get(), &PlannerStore::changed, this, &PlannerScreen::refresh);
  timer_.onChange(this, [this] { refreshTimer(); });
  // A signal of its own source: the question counts in the cells come from the study data and not
  // from the timer.
  if (study_) connect(study_, &StudyDataProvider::changed, this, &PlannerScreen::refreshTimer);

  // Starts with the row height for a planner without tasks; refresh() sets the shape again from
  // what the store reports.
  calendar_->setPage(focused_, format_, calendarRowHeight(filters_, false));
  refresh();
}

// Stops the store's listening while the screen's members and child widgets still exist.
PlannerScreen::~PlannerScreen() { store_->stopListening(); }

QDate PlannerScreen::today() const { return Clock::instance().now().date(); }

void PlannerScreen::showEvent(QShowEvent* e) {
  ui::GradientPage::showEvent(e);
  // A widget can be hidden and shown again, and the loading must not be repeated then. The timer
  // below has the screen as its context, so it does not fire once the screen is destroyed.
  if (started_) return;
  started_ = true;
  // After the first frame.
  QTimer::singleShot(0, this, [this] { startUp(); });
}

// The totals and the anchors are brought in before the store starts, so a refresh set off by the
// store already finds them. The last call draws them even if the store reports nothing.
void PlannerScreen::startUp() {
  timer_.syncDailyTotals();
  anchors_ = DayAnchors::load(*prefs_);
  store_->start();
  refresh();
}

void PlannerScreen::resizeEvent(QResizeEvent* e) {
  ui::GradientPage::resizeEvent(e);
  aiPlan_->resize(aiPlan_->sizeHint());
  // Keeps the button 24 pixels from the right and bottom edges: in a 1000 x 700 page a 120 x 48
  // button goes to (856, 628).
  aiPlan_->move(width() - aiPlan_->width() - 24, height() - aiPlan_->height() - 24);
  aiPlan_->raise();
}

// Collects one day's content from the store, the timer, the study data and the filters. It runs
// for every shown day at each refresh, also while the timer ticks, so it has to stay cheap.
ui::DayCellData PlannerScreen::cellData(QDate d) const {
  ui::DayCellData c;
  c.date = d;
  const QDate now = today();
  const QString key = dayKey(d);
  c.isToday = d == now;
  c.isSelected = selected_ && *selected_ == d;
  // Today's seconds come from the running timer, other days' from the recorded totals.
  const qint64 seconds = c.isToday ? timer_.todaySeconds() : timer_.secondsOn(d);
  c.studyShown = filters_.studyLog && seconds > 0;
  const QList<PlannerTask> all = store_->tasksByDay().value(key);
  const QList<PlannerTask> visible = visibleTasks(filters_, all);
  // Looks at the visible tasks, so with the exams filtered out the day loses its red marking as
  // well.
  for (const auto& t : visible) c.examDay = c.examDay || t.isExam;
  if (c.studyShown) {
    c.studyText = formatStudyTime(seconds);
    // The target adds up all tasks of the day, including those a filter hides. The line appears
    // only beside a study time, so a day without study seconds has none.
    if (study_ && study_->mcqsEnabled() && filters_.mcqs) c.mcqText = mcqLine(study_->mcqsForDay(key), mcqTargetSum(all));
  }
  c.restDay = timer_.isDayOff(key);
  // A rest day hands over neither chips nor a count.
  if (!c.restDay) {
    for (qsizetype i = 0; i < std::min<qsizetype>(2, visible.size()); ++i)
      c.chips.append({visible[i].title, visible[i].color, visible[i].isExam, visible[i].isDone});
    // Five visible tasks give two chips and a count of 3; one or two tasks give 0.
    c.more = visible.size() >= 3 ? int(visible.size()) - 2 : 0;
  }
  return c;
}

// The row height depends on the filters and on whether there are any tasks, so a change in either
// has to come through here. setPage() also refreshes the cells, so callers need no separate
// calendar refresh.
void PlannerScreen::refreshCalendarShape() {
  calendar_->setPage(focused_, format_, calendarRowHeight(filters_, store_->anyTasks()));
}

// The full redraw, for changes to tasks or filters that can affect the row height, the exam strip
// and the day view together.
void PlannerScreen::refresh() {
  refreshCalendarShape();
  examStrip_->setExams(upcomingExams(store_->tasksByDay(), today()));
  refreshDayView();
}

void PlannerScreen::refreshTimer() {
  // Every second while the timer runs: the cells hand over new content, and
  // only a cell whose content changed repaints.
  calendar_->refresh();
  refreshDayView();
}

// Builds the day view's content from scratch each time. Without a selected day it passes a default
// content, whose date is invalid.
void PlannerScreen::refreshDayView() {
  ui::DayViewContent c;
  if (selected_) {
    const QDate d = *selected_;
    c.date = d;
    c.tasks = visibleTasks(filters_, store_->tasksForDay(d));
    c.isToday = d == today();
    c.restDay = timer_.isDayOff(dayKey(d));
    c.wakeUp = anchors_.wakeUp;
    c.sleep = anchors_.sleep;
    c.wakeDone = anchors_.isDone(anchorKey(d, true));
    c.sleepDone = anchors_.isDone(anchorKey(d, false));
  }
  if (dayView_->setContent(c)) ui::placeLastInTabOrder(aiPlan_);  // after the day's new controls
}

// Moves the focused date along with the selection, so that a later switch to the week format opens
// the week of the chosen day. The exam strip does not depend on the selection and is left alone.
void PlannerScreen::selectDay(QDate date) {
  selected_ = date;
  focused_ = date;
  refreshCalendarShape();
  refreshDayView();
}

void PlannerScreen::changePage(int direction) {
  // A swipe does not go through the arrow buttons, so their disabled state is no protection and
  // the limit is tested again.
  if (!hasPage(focused_, format_, direction)) return;
  // The selection stays where it is, so the day view keeps showing its day while other pages are
  // looked at.
  focused_ = stepPage(focused_, format_, direction);
  refreshCalendarShape();
}

void PlannerScreen::toggleFormat() {
  format_ = format_ == CalendarFormat::Month ? CalendarFormat::Week : CalendarFormat::Month;
  refreshCalendarShape();
}

// Builds the menu from the current filters at each call, so the check marks match them. Every
// entry carries its key as data, and one handler passes that key to chooseFilter().
QMenu* PlannerScreen::buildFilterMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("plannerFilterMenu"));
  auto check = [this, menu](const QString& label, const QString& value) {
    QAction* a = menu->addAction(label);
    a->setCheckable(true);
    a->setChecked(filters_.value(value));
    a->setData(value);
  };
  check(QStringLiteral("Study Log"), QStringLiteral("study_log"));
  check(QStringLiteral("Todos"), QStringLiteral("todos"));
  check(QStringLiteral("Exams"), QStringLiteral("exams"));
  // Offered only while the study data has questions switched on, the same condition cellData()
  // uses for the count.
  if (study_ && study_->mcqsEnabled()) check(QStringLiteral("MCQs"), QStringLiteral("mcqs"));
  menu->addSeparator();
  check(QStringLiteral("AI Schedule"), QStringLiteral("ai_schedule"));
  QAction* clear = menu->addAction(QStringLiteral("Clear AI Schedule"));
  clear->setData(QStringLiteral("clear_ai"));
  menu->setStyleSheet(QStringLiteral("QMenu::item:last{color:#FF5252;}"));
  connect(menu, &QMenu::triggered, this, [this](QAction* a) { chooseFilter(a->data().toString()); });
  return menu;
}

void PlannerScreen::chooseFilter(const QString& value) {
  // This key is a command and not a filter, so it is taken out before flip() sees it.
  if (value == QLatin1String("clear_ai")) {
    clearAiSchedule();
    return;
  }
  if (filters_.flip(value)) refresh();
}

void PlannerScreen::clearAiSchedule() {
  ui::showConfirmDialog(this, QStringLiteral("Clear AI Schedule"),
                        QStringLiteral("Are you sure you want to delete all AI-generated tasks? This cannot be undone."),
                        QStringLiteral("Delete"), [self = QPointer<PlannerScreen>(this)] {
                          if (!self) return;
                          // The lambda captures nothing and takes the pointer as a parameter,
                          // because parameters are copied into the coroutine's frame. Captures
                          // would live in the lambda object, which is gone once the call returns
                          // at the first suspension.
                          [](QPointer<PlannerScreen> s) -> QCoro::Task<void> {
                            co_await s->store().clearAiSchedule();
                            // The screen may have been closed during the wait, so the pointer is
                            // tested again before the message.
                            if (s && ui::isMounted(s)) ui::showSnack(s, QStringLiteral("AI Schedule Cleared"));
                          }(self);
                        });
}

void PlannerScreen::addPlan(const PlanTasks& plan) {
  store_->addPlanTasks(plan);
  ui::showSnack(this, QStringLiteral("AI Study Plan Generated!"));
}

void PlannerScreen::openAiPlan() {
  ui::showAiStudyPlannerDialog(this, aiPlanServices_.client, aiPlanServices_.planTemplate,
                               [self = QPointer<PlannerScreen>(this)](const PlanTasks& plan) {
                                 if (self) self->addPlan(plan);
                               });
}

void PlannerScreen::toggleRestDay() {
  if (!selected_) return;
  // The orv:: prefix is needed: inside this method the plain name would find the member function
  // and not the free one.
  switch (orv::toggleRestDay(timer_, *selected_, today())) {
    case RestDayOutcome::PastDay:
      ui::showSnack(this, QStringLiteral("Cannot mark past days as day-off."));
      break;
    case RestDayOutcome::MonthFull:
      ui::showSnack(this, QStringLiteral("Maximum of ") + QString::number(kMaxDayOffsPerMonth) + QStringLiteral(" day-offs per month reached."));
      break;
    case RestDayOutcome::Added:
    case RestDayOutcome::Removed:
      break;
  }
  // Runs for every outcome. Rest days are read from the timer and not from the store, so the cells
  // and the day view are refreshed from here.
  refreshTimer();
}

void PlannerScreen::toggleTaskDone(const QString& id) {
  if (!selected_) return;
  const QString key = dayKey(*selected_);
  const PlannerTask* t = store_->task(key, id);
  if (!t) return;
  // Tests the state before the toggle, so marking a task as done gives a tap of feedback and
  // unmarking it gives none.
  if (!t->isDone) ui::hapticMediumImpact();
  store_->toggleDone(key, id);
}

void PlannerScreen::removeTask(const QString& id) {
  if (!selected_) return;
  store_->removeTask(dayKey(*selected_), id);
}

// Opens the sheet for a new task when taskId is empty, else for the named one; an id that the day
// no longer has opens nothing.
void PlannerScreen::openTaskSheet(const std::optional<QString>& taskId) {
  if (!selected_) return;
  const QDate date = *selected_;
  std::optional<PlannerTask> existing;
  if (taskId) {
    const PlannerTask* t = store_->task(dayKey(date), *taskId);
    if (!t) return;
    // A copy, so that the sheet does not hold a pointer into the store while it is open.
    existing = *t;
  }
  // The date is captured as well: if the selection changes while the sheet is open, the task is
  // still saved to the day it was opened for.
  ui::showTaskSheet(this, date, existing, [self = QPointer<PlannerScreen>(this), taskId, date](const TaskSheetValues& v) {
    if (self) self->saveFromSheet(v, taskId, date);
  });
}

void PlannerScreen::saveFromSheet(const TaskSheetValues& values, const std::optional<QString>& taskId, QDate date) {
  const QString key = dayKey(date);
  // Looked up afresh by id, since the store may have changed while the sheet was open.
  const PlannerTask* existing = taskId ? store_->task(key, *taskId) : nullptr;
  if (taskId && !existing) return;  // removed meanwhile
  // A new id is requested only for a new task. An empty result means there is nothing to save.
  auto task = taskFromSheet(values, existing, existing ? QString() : store_->newTaskId());
  if (!task) return;
  if (existing) store_->updateTask(key, *task);
  else store_->appendTask(key, *task);
}

void PlannerScreen::openTaskOptions(const QString& id) {
  if (!selected_) return;
  const QDate date = *selected_;
  const PlannerTask* t = store_->task(dayKey(date), id);
  if (!t) return;
  QPointer<PlannerScreen> self(this);
  ui::TaskOptionActions actions;
  actions.edit = [self, id] {
    if (self) self->openTaskSheet(id);
  };
  // This and the removal below use the captured date, so they act on the day whose task was
  // opened, whatever is selected by then.
  actions.toggleDone = [self, id, date] {
    if (!self) return;
    ui::hapticMediumImpact();
    self->store().toggleDone(dayKey(date), id);
  };
  actions.remove = [self, id, date] {
    if (self) self->store().removeTask(dayKey(date), id);
  };
  ui::showTaskOptions(this, *t, std::move(actions));
}


}  // namespace orv
