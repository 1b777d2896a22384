// TimerProvider: creation, loading, sign-in changes, reset, day-offs and the
// settings that are mirrored into the user document.
#include "timer/TimerProvider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "platform/channels/NativeChannels.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "common/Variants.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerCloud.h"
#include "notifications/TimerNotifications.h"
#include "timer/TimerPrefKeys.h"

namespace orv {

using namespace timerkeys;

QString timerModeName(TimerMode mode) {
  return mode == TimerMode::Pomodoro ? QStringLiteral("pomodoro") : QStringLiteral("stopwatch");
}
// Any text other than "pomodoro", including an empty one, reads as stopwatch.
TimerMode timerModeFromName(const QString& name) {
  return name == QLatin1String("pomodoro") ? TimerMode::Pomodoro : TimerMode::Stopwatch;
}
namespace {

// The provider whose toggleTimer the desktop widget channel calls.
TimerProvider* g_toggleOwner = nullptr;

// An already finished task, used as the first link of the sign-in chain.
QCoro::Task<void> completedTask() { co_return; }

// Wraps work that nobody awaits: an exception would otherwise be lost with the dropped task, so it
// ends here as a debug line. The task is taken by value so that this frame owns it until it is
// done.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("[TimerProvider] ") + what + QStringLiteral(" failed: ") + errorText(e));
  } catch (...) {
    debugLine(QStringLiteral("[TimerProvider] ") + what + QStringLiteral(" failed: unknown error"));
  }
}

bool isNullVariant(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A QSet has no fixed order, so the days are sorted to give the same text for the same set.
QString dayOffsJson(const QSet<QString>& days) {
  QStringList list(days.begin(), days.end());
  list.sort();
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and disposal

TimerProvider::TimerProvider(Preferences& prefs, TimerServices services, QObject* parent)
    : QObject(parent),
      cloud_(services.cloud ? std::move(services.cloud) : std::make_shared<TimerCloud>()),
      prefs_(prefs),
      notifications_(services.notifications),
      auth_(services.auth) {
  // chainUserChange awaits the previous link, so the chain needs a valid task before the first
  // sign-in event arrives.
  s_.userChangeChain = completedTask();
  if (services.followAppState) {
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
      startDetached(onAppLifecycleChanged(state), QStringLiteral("onAppLifecycleChanged"));
    });
  }
  // A ledger passed in belongs to the caller; otherwise the provider makes and owns one.
  // ownLedger_ stays null in the first case, which is how the destructor tells them apart. The
  // display settings below follow the same pattern.
  ledger_ = services.ledger;
  if (!ledger_) {
    ownLedger_ = std::make_unique<ScoreLedger>(preferences());
    ledger_ = ownLedger_.get();
  }
  // The callback captures this, so it must be cleared before the provider goes if the ledger lives
  // longer.
  ledger_->setCloudMerge([this](QVariantMap fields) { return mergeUserFields(std::move(fields)); });
  connect(ledger_, &ScoreLedger::changed, this, [this] { notify(Day); });
  display_ = services.display;
  if (!display_) {
    ownDisplay_ = std::make_unique<DisplaySettings>(preferences());
    display_ = ownDisplay_.get();
  }
  display_->setCloudSync([this] { startDetached(syncPreferencesToCloud(), QStringLiteral("syncPreferencesToCloud")); });
  // The newest provider takes over the toggle hook; an older one that is destroyed later sees it
  // is no longer the owner and leaves the hook alone.
  g_toggleOwner = this;
  channels::setTimerToggleHook([this] { toggleTimer(); });
  // The load and the first sign-in event run from the event loop, as soon as
  // the code that created the provider (and filled its slots) has finished.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The queued call has this as its context object, so Qt drops it if the provider is
        // destroyed before the event loop gets here.
        startDetached(loadTimerState(), QStringLiteral("loadTimerState"));
        if (auth_) {
          s_.authSubscription = auth_->subscribeAuthState(
              this, [this](const std::optional<auth::AuthUser>& user) { handleAuthState(user); });
        }
      },
      Qt::QueuedConnection);
  startMinuteTimer();
}

TimerProvider::~TimerProvider() {
  QObject::disconnect(s_.authSubscription);
  // A ledger of the app outlives the provider: it no longer writes through it.
  if (ledger_ != ownLedger_.get()) {
    ledger_->setCloudMerge({});
    ledger_->disconnect(this);
  }
  if (display_ != ownDisplay_.get()) display_->setCloudSync({});
  s_.tickTimer.reset();
  s_.heartbeatTimer.reset();
  s_.minuteTimer.reset();
  s_.todayStatsSubscription.reset();
  s_.sessionSubscription.reset();
  // The hook may only call a live provider.
  if (g_toggleOwner == this) {
    g_toggleOwner = nullptr;
    channels::setTimerToggleHook({});
  }
}

