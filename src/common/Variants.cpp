/*
 * Reads typed values from stored maps by checking the variant's own type before converting it. The
 * check comes first because QVariant conversions do not throw: a text such as "abc" would quietly
 * become 0.
 */
#include "common/Variants.h"

#include "common/Errors.h"

namespace orv {

bool isNumberVariant(const QVariant& v) {
  return isIntegerVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

void throwWrongKind(const QString& key, const char* kind) {
  throw AppError(QStringLiteral("%1 is not %2").arg(key, QLatin1String(kind)), QStringLiteral("invalid-argument"));
}

QString storedText(const QVariantMap& map, const QString& key) {
  // A missing key yields an invalid variant, whose type matches no accepted kind, so it throws
  // like a wrong type.
  const QVariant v = map.value(key);
  if (v.typeId() != QMetaType::QString) throwWrongKind(key, "a text");
  return v.toString();
}

qint64 storedInt(const QVariantMap& map, const QString& key) {
  const QVariant v = map.value(key);
  if (!isIntegerVariant(v)) throwWrongKind(key, "an integer");
  return v.toLongLong();
}

double storedNumber(const QVariantMap& map, const QString& key) {
  const QVariant v = map.value(key);
  // Integers pass too, so a stored 3 reads as 3.0.
  if (!isNumberVariant(v)) throwWrongKind(key, "a number");
  return v.toDouble();
}

bool storedBool(const QVariantMap& map, const QString& key) {
  const QVariant v = map.value(key);
  if (v.typeId() != QMetaType::Bool) throwWrongKind(key, "a bool");
  return v.toBool();
}

}  // namespace orv
