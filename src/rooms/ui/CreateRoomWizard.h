#pragma once
// The two-step form that creates a study room: "Build your room" (name,
// category, daily goal, size, passcode, description) and "Who gets in?" (open
// door, or approval with up to five questions). "Go live" hands everything to
// RoomProvider::createRoom; on success the wizard's route is replaced by the
// room's screen. The wizard itself writes nothing.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/ui/GradientPage.h"
#include "rooms/RoomForms.h"

class QLineEdit;
class QScrollArea;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class AppContext;
class RoomProvider;

namespace ui {
class FlatButton;
class SnackMessage;
class RoomBusyLayer;
class RoomChip;
class RoomStepper;
class TextBlock;
}  // namespace ui

class CreateRoomWizard : public ui::GradientPage {
  Q_OBJECT
 public:
  // app: passed on to the new room's page (see RoomScreens.h).
  explicit CreateRoomWizard(RoomProvider& rooms, QWidget* parent = nullptr, AppContext* app = nullptr);
  ~CreateRoomWizard() override;

  int step() const { return step_; }
  bool isBusy() const { return busy_; }
  const CreateRoomInputs& inputs() const { return inputs_; }
  // The step button ("Continue" / "Go live") and the back button.
  QCoro::Task<void> validateCreateStep();
  void back();
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  QWidget* buildStepOne();
  QWidget* buildStepTwo();
  QCoro::Task<void> submitCreateRoom();
  void showStep(int step, bool animate);
  void setBusy(bool busy);
  void refreshSteppers();
  void refreshDoorPolicy();
  void rebuildQuestions();
  void showWizardMessage(const QString& text);

  RoomProvider& rooms_;
  AppContext* app_;
  CreateRoomInputs inputs_;
  int step_ = 1;
  bool busy_ = false;
  ui::TextBlock* title_;
  ui::TextBlock* subtitle_;
  ui::TextBlock* stepCounter_;
  QWidget* stepBar_;
  QStackedWidget* steps_;
  QScrollArea* scroll_;
  int scrollOf_[2] = {0, 0};
  QPointer<ui::SnackMessage> message_;
  ui::FlatButton* stepButton_;
  ui::RoomBusyLayer* busyLayer_;
  QLineEdit* name_ = nullptr;
  QLineEdit* passcode_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  ui::TextBlock* descriptionCounter_ = nullptr;
  QList<ui::RoomChip*> categoryChips_;
  ui::RoomStepper* dailyGoal_ = nullptr;
  ui::RoomStepper* capacity_ = nullptr;
  QList<QWidget*> doorCards_;
  QWidget* openDoorCard_ = nullptr;
  QWidget* questionsBox_ = nullptr;
  QVBoxLayout* questionsLayout_ = nullptr;
  QList<QLineEdit*> questionInputs_;
  ui::FlatButton* addQuestion_ = nullptr;
};

}  // namespace orv
