#pragma once
// Seasons: a season is a year that begins on 1 May; the score restarts with
// each one and the finished season is archived with the tier it reached.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace orv {

struct SeasonHistoryEntry {
  qint64 season = 0;
  qint64 tierLevel = 1;
  QString tierTitle;
  friend bool operator==(const SeasonHistoryEntry&, const SeasonHistoryEntry&) = default;
};

// Season number of a local date: 1 up to 30 April 2027, then one more every 1 May.
int seasonNumberOn(QDate date);

// The history as the JSON array text stored in the preferences.
QString encodeSeasonHistory(const QList<SeasonHistoryEntry>& history);
// nullopt unless text is a JSON array of objects.
std::optional<QList<SeasonHistoryEntry>> decodeSeasonHistory(const QString& text);
// The history as a list of maps {season, tierLevel, tierTitle} (cloud form).
QVariantList seasonHistoryToVariant(const QList<SeasonHistoryEntry>& history);
// nullopt unless every element is a map.
std::optional<QList<SeasonHistoryEntry>> seasonHistoryFromVariant(const QVariantList& list);

}  // namespace orv
