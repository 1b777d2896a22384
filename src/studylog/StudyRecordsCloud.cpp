// The cloud map forms of the study records.
#include "platform/cloud/Value.h"
#include "studylog/RecordFields.h"
#include "studylog/StudyRecords.h"

namespace orv {

using cloud::Map;
using cloud::Value;
using detail::FieldValue;

namespace {

// Gives the cloud map the same reader interface as the JSON form, so both share one set of field
// rules. The map is held by reference and must outlive the reader; the fromMap methods use it
// within one call.
detail::FieldReader mapReader(const Map& map) {
  return [&map](const char* key) {
    FieldValue f;
    const Value* v = map.find(QString::fromLatin1(key));
    if (!v) return f;
    // Each dereference below relies on the type just tested, since the as... accessors return an
    // empty result for another type.
    switch (v->type()) {
      case Value::Type::Null: f.kind = FieldValue::Kind::Null; break;
      case Value::Type::Bool: f.kind = FieldValue::Kind::Bool; f.b = *v->asBool(); break;
      case Value::Type::Int: f.kind = FieldValue::Kind::Int; f.i = *v->asInt(); break;
      case Value::Type::Double: f.kind = FieldValue::Kind::Double; f.d = *v->asDouble(); break;
      case Value::Type::String: f.kind = FieldValue::Kind::String; f.s = *v->asString(); break;
      // Any remaining type becomes Other, which the field rules reject as a wrong type.
      default: f.kind = FieldValue::Kind::Other; break;
    }
    return f;
  };
}

}  // namespace

Subject Subject::fromMap(const Map& map, const QString& id) { return detail::subjectFromFields(mapReader(map), id); }

// The id is not in the map; it travels as the document id, and fromMap gets it back as an
// argument.
Map Subject::toMap() const {
  return Map{{QStringLiteral("name"), name}, {QStringLiteral("colorValue"), colorValue},
             {QStringLiteral("isArchived"), isArchived}};
}

StudySession StudySession::fromMap(const Map& map, const QString& id) {
  return detail::sessionFromFields(mapReader(map), id);
}

Map StudySession::toMap() const {
  return Map{{QStringLiteral("dateStr"), dateStr},
             {QStringLiteral("subjectId"), subjectId ? Value(*subjectId) : Value()},
             {QStringLiteral("startTime"), isoLocalDateTime(startTime)},
             {QStringLiteral("endTime"), isoLocalDateTime(endTime)},
             {QStringLiteral("durationSeconds"), durationSeconds},
             {QStringLiteral("isManual"), isManual}};
}

}  // namespace orv
