#pragma once
// The figures the profile screen draws from a loaded profile and its per-day
// totals: duration texts, heat-map and calendar shades, the avatar ring by
// lifetime hours, the focus-map and month-grid geometry, and the avatar image.
#include <QColor>
#include <QDate>
#include <QMap>
#include <QString>
#include <array>

namespace orv {
struct UserProfile;

// Statistics tiles: "0m", "59m", "1h", "1h 1m", "25h".
QString formatProfileDuration(qint64 seconds);
// Physical health rows: "59m" below an hour, else "2h 0m".
QString formatHealthDuration(qint64 seconds);
// Month calendar cells: "0m", "2h", "3h20m", "1h2m".
QString formatCellDuration(qint64 seconds);
// "HH:MM:SS", each part zero-padded, hours not wrapped at 24 ("100:00:00").
QString formatStudyingClock(qint64 seconds);

// Month calendar shade: 0, or 0.2 / 0.5 / 0.8 / 1.0 above 0 / 2 / 5 / 8 hours.
double monthIntensity(qint64 seconds);

// Focus-map cell: intensity 0 for no study, else hours / 8 clamped to 0.05..1.
double focusCellIntensity(qint64 seconds);
struct FocusCellLook {
  double fillOpacity = 0;   // of the accent; white at 5 % when seconds is 0
  bool hasGlow = false;
  double glowOpacity = 0;   // of the secondary accent
  double glowBlur = 0;
  double glowSpread = 0;
};
FocusCellLook focusCellLook(qint64 seconds);

// The focus map's first cell: the Monday (weeks - 1) weeks before the Monday of today's week.
QDate focusMapFirstDay(const QDate& today, int weeks);

// Month grid (Sunday-first columns, 42 cells).
int daysInMonth(int year, int month);
int leadingBlanks(int year, int month);  // weekday of day 1, Sunday = 0
// The day shown in cell 0..41, or 0 for an empty cell.
int monthCellDay(int year, int month, int cell);
qint64 monthTotalSeconds(const QMap<QDate, qint64>& dayTotals, int year, int month);
// "January 2025".
QString monthLabel(int year, int month);
// "Total: 12.5 hours".
QString monthTotalText(qint64 seconds);

// The avatar ring's colours and glow by lifetime hours.
struct AvatarRingStyle {
  std::array<QColor, 3> colors;
  double glow = 0;
};
AvatarRingStyle avatarRingFor(qint64 lifetimeSeconds);

// The avatar's picture: the plain image when not running (the free mascot when
// empty); while running the studying pose, from 18000 s the fire pose, with
// the pose lookup's fallbacks.
QString profileAvatarImage(const UserProfile& profile);

}  // namespace orv
