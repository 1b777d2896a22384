#pragma once
// What the rooms read of the user's own state to mirror it into every joined
// room: the timer (today's seconds, running state, task, score, day-offs) and
// the equipped mascot. All reads of the timer and the mascot holders are in
// AppRoomSources, so a change of their fields is absorbed in one place.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orv {

class MascotProvider;
class StudyDataProvider;
class TimerProvider;

struct RoomTimerReading {
  qint64 todaySeconds = 0;  // today's finished seconds plus the running segment's
  bool isRunning = false;
  QString task = QStringLiteral("General Study");
  qint64 score = 0;
  QStringList dayOffs;  // "yyyy-MM-dd", sorted
};

// The daily trackers of one day, for the group challenges' progress.
struct RoomTrackerReading {
  qint64 mcqs = 0;
  double runningKm = 0;
  // The workout activity's seconds of the day in the study log. On the device
  // that runs the timer they already hold the running segment (the timer
  // credits each counted second to the log), so nothing is added to them.
  qint64 workoutSeconds = 0;
};

struct RoomMascotReading {
  QString packId;
  QString normalImage;             // the pack's image for the normal pose
  QMap<QString, QString> poses;    // pose name → image path
};

class RoomSources : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~RoomSources() override = default;
  virtual RoomTimerReading timer() const = 0;
  virtual RoomMascotReading mascot() const = 0;
  // The trackers of the day "yyyy-MM-dd" (all 0 unless a source keeps them).
  virtual RoomTrackerReading trackers(const QString& dayKey) const {
    Q_UNUSED(dayKey);
    return {};
  }

 Q_SIGNALS:
  // The timer's run (running, task) or day figures (today's total, score,
  // day-offs) changed.
  void timerChanged();
  // A second of the running segment passed (the reading's todaySeconds grew).
  void timerTicked();
  // A mascot or study-data change.
  void profileDataChanged();
};

// The app's holders.
class AppRoomSources final : public RoomSources {
 public:
  AppRoomSources(TimerProvider& timer, MascotProvider& mascot, StudyDataProvider& studyData);
  RoomTimerReading timer() const override;
  RoomMascotReading mascot() const override;
  RoomTrackerReading trackers(const QString& dayKey) const override;

 private:
  TimerProvider& timer_;
  MascotProvider& mascot_;
  StudyDataProvider& studyData_;
};

}  // namespace orv
