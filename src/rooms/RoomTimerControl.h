#pragma once
// What the room screen's timer bar reads of and does to the user's own timer:
// the running state, the running segment's seconds, today's finished total,
// the subject and the subjects to switch to; start, stop and switch. All reads
// of the timer and the study data for the bar are in AppRoomTimerControl.
#include <QObject>
#include <QString>
#include <QList>
#include <optional>

namespace orv {

class StudyDataProvider;
class TimerProvider;

struct RoomTimerBarReading {
  bool running = false;
  qint64 elapsedSeconds = 0;  // the running segment
  qint64 todayTotal = 0;      // today's finished segments
  std::optional<QString> subjectId;
};

struct RoomSubjectChoice {
  QString id;
  QString name;
  qint64 colorValue = 0xFFFFFFFF;  // 32-bit ARGB
};

class RoomTimerControl : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~RoomTimerControl() override = default;
  virtual RoomTimerBarReading reading() const = 0;
  virtual QList<RoomSubjectChoice> selectableSubjects() const = 0;
  // Starts the timer as it is (its current subject and task).
  virtual void startTimer() = 0;
  virtual void stopTimer() = 0;
  virtual void setSelectedSubject(const QString& subjectId) = 0;

 Q_SIGNALS:
  // A notification of the timer or of the study data.
  void changed();
};

class AppRoomTimerControl final : public RoomTimerControl {
 public:
  AppRoomTimerControl(TimerProvider& timer, StudyDataProvider& studyData, QObject* parent = nullptr);
  RoomTimerBarReading reading() const override;
  QList<RoomSubjectChoice> selectableSubjects() const override;
  void startTimer() override;
  void stopTimer() override;
  void setSelectedSubject(const QString& subjectId) override;

 private:
  TimerProvider& timer_;
  StudyDataProvider& studyData_;
};

}  // namespace orv
