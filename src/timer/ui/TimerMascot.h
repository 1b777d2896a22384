#pragma once
// The mascot of the timer page and of the focus view: the pose that follows the
// run, the pictures to show for it (best first, so a picture that cannot be
// shown falls back instead of leaving a hole) and the tint of the card.
#include <QColor>
#include <QDateTime>
#include <QStringList>
#include <optional>

#include "progression/MascotPack.h"

namespace orv {

class MascotProvider;
class StudyDataProvider;
class ThemeProvider;
class TimerProvider;

// The focus view's pose: sleeping while stopped; while running exhausted from
// 10800 s of the segment, fire from 7200 s, else studying.
OrvyPose focusPoseFor(bool isRunning, qint64 elapsedSeconds);

// The images to try for a pose of a pack, best first: the pose's own image, the
// pack's normal image, then the free mascot. Texts that are not usable image
// sources (see isMascotImageSource) are skipped and repeats dropped, so the list
// is never empty and always ends with the free mascot.
QStringList poseImageCandidates(const MascotPack& pack, OrvyPose pose);

// The card's tint: the active subject's colour (32-bit ARGB) when there is an
// active subject, else the accent colour.
QColor mascotTint(const std::optional<qint64>& activeSubjectColor, const QColor& accent);

// What the timer page's mascot card draws.
struct TimerMascot {
  OrvyPose pose = OrvyPose::sleeping;
  QStringList images;  // poseImageCandidates of the equipped pack (or the default one)
  QColor tint;
  bool isRunning = false;
  qint64 elapsedSeconds = 0;
};

// Reads the holders now: the equipped pack (the default pack when the id names
// none), the pose of timerMascotPose with lastStopAt, the active subject's
// colour or the theme's accent.
TimerMascot buildTimerMascot(const TimerProvider& timer, const MascotProvider& mascot,
                             const StudyDataProvider& studyData, const ThemeProvider& theme,
                             const std::optional<QDateTime>& lastStopAt);

}  // namespace orv
