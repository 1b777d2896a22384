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
#include "timer/TimerCloud.h"
#include "notifications/TimerNotifications.h"
#include "timer/TimerPrefKeys.h"

namespace orv {

using namespace timerkeys;

QString timerModeName(TimerMode mode) {
  return mode == TimerMode::Pomodoro ? QStringLiteral("pomodoro") : QStringLiteral("stopwatch");
}
TimerMode timerModeFromName(const QString& name) {
  return name == QLatin1String("pomodoro") ? TimerMode::Pomodoro : TimerMode::Stopwatch;
}
QString themeModeName(AppThemeMode mode) {
  switch (mode) {
    case AppThemeMode::Light: return QStringLiteral("light");
    case AppThemeMode::Pastel: return QStringLiteral("pastel");
    case AppThemeMode::Dark: break;
  }
  return QStringLiteral("dark");
}
AppThemeMode themeModeFromName(const QString& name) {
  if (name == QLatin1String("light")) return AppThemeMode::Light;
  if (name == QLatin1String("pastel")) return AppThemeMode::Pastel;
  return AppThemeMode::Dark;
}

namespace {

// The provider whose toggleTimer the desktop widget channel calls.
TimerProvider* g_toggleOwner = nullptr;

QCoro::Task<void> completedTask() { co_return; }

QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("[TimerProvider] ") + what + QStringLiteral(" failed: ") + errorText(e));
  } catch (...) {
    debugLine(QStringLiteral("[TimerProvider] ") + what + QStringLiteral(" failed: unknown error"));
  }
}

bool isIntVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
  }
}
bool isNumberVariant(const QVariant& v) {
  return isIntVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}
bool isNullVariant(const QVariant& v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void wrongKind(const QString& key, const char* kind) {
  throw AppError(QStringLiteral("%1 is not %2").arg(key, QLatin1String(kind)), QStringLiteral("invalid-argument"));
}

// Reads one value of the cloud preferences map with the kind the timer writes.
QString cloudText(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (v.typeId() != QMetaType::QString) wrongKind(key, "a text");
  return v.toString();
}
qint64 cloudInt(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (!isIntVariant(v)) wrongKind(key, "an integer");
  return v.toLongLong();
}
double cloudNumber(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (!isNumberVariant(v)) wrongKind(key, "a number");
  return v.toDouble();
}
bool cloudBool(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (v.typeId() != QMetaType::Bool) wrongKind(key, "a bool");
  return v.toBool();
}
std::optional<QString> cloudOptionalText(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (isNullVariant(v)) return std::nullopt;
  if (v.typeId() != QMetaType::QString) wrongKind(key, "a text");
  return v.toString();
}

QString dayOffsJson(const QSet<QString>& days) {
  QStringList list(days.begin(), days.end());
  list.sort();
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and disposal

TimerProvider::TimerProvider(TimerServices services, QObject* parent)
    : QObject(parent),
      cloud_(services.cloud ? std::move(services.cloud) : std::make_shared<StoreTimerCloud>()),
      prefs_(services.prefs),
      notifications_(services.notifications),
      auth_(services.auth ? services.auth : auth::AuthService::instance()) {
  userChangeChain = completedTask();
  if (services.followAppState) {
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
      startDetached(onAppLifecycleChanged(state), QStringLiteral("onAppLifecycleChanged"));
    });
  }
  g_toggleOwner = this;
  channels::setTimerToggleHook([this] { toggleTimer(); });
  // The load and the first sign-in event run from the event loop, as soon as
  // the code that created the provider (and filled its slots) has finished.
  QMetaObject::invokeMethod(
      this,
      [this] {
        startDetached(loadTimerState(), QStringLiteral("loadTimerState"));
        if (auth_) {
          authSubscription = auth_->subscribeAuthState(
              this, [this](const std::optional<auth::AuthUser>& user) { handleAuthState(user); });
        }
      },
      Qt::QueuedConnection);
  startMinuteTimer();
}

TimerProvider::~TimerProvider() {
  QObject::disconnect(authSubscription);
  tickTimer.reset();
  heartbeatTimer.reset();
  minuteTimer.reset();
  todayStatsSubscription.reset();
  sessionSubscription.reset();
  // The hook may only call a live provider.
  if (g_toggleOwner == this) {
    g_toggleOwner = nullptr;
    channels::setTimerToggleHook({});
  }
}

