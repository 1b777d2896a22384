// RoomProvider: creation, preferences, sign-in changes, restoring saved rooms,
// the user-document listener and the mirror triggers. Joining and leaving are
// in RoomJoin.cpp, the mirror passes in RoomMirror.cpp.
#include "rooms/RoomProvider.h"

#include <qcoro/qcorosignal.h>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "rooms/RoomSources.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {
constexpr qint64 kPeriodicRoomSyncMs = 120000;
// Used by both onTimerTicked and onTimerStateChanged. The two checks must share one interval, or
// the tick's early return would disagree with the decision that follows it.
constexpr qint64 kTimerSyncIntervalMs = 60000;
constexpr qint64 kProfileSyncIntervalMs = 15000;

// Takes its arguments by value because the frame outlives the call that started it. Nobody awaits
// the result, so both handlers are needed: the second catches what does not derive from
// std::exception.
QCoro::Task<void> roomsReportFailure(QCoro::Task<void> task, QString reason, CustomKeys keys) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    reportError(e, QString(), reason, keys);
  } catch (...) {
    reportError(std::current_exception(), QString(), reason, keys);
  }
}
}  // namespace

RoomProvider::RoomProvider(RoomServices services, std::unique_ptr<RoomSources> sources, QObject* parent)
    : QObject(parent), services_(std::move(services)), sources_(std::move(sources)) {
  // The store is left out of the assertion because it may be null; store() then throws at the
  // point of use.
  Q_ASSERT(services_.auth && services_.prefs && services_.clock && sources_);
  challengeHooks_.progressFields = [this](const QString& code) { return buildChallengeProgressFields(code); };
  challengeHooks_.enforceStrict = [this](const QString& code) { enforceStrictChallenges(code); };
  // A QCoro task starts running when it is called, and loadRoomPrefs has no suspension point, so
  // the preferences are in place before the subscription below can deliver a user. In the other
  // order the stored state could overwrite what handleAuthUser had set.
  reportOnError(loadRoomPrefs(), QStringLiteral("loadRoomPrefs failed"));
  connect(sources_.get(), &RoomSources::timerChanged, this, &RoomProvider::onTimerStateChanged);
  connect(sources_.get(), &RoomSources::timerTicked, this, &RoomProvider::onTimerTicked);
  connect(sources_.get(), &RoomSources::profileDataChanged, this, &RoomProvider::onProfileDataChanged);
  authSubscription_ = services_.auth->subscribeAuthState(this, [this](const std::optional<auth::AuthUser>& user) {
    reportOnError(handleAuthUser(user), QStringLiteral("handleAuthUser failed"));
  });
  periodicRoomSync_ = services_.clock->createTimer(this);
  connect(periodicRoomSync_.get(), &ClockTimer::timeout, this, &RoomProvider::startSyncAll);
  periodicRoomSync_->start(kPeriodicRoomSyncMs);
}

// Cancels the timer, the subscriptions and the listeners. No room is left: an
// exit must not delete the rooms the user administers nor end memberships.
RoomProvider::~RoomProvider() {
  periodicRoomSync_.reset();
  disconnect(authSubscription_);
  userDocSubscription_.reset();
  // sources_ is destroyed only after this body has run, so a signal it sent on its way out would
  // otherwise still reach the provider's slots.
  if (sources_) disconnect(sources_.get(), nullptr, this, nullptr);
  joinedRooms_.clear();
}

qint64 RoomProvider::nowMs() const { return services_.clock->nowMs(); }

cloud::DocumentStore& RoomProvider::store() const {
  if (!services_.store) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("No cloud store."));
  return *services_.store;
}

// The pointers are borrowed. Adding rooms does not move the records, since each sits behind its
// own unique_ptr, but removeRoomRecord and clearRoomState free them; do not keep one across a
// co_await.
std::vector<const JoinedRoom*> RoomProvider::rooms() const {
  std::vector<const JoinedRoom*> out;
  out.reserve(joinedRooms_.size());
  for (const auto& r : joinedRooms_) out.push_back(r.get());
  return out;
}

