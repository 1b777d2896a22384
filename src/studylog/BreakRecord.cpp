/*
 * Converts break records to and from two forms: a cloud map for one record and a JSON array text
 * for a list. Both readers follow the same rule through small typed helpers: a missing or null
 * field takes a default, while a value of the wrong type throws an AppError with the code
 * "invalid-argument". The id is the exception, since it comes from the caller for a cloud map and
 * is mandatory in JSON.
 */
#include "studylog/BreakRecord.h"

#include <nlohmann/json.hpp>

#include "common/Errors.h"
#include "platform/cloud/Value.h"

namespace orv {

namespace {

// Builds the error without throwing it, so callers write the throw themselves. The key "tag" with
// the kind "a text" gives: break field "tag" is not a text.
AppError wrongKind(const char* key, const char* kind) {
  return AppError(QStringLiteral("break field \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind)),
                  QStringLiteral("invalid-argument"));
}

QString breakCloudText(const cloud::Map& m, const char* key, const QString& fallback) {
  const cloud::Value& v = m.value(QLatin1String(key));
  if (v.isNull()) return fallback;
  if (!v.isString()) throw wrongKind(key, "a text");
  return *v.asString();
}

// Null counts as 0, so a caller cannot tell an absent number from a stored zero.
qint64 breakCloudInt(const cloud::Map& m, const char* key) {
  const cloud::Value& v = m.value(QLatin1String(key));
  if (v.isNull()) return 0;
  if (!v.isInt()) throw wrongKind(key, "an integer");
  return *v.asInt();
}

QString jsonText(const nlohmann::json& o, const char* key, const QString& fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw wrongKind(key, "a text");
  return QString::fromStdString(it->get<std::string>());
}

qint64 breakJsonInt(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return 0;
  // Looks at the parsed type, not the numeric value: 600 is accepted, but 600.0 is parsed as a
  // float and refused.
  if (!it->is_number_integer()) throw wrongKind(key, "an integer");
  return it->get<qint64>();
}

}  // namespace

cloud::Map BreakRecord::toMap() const {
  return cloud::Map{{QStringLiteral("id"), id},
                    {QStringLiteral("dateStr"), dateStr},
                    {QStringLiteral("durationSeconds"), durationSeconds},
                    {QStringLiteral("tag"), tag},
                    {QStringLiteral("timestamp"), timestamp}};
}

// The id argument wins; an "id" entry inside the map is not read, even though toMap() writes one.
BreakRecord BreakRecord::fromMap(const cloud::Map& map, const QString& id) {
  BreakRecord r;
  r.id = id;
  r.dateStr = breakCloudText(map, "dateStr", QString());
  r.durationSeconds = breakCloudInt(map, "durationSeconds");
  r.tag = breakCloudText(map, "tag", QStringLiteral("Others"));
  r.timestamp = breakCloudInt(map, "timestamp");
  return r;
}

QString BreakRecord::toJsonText(const std::vector<BreakRecord>& records) {
  // The ordered variant keeps keys in insertion order, where plain nlohmann::json would sort them
  // by name. Starting from an explicit array makes an empty list come out as "[]" and not "null".
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : records) {
    list.push_back(nlohmann::ordered_json{{"id", r.id.toStdString()},
                                          {"dateStr", r.dateStr.toStdString()},
                                          {"durationSeconds", r.durationSeconds},
                                          {"tag", r.tag.toStdString()},
                                          {"timestamp", r.timestamp}});
  }
  return QString::fromStdString(list.dump());
}

// All or nothing: one bad element throws and discards the records read before it. Order and
// duplicate ids are kept, and unknown keys are ignored.
std::vector<BreakRecord> BreakRecord::fromJsonText(const QString& text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.toStdString());
  } catch (const nlohmann::json::exception& e) {
    // Translates the library's exception so that callers see the same error type for broken
    // syntax, including an empty text, as for a wrong field.
    throw AppError(QString::fromUtf8(e.what()), QStringLiteral("invalid-argument"));
  }
  if (!doc.is_array()) throw AppError(QStringLiteral("breaks are not a list"), QStringLiteral("invalid-argument"));
  std::vector<BreakRecord> out;
  out.reserve(doc.size());
  for (const auto& el : doc) {
    if (!el.is_object()) throw AppError(QStringLiteral("a break is not a map"), QStringLiteral("invalid-argument"));
    auto idIt = el.find("id");
    // No default is used here: a missing, null or non-text id rejects the whole list.
    if (idIt == el.end() || !idIt->is_string()) throw wrongKind("id", "a text");
    BreakRecord r;
    r.id = QString::fromStdString(idIt->get<std::string>());
    r.dateStr = jsonText(el, "dateStr", QString());
    r.durationSeconds = breakJsonInt(el, "durationSeconds");
    r.tag = jsonText(el, "tag", QStringLiteral("Others"));
    r.timestamp = breakJsonInt(el, "timestamp");
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace orv
