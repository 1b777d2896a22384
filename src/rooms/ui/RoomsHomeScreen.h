#pragma once
// The Rooms page of the home shell in its simplest form: the rooms the user is
// in (each opens its room screen), "Create a room" (the creation wizard) and
// "Join with a code" (a code field; a well-formed code opens the join screen).
#include <QWidget>

#include "common/ui/GradientPage.h"

class QLineEdit;
class QVBoxLayout;

namespace orv {

class RoomProvider;

class RoomsHomeScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  explicit RoomsHomeScreen(RoomProvider& rooms, QWidget* parent = nullptr);
  // Opens the join screen for the typed code, or says the code is not one.
  void joinTypedCode();

 private:
  void refresh();
  RoomProvider& rooms_;
  QLineEdit* code_;
  QVBoxLayout* list_;
};

}  // namespace orv
