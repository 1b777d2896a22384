/*
 * Reads and writes the timer's cloud state: the user document, the running session, day statistics
 * and leaderboard entries. TimerCloud supplies do-nothing defaults, and StoreTimerCloud carries
 * the same operations out on a DocumentStore. Outgoing data passes through map builders such as
 * toMap and dayWriteMap, incoming snapshots through dayStatsOf and remoteSessionOf, which keeps
 * the field names in the helpers. Writes are merges, so fields they do not name stay as they are.
 * mergeUserDocument and transactDayStats use transactions, because what they write can depend on
 * what is stored.
 */
#include "timer/TimerCloud.h"

#include "common/Clock.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/ScoreClock.h"

namespace orv {

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::DocumentStore;
using cloud::Map;
using cloud::Value;

// ---------------------------------------------------------------------------
// No cloud: nothing is read or written.

TimerCloud::~TimerCloud() = default;

// nullopt is also what StoreTimerCloud returns for a missing document, so a caller cannot tell "no
// cloud" from "nothing stored" by this result.
QCoro::Task<std::optional<QVariantMap>> TimerCloud::readUserDocument(auth::AuthUser) { co_return std::nullopt; }
QCoro::Task<void> TimerCloud::mergeUserDocument(auth::AuthUser, QVariantMap) { co_return; }
QCoro::Task<void> TimerCloud::writeSessionAnchor(auth::AuthUser, SessionAnchorWrite) { co_return; }
std::unique_ptr<cloud::ListenerRegistration> TimerCloud::listenSessionAnchor(auth::AuthUser, QObject*,
                                                                             SessionCallback, ErrorCallback) {
  return nullptr;
}
std::unique_ptr<cloud::ListenerRegistration> TimerCloud::listenDayStats(auth::AuthUser, QString, QObject*,
                                                                        DayCallback, ErrorCallback) {
  return nullptr;
}
QCoro::Task<std::optional<DayStats>> TimerCloud::transactDayStats(auth::AuthUser, QString, DayDecision) {
  co_return std::nullopt;
}
QCoro::Task<QList<std::pair<QString, DayStats>>> TimerCloud::readAllDayStats(auth::AuthUser) { co_return {}; }
QCoro::Task<void> TimerCloud::writeDayStats(auth::AuthUser, QList<std::pair<QString, DayWrite>>) { co_return; }
QCoro::Task<void> TimerCloud::writeManualDayTotal(auth::AuthUser, QString, qint64) { co_return; }
QCoro::Task<void> TimerCloud::writeLeaderboardEntry(QString, QString, QVariantMap) { co_return; }
QCoro::Task<void> TimerCloud::removeLeaderboardEntry(QString, QString) { co_return; }

// ---------------------------------------------------------------------------
// The cloud document store

namespace {

// Number of day writes at which writeDayStats commits a batch and starts the next.
constexpr int kTimerBatchLimit = 400;

QString userDoc(const QString& uid) { return cloud::userDocPath(uid); }
QString sessionDoc(const QString& uid) {
  return cloud::userSubPath(uid, {QStringLiteral("currentSession"), QStringLiteral("state")});
}
QString dayDoc(const QString& uid, const QString& day) {
  return cloud::userSubPath(uid, {QStringLiteral("dailyStats"), day});
}
QString dayCollection(const QString& uid) {
  return cloud::userSubPath(uid, {QStringLiteral("dailyStats")});
}

// Declared ahead because toMap and toValue call each other for nested maps.
Value toValue(const QVariant& v);

Map toMap(const QVariantMap& fields) {
  Map m;
  for (auto it = fields.begin(); it != fields.end(); ++it) m.set(it.key(), toValue(it.value()));
  return m;
}

Value toValue(const QVariant& v) {
  // An absent value becomes an empty Value, the same one sessionAnchorMap writes for a session
  // without a subject.
  if (!v.isValid() || v.isNull()) return {};
  // The listed integer kinds are widened to qint64, so they stay integers in the store; dayStatsOf
  // later tells integers from reals. Lists and maps are converted element by element to any depth.
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return qint64(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString();
    case QMetaType::QStringList: return Value::fromStringList(v.toStringList());
    case QMetaType::QVariantList: {
      cloud::Array a;
      for (const QVariant& e : v.toList()) a.push_back(toValue(e));
      return a;
    }
    case QMetaType::QVariantMap: return toMap(v.toMap());
    default:
      // One unsupported element inside a nested list or map fails the whole conversion. Callers
      // convert before they write, so no partial document is sent.
      throw CloudError(QStringLiteral("invalid-argument"),
                       QStringLiteral("A value of type %1 cannot be stored.").arg(QString::fromLatin1(v.typeName())));
  }
}

// A number of any kind as a whole number; nullopt for anything else.
std::optional<qint64> wholeNumber(const Value& v) {
  // Integers are tried first because going through double would lose precision above 2^53; a real
  // is cut toward zero, so 90.7 gives 90.
  if (auto i = v.asInt()) return i;
  if (auto d = v.asNumber()) return qint64(*d);
  return std::nullopt;
}

// Reads a day leniently: a bad field costs its own value, not the whole day. A missing number
// keeps the default of DayStats.
DayStats dayStatsOf(const Map& data) {
  DayStats s;
  auto number = [&](const char* field, qint64& out) {
    const Value* v = data.find(QString::fromLatin1(field));
    if (!v) return;
    // A field that is present but not an integer clears the flag even when its value is usable:
    // 90.0 is read as 90 with integerFields false, and text is read as 0.
    if (!v->isInt()) s.integerFields = false;
    out = wholeNumber(*v).value_or(0);
  };
  number("totalSeconds", s.totalSeconds);
  number("longestSession", s.longestSession);
  if (const Value* h = data.find(QStringLiteral("hourlyString")); h && h->isString()) {
    // The flag tells an empty stored string from a missing or non-text one.
    s.hasHourlyString = true;
    s.hourlyString = *h->asString();
  }
  s.correctedAt = wholeNumber(data.value(QStringLiteral("correctedAt"))).value_or(0);
  return s;
}

// Sets just the fields that hold a value. With the merge used by its callers, an unset field keeps
// what is stored, while a field set to 0 overwrites it. The server's time is stamped on each
// write.
Map dayWriteMap(const DayWrite& w) {
  Map m;
  if (w.totalSeconds) m.set(QStringLiteral("totalSeconds"), *w.totalSeconds);
  if (w.longestSession) m.set(QStringLiteral("longestSession"), *w.longestSession);
  if (w.hourlyString) m.set(QStringLiteral("hourlyString"), *w.hourlyString);
  if (w.correctedAt) m.set(QStringLiteral("correctedAt"), *w.correctedAt);
  m.set(QStringLiteral("timestamp"), Value::serverTimestamp());
  return m;
}

std::optional<qint64> timestampMs(const Value& v) {
  if (v.isTimestamp() || v.isInt()) return v.toEpochMs();
  return std::nullopt;
}

// Missing fields read as a stopped session with 0 seconds. The two times stay optional, so "no
// time known" is not mistaken for the epoch.
RemoteSession remoteSessionOf(const Map& data) {
  RemoteSession r;
  r.isRunning = data.value(QStringLiteral("isRunning")).toBool(false);
  r.accumulatedSeconds = wholeNumber(data.value(QStringLiteral("accumulatedSeconds"))).value_or(0);
  if (auto s = data.value(QStringLiteral("subjectId")).asString()) r.subjectId = *s;
  r.runStartedAtMs = timestampMs(data.value(QStringLiteral("runStartedAt")));
  r.lastHeartbeatMs = timestampMs(data.value(QStringLiteral("lastHeartbeat")));
  r.mode = data.value(QStringLiteral("mode")).toString();
  r.lastDeviceId = data.value(QStringLiteral("lastDeviceId")).toString();
  return r;
}

// (Maps are built outside the coroutines: GCC 12 miscompiles string literals
// inside braced initialisers in a coroutine body.)
Map sessionAnchorMap(const SessionAnchorWrite& a) {
  // All fields are written each time because the write is a merge: leaving out subjectId or
  // runStartedAt would keep the previous run's value, so an empty Value replaces it. While
  // running, each write sets runStartedAt to the server's present time, which does not depend on
  // the device's clock.
  return Map{{QStringLiteral("isRunning"), a.isRunning},
             {QStringLiteral("accumulatedSeconds"), a.accumulatedSeconds},
             {QStringLiteral("subjectId"), a.subjectId ? Value(*a.subjectId) : Value()},
             {QStringLiteral("runStartedAt"), a.isRunning ? Value::serverTimestamp() : Value()},
             {QStringLiteral("mode"), a.mode},
             {QStringLiteral("lastDeviceId"), a.lastDeviceId},
             {QStringLiteral("lastHeartbeat"), Value::serverTimestamp()}};
}

Map manualTotalMap(qint64 seconds) { return Map{{QStringLiteral("totalSeconds"), seconds}}; }

Map leaderboardMap(const QVariantMap& fields) {
  Map m = toMap(fields);
  m.set(QStringLiteral("timestamp"), Value::serverTimestamp());
  return m;
}

QString boardDoc(const QString& collection, const QString& id) { return cloud::joinPath({collection, id}); }

// Note the spelling: "daily_stats" is a different collection from the "dailyStats" of dayDoc, so a
// total written here does not show up in readAllDayStats or listenDayStats.
QString manualTotalDoc(const QString& uid, const QString& day) {
  return cloud::userSubPath(uid, {QStringLiteral("daily_stats"), day});
}

// Flattens a cloud error to one text such as "unavailable: No cloud store is open." and tolerates
// an empty callback.
cloud::ErrorCallback errorCallback(TimerCloud::ErrorCallback onError) {
  return [onError = std::move(onError)](const CloudError& e) {
    if (onError) onError(e.code() + QStringLiteral(": ") + e.message());
  };
}

}  // namespace

// Guards the operations that need a store. Inside a coroutine the throw reaches whoever awaits the
// task; the listeners use store_ directly and return null instead.
DocumentStore& StoreTimerCloud::store() const {
  if (!store_) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("No cloud store is open."));
  return *store_;
}