// An exact comparison: the caller passes the code in the form the record holds.
const JoinedRoom* RoomProvider::room(const QString& code) const {
  for (const auto& r : joinedRooms_)
    if (r->id == code) return r.get();
  return nullptr;
}

JoinedRoom* RoomProvider::findRoom(const QString& code) {
  for (auto& r : joinedRooms_)
    if (r->id == code) return r.get();
  return nullptr;
}

void RoomProvider::removeRoomRecord(const QString& code) {
  std::erase_if(joinedRooms_, [&](const std::unique_ptr<JoinedRoom>& r) { return r->id == code; });
}

// No value means no seconds were computed for this room, which differs from a computed 0.
std::optional<qint64> RoomProvider::roomSeconds(const QString& code) const {
  auto it = roomSecondsByRoom_.constFind(code);
  if (it == roomSecondsByRoom_.constEnd()) return std::nullopt;
  return *it;
}

void RoomProvider::clearRemovedRoomName() {
  removedRoomName_.reset();
  Q_EMIT changed();
}

void RoomProvider::reportOnError(QCoro::Task<void> task, const QString& reason, const CustomKeys& keys) {
  // The coroutine frame outlives the dropped Task and frees itself when done.
  (void)roomsReportFailure(std::move(task), reason, keys);
}

// Swallows every exception so that a failed log line cannot abort the operation being logged.
void RoomProvider::logToCrashReport(const QString& text) {
  try {
    TelemetrySink::instance().logLine(text);
  } catch (...) {
  }
}

// An anonymous account counts as no user here, so saved rooms, pruning and user reports are
// skipped for it.
std::optional<auth::AuthUser> RoomProvider::cloudUser() const {
  auto user = services_.auth->currentUser();
  if (!user || user->isAnonymous) return std::nullopt;
  return user;
}

QCoro::Task<void> RoomProvider::ready() {
  // changed() is emitted for many reasons, so both flags are tested again after each one.
  // loadRoomPrefs and handleAuthUser set their flag before emitting; the reverse order could leave
  // a waiter asleep.
  QPointer<RoomProvider> guard(this);
  while (guard && !(prefsLoaded_ && firstAuthHandled_)) co_await qCoro(this, &RoomProvider::changed);
}

// ---------------------------------------------------------------------------
// Preferences and sign-in

QCoro::Task<void> RoomProvider::loadRoomPrefs() {
  Preferences& prefs = *services_.prefs;
  // The identity is the signed-in uid, else the stored one, else a new UUID. It is written back
  // below so that a generated id is found again at the next start.
  if (auto user = services_.auth->currentUser())
    roomUserId_ = user->uid;
  else
    roomUserId_ = prefs.getString(kRoomUserIdKey).value_or(uuidV4());
  prefs.setString(kRoomUserIdKey, roomUserId_);
  roomUserName_ = prefs.getString(kRoomUserNameKey).value_or(QStringLiteral("Student"));
  if (auto stored = prefs.getString(kRoomProfilesKey)) {
    // Text that does not parse leaves roomProfiles_ as it was.
    if (auto parsed = parseRoomProfiles(*stored)) roomProfiles_ = std::move(*parsed);
  }
  prefsLoaded_ = true;
  Q_EMIT changed();
  co_return;
}

QCoro::Task<void> RoomProvider::handleAuthUser(std::optional<auth::AuthUser> user) {
  QPointer<RoomProvider> guard(this);
  const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
  if (uid != lastAuthUid_) {
    // False for the first uid seen, so the profiles just loaded from the preferences survive the
    // start. Starting signed out, no uid equals the initial lastAuthUid_ and authSeen_ stays
    // false; signing in as A then clears nothing, and a later switch to B does.
    const bool clearFirst = authSeen_;
    lastAuthUid_ = uid;
    authSeen_ = true;
    if (clearFirst) {
      co_await clearRoomState();
      if (!guard) co_return;
    }
  }
  if (user && !user->isAnonymous) {
    roomUserId_ = user->uid;
    services_.prefs->setString(kRoomUserIdKey, roomUserId_);
    // Not awaited: ready() completes without waiting for the cloud read and the rejoins, so
    // callers cannot expect the saved rooms to be present by then.
    reportOnError(loadSavedRooms(), QStringLiteral("loadSavedRooms failed"));
    listenUserDoc(user->uid);
  } else {
    userDocSubscription_.reset();
    // Only the copy in memory is emptied; the stored id stays. With an empty id isRoomAdmin is
    // false for every room.
    roomUserId_.clear();
  }
  firstAuthHandled_ = true;
  Q_EMIT changed();
}

