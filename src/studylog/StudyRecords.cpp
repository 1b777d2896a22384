/*
 * Converts study subjects and sessions to and from their JSON preference form, turns local
 * date-times into text and back, and supplies the fixed tracker subjects. Reading goes through a
 * FieldReader, a callback that yields a typed value for a key; jsonReader makes one over a JSON
 * object, and subjectFromFields and sessionFromFields apply the same rules to whichever reader
 * they are given. Absent fields fall back to defaults, while wrong types throw RecordError.
 * Writing needs no such layer: each toJson fills its object directly.
 */
#include "studylog/StudyRecords.h"

#include <nlohmann/json.hpp>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "studylog/RecordFields.h"

namespace orv {

using json = nlohmann::ordered_json;
using detail::FieldReader;
using detail::FieldValue;

bool isTrackerId(const QString& id) {
  return id == trackers::kMcqs || id == trackers::kRunning || id == trackers::kWorkout || id == trackers::kRecall;
}

const QList<Subject>& trackerSubjects() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const QList<Subject> list = {
      {trackers::kMcqs, QStringLiteral("MCQs"), 0xFFFFA726, false},
      {trackers::kRunning, QStringLiteral("Running"), 0xFF26C6DA, false},
      {trackers::kWorkout, QStringLiteral("Workout"), 0xFFAB47BC, false},
      {trackers::kRecall, QStringLiteral("Orvane Recall"), 0xFF4CAF50, false},
  };
  return list;
}

std::optional<Subject> trackerSubject(const QString& id) {
  for (const auto& s : trackerSubjects())
    if (s.id == id) return s;
  return std::nullopt;
}

// An argument left out keeps the old value, whereas an empty name is a value and is applied. The
// id cannot be changed this way.
Subject Subject::copyWith(std::optional<QString> newName, std::optional<qint64> newColor,
                          std::optional<bool> archived) const {
  Subject s = *this;
  if (newName) s.name = *newName;
  if (newColor) s.colorValue = *newColor;
  if (archived) s.isArchived = *archived;
  return s;
}

// ---- date-times -----------------------------------------------------------

