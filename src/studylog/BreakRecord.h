#pragma once
// One logged break between focus segments. Records are never changed in
// place: an edit replaces a record by a new one with the same id.
#include <QString>
#include <vector>

namespace orv {

namespace cloud {
class Map;
}

struct BreakRecord {
  QString id;       // version-4 UUID
  QString dateStr;  // day key the break counts on
  qint64 durationSeconds = 0;
  QString tag = QStringLiteral("Others");
  qint64 timestamp = 0;  // epoch ms of creation (or the value an edit gave)

  // The map form, keys "id", "dateStr", "durationSeconds", "tag", "timestamp"
  // in this order; the cloud document holds exactly this.
  cloud::Map toMap() const;
  // Missing or null fields read as "", 0, "Others", 0; a value of the wrong
  // kind (text for a number, a number with a fraction) throws AppError.
  static BreakRecord fromMap(const cloud::Map& map, const QString& id);

  // The preference form: a JSON array of map forms, in list order.
  static QString toJsonText(const std::vector<BreakRecord>& records);
  // Throws AppError for text that is not a JSON array of valid map forms
  // (each element's "id" must be a text).
  static std::vector<BreakRecord> fromJsonText(const QString& text);

  friend bool operator==(const BreakRecord&, const BreakRecord&) = default;
};

}  // namespace orv