// The user is taken by value, as in the other coroutines here, so the coroutine keeps its own copy
// while suspended.
QCoro::Task<std::optional<QVariantMap>> StoreTimerCloud::readUserDocument(auth::AuthUser user) {
  const DocumentSnapshot doc = co_await store().getDocument(userDoc(user.uid));
  if (!doc.exists) co_return std::nullopt;
  co_return Value(doc.data).toVariant().toMap();
}

namespace {
// The user document as a merge of fields leaves the score fields.
Map withScoreOf(Map stored, const Map& fields) {
  // The score may sit at the top level, inside preferences, or in both, so each place is overlaid
  // separately. The result serves to compute the score after the merge and is not itself written.
  const QString score = QStringLiteral("synapseScore"), prefs = QStringLiteral("preferences");
  if (fields.contains(score)) stored.set(score, fields.value(score));
  if (fields.value(prefs).map().contains(score)) {
    Map p = stored.value(prefs).map();
    p.set(score, fields.value(prefs).map().value(score));
    stored.set(prefs, p);
  }
  return stored;
}
}  // namespace

// Merges fields into the user document. Without a score this is a plain merge; with one, a
// transaction compares it with the stored score so that the score clock can move in the same
// write. If the server cannot be reached, the fields other than the score are still written.
QCoro::Task<void> StoreTimerCloud::mergeUserDocument(auth::AuthUser user, QVariantMap fields) {
  const QString path = userDoc(user.uid);
  Map data = toMap(fields);
  const bool carriesScore = data.contains(QStringLiteral("synapseScore")) ||
                            data.value(QStringLiteral("preferences")).map().contains(QStringLiteral("synapseScore"));
  if (!carriesScore) {
    co_await store().setMerge(path, data);
    co_return;
  }
  // A score that grows moves its clock by the points gained since the stored
  // value (the back end refuses a gain without it); a score with no clock yet
  // counts from a day back.
  const qint64 nowMs = Clock::instance().nowMs();
  auto body = [path, data, nowMs](cloud::Transaction& tx) -> QCoro::Task<void> {
    const DocumentSnapshot doc = co_await tx.get(path);
    const Map stored = doc.exists ? doc.data : Map();
    // Score after the merge minus score before it: 100 stored and 103 written give a gain of 3. A
    // missing document counts as an empty map.
    const qint64 gain = cloud::documentScore(withScoreOf(stored, data)) - cloud::documentScore(stored);
    Map write = data;
    // An equal or lower score leaves the clock untouched.
    if (gain > 0) {
      const Value& clock = stored.value(cloud::scoreClockField());
      // With a gain of 3 the clock becomes its stored value plus 3 * kScoreMsPerPoint. Without an
      // integer clock the same amount is added to nowMs - kScoreDayMs.
      const qint64 from = clock.isInt() ? *clock.asInt() : nowMs - cloud::kScoreDayMs;
      write.set(cloud::scoreClockField(), from + gain * cloud::kScoreMsPerPoint);
    }
    tx.set(path, write, cloud::SetOptions::Merge());
  };
  try {
    co_await store().runTransaction(body);
    co_return;
  } catch (const CloudError& e) {
    // Other errors, such as a refused write, go to the caller. The fallback stands after the
    // handler because co_await is not allowed inside a catch block.
    if (e.code() != QLatin1String("unavailable")) throw;
  }
  // Out of reach of the server, which must see the stored score to take a
  // gain: the rest waits with the store's other offline writes, and the score
  // and its scored day go with the next write that reaches the server.
  Map rest = data;
  rest.remove(QStringLiteral("synapseScore"));
  Map prefs = rest.value(QStringLiteral("preferences")).map();
  // Both keys leave together, so the scored day is not stored without its score.
  prefs.remove(QStringLiteral("synapseScore"));
  prefs.remove(QStringLiteral("lastSynapseScoreDateStr"));
  // An emptied map is dropped: preferences holding just a score of 12 leave nothing to write,
  // while a themeMode beside it would still be sent.
  if (prefs.isEmpty())
    rest.remove(QStringLiteral("preferences"));
  else if (rest.contains(QStringLiteral("preferences")))
    rest.set(QStringLiteral("preferences"), std::move(prefs));
  if (!rest.isEmpty()) co_await store().setMerge(path, std::move(rest));
}