// Null is replaced by a default TimerCloud, as in the constructor, so the sync methods can use
// cloud_ without testing it.
void TimerProvider::setCloud(std::shared_ptr<TimerCloud> cloud) {
  cloud_ = cloud ? std::move(cloud) : std::make_shared<TimerCloud>();
}


// A notifier given at creation wins; otherwise the shared instance is looked up on each call, so
// one installed later is still picked up.
TimerNotifications* TimerProvider::notifications() const {
  return notifications_ ? notifications_ : TimerNotifications::instance();
}

// The user whose document may be read or written. Signed-out, anonymous and empty-uid users give
// nullopt, which makes the cloud steps built on this return quietly while local data keeps
// working.
std::optional<auth::AuthUser> TimerProvider::cloudUser() const {
  if (!auth_) return std::nullopt;
  auto user = auth_->currentUser();
  if (!user || user->uid.isEmpty() || user->isAnonymous) return std::nullopt;
  return user;
}

// Nothing is caught here, so a failed write reaches whoever awaits the task, such as the ledger
// through its merge callback.
QCoro::Task<void> TimerProvider::mergeUserFields(QVariantMap fields) {
  const auto user = cloudUser();
  if (!user) co_return;
  const std::shared_ptr<TimerCloud> cloud = cloud_;  // kept for the write, even past the provider
  co_await cloud->mergeUserDocument(*user, std::move(fields));
}

// changes is a set of flags, so one call can send several signals, in the order ticked,
// runChanged, dayFiguresChanged. Callers should bring their state up to date first, because
// listeners read it during the call.
void TimerProvider::notify(unsigned changes) {
  // A listener may end the provider (a sign-out that closes the app's context).
  const QPointer<TimerProvider> self(this);
  if (changes & Tick) Q_EMIT ticked();
  if (self && (changes & Run)) Q_EMIT runChanged();
  if (self && (changes & Day)) Q_EMIT dayFiguresChanged();
}

void TimerProvider::log(const QString& text) const { debugLine(QStringLiteral("[TimerProvider] ") + text); }

void TimerProvider::startDetached(QCoro::Task<void> task, const QString& what) {
  // The coroutine frame outlives the dropped Task and frees itself when done.
  (void)guarded(std::move(task), what);
}

void TimerProvider::startDetached(QCoro::Task<SyncOutcome> task, const QString& what) {
  // The step printed its own failure.
  startDetached([](QCoro::Task<SyncOutcome> t) -> QCoro::Task<void> { co_await t; }(std::move(task)), what);
}

// Leaves the pointer null, so cancelling twice is harmless. Disconnecting keeps the timer from
// reaching the provider in the time before its deferred deletion.
void TimerProvider::cancelTimer(std::unique_ptr<ClockTimer>& timer) {
  if (!timer) return;
  timer->stop();
  timer->disconnect(this);
  // Deferred: the timer may be the one whose timeout is being handled right now.
  timer.release()->deleteLater();
}

// ---------------------------------------------------------------------------
// Sign-in changes

void TimerProvider::handleAuthState(const std::optional<auth::AuthUser>& user) {
  // Each event is appended behind the one before it, so changes are handled strictly in order: in
  // a quick sign-out and sign-in, the reset finishes before the next account's data is loaded. The
  // new task becomes the tail for the following event.
  s_.userChangeChain = chainUserChange(std::move(s_.userChangeChain), user);
}

// Both parameters are taken by value because the coroutine may still need them after
// handleAuthState has returned.
QCoro::Task<void> TimerProvider::chainUserChange(QCoro::Task<void> previous, std::optional<auth::AuthUser> user) {
  QPointer<TimerProvider> self(this);
  try {
    co_await previous;
  } catch (...) {
    // The previous handling printed its own failure; this one still runs.
  }
  if (!self) co_return;
  try {
    co_await onAuthUserChanged(std::move(user));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("User change failed: ") + errorText(e));
  }
}

