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
  // Checked by hand: the start reads day keys before anything else would
  // compile a regular expression (and load and map the engine's code for it).
  if (key.size() != 10) return {};
  for (int i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? key[i] != QLatin1Char('-') : !key[i].isDigit()) return {};
  }
  return QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDateTime> tryParseDate(const QString& text) {
  // The forms of the standard ISO-8601 date-time parser: a date in extended or
  // basic form (yyyy-MM-dd or yyyyMMdd, years of 4 to 6 digits with an optional
  // sign), optionally "T" or a space and a time (hh, hh:mm, hh:mm:ss, also
  // without colons) with a fraction after "." or ",", and an optional zone
  // designator (Z, ±hh, ±hhmm or ±hh:mm, optionally after a space). Nothing
  // else, not even surrounding spaces. Out-of-range fields are a format error.
  static const QRegularExpression re(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
      "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
      "( ?[zZ]| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
  if (text.isEmpty()) return std::nullopt;
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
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
  QDateTime result;
  if (m.capturedLength(8) == 0) {
    // Local time. A time that a spring-forward change skips is read with the
    // offset in force before the change, i.e. it moves on by the gap's length.
    const QTimeZone zone = Clock::instance().timeZone();
    result = QDateTime(date, time, zone);
    if (!result.isValid()) {
      const qint64 asUtc = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
      const int before = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(asUtc - 86400000LL, QTimeZone::utc()));
      result = QDateTime::fromMSecsSinceEpoch(asUtc - qint64(before) * 1000, zone);
    }
  } else if (m.capturedLength(9) == 0) {
    result = QDateTime(date, time, QTimeZone::utc());
  } else {
    const int oh = m.captured(10).toInt();
    const int om = m.capturedLength(11) ? m.captured(11).toInt() : 0;
    if (oh > 23 || om > 59) return std::nullopt;
    const int offset = (m.captured(9) == QLatin1String("-") ? -1 : 1) * (oh * 3600 + om * 60);
    result = QDateTime(date, time, QTimeZone(offset));
  }
  if (!result.isValid()) return std::nullopt;
  return result;
}

}  // namespace orv