QCoro::Task<void> RoomProvider::clearRoomState() {
  joinedRooms_.clear();  // their listeners go with them
  savedRoomIds_.clear();
  staleRoomIds_.clear();
  roomSecondsByRoom_.clear();
  roomJoinedAtByRoom_.clear();
  seededRooms_.clear();
  pendingRoomDeltas_.clear();
  seedingRooms_.clear();
  mayCreateParticipant_.clear();
  roomProfiles_.clear();
  removedRoomName_.reset();
  // Back to "not running", so a timer that is running at the next reading counts as a state change
  // and is mirrored without waiting out the minute.
  lastSyncedRunning_ = false;
  lastSyncedTask_.clear();
  lastPushedTodaySeconds_.reset();
  userDocSubscription_.reset();
  // The stored profiles go along with those in memory, or the next start would load the previous
  // account's profiles.
  services_.prefs->remove(kRoomProfilesKey);
  Q_EMIT changed();
  co_return;
}

QCoro::Task<void> RoomProvider::setUserName(QString name) {
  // Set before startSyncAll, whose pass already begins to run inside the call.
  roomUserName_ = name;
  services_.prefs->setString(kRoomUserNameKey, name);
  startSyncAll();
  Q_EMIT changed();
  co_return;
}

QCoro::Task<void> RoomProvider::updateOrvyInRoomProfiles(QString image) {
  QPointer<RoomProvider> guard(this);
  for (auto it = roomProfiles_.begin(); it != roomProfiles_.end(); ++it) it.value().insert(QStringLiteral("orvy"), image);
  co_await saveRoomProfiles();
  if (!guard) co_return;
  startSyncAll();
}

QCoro::Task<void> RoomProvider::saveRoomProfiles() {
  services_.prefs->setString(kRoomProfilesKey, roomProfilesJson(roomProfiles_));
  co_return;
}

bool RoomProvider::isRoomAdmin(const QString& code) const {
  const JoinedRoom* r = room(code);
  // The empty check keeps a signed-out user from matching a room whose adminId is an empty string.
  return r && r->adminId && !roomUserId_.isEmpty() && *r->adminId == roomUserId_;
}

// Decides by message text, in lower case: "Room no longer exists." from removeMember matches,
// "Connection to database timed out." does not. Rewording one of these messages where it is thrown
// changes which saved rooms are pruned.
bool RoomProvider::isRoomGoneText(const QString& text) {
  const QString t = text.toLower();
  return t.contains(QLatin1String("room not found")) || t.contains(QLatin1String("room no longer exists")) ||
         t.contains(QLatin1String("removed from this room")) ||
         t.contains(QLatin1String("permanently blocked from this room"));
}

bool RoomProvider::isRoomGoneError(const std::exception& error) { return isRoomGoneText(errorText(error)); }

// ---------------------------------------------------------------------------
// Saved rooms and the user document

