/*
 * Checks and converts what a user enters to create or join a room, without reading or writing the
 * store. createStepOneProblem gives the first problem of name and category; newRoomFromInputs does
 * not repeat those checks, so it relies on them having passed. Texts are trimmed here, before they
 * are stored or judged.
 */
#include "rooms/RoomForms.h"

#include <algorithm>

#include "common/Diagnostics.h"
#include "common/Errors.h"

namespace orv {

// The first texts also stand in categoryAliases of the room directory. Keep the two in step, or a
// directory chip may miss rooms.
const std::vector<RoomCategory>& roomCategories() {
  static const std::vector<RoomCategory> categories = {
      {QStringLiteral("NEET UG aspirant"), QStringLiteral("NEET UG")},
      {QStringLiteral("NEET PG aspirant"), QStringLiteral("NEET PG")},
      {QStringLiteral("JEE aspirant"), QStringLiteral("JEE")},
      {QStringLiteral("Chartered accountant (CA)"), QStringLiteral("CA")},
      {QStringLiteral("UPSC"), QStringLiteral("UPSC")},
      {QStringLiteral("GATE"), QStringLiteral("GATE")},
      {QStringLiteral("CAT"), QStringLiteral("CAT")},
      {QStringLiteral("School Student"), QStringLiteral("School")},
      {QStringLiteral("10th Standard"), QStringLiteral("10th")},
      {QStringLiteral("12th Standard"), QStringLiteral("12th")},
      {QStringLiteral("University student (UG)"), QStringLiteral("Univ UG")},
      {QStringLiteral("University student (PG)"), QStringLiteral("Univ PG")},
      {QStringLiteral("Others"), QStringLiteral("Others")},
  };
  return categories;
}

// The step depends on the current value, so up and down differ around 10: 9 goes up to 10 and 10
// to 15, but 10 goes down to 5. The default capacity is also the upper limit. A direction of 0
// counts as up.
int steppedRoomCapacity(int capacity, int direction) {
  const int step = capacity < 10 ? 1 : 5;
  return std::clamp(capacity + (direction < 0 ? -step : step), kMinRoomCapacity, kDefaultRoomCapacity);
}

int steppedDailyGoal(int hours, int direction) {
  return std::clamp(hours + (direction < 0 ? -1 : 1), kMinDailyGoalHours, kMaxDailyGoalHours);
}

// Length is measured after trimming, so outer spaces do not count. An unset category is refused,
// but an empty text would pass.
std::optional<QString> createStepOneProblem(const QString& name, const std::optional<QString>& category) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Give your room a name first.");
  if (trimmed.size() > kRoomNameMaxLength) return QStringLiteral("Keep the name under 50 characters.");
  if (!category) return QStringLiteral("Pick who this room is for.");
  return std::nullopt;
}

NewRoom newRoomFromInputs(const CreateRoomInputs& inputs, const CreatorProfile& creator) {
  NewRoom room;
  room.name = inputs.name.trimmed();
  room.capacity = inputs.capacity;
  room.category = inputs.category.value_or(QString());
  room.dailyTimeGoal = inputs.dailyGoal;
  room.description = inputs.description.trimmed();
  room.groupNickname = creator.nickname;
  room.groupOrvy = creator.orvy;
  room.joinMethod = inputs.requiresApproval ? kJoinAfterApproval : kJoinNow;
  room.password = inputs.passcode.trimmed();
  // Questions typed before approval was switched off are left out, and blank ones are dropped.
  if (inputs.requiresApproval)
    for (const QString& q : inputs.questions)
      if (!q.trimmed().isEmpty()) room.signupQuestions.append(q.trimmed());
  return room;
}

// An empty stored value means no passcode, so whatever was typed is accepted.
bool joinPasswordAccepted(const QString& prefix, const QString& stored, const QString& typed) {
  return stored.isEmpty() || roomPasswordMatches(prefix, stored, typed);
}

// A single blank answer refuses the whole list. An empty list is accepted and gives an empty list,
// not nullopt.
std::optional<QStringList> trimmedJoinAnswers(const QStringList& answers) {
  QStringList out;
  for (const QString& a : answers) {
    if (a.trimmed().isEmpty()) return std::nullopt;
    out.append(a.trimmed());
  }
  return out;
}

// An exception_ptr can only be examined by rethrowing it, so error must not be null. Only an
// AppError gets the "Exception: " prefix here.
QString roomErrorDescription(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AppError& e) {
    return QStringLiteral("Exception: ") + e.text();
  } catch (...) {
    return errorText(std::current_exception());
  }
}

}  // namespace orv
