#pragma once
// The cloud side of the study timer. TimerProvider calls these only for a cloud
// user (signed in and not anonymous); the default implementation does nothing,
// so the timer then lives on the local preference store alone.
//
// Two kinds of calls:
// - Document I/O of users/{uid} (readUserDocument, mergeUserDocument): the timer
//   builds and reads the fields itself (settings map, day-offs, score, seasons).
// - Whole operations on the session anchor users/{uid}/currentSession/state,
//   the day documents users/{uid}/dailyStats/{day} and the leaderboards, which
//   work on the provider's public fields and methods. Each catches and prints
//   its own failures unless its comment says it throws.
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/auth/AuthService.h"

namespace orv {

class TimerProvider;

class TimerCloud {
 public:
  virtual ~TimerCloud();

  // users/{uid}: the document's fields (nullopt when it does not exist). Values
  // come as QVariant: qlonglong integers, doubles, QString, bool, QVariantList,
  // QVariantMap, and a null QVariant for null. Throws on failure.
  virtual QCoro::Task<std::optional<QVariantMap>> readUserDocument(auth::AuthUser user);
  // Merge-writes fields into users/{uid} (nested maps merge key by key; a null
  // QVariant writes null). Throws on failure.
  virtual QCoro::Task<void> mergeUserDocument(auth::AuthUser user, QVariantMap fields);

  // Session anchor: merge-writes the seven anchor fields; reports its own failure.
  virtual void pushCurrentSessionAnchor(TimerProvider& timer, auth::AuthUser user, qint64 seconds, bool running,
                                        std::optional<QString> subjectId);
  // Starts the live listener on the session anchor (sets timer.sessionSubscription
  // and timer.sessionUserId) unless one for this user is set.
  virtual void listenCurrentSession(TimerProvider& timer, auth::AuthUser user);

  // Today's day document: starts the live listener that raises the local figures
  // (sets timer.todayStatsSubscription, todayStatsDayKey and todayStatsUserId).
  virtual void listenTodayStats(TimerProvider& timer, auth::AuthUser user);
  // Merges the day's figures into its day document by maximum, raises the local
  // total to the document's, saves the day, then writes or removes the
  // leaderboard entries. Called only for the provider's currentDayKey.
  virtual QCoro::Task<void> syncDailyStatsToCloud(TimerProvider& timer, auth::AuthUser user, QString dayKey,
                                                  bool force);
  // Full sync: uploads every locally held day, reads every day document back,
  // writes the per-day keys and fills dayMap (date -> finished seconds), which
  // holds the local "total_" keys on entry.
  virtual QCoro::Task<void> syncDailyTotals(TimerProvider& timer, auth::AuthUser user, QMap<QDate, qint64>& dayMap);
  // The load-time correction of an impossible day: zeroes the day document and
  // removes the day's daily leaderboard entry.
  virtual QCoro::Task<void> resetDayInCloud(TimerProvider& timer, auth::AuthUser user, QString dayKey);
  // The manual day edits: merge-writes users/{uid}/daily_stats/{day}.totalSeconds. Throws on failure.
  virtual QCoro::Task<void> writeManualDayTotal(auth::AuthUser user, QString dayKey, qint64 seconds);
};

}  // namespace orv