QCoro::Task<void> StoreTimerCloud::writeSessionAnchor(auth::AuthUser user, SessionAnchorWrite anchor) {
  co_await store().setMerge(sessionDoc(user.uid), sessionAnchorMap(anchor));
}

namespace {
// A live listener on one document whose states reach onNext converted by
// `read` (nullopt for a missing document); null without a store.
template <typename T, typename Read>
std::unique_ptr<cloud::ListenerRegistration> listenConverted(DocumentStore* store, const QString& path,
                                                             QObject* context,
                                                             std::function<void(const std::optional<T>&)> onNext,
                                                             TimerCloud::ErrorCallback onError, Read read) {
  // A null result matches the base class, so callers handle a missing store and no cloud alike.
  if (!store) return nullptr;
  auto deliver = [onNext = std::move(onNext), read](const DocumentSnapshot& doc) {
    // onNext is called unchecked, unlike the error callback, so it must hold a function.
    onNext(doc.exists ? std::optional<T>(read(doc.data)) : std::nullopt);
  };
  return std::make_unique<cloud::ListenerRegistration>(
      store->listenDocument(path, context, std::move(deliver), errorCallback(std::move(onError))));
}
}  // namespace

std::unique_ptr<cloud::ListenerRegistration> StoreTimerCloud::listenSessionAnchor(auth::AuthUser user,
                                                                                  QObject* context,
                                                                                  SessionCallback onNext,
                                                                                  ErrorCallback onError) {
  return listenConverted<RemoteSession>(store_, sessionDoc(user.uid), context,
                                        std::move(onNext), std::move(onError), remoteSessionOf);
}

