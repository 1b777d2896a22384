#pragma once
// A planner task: a to-do item of one calendar day. The day is not a field of
// the task but the key of the list that holds it; the stored map carries it as
// "dayKey". Tasks are plain values: edits change the copy held in the store.
#include <QMap>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

#include "platform/cloud/Value.h"

namespace orv {

inline constexpr quint32 kDefaultTaskColor = 0xFF6C63FF;

struct PlannerTask {
  QString id;
  QString title;
  std::optional<QString> description;  // an empty description is stored as absent
  bool isDone = false;
  bool isExam = false;
  quint32 color = kDefaultTaskColor;  // 32-bit ARGB
  std::optional<QTime> startTime;     // hour and minute only
  std::optional<QTime> endTime;
  bool aiGenerated = false;
  bool isRevision = false;
  int mcqTarget = 0;

  // The 13 keys of the stored map, every one always present (times as
  // nullable hour and minute integers).
  cloud::Map toMap(const QString& dayKey) const;
  // Reads a stored map; a value of the wrong type throws AppError.
  static PlannerTask fromMap(const cloud::Map& map, const QString& id);

  friend bool operator==(const PlannerTask&, const PlannerTask&) = default;
};

// Day key to the day's tasks in arrival order (never sorted).
using TasksByDay = QMap<QString, QList<PlannerTask>>;

}  // namespace orv