QCoro::Task<void> RoomProvider::loadSavedRooms() {
  QPointer<RoomProvider> guard(this);
  const auto user = cloudUser();
  if (!user) co_return;
  // Gives codes found stale earlier another try with this load.
  staleRoomIds_.clear();
  QStringList entries;
  try {
    const cloud::DocumentSnapshot doc = co_await store().getDocument(RoomPaths::user(user->uid));
    if (!guard) co_return;
    if (doc.exists) {
      for (const QString& entry : roomTextList(doc.data, QStringLiteral("joinedRooms"))) {
        // The entry keeps its stored spelling, which a later arrayRemove has to match exactly;
        // only the lookup set uses the normalized code.
        entries.append(entry);
        savedRoomIds_.insert(normalizeRoomCode(entry));
      }
      Q_EMIT changed();
    }
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("Failed to load saved rooms: ") + errorText(e));
    co_return;
  }
  // Every rejoin at once; wait for all of them.
  std::vector<QCoro::Task<void>> rejoins;
  // Each call runs up to its first suspension, so the joins overlap. rejoinSavedEntry deals with
  // its own join failure, so one refused room does not stop the wait for the others.
  for (const QString& entry : entries) rejoins.push_back(rejoinSavedEntry(entry));
  for (auto& task : rejoins) {
    co_await std::move(task);
    if (!guard) co_return;
  }
}

// Turns a throw into a value, which lets callers sort the failure with plain conditions and go on
// to the next entry.
QCoro::Task<RoomProvider::JoinOutcome> RoomProvider::tryJoin(QString entry, JoinOptions options) {
  JoinOutcome outcome;
  try {
    co_await joinRoom(entry, options);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

QCoro::Task<void> RoomProvider::rejoinSavedEntry(QString entry) {
  QPointer<RoomProvider> guard(this);
  const QString code = normalizeRoomCode(entry);
  if (findRoom(code)) co_return;
  JoinOptions options;
  options.skipUserDoc = true;
  options.rejoin = true;
  options.automatic = true;
  const std::exception_ptr failure = (co_await tryJoin(entry, options)).failure;
  if (!failure || !guard) co_return;
  // Happens for any failure, but only a "gone" text also edits the user document. After a timeout
  // the entry stays there and the next loadSavedRooms tries it again.
  savedRoomIds_.remove(code);
  Q_EMIT changed();
  const QString text = errorText(failure);
  if (isRoomGoneText(text)) {
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("removed from this room")) ||
        lower.contains(QLatin1String("permanently blocked from this room"))) {
      // value() yields an empty map for an unknown code, so a room without a profile falls back to
      // "a study room". A room that merely no longer exists is pruned without this notice.
      const QString name = roomProfiles_.value(code).value(QStringLiteral("roomName"));
      removedRoomName_ = name.isEmpty() ? QStringLiteral("a study room") : name;
    }
    // Marked before the prune is sent, so a snapshot that still lists the code does not make the
    // listener join it again.
    staleRoomIds_.insert(code);
    pruneFromUserDoc(entry, QStringLiteral("prune stale joinedRoom (rejoin failed)"));
    debugLine(QStringLiteral("Pruned stale joinedRoom: ") + code);
    Q_EMIT changed();
  } else {
    reportError(failure, QString(), QStringLiteral("loadSavedRooms rejoin failed"), {{QStringLiteral("roomId"), code}});
  }
}

void RoomProvider::pruneFromUserDoc(const QString& entry, const QString& reason) {
  const auto user = cloudUser();
  if (!user) return;
  Map fields;
  // Removes only values equal to entry, so callers pass the text as the list holds it.
  fields.set(QStringLiteral("joinedRooms"), Value::arrayRemove({Value(entry)}));
  reportOnError(store().update(RoomPaths::user(user->uid), std::move(fields)), reason);
}

void RoomProvider::listenUserDoc(const QString& uid) {
  // Dropped first, and before the null check, so the previous account's document stops feeding
  // this provider even when no new listener starts.
  userDocSubscription_.reset();
  if (!services_.store) return;
  auto onDoc = [this](const cloud::DocumentSnapshot& doc) {
    reportOnError(syncJoinedRoomsFromUserDoc(doc), QStringLiteral("syncJoinedRoomsFromUserDoc failed"));
  };
  auto onError = [](const cloud::CloudError& e) { debugLine(QStringLiteral("User doc stream error: ") + errorText(e)); };
  userDocSubscription_ = std::make_unique<cloud::ListenerRegistration>(
      store().listenDocument(RoomPaths::user(uid), this, onDoc, onError));
}

