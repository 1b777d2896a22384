#pragma once
// What the creation wizard checks and hands on, without widgets: the room
// categories, the steppers' steps, the checks of the first step and the
// arguments of createRoom made from the wizard's inputs.
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

#include "rooms/RoomProvider.h"

namespace orv {

struct RoomCategory {
  QString value;  // what the room stores in `category`
  QString label;  // the chip's text
};
// The 13 categories, in their order.
const std::vector<RoomCategory>& roomCategories();

inline constexpr int kRoomNameMaxLength = 50;
inline constexpr int kRoomDescriptionMaxLength = 300;
inline constexpr int kMaxSignupQuestions = 5;
inline constexpr int kMinDailyGoalHours = 1;
inline constexpr int kMaxDailyGoalHours = 20;
inline constexpr int kDefaultDailyGoalHours = 4;
inline constexpr int kMinRoomCapacity = 2;
inline const QStringList kDefaultSignupQuestions = {QStringLiteral("What are you grinding toward?"),
                                                    QString::fromUtf8("Quick intro — who are you?")};

// The room size after a press of minus (direction -1) or plus (+1): steps of 1
// below 10, of 5 from 10, within 2..50 (9 + 1 = 10, 10 + 1 = 15, 10 - 1 = 5).
int steppedRoomCapacity(int capacity, int direction);
int steppedDailyGoal(int hours, int direction);

// The message that stops the first step, if any (the name as typed; it is trimmed).
std::optional<QString> createStepOneProblem(const QString& name, const std::optional<QString>& category);

// The wizard's inputs as they stand.
struct CreateRoomInputs {
  QString name;
  std::optional<QString> category;
  int dailyGoal = kDefaultDailyGoalHours;
  int capacity = kDefaultRoomCapacity;
  QString passcode;
  QString description;
  bool requiresApproval = false;
  QStringList questions;
};
// createRoom's arguments: texts trimmed, empty questions dropped, no questions for an open room.
NewRoom newRoomFromInputs(const CreateRoomInputs& inputs, const CreatorProfile& creator);

// The join screen's password check: nothing stored lets anyone in; the typed
// text is compared exactly as typed (see roomPasswordMatches).
bool joinPasswordAccepted(const QString& prefix, const QString& stored, const QString& typed);
// The answers trimmed, or none when one is empty ("Please answer all questions.").
std::optional<QStringList> trimmedJoinAnswers(const QStringList& answers);

// An error's full description as the rooms' screens show it after "Error: "
// or "Something went wrong: ": "Exception: " + the message of a refusal
// (AppError), the error's own text otherwise.
QString roomErrorDescription(std::exception_ptr error);

}  // namespace orv
