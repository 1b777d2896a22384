#pragma once
// The counts logged after a run of the MCQ or the running activity: questions
// practised and kilometres run, added to today's value of the study log. The
// last logged value of each is remembered (one key each for the installation)
// and preselected the next time.
#include <QList>
#include <QString>

namespace orv {

class Preferences;
class StudyDataProvider;

inline const QString kLastMcqCountKey = QStringLiteral("lastMcqCount");
inline const QString kLastRunningKmKey = QStringLiteral("lastRunningKm");

inline constexpr int kMaxMcqCount = 500;
inline constexpr int kRunningDistanceCount = 201;  // 0.0 to 100.0 km in steps of 0.5

// The count the MCQ picker starts on: the stored last count (50 when none),
// clamped to 0 ... 500.
int initialMcqCount(const Preferences& prefs);
// The picker's distances: i × 0.5 km for i = 0 ... 200.
QList<double> runningDistances();
// The index the distance picker starts on: round(stored km × 2) (0 when none),
// clamped to 0 ... 200.
int initialRunningIndex(const Preferences& prefs);
// "5.0 km"
QString runningDistanceLabel(double km);

// Adds count to today's MCQs (the day taken now), then stores it as the last
// count. False when the preference could not be written (the day's value has
// been added all the same).
bool logMcqs(StudyDataProvider& studyData, Preferences& prefs, qint64 count);
// The same for kilometres run; the study log's cloud sync is started, not awaited.
bool logRunningKm(StudyDataProvider& studyData, Preferences& prefs, double km);

}  // namespace orv