// Takes the snapshot by value because the joins below suspend after the listener's callback has
// returned. Entries are joined one after another, unlike the overlapping rejoins of
// loadSavedRooms.
QCoro::Task<void> RoomProvider::syncJoinedRoomsFromUserDoc(cloud::DocumentSnapshot doc) {
  QPointer<RoomProvider> guard(this);
  if (!doc.exists || doc.data.isEmpty()) co_return;
  for (const QString& entry : roomTextList(doc.data, QStringLiteral("joinedRooms"))) {
    // Tested at each turn rather than once up front, since rooms can be added or marked stale
    // while an earlier join is awaited.
    if (findRoom(entry) || staleRoomIds_.contains(entry)) continue;
    JoinOptions options;
    options.skipUserDoc = true;
    options.automatic = true;
    const std::exception_ptr failure = (co_await tryJoin(entry, options)).failure;
    if (!guard) co_return;
    if (!failure) continue;
    // A failure of another kind is reported and the entry kept, so a later snapshot tries it
    // again.
    if (!isRoomGoneText(errorText(failure))) {
      reportError(failure, QString(), QStringLiteral("auto-join from user-doc listener failed"),
                  {{QStringLiteral("roomId"), entry}});
      continue;
    }
    staleRoomIds_.insert(entry);
    savedRoomIds_.remove(entry);
    pruneFromUserDoc(entry, QStringLiteral("prune stale joinedRoom (user-doc listener)"));
    Q_EMIT changed();
    debugLine(QStringLiteral("Pruned stale joinedRoom: ") + entry);
  }
}

// ---------------------------------------------------------------------------
// Mirror triggers

void RoomProvider::startSyncAll() { reportOnError(syncAllJoinedRooms(), QStringLiteral("syncAllJoinedRooms failed")); }

void RoomProvider::onTimerStateChanged() {
  const RoomTimerReading t = sources_->timer();
  const qint64 now = nowMs();
  const bool stateChanged = t.isRunning != lastSyncedRunning_ || t.task != lastSyncedTask_;
  // With the last pass at 100000 ms and an unchanged running timer, a call at 159999 returns and
  // one at 160000 goes on. A stopped timer with the same task starts nothing, however long ago the
  // pass was.
  if (!stateChanged && !(t.isRunning && now - lastSyncMs_ >= kTimerSyncIntervalMs)) return;
  // Recorded before the pass starts and whatever its result, so a failed pass is not repeated on
  // the next tick.
  lastSyncedRunning_ = t.isRunning;
  lastSyncedTask_ = t.task;
  lastSyncMs_ = now;
  startSyncAll();
}

// A second of a run: the mirror is due once a minute (or at once when the run
// has not been mirrored as running yet); nothing is read before.
void RoomProvider::onTimerTicked() {
  if (lastSyncedRunning_ && nowMs() - lastSyncMs_ < kTimerSyncIntervalMs) return;
  onTimerStateChanged();
}

void RoomProvider::onProfileDataChanged() {
  // A change 14999 ms after the last recorded pass starts nothing and is not queued; it has to
  // wait for a later trigger.
  if (nowMs() - lastSyncMs_ >= kProfileSyncIntervalMs) startSyncAll();
}

void followRoom(RoomProvider& rooms, QObject* context, const QString& code, bool seats, std::function<void()> fn) {
  // With context as the receiver, Qt drops the connection when either object is destroyed, so fn
  // does not run for a view that is gone.
  QObject::connect(&rooms, &RoomProvider::changed, context, fn);
  // Holds copies of code and fn, because the code reference may be gone by the time a signal
  // arrives.
  const auto ofRoom = [code, fn](const QString& changed) {
    if (changed == code) fn();
  };
  QObject::connect(&rooms, &RoomProvider::roomChanged, context, ofRoom);
  if (seats) QObject::connect(&rooms, &RoomProvider::participantsChanged, context, ofRoom);
}

}  // namespace orv
