/*
 * Numbers the seasons and converts their history to and from JSON text and variant lists. Both
 * readers build their entries through entryFrom(), so the two forms share key names and defaults.
 */
#include "progression/Season.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <algorithm>

namespace orv {

int seasonNumberOn(QDate date) {
  // January to April belong to the season begun the year before: 30 April 2027 gives 2026 - 2025 =
  // 1, and 1 May 2027 gives 2. Earlier dates would give 0 or less and are raised to 1.
  const int seasonYear = date.month() >= 5 ? date.year() : date.year() - 1;
  return std::max(1, seasonYear - 2025);
}

namespace {
// Missing fields do not fail: the season becomes 0, the tier level 1 and the title empty.
SeasonHistoryEntry entryFrom(const QVariantMap& m) {
  SeasonHistoryEntry e;
  e.season = m.value(QStringLiteral("season")).toLongLong();
  e.tierLevel = m.value(QStringLiteral("tierLevel"), 1).toLongLong();
  e.tierTitle = m.value(QStringLiteral("tierTitle")).toString();
  return e;
}
}  // namespace

QString encodeSeasonHistory(const QList<SeasonHistoryEntry>& history) {
  QJsonArray arr;
  for (const auto& e : history)
    arr.append(QJsonObject{{QStringLiteral("season"), e.season},
                           {QStringLiteral("tierLevel"), e.tierLevel},
                           {QStringLiteral("tierTitle"), e.tierTitle}});
  return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
}

std::optional<QList<SeasonHistoryEntry>> decodeSeasonHistory(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<SeasonHistoryEntry> out;
  for (const auto& v : doc.array()) {
    // One element of the wrong kind rejects the whole text, so load() never takes over a partial
    // history.
    if (!v.isObject()) return std::nullopt;
    out.append(entryFrom(v.toObject().toVariantMap()));
  }
  return out;
}

QVariantList seasonHistoryToVariant(const QList<SeasonHistoryEntry>& history) {
  QVariantList out;
  // The keys must match those entryFrom() reads, or entries would come back with default values.
  for (const auto& e : history)
    out.append(QVariantMap{{QStringLiteral("season"), e.season},
                           {QStringLiteral("tierLevel"), e.tierLevel},
                           {QStringLiteral("tierTitle"), e.tierTitle}});
  return out;
}

std::optional<QList<SeasonHistoryEntry>> seasonHistoryFromVariant(const QVariantList& list) {
  QList<SeasonHistoryEntry> out;
  for (const auto& v : list) {
    // The type must match exactly, without conversion. takeCloudSeason() turns the nullopt into an
    // AppError.
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    out.append(entryFrom(v.toMap()));
  }
  return out;
}

}  // namespace orv