void TimerProvider::setCloud(std::shared_ptr<TimerCloud> cloud) {
  cloud_ = cloud ? std::move(cloud) : std::make_shared<StoreTimerCloud>();
}

Preferences& TimerProvider::preferences() const { return prefs_ ? *prefs_ : Preferences::instance(); }

void TimerProvider::setNotifications(TimerNotifications* notifications) { notifications_ = notifications; }

TimerNotifications* TimerProvider::notifications() const {
  return notifications_ ? notifications_ : TimerNotifications::instance();
}

std::optional<auth::AuthUser> TimerProvider::cloudUser() const {
  if (!auth_) return std::nullopt;
  auto user = auth_->currentUser();
  if (!user || user->uid.isEmpty() || user->isAnonymous) return std::nullopt;
  return user;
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
  userChangeChain = chainUserChange(std::move(userChangeChain), user);
}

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

QCoro::Task<void> TimerProvider::onAuthUserChanged(std::optional<auth::AuthUser> user) {
  QPointer<TimerProvider> self(this);
  const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
  if (uid == userId) {
    if (!user) co_return;
  } else {
    todayStatsSubscription.reset();
    todayStatsDayKey.reset();
    todayStatsUserId.reset();
    sessionSubscription.reset();
    sessionUserId.reset();
    if (userId) {
      co_await resetForSignOut();
      if (!self) co_return;
    }
    userId = uid;
  }
  if (user) {
    co_await loadTimerState();
    if (!self) co_return;
    startMinuteTimer();
  }
}

QCoro::Task<void> TimerProvider::resetForSignOut() {
  cancelTimer(tickTimer);
  cancelTimer(heartbeatTimer);
  cancelTimer(minuteTimer);
  todayStatsSubscription.reset();
  todayStatsDayKey.reset();
  todayStatsUserId.reset();
  sessionSubscription.reset();
  sessionUserId.reset();

  isRunning = false;
  mirroredSession.reset();
  runStartMs.reset();
  pomodoroEndMs = 0;
  elapsedSeconds = sessionSeconds = longestToday = todayTotal = 0;
  hourly = QList<qint64>(24, 0);
  dayTotals.clear();
  streak = 0;
  synapseBalance = synapseScore = synapseAwardedToday = 0;
  claimedTierLevel = 0;
  lastSynapseAwardDate.reset();
  lastSynapseScoreDateStr.reset();
  lastKnownSeason.reset();
  leaderboardName.reset();
  leaderboardNameUserId.reset();
  seasonHistory.clear();
  dayOffs.clear();
  currentDayKey.clear();

  auto& prefs = preferences();
  QStringList doomed;
  for (const QString& key : prefs.keys()) {
    if (key.startsWith(kTotalPrefix) || key.startsWith(kLongestPrefix) || key.startsWith(kHourlyPrefix) ||
        key.startsWith(kCorrectedPrefix) || key.startsWith(QLatin1String("run_anchor")))
      doomed.append(key);
  }
  // The season keys go too: the next account on this device loads its own.
  doomed << kDayOffs << kSynapseBalance << kSynapseScore << kClaimedTierLevel << kSynapseAwardedToday
         << kLastSynapseAwardDate << kLastSynapseScoreDateStr << kLastKnownSeason << kSeasonHistory;
  doomed << kOwnerUid;
  prefs.removeKeys(doomed);
  notifyListeners();
  co_return;
}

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
  if (owner != user->uid) preferences().setString(kOwnerUid, user->uid);
}

// ---------------------------------------------------------------------------
// Loading

void TimerProvider::readDayKeys(const QString& dayKey, bool resetHourlyFirst) {
  const auto& prefs = preferences();
  todayTotal = prefs.intOr(kTotalPrefix + dayKey, 0);
  longestToday = prefs.intOr(kLongestPrefix + dayKey, 0);
  if (resetHourlyFirst) hourly = QList<qint64>(24, 0);
  const auto text = prefs.getString(kHourlyPrefix + dayKey);
  if (!text) {
    hourly = QList<qint64>(24, 0);
  } else if (auto values = parseHourlyText(*text)) {
    hourly = *values;
  }
}

