#pragma once
// The two records of the study log, Subject and StudySession, with their two
// stored forms: the cloud map (documents of users/{uid}/subjects and
// users/{uid}/study_sessions) and the preference form (the same map with "id"
// added last, inside the JSON lists "subjects_list" and "study_sessions").
//
// Reading is strict about types: a present value of the wrong type throws
// RecordError, and the caller decides whether that skips one entry or more.
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "common/Errors.h"

namespace orv {
namespace cloud {
class Map;
}

class RecordError : public AppError {
 public:
  explicit RecordError(QString message) : AppError(std::move(message), QStringLiteral("invalid-record")) {}
};

// Ids of the four built-in tracker activities. They appear as subject ids of
// sessions and of the per-subject seconds, never in the stored subject list.
namespace trackers {
inline const QString kMcqs = QStringLiteral("mcqs");
inline const QString kRunning = QStringLiteral("running");
inline const QString kWorkout = QStringLiteral("workout");
inline const QString kRecall = QStringLiteral("orvane_recall");
}  // namespace trackers

bool isTrackerId(const QString& id);

struct Subject {
  static constexpr qint64 kDefaultColor = 0xFFFFFFFF;

  QString id;
  QString name = QStringLiteral("Unnamed");
  qint64 colorValue = kDefaultColor;  // 32-bit ARGB, alpha in the top byte
  bool isArchived = false;

  // Missing or null fields take their defaults; a wrongly typed one throws RecordError.
  static Subject fromMap(const cloud::Map& map, const QString& id);
  // The preference form; "id" is not read here (the caller passes it).
  static Subject fromJson(const nlohmann::ordered_json& object, const QString& id);
  cloud::Map toMap() const;               // "name", "colorValue", "isArchived"
  nlohmann::ordered_json toJson() const;  // the same, then "id"

  Subject copyWith(std::optional<QString> newName = std::nullopt, std::optional<qint64> newColor = std::nullopt,
                   std::optional<bool> archived = std::nullopt) const;

  friend bool operator==(const Subject&, const Subject&) = default;
};

// The pseudo-subjects of the trackers, in their fixed order: MCQs, Running,
// Workout, Orvane Recall.
const QList<Subject>& trackerSubjects();
std::optional<Subject> trackerSubject(const QString& id);

struct StudySession {
  QString id;                        // version-4 UUID made by the creator
  QString dateStr;                   // day key the session counts for (given, not derived)
  std::optional<QString> subjectId;  // absent for a session without subject
  QDateTime startTime;
  QDateTime endTime;
  qint64 durationSeconds = 0;        // counted study seconds
  bool isManual = false;

  // Missing "startTime"/"endTime" read as the current local time; a wrongly
  // typed field or an unparsable date-time throws RecordError.
  static StudySession fromMap(const cloud::Map& map, const QString& id);
  static StudySession fromJson(const nlohmann::ordered_json& object, const QString& id);
  // "dateStr", "subjectId" (null when absent), "startTime", "endTime",
  // "durationSeconds", "isManual".
  cloud::Map toMap() const;
  nlohmann::ordered_json toJson() const;  // the same, then "id"

  friend bool operator==(const StudySession&, const StudySession&) = default;
};

// Local date-time as stored in the maps: "2026-03-01T09:30:00.000" (no zone).
QString isoLocalDateTime(const QDateTime& dateTime);
// Reads any ISO-8601 date-time as a local time of the process clock's zone.
std::optional<QDateTime> parseLocalDateTime(const QString& text);

}  // namespace orv