std::unique_ptr<cloud::ListenerRegistration> StoreTimerCloud::listenDayStats(auth::AuthUser user, QString dayKey,
                                                                             QObject* context, DayCallback onNext,
                                                                             ErrorCallback onError) {
  return listenConverted<DayStats>(store_, dayDoc(user.uid, dayKey), context,
                                   std::move(onNext), std::move(onError), dayStatsOf);
}

// Reads a day and lets decide choose the write in the same transaction, so the decision rests on
// the stored state. The result is the day as read before that write, not after it.
QCoro::Task<std::optional<DayStats>> StoreTimerCloud::transactDayStats(auth::AuthUser user, QString dayKey,
                                                                       DayDecision decide) {
  const QString path = dayDoc(user.uid, dayKey);
  // The body returns nothing, so it passes the day out through this shared slot. Each run
  // overwrites the slot, and the last run's reading is returned.
  auto read = std::make_shared<std::optional<DayStats>>();
  auto body = [path, read, decide](cloud::Transaction& tx) -> QCoro::Task<void> {
    const DocumentSnapshot doc = co_await tx.get(path);
    *read = doc.exists ? std::optional<DayStats>(dayStatsOf(doc.data)) : std::nullopt;
    // decide is called on each run of the body and gets nullopt for a missing day; when it returns
    // nothing, the day is left unwritten.
    if (auto write = decide(*read)) tx.set(path, dayWriteMap(*write), cloud::SetOptions::Merge());
  };
  co_await store().runTransaction(body);
  co_return *read;
}