namespace {

// Expects 0 to 99 and always writes two characters, 7 as "07". The pointer is taken by reference,
// so consecutive calls fill the text from left to right.
void put2(QChar*& p, int v) {
  *p++ = QChar(u'0' + v / 10);
  *p++ = QChar(u'0' + v % 10);
}

// Digits of text[from, from+n), or -1 when any is not a digit.
int digits(const QString& text, int from, int n) {
  // The caller must make sure the range lies inside the text. Only ASCII digits count, so a sign
  // or a space also gives -1.
  int v = 0;
  for (int k = from; k < from + n; ++k) {
    const char16_t c = text.at(k).unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

}  // namespace

QString isoLocalDateTime(const QDateTime& dateTime) {
  // Local wall time of the record's own zone; QDateTime keeps milliseconds, so
  // the microsecond digits are always zero and never written.
  const QDate d = dateTime.date();
  const QTime t = dateTime.time();
  // put2 can show only four-digit years, so other years are left to Qt's own format.
  if (d.year() < 0 || d.year() > 9999) return dateTime.toString(Qt::ISODateWithMs);
  // 10 characters of date, the T and 12 of time make 23. The buffer starts uninitialized, so every
  // position has to be written below.
  QString out(23, Qt::Uninitialized);
  QChar* p = out.data();
  const int y = d.year();
  put2(p, y / 100);
  put2(p, y % 100);
  *p++ = u'-';
  put2(p, d.month());
  *p++ = u'-';
  put2(p, d.day());
  *p++ = u'T';
  put2(p, t.hour());
  *p++ = u':';
  put2(p, t.minute());
  *p++ = u':';
  put2(p, t.second());
  *p++ = u'.';
  // 45 milliseconds give '0' from 45 / 100 and "45" from the remainder, together "045".
  const int ms = t.msec();
  *p++ = QChar(u'0' + ms / 100);
  put2(p, ms % 100);
  return out;
}

std::optional<QDateTime> parseLocalDateTime(const QString& text) {
  const QTimeZone zone = Clock::instance().timeZone();
  // Fast path for the form this app writes: yyyy-MM-ddTHH:mm:ss.fff[fff]
  if ((text.size() == 23 || text.size() == 26) && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
      text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.') {
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    const int ms = digits(text, 20, 3);
    // Microsecond digits are checked but not kept: ".123456" becomes 123 ms.
    const int us = text.size() == 26 ? digits(text, 23, 3) : 0;
    // A -1 means some position held no digit; such text is handed to the general parser below.
    if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0 && ms >= 0 && us >= 0) {
      const QDate date(y, mo, d);
      const QTime time(h, mi, s, ms);
      if (date.isValid() && time.isValid()) return QDateTime(date, time, zone);
      // All digits but no real date or time, such as February 30, is refused at once without
      // trying the general parser.
      return std::nullopt;
    }
  }
  auto parsed = tryParseDate(text);
  if (!parsed) return std::nullopt;
  // Keeps the instant and changes the wall time: 09:30 UTC becomes 11:30 in a zone two hours
  // ahead.
  if (parsed->timeZone() != zone) return parsed->toTimeZone(zone);
  return parsed;
}

// ---- shared field rules -----------------------------------------------------

namespace {

[[noreturn]] void wrongType(const char* key, const char* want) {
  throw RecordError(QStringLiteral("field \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(want)));
}

QDateTime readDateTime(const FieldReader& field, const char* key) {
  const FieldValue v = field(key);
  if (v.absent()) return Clock::instance().now();
  if (v.kind != FieldValue::Kind::String) wrongType(key, "a date-time text");
  auto dt = parseLocalDateTime(v.s);
  if (!dt) throw RecordError(QStringLiteral("field \"%1\" is not a valid date-time: %2").arg(QLatin1String(key), v.s));
  return *dt;
}

}  // namespace

namespace detail {

// The id comes from the argument alone. Each field is assigned only when present, so the defaults
// declared in Subject remain for the rest.
Subject subjectFromFields(const FieldReader& field, const QString& id) {
  Subject s;
  s.id = id;
  const FieldValue name = field("name");
  if (!name.absent()) {
    if (name.kind != FieldValue::Kind::String) wrongType("name", "text");
    s.name = name.s;
  }
  const FieldValue color = field("colorValue");
  if (!color.absent()) {
    // Strict on purpose of type, not value: a colour stored as a floating-point number throws even
    // if it is whole.
    if (color.kind != FieldValue::Kind::Int) wrongType("colorValue", "an integer");
    s.colorValue = color.i;
  }
  const FieldValue archived = field("isArchived");
  if (!archived.absent()) {
    if (archived.kind != FieldValue::Kind::Bool) wrongType("isArchived", "a bool");
    s.isArchived = archived.b;
  }
  return s;
}

StudySession sessionFromFields(const FieldReader& field, const QString& id) {
  StudySession s;
  s.id = id;
  const FieldValue date = field("dateStr");
  if (!date.absent()) {
    if (date.kind != FieldValue::Kind::String) wrongType("dateStr", "text");
    s.dateStr = date.s;
  }
  const FieldValue subject = field("subjectId");
  if (!subject.absent()) {
    if (subject.kind != FieldValue::Kind::String) wrongType("subjectId", "text");
    // When the field is absent, subjectId stays empty as an optional, which is different from
    // holding an empty text.
    s.subjectId = subject.s;
  }
  s.startTime = readDateTime(field, "startTime");
  s.endTime = readDateTime(field, "endTime");
  const FieldValue duration = field("durationSeconds");
  if (!duration.absent()) {
    if (duration.kind != FieldValue::Kind::Int) wrongType("durationSeconds", "an integer");
    s.durationSeconds = duration.i;
  }
  const FieldValue manual = field("isManual");
  if (!manual.absent()) {
    if (manual.kind != FieldValue::Kind::Bool) wrongType("isManual", "a bool");
    s.isManual = manual.b;
  }
  return s;
}

}  // namespace detail

// ---- preference form --------------------------------------------------------

namespace {

// The reader refers to the object without copying it, so it must not outlive it. Both fromJson
// methods use it up within a single call.
FieldReader jsonReader(const json& object) {
  return [&object](const char* key) {
    FieldValue v;
    auto it = object.find(key);
    if (it == object.end()) return v;
    if (it->is_null()) {
      v.kind = FieldValue::Kind::Null;
    } else if (it->is_boolean()) {
      v.kind = FieldValue::Kind::Bool;
      v.b = it->get<bool>();
    } else if (it->is_number_integer()) {
      // The integer test also holds for unsigned numbers, so a colour such as 0xFFFFFFFF arrives
      // as Int.
      v.kind = FieldValue::Kind::Int;
      v.i = it->get<qint64>();
    } else if (it->is_number_float()) {
      v.kind = FieldValue::Kind::Double;
      v.d = it->get<double>();
    } else if (it->is_string()) {
      v.kind = FieldValue::Kind::String;
      const auto& str = it->get_ref<const std::string&>();
      v.s = QString::fromUtf8(str.data(), qsizetype(str.size()));
    } else {
      v.kind = FieldValue::Kind::Other;
    }
    return v;
  };
}

std::string utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), size_t(b.size()));
}

}  // namespace

Subject Subject::fromJson(const json& object, const QString& id) {
  // Needed because find on a JSON value that is not an object just finds nothing, which would
  // yield a subject made of defaults instead of an error.
  if (!object.is_object()) throw RecordError(QStringLiteral("subject entry is not an object"));
  return detail::subjectFromFields(jsonReader(object), id);
}

json Subject::toJson() const {
  // The ordered JSON type keeps insertion order, which is what puts "id" last.
  json j = json::object();
  j["name"] = utf8(name);
  j["colorValue"] = colorValue;
  j["isArchived"] = isArchived;
  j["id"] = utf8(id);
  return j;
}

StudySession StudySession::fromJson(const json& object, const QString& id) {
  if (!object.is_object()) throw RecordError(QStringLiteral("session entry is not an object"));
  return detail::sessionFromFields(jsonReader(object), id);
}

json StudySession::toJson() const {
  json j = json::object();
  j["dateStr"] = utf8(dateStr);
  // Written as null, not left out; sessionFromFields reads that back as no subject.
  j["subjectId"] = subjectId ? json(utf8(*subjectId)) : json(nullptr);
  j["startTime"] = utf8(isoLocalDateTime(startTime));
  j["endTime"] = utf8(isoLocalDateTime(endTime));
  j["durationSeconds"] = durationSeconds;
  j["isManual"] = isManual;
  j["id"] = utf8(id);
  return j;
}

}  // namespace orv
