#pragma once
// Kinds of QVariant values read back from stored maps (preferences, cloud documents).
#include <QVariant>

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

}  // namespace orv