QCoro::Task<QList<std::pair<QString, DayStats>>> StoreTimerCloud::readAllDayStats(auth::AuthUser user) {
  const cloud::QuerySnapshot docs = co_await store().getQuery(cloud::Query(dayCollection(user.uid)));
  QList<std::pair<QString, DayStats>> out;
  // The document id is the day key, as dayDoc builds the path from it.
  for (const DocumentSnapshot& doc : docs.docs) out.append({doc.id, dayStatsOf(doc.data)});
  co_return out;
}

// Splits the days into batches: 850 days are committed as 400, 400 and 50. Each batch is a commit
// of its own, so when a later one fails, the earlier days stay written and the error ends the
// loop.
QCoro::Task<void> StoreTimerCloud::writeDayStats(auth::AuthUser user, QList<std::pair<QString, DayWrite>> days) {
  DocumentStore& s = store();
  cloud::WriteBatch batch;
  for (const auto& [day, write] : days) {
    batch.set(dayDoc(user.uid, day), dayWriteMap(write), cloud::SetOptions::Merge());
    if (batch.size() >= kTimerBatchLimit) {
      // exchange hands the full batch over and leaves an empty one for the following days.
      co_await s.commit(std::exchange(batch, {}));
    }
  }
  // Skips an empty commit when there were no days or their number is a multiple of the limit.
  if (!batch.isEmpty()) co_await s.commit(std::move(batch));
}

QCoro::Task<void> StoreTimerCloud::writeManualDayTotal(auth::AuthUser user, QString dayKey, qint64 seconds) {
  co_await store().setMerge(manualTotalDoc(user.uid, dayKey), manualTotalMap(seconds));
}

QCoro::Task<void> StoreTimerCloud::writeLeaderboardEntry(QString collection, QString docId, QVariantMap fields) {
  // The entry is a merge too, so fields absent from this map survive; removeLeaderboardEntry
  // deletes the whole document.
  co_await store().setMerge(boardDoc(collection, docId), leaderboardMap(fields));
}

QCoro::Task<void> StoreTimerCloud::removeLeaderboardEntry(QString collection, QString docId) {
  co_await store().remove(boardDoc(collection, docId));
}

}  // namespace orv