QCoro::Task<void> TimerProvider::loadTimerState() {
  QPointer<TimerProvider> self(this);
  co_await claimLocalData();
  if (!self) co_return;
  {
    const auto& prefs = preferences();
    currentDayKey = todayKey();
    readDayKeys(currentDayKey, false);

    selectedFont = prefs.stringOr(kSelectedFont, QStringLiteral("Orbitron"));
    digitColor = prefs.intOr(kDigitColor, 0xFFFFFFFF);
    bgColor = prefs.intOr(kBgColor, 0xFF121212);
    digitSize = prefs.doubleOr(kDigitSize, 150.0);
    pomodoroMinutes = int(prefs.intOr(kPomodoroMinutes, 25));
    breakMinutes = int(prefs.intOr(kBreakMinutes, 5));
    themeMode = themeModeFromName(prefs.stringOr(kThemeMode, QStringLiteral("dark")));
    timelapseMode = prefs.boolOr(kTimelapseMode, true);
    immersiveMode = prefs.boolOr(kImmersiveMode, false);
    useFlipClock = prefs.boolOr(kUseFlipClock, true);
    breakTrackingEnabled = prefs.boolOr(kBreakTrackingEnabled, true);

    synapseBalance = prefs.intOr(kSynapseBalance, 0);
    // Stores from before the score existed start with score = balance.
    synapseScore = prefs.intOr(kSynapseScore, synapseBalance);
    claimedTierLevel = int(prefs.intOr(kClaimedTierLevel, 0));
    synapseAwardedToday = prefs.intOr(kSynapseAwardedToday, 0);
    lastSynapseAwardDate = prefs.getString(kLastSynapseAwardDate);
    lastSynapseScoreDateStr = prefs.getString(kLastSynapseScoreDateStr);
    lastKnownSeason = prefs.getInt(kLastKnownSeason);
    if (auto text = prefs.getString(kSeasonHistory)) {
      if (auto history = decodeSeasonHistory(*text)) seasonHistory = *history;
    }

    // A restored pomodoro run keeps its phase; only a stopped timer starts a fresh phase.
    if (mode == TimerMode::Pomodoro && !isRunning) remainingSeconds = qint64(pomodoroMinutes) * 60;
  }

  co_await loadDayOffs();
  if (!self) co_return;
  co_await syncDailyTotals();
  if (!self) co_return;
  co_await correctImpossibleDailyTotal();
  if (!self) co_return;
  co_await loadPreferencesFromCloud();
  if (!self) co_return;
  co_await checkSeasonRollover();
  if (!self) co_return;
  listenTodayStats();
  listenCurrentSession();
  co_await backfillSynapseScore();
  if (!self) co_return;
  co_await restoreRunAnchor();
  if (!self) co_return;
  updateStreakReminder();
  notifyListeners();
}

// ---------------------------------------------------------------------------
// Day-offs

int TimerProvider::countDayOffsInMonth(QDate date) const {
  const QString prefix = QString::number(date.year()) + QLatin1Char('-') +
                         QString::number(date.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-');
  return int(std::count_if(dayOffs.begin(), dayOffs.end(), [&](const QString& k) { return k.startsWith(prefix); }));
}

void TimerProvider::addDayOff(const QString& dayKey) {
  const QDate date = parseDayKey(dayKey);
  if (date.isValid() && countDayOffsInMonth(date) >= 4) return;
  dayOffs.insert(dayKey);
  computeStudyStreak();
  notifyListeners();
  saveDayOffs();
}

void TimerProvider::removeDayOff(const QString& dayKey) {
  dayOffs.remove(dayKey);
  computeStudyStreak();
  notifyListeners();
  saveDayOffs();
}

void TimerProvider::saveDayOffs() {
  preferences().setString(kDayOffs, dayOffsJson(dayOffs));
  startDetached(syncDayOffsToCloud(), QStringLiteral("syncDayOffsToCloud"));
}

QCoro::Task<void> TimerProvider::syncDayOffsToCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QStringList list(dayOffs.begin(), dayOffs.end());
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
      if (ok) dayOffs = days;
    }
  }
  co_await loadDayOffsFromCloud();
}

