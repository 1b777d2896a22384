#include "common/DayKeys.h"

#include <QRegularExpression>

#include "common/Clock.h"

namespace orv {

QString dayKey(QDate date) { return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

QString dayKeyOfMs(qint64 epochMs, const Clock& clock) { return dayKey(clock.toLocal(epochMs).date()); }

QString todayKey(const Clock& clock) { return dayKey(clock.today()); }
QString todayKey() { return todayKey(Clock::instance()); }

QString monthKey(QDate date) { return date.isValid() ? date.toString(QStringLiteral("yyyy-MM")) : QString(); }

QDate mondayOf(QDate date) { return date.addDays(1 - date.dayOfWeek()); }

QString weekKey(QDate date) { return dayKey(mondayOf(date)); }

QDate parseDayKey(const QString& key) {
  static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!re.match(key).hasMatch()) return {};
  return QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDateTime> tryParseDate(const QString& text) {
  // date [T or space time[.fraction]] [Z | ±hh[:]mm | ±hh]
  static const QRegularExpression re(QStringLiteral(
      "^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})"
      "(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d{1,9}))?)?)?"
      "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
  const auto m = re.match(text.trimmed());
  if (text.isEmpty() || !m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  int h = 0, mi = 0, s = 0, ms = 0;
  if (m.capturedLength(4)) {
    h = m.captured(4).toInt();
    mi = m.capturedLength(5) ? m.captured(5).toInt() : 0;
    s = m.capturedLength(6) ? m.captured(6).toInt() : 0;
    if (m.capturedLength(7)) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  }
  const QTime time(h, mi, s, ms);
  if (!time.isValid()) return std::nullopt;
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time, Clock::instance().timeZone());
  if (zone == QLatin1String("Z") || zone == QLatin1String("z")) return QDateTime(date, time, QTimeZone::utc());
  QString digits = zone.mid(1);
  digits.remove(QLatin1Char(':'));
  const int oh = digits.left(2).toInt();
  const int om = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
  if (oh > 23 || om > 59) return std::nullopt;
  const int offset = (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * (oh * 3600 + om * 60);
  return QDateTime(date, time, QTimeZone(offset));
}

}  // namespace orv