// A repeated event for the same user only reloads, and a repeated signed-out event does nothing.
// On a change of uid the old subscriptions go first, so they cannot deliver the former account's
// figures. The reset runs only if someone was signed in: going from signed out to signed in keeps
// the local data for claimLocalData to hand to the new account.
QCoro::Task<void> TimerProvider::onAuthUserChanged(std::optional<auth::AuthUser> user) {
  QPointer<TimerProvider> self(this);
  const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
  if (uid == s_.userId) {
    if (!user) co_return;
  } else {
    s_.todayStatsSubscription.reset();
    s_.todayStatsDayKey.reset();
    s_.todayStatsUserId.reset();
    s_.sessionSubscription.reset();
    s_.sessionUserId.reset();
    if (s_.userId) {
      co_await resetForSignOut();
      if (!self) co_return;
    }
    // Set only after the reset has finished, so s_.userId names the old account until its data is
    // gone.
    s_.userId = uid;
  }
  if (user) {
    co_await loadTimerState();
    if (!self) co_return;
    startMinuteTimer();
  }
}

// Clears one account's figures in memory and in the preferences. The timers are cancelled first so
// that no tick writes into the cleared state. The mode, selected subject, task label and pomodoro
// lengths in s_ are left as they are. The minute timer stays off until a caller starts it again.
QCoro::Task<void> TimerProvider::resetForSignOut() {
  cancelTimer(s_.tickTimer);
  cancelTimer(s_.heartbeatTimer);
  cancelTimer(s_.minuteTimer);
  s_.todayStatsSubscription.reset();
  s_.todayStatsDayKey.reset();
  s_.todayStatsUserId.reset();
  s_.sessionSubscription.reset();
  s_.sessionUserId.reset();

  s_.isRunning = false;
  s_.mirroredSession.reset();
  s_.runStartMs.reset();
  s_.pomodoroEndMs = 0;
  s_.elapsedSeconds = s_.sessionSeconds = s_.longestToday = s_.todayTotal = 0;
  s_.hourly = QList<qint64>(24, 0);
  s_.dayTotals.clear();
  s_.streak = 0;
  ledger_->clear();
  s_.leaderboardName.reset();
  s_.leaderboardNameUserId.reset();
  s_.dayOffs.clear();
  s_.currentDayKey.clear();

  auto& prefs = preferences();
  // The keys are collected first and removed in one call, so the store is not changed while its
  // key list is being walked. The "run_anchor" prefix covers the whole group of anchor keys.
  QStringList doomed;
  for (const QString& key : prefs.keys()) {
    if (key.startsWith(kTotalPrefix) || key.startsWith(kLongestPrefix) || key.startsWith(kHourlyPrefix) ||
        key.startsWith(kCorrectedPrefix) || key.startsWith(QLatin1String("run_anchor")))
      doomed.append(key);
  }
  // The season keys go too: the next account on this device loads its own.
  doomed << kDayOffs << ScoreLedger::storedKeys();
  // With the owner mark gone, the store counts as unowned, and the next account to load claims it.
  doomed << kOwnerUid;
  prefs.removeKeys(doomed);
  // Comes last because listeners should see the fully cleared state, and because one of them may
  // destroy the provider, after which no member may be touched.
  notify(Everything);
  co_return;
}

// Settles whose data the preferences hold before anything is loaded from them. Unowned data is
// adopted, data of the same uid is kept, and data of another uid is wiped before the new mark is
// set. It asks auth_ directly instead of cloudUser, so an anonymous user with a uid claims data as
// well.
QCoro::Task<void> TimerProvider::claimLocalData() {
  const auto user = auth_ ? auth_->currentUser() : std::nullopt;
  if (!user || user->uid.isEmpty()) co_return;
  const auto owner = preferences().getString(kOwnerUid);
  if (owner && *owner != user->uid) {
    // Left by another account whose session ended outside the app (expired,
    // crash): never shown to, or uploaded for, this one.
    QPointer<TimerProvider> self(this);
    log(QStringLiteral("Cleared local timer data of another account"));
    co_await resetForSignOut();
    if (!self) co_return;
    startMinuteTimer();
  }
  // owner was read before the reset and still holds the old uid, so this also writes the mark
  // after a wipe, while a reload by the same account writes nothing.
  if (owner != user->uid) preferences().setString(kOwnerUid, user->uid);
}

// ---------------------------------------------------------------------------
// Loading

void TimerProvider::readDayKeys(const QString& dayKey, bool resetHourlyFirst) {
  const auto& prefs = preferences();
  s_.todayTotal = prefs.intOr(kTotalPrefix + dayKey, 0);
  s_.longestToday = prefs.intOr(kLongestPrefix + dayKey, 0);
  // Matters only for text that does not parse: with the flag the day falls back to 24 zeros,
  // without it the hours in memory stay. A missing key gives zeros either way.
  if (resetHourlyFirst) s_.hourly = QList<qint64>(24, 0);
  const auto text = prefs.getString(kHourlyPrefix + dayKey);
  if (!text) {
    s_.hourly = QList<qint64>(24, 0);
  } else if (auto values = parseHourlyText(*text)) {
    s_.hourly = *values;
  }
}

