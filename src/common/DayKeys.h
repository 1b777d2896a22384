#pragma once
// Day, week and month keys of local dates, and the tolerant date parser.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace orv {
class Clock;

// "yyyy-MM-dd", zero padded.
QString dayKey(QDate date);
// Day key of the local date of an epoch-ms instant in the clock's time zone.
QString dayKeyOfMs(qint64 epochMs, const Clock& clock);
// Day key of today in the clock's time zone.
QString todayKey(const Clock& clock);
QString todayKey();  // process clock
// "yyyy-MM".
QString monthKey(QDate date);
// Day key of the Monday of date's week.
QString weekKey(QDate date);
QDate mondayOf(QDate date);
// Parses a day key; an invalid QDate for anything that is not exactly yyyy-MM-dd.
QDate parseDayKey(const QString& key);

// ISO-8601 date-time: a calendar date, optionally with a time of day, optional
// fractional seconds (kept to the millisecond) and an optional zone designator.
// Without a zone the result is local time (in the process clock's zone).
// Malformed or empty text, or a field out of range (30 February, 24:00, a
// leap second): nullopt.
std::optional<QDateTime> tryParseDate(const QString& text);

}  // namespace orv
