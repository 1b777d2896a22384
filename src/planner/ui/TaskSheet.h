#pragma once
// The planner's sheets and dialogs: the add / edit task sheet, the options
// sheet of a task, the time picker and the confirmation dialog.
#include <QDate>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "planner/PlannerViews.h"

class QLineEdit;
class QPlainTextEdit;

namespace orv::ui {

class FlatButton;
class SheetSwitch;

class TaskSheet : public QWidget {
  Q_OBJECT
 public:
  // existing: the task to edit, or none for a new one. onSave receives the
  // sheet's values when "Add Task" / "Save Changes" is pressed with a title.
  TaskSheet(QDate date, const std::optional<PlannerTask>& existing, std::function<void(const TaskSheetValues&)> onSave,
            QWidget* parent = nullptr);
  const TaskSheetValues& values() const { return values_; }
  // Sets a time as the picker would (tests).
  void setStartTime(QTime t);
  void setEndTime(QTime t);
  void chooseColor(quint32 color);
  void setExam(bool on);
  void save();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refreshTimes();
  void refreshSwatches();
  TaskSheetValues values_;
  std::function<void(const TaskSheetValues&)> onSave_;
  QLineEdit* title_;
  QPlainTextEdit* description_;
  FlatButton* start_;
  FlatButton* end_;
  QList<QWidget*> swatches_;
  SheetSwitch* exam_;
  QWidget* examBox_;
};

// Opens the sheet over the window of context.
void showTaskSheet(QWidget* context, QDate date, const std::optional<PlannerTask>& existing,
                   std::function<void(const TaskSheetValues&)> onSave);

struct TaskOptionActions {
  std::function<void()> edit;
  std::function<void()> toggleDone;
  std::function<void()> remove;
};
// "Edit task", "Mark as complete" / "Mark as incomplete" and "Delete"; each closes the sheet first.
void showTaskOptions(QWidget* context, const PlannerTask& task, TaskOptionActions actions);

// A time-of-day picker: onPicked runs only when the user confirms.
void pickTimeOfDay(QWidget* context, QTime initial, std::function<void(QTime)> onPicked);

// A dialog with a title, a text, "Cancel" and a red, bold confirm button.
void showConfirmDialog(QWidget* context, const QString& title, const QString& text, const QString& confirmLabel,
                       std::function<void()> onConfirm);

}  // namespace orv::ui