QCoro::Task<void> TimerProvider::loadDayOffsFromCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  try {
    const auto doc = co_await cloud_->readUserDocument(*user);
    if (!self || !doc || !doc->contains(QStringLiteral("dayOffs"))) co_return;
    const QVariant field = doc->value(QStringLiteral("dayOffs"));
    if (!isNullVariant(field)) {
      if (field.typeId() != QMetaType::QVariantList && field.typeId() != QMetaType::QStringList)
        wrongKind(QStringLiteral("dayOffs"), "a list");
      for (const QVariant& v : field.toList()) {
        if (v.typeId() != QMetaType::QString) wrongKind(QStringLiteral("dayOffs"), "a list of texts");
        dayOffs.insert(v.toString());
      }
    }
    preferences().setString(kDayOffs, dayOffsJson(dayOffs));
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error loading day-offs from cloud: ") + errorText(e));
  }
}

// ---------------------------------------------------------------------------
// Subject, task and display settings

void TimerProvider::setSelectedSubject(const std::optional<QString>& subjectId) {
  if (subjectId == selectedSubjectId) return;
  selectedSubjectId = subjectId;
  if (isRunning) {
    saveRunAnchor();
    pushCurrentSessionAnchor(elapsedSeconds, true, subjectId);
  }
  notifyListeners();
}

void TimerProvider::setCurrentTask(const QString& label) {
  const QString trimmed = label.trimmed();
  if (trimmed.isEmpty()) return;
  currentTask = trimmed;
  notifyListeners();
}

void TimerProvider::setSelectedFont(const QString& font) {
  selectedFont = font;
  persistPreferences();
  notifyListeners();
}
void TimerProvider::setDigitSize(double size) {
  digitSize = size;
  persistPreferences();
  notifyListeners();
}
void TimerProvider::setUseFlipClock(bool on) {
  useFlipClock = on;
  persistPreferences();
  notifyListeners();
}
void TimerProvider::setImmersiveMode(bool on) {
  immersiveMode = on;
  persistPreferences();
  notifyListeners();
}
void TimerProvider::setBreakTrackingEnabled(bool on) {
  breakTrackingEnabled = on;
  persistPreferences();
  notifyListeners();
}

void TimerProvider::persistPreferences() {
  savePreferences();
  startDetached(syncPreferencesToCloud(), QStringLiteral("syncPreferencesToCloud"));
}

QList<std::pair<QString, QVariant>> TimerProvider::preferenceValues() const {
  auto optionalText = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
  return {
      {kSelectedFont, selectedFont},
      {kDigitColor, digitColor},
      {kBgColor, bgColor},
      {kDigitSize, digitSize},
      {kPomodoroMinutes, qint64(pomodoroMinutes)},
      {kBreakMinutes, qint64(breakMinutes)},
      {kThemeMode, themeModeName(themeMode)},
      {kTimelapseMode, timelapseMode},
      {kImmersiveMode, immersiveMode},
      {kUseFlipClock, useFlipClock},
      {kBreakTrackingEnabled, breakTrackingEnabled},
      {kSynapseBalance, synapseBalance},
      {kSynapseScore, synapseScore},
      {kClaimedTierLevel, qint64(claimedTierLevel)},
      {kSynapseAwardedToday, synapseAwardedToday},
      {kLastSynapseAwardDate, optionalText(lastSynapseAwardDate)},
      {kLastSynapseScoreDateStr, optionalText(lastSynapseScoreDateStr)},
  };
}

void TimerProvider::savePreferences() {
  // One write; an unset date is left out (it keeps an older stored text).
  QList<std::pair<QString, QVariant>> changes = preferenceValues();
  changes.removeIf([](const std::pair<QString, QVariant>& change) { return !change.second.isValid(); });
  preferences().setMany(changes);
}

QVariantMap TimerProvider::preferencesMap() const {
  QVariantMap map;
  for (const auto& [key, value] : preferenceValues()) map.insert(key, value);
  return map;
}

