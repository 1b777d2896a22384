#pragma once
// Kinds of QVariant values read back from stored maps (preferences, cloud documents).
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orv {

// True for every integral type a stored number can come back as.
inline bool isIntegerVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
  }
}

// An integer or a floating-point number.
bool isNumberVariant(const QVariant& v);

// The value of key in a stored map, of the kind it was written with; any other
// kind (a missing key included) throws AppError "<key> is not <kind>" with the
// code "invalid-argument".
QString storedText(const QVariantMap& map, const QString& key);
qint64 storedInt(const QVariantMap& map, const QString& key);
double storedNumber(const QVariantMap& map, const QString& key);  // any number
bool storedBool(const QVariantMap& map, const QString& key);
// Throws that AppError for key; kind reads as "a text", "a list", …
[[noreturn]] void throwWrongKind(const QString& key, const char* kind);

}  // namespace orv