// Runs once from the constructor's queued call and again for each event with a signed-in user, so
// it must bear repetition. Ownership is settled before any key is read. Local values then come
// first, the cloud steps build on them, and the live listeners start after those. The run anchor
// is restored near the end, and one signal announces the whole result.
QCoro::Task<void> TimerProvider::loadTimerState() {
  QPointer<TimerProvider> self(this);
  co_await claimLocalData();
  if (!self) co_return;
  {
    const auto& prefs = preferences();
    s_.currentDayKey = todayKey();
    readDayKeys(s_.currentDayKey, false);

    s_.pomodoroMinutes = int(prefs.intOr(kPomodoroMinutes, 25));
    s_.breakMinutes = int(prefs.intOr(kBreakMinutes, 5));

    display_->load();
    ledger_->load();

    // A restored pomodoro run keeps its phase; only a stopped timer starts a fresh phase.
    if (s_.mode == TimerMode::Pomodoro && !s_.isRunning) s_.remainingSeconds = qint64(s_.pomodoroMinutes) * 60;
  }

  co_await loadDayOffs();
  if (!self) co_return;
  co_await syncDailyTotals();
  if (!self) co_return;
  co_await correctImpossibleDailyTotal();
  if (!self) co_return;
  co_await loadPreferencesFromCloud();
  if (!self) co_return;
  co_await ledger_->checkSeasonRollover();
  if (!self) co_return;
  listenTodayStats();
  listenCurrentSession();
  co_await backfillSynapseScore();
  if (!self) co_return;
  co_await restoreRunAnchor();
  if (!self) co_return;
  updateStreakReminder();
  notify(Everything);
}

// ---------------------------------------------------------------------------
// Day-offs

int TimerProvider::countDayOffsInMonth(QDate date) const {
  // The month is padded and the final dash kept to match the day keys: March 2024 gives
  // "2024-03-".
  const QString prefix = QString::number(date.year()) + QLatin1Char('-') +
                         QString::number(date.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-');
  return int(std::count_if(s_.dayOffs.begin(), s_.dayOffs.end(), [&](const QString& k) { return k.startsWith(prefix); }));
}

void TimerProvider::addDayOff(const QString& dayKey) {
  const QDate date = parseDayKey(dayKey);
  // At most four days off per calendar month: with four in March a fifth is ignored without a
  // signal, while April still has its own four.
  if (date.isValid() && countDayOffsInMonth(date) >= 4) return;
  s_.dayOffs.insert(dayKey);
  // The streak depends on the days off, so it is recomputed before listeners are told to read it.
  computeStudyStreak();
  notify(Day);
  saveDayOffs();
}

void TimerProvider::removeDayOff(const QString& dayKey) {
  s_.dayOffs.remove(dayKey);
  computeStudyStreak();
  notify(Day);
  saveDayOffs();
}

// The local copy is written at once and the cloud copy follows in the background, so a failed
// upload does not lose the change on this device.
void TimerProvider::saveDayOffs() {
  preferences().setString(kDayOffs, dayOffsJson(s_.dayOffs));
  startDetached(syncDayOffsToCloud(), QStringLiteral("syncDayOffsToCloud"));
}

QCoro::Task<void> TimerProvider::syncDayOffsToCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QStringList list(s_.dayOffs.begin(), s_.dayOffs.end());
  list.sort();
  // (Arguments are built before the co_await: GCC 12 cannot keep a string
  // literal temporary alive across the suspension.)
  QVariantMap fields{{QStringLiteral("dayOffs"), list}};
  try {
    co_await cloud_->mergeUserDocument(*user, std::move(fields));
  } catch (const std::exception& e) {
    log(QStringLiteral("Error syncing day-offs to cloud: ") + errorText(e));
  }
}

QCoro::Task<void> TimerProvider::loadDayOffs() {
  if (auto text = preferences().getString(kDayOffs)) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    // All or nothing: only an array made up entirely of texts replaces the days in memory. One
    // element of another type discards the stored list, and the cloud is read in either case.
    if (err.error == QJsonParseError::NoError && doc.isArray()) {
      QSet<QString> days;
      bool ok = true;
      for (const auto& v : doc.array()) {
        if (!v.isString()) {
          ok = false;
          break;
        }
        days.insert(v.toString());
      }
      if (ok) s_.dayOffs = days;
    }
  }
  co_await loadDayOffsFromCloud();
}

