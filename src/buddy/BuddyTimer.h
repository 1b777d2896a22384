#pragma once
// What the study buddy reads of the study timer, behind one small interface:
// the live status publication and the challenge progress read today's
// finished total, the running segment and its subject. TimerBuddySource is the
// one place that reads TimerProvider.
#include <QObject>
#include <QString>

namespace orv {

class TimerProvider;

struct BuddyTimerReading {
  qint64 todayTotal = 0;      // today's finished segments, whole seconds
  qint64 segmentSeconds = 0;  // the running segment, 0 when none runs
  bool running = false;
  QString subjectId;  // subject of the running segment (empty: none)
};

class BuddyTimerSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~BuddyTimerSource() override = default;
  virtual BuddyTimerReading read() const = 0;

 Q_SIGNALS:
  // After every change of the timer (every second while it runs).
  void changed();
};

class TimerBuddySource final : public BuddyTimerSource {
 public:
  explicit TimerBuddySource(TimerProvider& timer, QObject* parent = nullptr);
  BuddyTimerReading read() const override;

 private:
  TimerProvider& timer_;
};

}  // namespace orv
