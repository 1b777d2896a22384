/*
 * Converts a planner task to the key-value map that is stored, and back. The small readers share
 * one rule for fromMap: a null value means not set and leaves the caller to choose a default,
 * while a value of the wrong type throws and so abandons the whole task. The id travels outside
 * the map, and the day key is written but not read back.
 */
#include "planner/PlannerTask.h"

#include "common/Errors.h"

namespace orv {

namespace {

AppError taskFieldError(const QString& key, const char* kind) {
  return AppError(QStringLiteral("task field \"%1\" is not %2").arg(key, QLatin1String(kind)),
                  QStringLiteral("invalid-argument"));
}

// Integers may come back from JSON as whole reals; anything else is refused.
std::optional<qint64> taskInt(const cloud::Map& m, const QString& key) {
  // 25 and 25.0 both give 25, while 25.5 fails the round trip through qint64 and throws.
  const cloud::Value& v = m.value(key);
  if (v.isNull()) return std::nullopt;
  if (v.isInt()) return *v.asInt();
  if (v.isDouble()) {
    const double d = *v.asDouble();
    if (d == double(qint64(d))) return qint64(d);
  }
  throw taskFieldError(key, "an integer");
}

bool taskBool(const cloud::Map& m, const QString& key) {
  const cloud::Value& v = m.value(key);
  if (v.isNull()) return false;
  if (!v.isBool()) throw taskFieldError(key, "a bool");
  return *v.asBool();
}

std::optional<QString> taskText(const cloud::Map& m, const QString& key) {
  const cloud::Value& v = m.value(key);
  if (v.isNull()) return std::nullopt;
  if (!v.isString()) throw taskFieldError(key, "a text");
  return *v.asString();
}

// The hour decides whether a time exists: without it the minute is ignored, and an hour alone
// means minute 0. Hour 24 or minute 60 makes an invalid QTime and throws, with the hour's key in
// the message in both cases.
std::optional<QTime> taskTime(const cloud::Map& m, const QString& hourKey, const QString& minuteKey) {
  const auto hour = taskInt(m, hourKey);
  if (!hour) return std::nullopt;
  const qint64 minute = taskInt(m, minuteKey).value_or(0);
  const QTime t{int(*hour), int(minute)};
  if (!t.isValid()) throw taskFieldError(hourKey, "a time of day");
  return t;
}

cloud::Value timePart(const std::optional<QTime>& t, bool hour) {
  if (!t) return cloud::Value();
  return cloud::Value(hour ? t->hour() : t->minute());
}

}  // namespace

// The colour is widened to qint64 because an opaque ARGB value such as 0xFF6C63FF does not fit a
// signed 32-bit int. Seconds of a time are not written.
cloud::Map PlannerTask::toMap(const QString& dayKey) const {
  return cloud::Map{
      {QStringLiteral("title"), title},
      {QStringLiteral("description"), description ? cloud::Value(*description) : cloud::Value()},
      {QStringLiteral("isDone"), isDone},
      {QStringLiteral("isExam"), isExam},
      {QStringLiteral("color"), qint64(color)},
      {QStringLiteral("startTimeHour"), timePart(startTime, true)},
      {QStringLiteral("startTimeMinute"), timePart(startTime, false)},
      {QStringLiteral("endTimeHour"), timePart(endTime, true)},
      {QStringLiteral("endTimeMinute"), timePart(endTime, false)},
      {QStringLiteral("dayKey"), dayKey},
      {QStringLiteral("aiGenerated"), aiGenerated},
      {QStringLiteral("isRevision"), isRevision},
      {QStringLiteral("mcqTarget"), mcqTarget},
  };
}

PlannerTask PlannerTask::fromMap(const cloud::Map& map, const QString& id) {
  PlannerTask t;
  t.id = id;
  t.title = taskText(map, QStringLiteral("title")).value_or(QString());
  t.description = taskText(map, QStringLiteral("description"));
  t.isDone = taskBool(map, QStringLiteral("isDone"));
  t.isExam = taskBool(map, QStringLiteral("isExam"));
  // The mask keeps the low 32 bits, so a colour stored as a negative signed number still reads
  // correctly: -9673729 becomes 0xFF6C63FF.
  t.color = quint32(taskInt(map, QStringLiteral("color")).value_or(kDefaultTaskColor) & 0xFFFFFFFFu);
  t.startTime = taskTime(map, QStringLiteral("startTimeHour"), QStringLiteral("startTimeMinute"));
  t.endTime = taskTime(map, QStringLiteral("endTimeHour"), QStringLiteral("endTimeMinute"));
  t.aiGenerated = taskBool(map, QStringLiteral("aiGenerated"));
  t.isRevision = taskBool(map, QStringLiteral("isRevision"));
  t.mcqTarget = int(taskInt(map, QStringLiteral("mcqTarget")).value_or(0));
  return t;
}

}  // namespace orv
