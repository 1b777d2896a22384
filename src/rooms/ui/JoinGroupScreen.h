#pragma once
// The screen that joins one room by its code: the room's card (category,
// name, lock, description), its password when it has one, "Joining as" with
// the user's mascot and nickname, and the questions of an approval room. Its
// button joins at once ("Join Room", then the room's screen replaces it) or
// files a join request ("Submit Request", then it closes).
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/ui/GradientPage.h"
#include "rooms/RoomProvider.h"

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace orv {

class AppContext;

namespace ui {
class FlatButton;
class Spinner;
}  // namespace ui

class JoinGroupScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  // app: passed on to the room's page once joined (see RoomScreens.h).
  JoinGroupScreen(RoomProvider& rooms, QString code, QWidget* parent = nullptr, AppContext* app = nullptr);
  ~JoinGroupScreen() override;

  const QString& code() const { return code_; }
  bool isLoading() const { return loading_; }
  bool isSubmitting() const { return submitting_; }
  const JoinForm& form() const { return form_; }
  QCoro::Task<void> submitJoinForm();

 Q_SIGNALS:
  void loaded();

 private:
  QCoro::Task<void> prefillJoinForm();
  void buildForm();
  void setSubmitting(bool submitting);

  RoomProvider& rooms_;
  AppContext* app_;
  QString code_;
  JoinForm form_;
  bool loading_ = true;
  bool submitting_ = false;
  ui::Spinner* spinner_;
  QScrollArea* scroll_;
  QLineEdit* password_ = nullptr;
  QList<QPlainTextEdit*> answers_;
  ui::FlatButton* submit_ = nullptr;
};

}  // namespace orv