// Merges by union: cloud days are added and local ones are never dropped. Local 2024-03-01 and
// cloud 2024-03-05 leave both, and the result is stored locally.
QCoro::Task<void> TimerProvider::loadDayOffsFromCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  try {
    const auto doc = co_await cloud_->readUserDocument(*user);
    if (!self || !doc || !doc->contains(QStringLiteral("dayOffs"))) co_return;
    const QVariant field = doc->value(QStringLiteral("dayOffs"));
    // A null field adds nothing. A field of the wrong kind throws, which ends in the log line
    // below and skips the local write.
    if (!isNullVariant(field)) {
      if (field.typeId() != QMetaType::QVariantList && field.typeId() != QMetaType::QStringList)
        throwWrongKind(QStringLiteral("dayOffs"), "a list");
      for (const QVariant& v : field.toList()) {
        if (v.typeId() != QMetaType::QString) throwWrongKind(QStringLiteral("dayOffs"), "a list of texts");
        s_.dayOffs.insert(v.toString());
      }
    }
    preferences().setString(kDayOffs, dayOffsJson(s_.dayOffs));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error loading day-offs from cloud: ") + errorText(e));
  }
}

// ---------------------------------------------------------------------------
// Subject and task

void TimerProvider::setSelectedSubject(const std::optional<QString>& subjectId) {
  if (subjectId == s_.selectedSubjectId) return;
  s_.selectedSubjectId = subjectId;
  // During a run the subject is also part of the saved anchor and of the session sent to the
  // cloud, so both are refreshed; otherwise they would keep the former subject.
  if (s_.isRunning) {
    saveRunAnchor();
    pushCurrentSessionAnchor(s_.elapsedSeconds, true, subjectId);
  }
  notify(Run);
}

void TimerProvider::setCurrentTask(const QString& label) {
  const QString trimmed = label.trimmed();
  // A blank label is ignored and the previous task stays.
  if (trimmed.isEmpty()) return;
  s_.currentTask = trimmed;
  notify(Run);
}

// The single source for both the local write and the cloud map, so a setting added here reaches
// both under the same key.
QList<std::pair<QString, QVariant>> TimerProvider::preferenceValues() const {
  QList<std::pair<QString, QVariant>> values = display_->preferenceValues();
  values.append({kPomodoroMinutes, qint64(s_.pomodoroMinutes)});
  values.append({kBreakMinutes, qint64(s_.breakMinutes)});
  values.append(ledger_->preferenceValues());
  return values;
}

void TimerProvider::savePreferences() {
  // One write; an unset date is left out (it keeps an older stored text).
  QList<std::pair<QString, QVariant>> changes = preferenceValues();
  changes.removeIf([](const std::pair<QString, QVariant>& change) { return !change.second.isValid(); });
  preferences().setMany(changes);
}

// Unlike savePreferences this keeps unset values, so an unset date goes into the map as an invalid
// variant instead of being left out.
QVariantMap TimerProvider::preferencesMap() const {
  QVariantMap map;
  for (const auto& [key, value] : preferenceValues()) map.insert(key, value);
  return map;
}

QCoro::Task<void> TimerProvider::syncPreferencesToCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  QVariantMap fields{{kSynapseScore, ledger_->synapseScore()}, {QStringLiteral("preferences"), preferencesMap()}};
  try {
    co_await cloud_->mergeUserDocument(*user, std::move(fields));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error syncing preferences to cloud: ") + errorText(e));
  }
}

QCoro::Task<void> TimerProvider::loadPreferencesFromCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  try {
    const auto doc = co_await cloud_->readUserDocument(*user);
    if (!self || !doc) co_return;

    // Read from the document itself and before the check below, so the season is taken even when
    // there is no "preferences" map.
    ledger_->takeCloudSeason(*doc);

    const QVariant prefsField = doc->value(QStringLiteral("preferences"));
    if (prefsField.typeId() != QMetaType::QVariantMap) co_return;
    const QVariantMap cloud = prefsField.toMap();
    // The display settings store and show what they take themselves.
    display_->takeCloudPreferences(cloud);
    // Tracks only the pomodoro lengths and the ledger's values. If none came from the cloud,
    // nothing is written back and no signal is sent.
    bool taken = false;
    if (cloud.contains(kPomodoroMinutes)) s_.pomodoroMinutes = int(storedInt(cloud, kPomodoroMinutes)), taken = true;
    if (cloud.contains(kBreakMinutes)) s_.breakMinutes = int(storedInt(cloud, kBreakMinutes)), taken = true;
    if (ledger_->takeCloudPreferences(cloud)) taken = true;
    if (taken) {
      savePreferences();
      notify(Everything);
    }
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error loading preferences from cloud: ") + errorText(e));
  }
}

}  // namespace orv
