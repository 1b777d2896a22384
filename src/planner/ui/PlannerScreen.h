#pragma once
// The planner, pushed as the route "PlannerScreen": "Study Log" with the filter
// menu, the upcoming exams, the month / week calendar, the day view of the
// selected day and the "AI Plan" button. The screen owns the tasks while it is
// open (PlannerStore) and redraws whenever the timer or the study log notify.
#include <QDate>
#include <memory>
#include <optional>

#include "common/ui/GradientPage.h"
#include "planner/DayAnchors.h"
#include "planner/PlannerStore.h"
#include "planner/PlannerTimer.h"
#include "planner/PlannerViews.h"
#include "planner/StudyPlan.h"

class QMenu;
class QScrollArea;

namespace orv {

class StudyDataProvider;
class Preferences;

namespace ui {
class DayView;
class ExamStrip;
class FlatButton;
class PlannerCalendar;
struct DayCellData;
}  // namespace ui

// What the "AI Plan" button's dialog sends its request through.
struct AiPlanServices {
  functions::StudyPlanClient* client = nullptr;  // not owned; null: plans cannot be generated
  StudyPlanTemplate planTemplate;
};

class PlannerScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  PlannerScreen(PlannerServices services, TimerProvider* timer, StudyDataProvider* study, AiPlanServices aiPlan = {},
                QWidget* parent = nullptr);
  ~PlannerScreen() override;

  PlannerStore& store() { return *store_; }
  ui::PlannerCalendar* calendar() const { return calendar_; }
  ui::DayView* dayView() const { return dayView_; }
  ui::ExamStrip* examStrip() const { return examStrip_; }
  const PlannerFilters& filters() const { return filters_; }
  const DayAnchors& anchors() const { return anchors_; }
  QDate focusedDay() const { return focused_; }
  std::optional<QDate> selectedDay() const { return selected_; }

  // Runs the start-up steps (also run once after the first frame).
  void startUp();
  void selectDay(QDate date);
  void changePage(int direction);
  void toggleFormat();
  // The "Filter View" menu as it opens now; its actions carry their values as data.
  QMenu* buildFilterMenu();
  void chooseFilter(const QString& value);
  // What the callback of the AI study plan dialog does.
  void addPlan(const PlanTasks& plan);
  // The "AI Plan" button: opens the AI study plan dialog.
  void openAiPlan();

  // The day view's actions on the selected day.
  void toggleRestDay();
  void toggleTaskDone(const QString& id);
  void removeTask(const QString& id);
  void openTaskSheet(const std::optional<QString>& taskId);
  void openTaskOptions(const QString& id);
  void saveFromSheet(const TaskSheetValues& values, const std::optional<QString>& taskId, QDate date);

  // Everything that shows the tasks and the timer's figures, drawn again.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ui::DayCellData cellData(QDate date) const;
  void refreshTimer();
  void refreshDayView();
  void refreshCalendarShape();
  void clearAiSchedule();
  QDate today() const;

  std::unique_ptr<PlannerStore> store_;
  PlannerTimerLink timer_;
  StudyDataProvider* study_;
  Preferences* prefs_;
  AiPlanServices aiPlanServices_;
  PlannerFilters filters_;
  DayAnchors anchors_;
  QDate focused_;
  std::optional<QDate> selected_;
  CalendarFormat format_ = CalendarFormat::Month;
  bool started_ = false;

  ui::FlatButton* back_;
  ui::FlatButton* filterButton_;
  QScrollArea* scroll_;
  ui::ExamStrip* examStrip_;
  ui::PlannerCalendar* calendar_;
  ui::DayView* dayView_;
  ui::FlatButton* aiPlan_;
};

}  // namespace orv