QCoro::Task<void> TimerProvider::syncPreferencesToCloud() {
  const auto user = cloudUser();
  if (!user) co_return;
  QPointer<TimerProvider> self(this);
  QVariantMap fields{{kSynapseScore, synapseScore}, {QStringLiteral("preferences"), preferencesMap()}};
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

    const QVariant season = doc->value(kLastKnownSeason);
    if (isIntVariant(season) && (!lastKnownSeason || *lastKnownSeason < season.toLongLong()))
      lastKnownSeason = season.toLongLong();
    const QVariant history = doc->value(kSeasonHistory);
    if (history.typeId() == QMetaType::QVariantList && history.toList().size() > seasonHistory.size()) {
      auto entries = seasonHistoryFromVariant(history.toList());
      if (!entries) wrongKind(kSeasonHistory, "a list of maps");
      seasonHistory = *entries;
    }

    const QVariant prefsField = doc->value(QStringLiteral("preferences"));
    if (prefsField.typeId() != QMetaType::QVariantMap) co_return;
    const QVariantMap cloud = prefsField.toMap();
    bool taken = false;
    auto has = [&](const QString& key) { return cloud.contains(key); };

    // The day last scored here may be newer than the cloud's when a push of the
    // score did not arrive: then this device's score already holds that day.
    std::optional<QString> cloudScoredDay;
    if (has(kLastSynapseScoreDateStr)) cloudScoredDay = cloudOptionalText(cloud, kLastSynapseScoreDateStr);
    const bool scoredLaterHere =
        lastSynapseScoreDateStr && (!cloudScoredDay || *lastSynapseScoreDateStr > *cloudScoredDay);

    if (has(kSelectedFont)) selectedFont = cloudText(cloud, kSelectedFont), taken = true;
    if (has(kDigitColor)) digitColor = cloudInt(cloud, kDigitColor), taken = true;
    if (has(kBgColor)) bgColor = cloudInt(cloud, kBgColor), taken = true;
    if (has(kDigitSize)) digitSize = cloudNumber(cloud, kDigitSize), taken = true;
    if (has(kPomodoroMinutes)) pomodoroMinutes = int(cloudInt(cloud, kPomodoroMinutes)), taken = true;
    if (has(kBreakMinutes)) breakMinutes = int(cloudInt(cloud, kBreakMinutes)), taken = true;
    if (has(kThemeMode)) themeMode = themeModeFromName(cloudText(cloud, kThemeMode)), taken = true;
    if (has(kTimelapseMode)) timelapseMode = cloudBool(cloud, kTimelapseMode), taken = true;
    if (has(kBreakTrackingEnabled)) breakTrackingEnabled = cloudBool(cloud, kBreakTrackingEnabled), taken = true;
    if (has(kImmersiveMode)) immersiveMode = cloudBool(cloud, kImmersiveMode), taken = true;
    if (has(kUseFlipClock)) useFlipClock = cloudBool(cloud, kUseFlipClock), taken = true;
    if (has(kSynapseBalance)) synapseBalance = cloudInt(cloud, kSynapseBalance), taken = true;
    if (has(kSynapseScore)) {
      const qint64 score = cloudInt(cloud, kSynapseScore);
      synapseScore = scoredLaterHere ? std::max(synapseScore, score) : score;
      taken = true;
    }
    if (has(kClaimedTierLevel)) {
      const qint64 level = cloudInt(cloud, kClaimedTierLevel);
      if (level > claimedTierLevel) claimedTierLevel = int(level), taken = true;
    }
    if (has(kSynapseAwardedToday)) synapseAwardedToday = cloudInt(cloud, kSynapseAwardedToday), taken = true;
    if (has(kLastSynapseAwardDate)) lastSynapseAwardDate = cloudOptionalText(cloud, kLastSynapseAwardDate), taken = true;
    if (has(kLastSynapseScoreDateStr)) {
      // The later of the two days: an older or missing cloud day must not let a day be scored twice.
      if (cloudScoredDay && (!lastSynapseScoreDateStr || *cloudScoredDay > *lastSynapseScoreDateStr))
        lastSynapseScoreDateStr = cloudScoredDay;
    }
    if (taken || has(kLastSynapseScoreDateStr)) {
      savePreferences();
      notifyListeners();
    }
  } catch (const std::exception& e) {
    if (self) log(QStringLiteral("Error loading preferences from cloud: ") + errorText(e));
  }
}

}  // namespace orv
