#pragma once
// Internal: one field of a stored record, read from either stored form, so the
// rules for defaults and types live in one place (StudyRecords.cpp).
#include <QString>
#include <functional>

#include "studylog/StudyRecords.h"

namespace orv::detail {

struct FieldValue {
  enum class Kind { Missing, Null, Bool, Int, Double, String, Other };
  Kind kind = Kind::Missing;
  bool b = false;
  qint64 i = 0;
  double d = 0;
  QString s;
  bool absent() const { return kind == Kind::Missing || kind == Kind::Null; }
};

using FieldReader = std::function<FieldValue(const char* key)>;

Subject subjectFromFields(const FieldReader& field, const QString& id);
StudySession sessionFromFields(const FieldReader& field, const QString& id);

}  // namespace orv::detail
