#pragma once
// Injectable time source. Every state holder reads wall time, the local time
// zone and its timers through a Clock so that midnight, streaks, staleness and
// pomodoro ends can be driven by tests without sleeping.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <memory>

namespace orv {

// A timer created by a Clock. Behaves like a QTimer: start(ms) (re)arms it,
// timeout() fires on the owning thread, single-shot timers disarm after firing.
class ClockTimer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~ClockTimer() override = default;
  virtual void start(qint64 intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual void setSingleShot(bool singleShot) = 0;
  virtual qint64 intervalMs() const = 0;
 Q_SIGNALS:
  void timeout();
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time, epoch milliseconds.
  virtual qint64 nowMs() const = 0;
  virtual QTimeZone timeZone() const = 0;
  // A new timer; the caller owns it (give it a QObject parent or keep the pointer).
  virtual std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) = 0;

  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), timeZone()); }
  QDateTime toLocal(qint64 epochMs) const { return QDateTime::fromMSecsSinceEpoch(epochMs, timeZone()); }
  QDate today() const { return now().date(); }
  // Epoch ms of the first instant of the given local date: midnight, or the
  // first time after it where a clock change skips midnight itself.
  qint64 startOfDayMs(QDate date) const { return date.startOfDay(timeZone()).toMSecsSinceEpoch(); }

  // The process-wide clock: a SystemClock unless a test installed another.
  static Clock& instance();
  // Installs clock as the process-wide clock (not owned); nullptr restores the system clock.
  static void setInstance(Clock* clock);
};

// Real time and real QTimers.
class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override;
  QTimeZone timeZone() const override;
  std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) override;
};

}  // namespace orv
