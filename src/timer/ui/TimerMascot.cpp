/*
 * Chooses the mascot's pose, pictures and tint from the timer, the pack, the active subject and
 * the theme. buildTimerMascot reads the providers into a plain snapshot that does not follow later
 * changes; the pose it gets from timerMascotPose selects the pictures. focusPoseFor is a separate
 * rule that depends only on its two arguments.
 */
#include "timer/ui/TimerMascot.h"

#include "common/ui/ThemeProvider.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

OrvyPose focusPoseFor(bool isRunning, qint64 elapsedSeconds) {
  if (!isRunning) return OrvyPose::sleeping;
  // The longer limit is tested first, since 10800 s also passes the 7200 s test; 8000 s gives
  // fire.
  if (elapsedSeconds >= 10800) return OrvyPose::exhausted;
  if (elapsedSeconds >= 7200) return OrvyPose::fire;
  return OrvyPose::studying;
}

QStringList poseImageCandidates(const MascotPack& pack, OrvyPose pose) {
  QStringList images;
  const auto add = [&images](const QString& image) {
    if (isMascotImageSource(image) && !images.contains(image)) images.append(image);
  };
  if (auto it = pack.poses.find(pose); it != pack.poses.end()) add(it->second);
  if (auto it = pack.poses.find(OrvyPose::normal); it != pack.poses.end()) add(it->second);
  add(kFreeMascotImage);
  return images;
}

QColor mascotTint(const std::optional<qint64>& activeSubjectColor, const QColor& accent) {
  // The mask keeps the low 32 bits, and fromRgba keeps their alpha: 0x80FF0000 is a
  // half-transparent red.
  if (activeSubjectColor) return QColor::fromRgba(QRgb(quint32(*activeSubjectColor & 0xFFFFFFFF)));
  return accent;
}

TimerMascot buildTimerMascot(const TimerProvider& timer, const MascotProvider& mascot,
                             const StudyDataProvider& studyData, const ThemeProvider& theme,
                             const std::optional<QDateTime>& lastStopAt) {
  TimerMascot m;
  m.isRunning = timer.isRunning();
  m.elapsedSeconds = timer.elapsedSeconds();
  m.pose = timerMascotPose(m.isRunning, m.elapsedSeconds, lastStopAt);
  m.images = poseImageCandidates(mascot.currentPackOrDefault(), m.pose);
  std::optional<qint64> color;
  if (const std::optional<Subject> subject = studyData.activeSubject()) color = subject->colorValue;
  m.tint = mascotTint(color, theme.currentAccent().color);
  return m;
}

}  // namespace orv
