#pragma once
// The cloud side of the study timer: document I/O of the user's timer
// documents. TimerProvider holds every rule (what to write, how figures merge,
// when to stop) and calls these only for a cloud user (signed in and not
// anonymous). The base class does nothing, so the timer then lives on the local
// preference store alone; StoreTimerCloud works on the cloud document store.
//
// Documents:
//   users/{uid}                        readUserDocument / mergeUserDocument
//   users/{uid}/currentSession/state   writeSessionAnchor / listenSessionAnchor
//   users/{uid}/dailyStats/{day}       listenDayStats / transactDayStats /
//                                      readAllDayStats / writeDayStats
//   users/{uid}/daily_stats/{day}      writeManualDayTotal
//   leaderboard_{daily,weekly,monthly} writeLeaderboardEntry / removeLeaderboardEntry
// Awaitable calls throw on failure; the provider catches and prints.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/auth/AuthService.h"

namespace orv {

namespace cloud {
class DocumentStore;
class ListenerRegistration;
}  // namespace cloud

// The session anchor as a device writes it.
struct SessionAnchorWrite {
  bool isRunning = false;
  qint64 accumulatedSeconds = 0;
  std::optional<QString> subjectId;
  QString mode;  // "pomodoro" / "stopwatch"
  QString lastDeviceId;
  // runStartedAt and lastHeartbeat are the server's time of the write.
};

// The session anchor as delivered (every field with its default when missing).
struct RemoteSession {
  bool isRunning = false;
  qint64 accumulatedSeconds = 0;
  std::optional<QString> subjectId;
  std::optional<qint64> runStartedAtMs;
  std::optional<qint64> lastHeartbeatMs;
  QString mode;
  QString lastDeviceId;
};

// The figures of a day document as read. Numbers stored as any number read as
// whole numbers; a missing field reads as 0 (the hourly text as empty).
struct DayStats {
  qint64 totalSeconds = 0;
  qint64 longestSession = 0;
  bool hasHourlyString = false;
  QString hourlyString;
  // The correction mark: epoch ms of the last exact (lowering) write of the
  // day's total, 0 when the day was never corrected.
  qint64 correctedAt = 0;
  // False when totalSeconds or longestSession is present but not an integer
  // (the full sync skips such a document).
  bool integerFields = true;
};

// Fields to merge into a day document; unset fields are left as they are. The
// write adds `timestamp` = server time.
struct DayWrite {
  std::optional<qint64> totalSeconds;
  std::optional<qint64> longestSession;
  std::optional<QString> hourlyString;
  std::optional<qint64> correctedAt;
};

class TimerCloud {
 public:
  virtual ~TimerCloud();

  // users/{uid}: the document's fields (nullopt when it does not exist). Values
  // come as QVariant: qlonglong integers, doubles, QString, bool, QVariantList,
  // QVariantMap, and a null QVariant for null.
  virtual QCoro::Task<std::optional<QVariantMap>> readUserDocument(auth::AuthUser user);
  // Merge-writes fields into users/{uid} (nested maps merge key by key; a null
  // QVariant writes null).
  virtual QCoro::Task<void> mergeUserDocument(auth::AuthUser user, QVariantMap fields);

  // Merge-writes all seven fields of the session anchor.
  virtual QCoro::Task<void> writeSessionAnchor(auth::AuthUser user, SessionAnchorWrite anchor);
  using SessionCallback = std::function<void(const std::optional<RemoteSession>&)>;  // nullopt: no document
  using ErrorCallback = std::function<void(const QString& error)>;
  // Live listener on the session anchor; null when there is no cloud.
  virtual std::unique_ptr<cloud::ListenerRegistration> listenSessionAnchor(auth::AuthUser user, QObject* context,
                                                                           SessionCallback onNext,
                                                                           ErrorCallback onError);

  using DayCallback = std::function<void(const std::optional<DayStats>&)>;  // nullopt: no document
  virtual std::unique_ptr<cloud::ListenerRegistration> listenDayStats(auth::AuthUser user, QString dayKey,
                                                                      QObject* context, DayCallback onNext,
                                                                      ErrorCallback onError);
  // Reads the day document inside a transaction and writes what decide returns
  // for it (nothing for nullopt). decide may run more than once (contention);
  // the result is the document as read by the attempt that committed.
  using DayDecision = std::function<std::optional<DayWrite>(const std::optional<DayStats>&)>;
  virtual QCoro::Task<std::optional<DayStats>> transactDayStats(auth::AuthUser user, QString dayKey,
                                                                DayDecision decide);
  // Every day document whose id is a day key, by id.
  virtual QCoro::Task<QList<std::pair<QString, DayStats>>> readAllDayStats(auth::AuthUser user);
  // Merge-writes several day documents at once (in batches).
  virtual QCoro::Task<void> writeDayStats(auth::AuthUser user, QList<std::pair<QString, DayWrite>> days);
  // The older per-day collection: users/{uid}/daily_stats/{day}.totalSeconds.
  virtual QCoro::Task<void> writeManualDayTotal(auth::AuthUser user, QString dayKey, qint64 seconds);

  // collection/docId of a leaderboard; the write adds `timestamp` = server time.
  virtual QCoro::Task<void> writeLeaderboardEntry(QString collection, QString docId, QVariantMap fields);
  virtual QCoro::Task<void> removeLeaderboardEntry(QString collection, QString docId);
};

// Reads and writes the documents above in a cloud document store.
class StoreTimerCloud final : public TimerCloud {
 public:
  // store: not owned; null when no cloud store could be opened (then every
  // call fails with "unavailable" and listeners do not start).
  explicit StoreTimerCloud(cloud::DocumentStore* store) : store_(store) {}

  QCoro::Task<std::optional<QVariantMap>> readUserDocument(auth::AuthUser user) override;
  QCoro::Task<void> mergeUserDocument(auth::AuthUser user, QVariantMap fields) override;
  QCoro::Task<void> writeSessionAnchor(auth::AuthUser user, SessionAnchorWrite anchor) override;
  std::unique_ptr<cloud::ListenerRegistration> listenSessionAnchor(auth::AuthUser user, QObject* context,
                                                                   SessionCallback onNext,
                                                                   ErrorCallback onError) override;
  std::unique_ptr<cloud::ListenerRegistration> listenDayStats(auth::AuthUser user, QString dayKey, QObject* context,
                                                              DayCallback onNext, ErrorCallback onError) override;
  QCoro::Task<std::optional<DayStats>> transactDayStats(auth::AuthUser user, QString dayKey,
                                                        DayDecision decide) override;
  QCoro::Task<QList<std::pair<QString, DayStats>>> readAllDayStats(auth::AuthUser user) override;
  QCoro::Task<void> writeDayStats(auth::AuthUser user, QList<std::pair<QString, DayWrite>> days) override;
  QCoro::Task<void> writeManualDayTotal(auth::AuthUser user, QString dayKey, qint64 seconds) override;
  QCoro::Task<void> writeLeaderboardEntry(QString collection, QString docId, QVariantMap fields) override;
  QCoro::Task<void> removeLeaderboardEntry(QString collection, QString docId) override;

 private:
  cloud::DocumentStore& store() const;
  cloud::DocumentStore* store_;
};

}  // namespace orv
