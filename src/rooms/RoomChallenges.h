#pragma once
// Group challenges without widgets: the three kinds, a challenge entry of the
// room's activeChallenges as readers see it, the deadline of the day, the
// title written at creation, and what the challenges sheet reads of a member
// on a viewed day. The operations (start, end, progress, strict enforcement)
// are RoomProvider's, in RoomChallenges.cpp.
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "platform/cloud/Value.h"

namespace orv {

class Clock;
struct RoomParticipant;

inline const QString kChallengeEveryday = QStringLiteral("everyday");
inline const QString kChallengeSpecificDay = QStringLiteral("specific_day");

struct RoomChallengeType {
  QString type;       // "mcq", "run", "workout"
  QString label;      // "MCQs", "Running", "Workout"
  QString unit;       // on cards and in the form: "MCQs", "km", "min"
  QString titleUnit;  // in titles: "MCQs", "km Run", "min Workout"
  int defaultTarget = 0;
  quint32 color = 0;  // ARGB
};
// The three kinds, in their order.
const std::vector<RoomChallengeType>& roomChallengeTypes();
// The row of type; the first row for a missing or unknown type.
const RoomChallengeType& roomChallengeTypeFor(const QString& type);

// A challenge entry as its readers take it. Missing fields read as: type ""
// (shown as "mcq", counts nothing), target 1, frequency "specific_day", no
// day, no deadline, title "Challenge", createdAt 0; strict only when exactly true.
struct RoomChallenge {
  QString id;
  QString type;
  double target = 1;
  QString frequency = kChallengeSpecificDay;
  std::optional<QString> dateStr;
  std::optional<QString> deadline;
  QString title = QStringLiteral("Challenge");
  qint64 createdAt = 0;
  bool isStrict = false;

  static RoomChallenge fromMap(const QString& id, const cloud::Map& fields);
  bool isEveryday() const { return frequency == kChallengeEveryday; }
  const RoomChallengeType& kind() const { return roomChallengeTypeFor(type); }
};

// A deadline is usable when it splits at ':' into exactly two parts; a part
// that is not an integer reads 23 (hour) or 59 (minute): "7:5" is 07:05.
struct ChallengeDeadline {
  int hour = 23;
  int minute = 59;
};
std::optional<ChallengeDeadline> parseChallengeDeadline(const QString& text);
// The epoch ms of date at the deadline's hour and minute, local time (an hour
// past 23 runs into the next day).
qint64 challengeDeadlineMoment(const ChallengeDeadline& deadline, QDate date, const Clock& clock);
// Usable, and now is later than today's date at its hour and minute.
bool isChallengeDeadlinePassed(const RoomChallenge& challenge, const Clock& clock);
// "HH:mm" of a time of day, both parts zero-padded.
QString challengeDeadlineText(int hour, int minute);

// The target as titles write it: "2.5" with a fractional part, else "50".
QString challengeTargetText(double target);
// target text, unit in titles, and "• Everyday" / "• Today" / "• yyyy-MM-dd".
QString challengeTitle(const QString& type, double target, const QString& frequency,
                       const std::optional<QString>& dateStr, const QString& todayKey);

// Whether the challenge belongs to the viewed day: an "everyday" one from the
// local date of its creation on, any other on the day of its dateStr.
bool challengeBelongsToDay(const RoomChallenge& challenge, QDate day, const Clock& clock);

// A member's completion and progress of a challenge as the sheet shows them:
// the latest fields when the viewed day is today, else that day's entries.
struct ChallengeMemberState {
  bool completed = false;
  double progress = 0;
};
ChallengeMemberState challengeMemberState(const RoomParticipant& member, const QString& challengeId,
                                          const QString& viewedDayKey, bool viewedIsToday);

// How a member row writes an amount: one decimal for "run" (1.5 km), else the
// whole part (29 min, 25 MCQs).
QString challengeAmountText(const QString& type, double amount);

void logChallengeStarted(const QString& frequency, const QString& type, double target);

}  // namespace orv
