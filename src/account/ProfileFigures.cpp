/*
 * Turns seconds, dates and profile fields into the texts, shades and grid positions a profile
 * screen draws. The functions keep no state and build on each other: three duration formats share
 * one helper, the focus cell's look follows from its intensity, and the month grid rests on the
 * weekday of day 1 and the month's length.
 */
#include "account/ProfileFigures.h"

#include <QLocale>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "account/UserProfile.h"
#include "progression/MascotPack.h"

namespace orv {

namespace {
// "<m>m" below an hour; "<h>h" on a whole hour when wholeHours; else h, "h", sep, m, "m".
QString hoursMinutes(qint64 seconds, const QString& sep, bool wholeHours) {
  // Negative input is shown as zero, "0m".
  const qint64 s = std::max<qint64>(seconds, 0);
  // Leftover seconds are cut off, not rounded: 12059 s gives h = 3 and m = 20.
  const qint64 h = s / 3600, m = (s % 3600) / 60;
  if (h == 0) return QString::number(m) + QLatin1Char('m');
  if (m == 0 && wholeHours) return QString::number(h) + QLatin1Char('h');
  return QString::number(h) + QLatin1Char('h') + sep + QString::number(m) + QLatin1Char('m');
}
}  // namespace

QString formatProfileDuration(qint64 seconds) { return hoursMinutes(seconds, QStringLiteral(" "), true); }

QString formatHealthDuration(qint64 seconds) { return hoursMinutes(seconds, QStringLiteral(" "), false); }

QString formatCellDuration(qint64 seconds) { return hoursMinutes(seconds, QString(), true); }

QString formatStudyingClock(qint64 seconds) {
  const qint64 s = std::max<qint64>(seconds, 0);
  // The width of 2 is a minimum, so 3725 s gives "01:02:05" and larger hour counts keep all their
  // digits.
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

double monthIntensity(qint64 seconds) {
  const double hours = double(seconds) / 3600.0;
  // The limits are strict: exactly 8 hours still gets 0.8.
  if (hours > 8) return 1.0;
  if (hours > 5) return 0.8;
  if (hours > 2) return 0.5;
  if (hours > 0) return 0.2;
  return 0.0;
}

double focusCellIntensity(qint64 seconds) {
  if (seconds <= 0) return 0.0;
  // The floor of 0.05 equals 24 minutes, so shorter study looks the same but stays visible. 4
  // hours give 0.5, and from 8 hours on it is 1.
  return std::clamp(double(seconds) / 3600.0 / 8.0, 0.05, 1.0);
}

FocusCellLook focusCellLook(qint64 seconds) {
  FocusCellLook look;
  const double v = focusCellIntensity(seconds);
  // 4 hours give 0.12 + 0.78 * 0.5 = 0.51; a full cell reaches 0.9.
  if (seconds != 0) look.fillOpacity = 0.12 + 0.78 * v;
  if (seconds > 0) {
    look.hasGlow = true;
    look.glowOpacity = 0.55 * v;
    look.glowBlur = 5 * v + 3;
    // 0.6 corresponds to 4.8 hours.
    look.glowSpread = v > 0.6 ? 0.5 : 0.0;
  }
  return look;
}

QDate focusMapFirstDay(const QDate& today, int weeks) {
  // Qt counts Monday as 1 and Sunday as 7, so a Wednesday goes back 2 days and a Sunday 6.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  return monday.addDays(-7LL * (weeks - 1));
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Also keeps the table index below within 0 to 11.
  if (month < 1 || month > 12) return 0;
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// The remainder turns Qt's Sunday, 7, into 0. January 2025 starts on a Wednesday and gets 3
// blanks.
int leadingBlanks(int year, int month) { return QDate(year, month, 1).dayOfWeek() % 7; }

int monthCellDay(int year, int month, int cell) {
  // For January 2025, with 3 blanks, cell 3 is day 1 and cell 33 is day 31; cells 2 and 34 fall
  // outside and give 0.
  const int d = cell - leadingBlanks(year, month) + 1;
  return d >= 1 && d <= daysInMonth(year, month) ? d : 0;
}

qint64 monthTotalSeconds(const QMap<QDate, qint64>& dayTotals, int year, int month) {
  qint64 sum = 0;
  for (int d = 1; d <= daysInMonth(year, month); ++d) sum += dayTotals.value(QDate(year, month, d), 0);
  return sum;
}

QString monthLabel(int year, int month) {
  // The locale is fixed to English, so the label does not follow the system language.
  return QLocale(QLocale::English).standaloneMonthName(month, QLocale::LongFormat) + QLatin1Char(' ') +
         QString::number(year);
}

QString monthTotalText(qint64 seconds) {
  return QStringLiteral("Total: ") + QString::number(double(seconds) / 3600.0, 'f', 1) + QStringLiteral(" hours");
}

AvatarRingStyle avatarRingFor(qint64 lifetimeSeconds) {
  const double h = double(lifetimeSeconds) / 3600.0;
  auto ring = [](QRgb a, QRgb b, QRgb c, double glow) {
    return AvatarRingStyle{{QColor::fromRgba(a), QColor::fromRgba(b), QColor::fromRgba(c)}, glow};
  };
  // Tested from the highest tier down, each limit included: exactly 200 hours gets the 0.6 glow.
  if (h >= 2000) return ring(0xFF00FF9D, 0xFF00E5FF, 0xFF7C3AED, 1.0);
  if (h >= 1000) return ring(0xFFFBBF24, 0xFFF97316, 0xFFEC4899, 0.9);
  if (h >= 500) return ring(0xFFF472B6, 0xFFEC4899, 0xFFA855F7, 0.75);
  if (h >= 200) return ring(0xFF60A5FA, 0xFF818CF8, 0xFFC084FC, 0.6);
  if (h >= 50) return ring(0xFF34D399, 0xFF22D3EE, 0xFF60A5FA, 0.45);
  return ring(0xFF9CA3AF, 0xFF6B7280, 0xFF4B5563, 0.3);
}

QString profileAvatarImage(const UserProfile& profile) {
  if (!profile.isRunning) return profile.orvy.isEmpty() ? kFreeMascotImage : profile.orvy;
  QVariantMap poses;
  for (auto it = profile.orvyPoses.begin(); it != profile.orvyPoses.end(); ++it) poses.insert(it.key(), it.value());
  return resolveMascotPose(profile.orvy, true, true, poses, profile.secondsElapsed, 0);
}

}  // namespace orv
