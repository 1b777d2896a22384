/*
 * Shows local notifications at once or at a stored time, and keeps the waiting ones in the
 * preferences. Showing or scheduling starts the service on demand: init prepares the notifier,
 * then loadSchedule restores pending_ and shows what was missed today. From then on pending_ is
 * the working copy, and a change to it is followed by saveSchedule and rearm. The timer wakes
 * onTimer, which takes due entries out of pending_ and hands them to deliver. The timer-facing and
 * buddy methods run inside deliverGuarded, so an exception ends as a diagnostic line, while show,
 * scheduleAt and cancel let it through to their caller.
 */
#include "notifications/NotificationService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "platform/notifications/DesktopNotifier.h"
#include "platform/prefs/Preferences.h"

namespace orv {

using notify::Channel;
using notify::Importance;

namespace {

// Neither pointer owns its object. They are set separately, so the sink may be something other
// than the installed service.
TimerNotifications* g_timerSink = nullptr;
NotificationService* g_notificationService = nullptr;

const QString kScheduleKey = QStringLiteral("notification_schedule");
// Deliveries are re-checked at least this often, so a changed wall clock or a
// suspended machine delays a reminder by no more than a minute.
constexpr qint64 kMaxTimerStepMs = 60'000;

// Built on first use and kept for the life of the process, so references handed out by channel()
// stay valid.
const std::array<Channel, 7>& notificationChannels() {
  static const std::array<Channel, 7> list{{
      {QStringLiteral("streak_reminders"), QStringLiteral("Streak reminders"),
       QStringLiteral("Reminds you to study before the day ends"), Importance::High, false},
      {QStringLiteral("pomodoro_alerts"), QStringLiteral("Pomodoro alerts"),
       QStringLiteral("Alerts when Pomodoro sessions end"), Importance::High, false},
      {QStringLiteral("study_motivation"), QStringLiteral("Study motivation"),
       QStringLiteral("Hourly motivational nudge while you're studying"), Importance::Default, true},
      {QStringLiteral("re_engagement"), QStringLiteral("Comeback reminders"),
       QStringLiteral("Gentle nudges to return after a break from studying"), Importance::High, true},
      {QStringLiteral("buddy_nudge"), QStringLiteral("Buddy nudge"), QStringLiteral("Nudge alerts from your study buddy"),
       Importance::High, false},
      {QStringLiteral("buddy_chat"), QStringLiteral("Buddy chat"), QStringLiteral("Messages from your study buddy"),
       Importance::High, true},
      {QStringLiteral("buddy_alerts"), QStringLiteral("Study buddy alerts"),
       QStringLiteral("Notifies when your study buddy starts a session"), Importance::High, false},
  }};
  return list;
}

struct HourRow {
  const char* title;
  const char* body;
};
// Row n - 1 belongs to hour n. The last title is also used beyond 8 hours, with a different body.
constexpr std::array<HourRow, 8> kHourRows{{
    {"🔥 1 hour locked in", "Streak saved. Discipline is the bridge between goals and reality."},
    {"🚀 2 hours deep", "You're past the warm-up. This is where ordinary people quit — keep going."},
    {"🧠 3 hours, brain in beast mode", "Your future self is watching this session. Make them proud."},
    {"🌊 4 hours of pure flow", "Most people study less in a week. You're building something rare."},
    {"⚡ 5 hours — half-day champion", "Every page now is a question you'll answer in the exam."},
    {"💎 6 hours, sharpening daily", "You're not behind. You're ahead of who you were yesterday."},
    {"🏔 7 hours — elite zone", "Tired? Good. That's the cost of becoming uncatchable."},
    {"👑 8 hours of mastery", "You just out-worked the version of you that doubts you. Eat. Hydrate. Continue."},
}};

// The id is written into the saved schedule, so changing one would leave an already stored
// reminder under the old id that scheduleReEngagementReminders no longer replaces. days counts
// from the moment of scheduling.
struct ComebackRow {
  int id;
  int days;
  const char* title;
  const char* body;
};
constexpr std::array<ComebackRow, 5> kComebackRows{{
    {1200, 2, "📚 Your streak misses you", "Two days off. One short session today keeps the momentum alive."},
    {1201, 4, "🧠 Knowledge fades without recall",
     "Your due flashcards are piling up. Five minutes of review goes a long way."},
    {1202, 7, "⏳ A week is a lot of lost ground",
     "Toppers aren't the smartest — they're the most consistent. Restart today."},
    {1203, 14, "🔥 Your buddies are still grinding", "Jump back in and reclaim your spot on the leaderboard."},
    {1204, 30, "👋 It's not too late", "Your exam date isn't moving. Open Orvane and take the first step back."},
}};

// Runs op, printing "<name> error: <error>" when it throws.
template <typename F>
void deliverGuarded(const char* name, F&& op) {
  // A return inside op leaves only op, which is how the callers below skip their work early.
  try {
    op();
  } catch (const std::exception& e) {
    debugError(QString::fromUtf8(name) + QStringLiteral(" error: "), e);
  } catch (...) {
    // Catches what does not derive from std::exception, so nothing thrown by op gets past this
    // point.
    debugLine(QString::fromUtf8(name) + QStringLiteral(" error: unknown error"));
  }
}

}  // namespace

TimerNotifications* TimerNotifications::instance() { return g_timerSink; }
void TimerNotifications::setInstance(TimerNotifications* sink) { g_timerSink = sink; }

NotificationService::NotificationService(Preferences& prefs, notify::Notifier* notifier, QObject* parent)
    : QObject(parent), prefs_(prefs) {
  if (notifier) {
    notifier_ = notifier;
  } else {
    ownedNotifier_ = std::make_unique<notify::DesktopNotifier>();
    notifier_ = ownedNotifier_.get();
  }
}

// Clears only the pointers that still refer to this object; a service that was replaced earlier
// must not uninstall its successor when it is destroyed.
NotificationService::~NotificationService() {
  if (g_notificationService == this) g_notificationService = nullptr;
  if (TimerNotifications::instance() == this) TimerNotifications::setInstance(nullptr);
}

NotificationService& NotificationService::instance() {
  Q_ASSERT_X(g_notificationService, "NotificationService::instance", "no notification service installed");
  return *g_notificationService;
}

NotificationService* NotificationService::instanceOrNull() { return g_notificationService; }

void NotificationService::setInstance(NotificationService* service) {
  // The sink is cleared only when it is the outgoing service, so a sink installed by someone else
  // survives setInstance(nullptr).
  if (g_notificationService && TimerNotifications::instance() == g_notificationService)
    TimerNotifications::setInstance(nullptr);
  g_notificationService = service;
  if (service) TimerNotifications::setInstance(service);
}

// Throws for an unknown id instead of falling back to a default; scheduleAt relies on this to
// validate its argument.
const Channel& NotificationService::channel(const QString& id) {
  for (const auto& c : notificationChannels())
    if (c.id == id) return c;
  throw std::invalid_argument("unknown notification channel: " + id.toStdString());
}

// The remainder is taken twice because % keeps the sign of a negative operand: -1 gives -1, then
// 99999. For 1700000012345 the remainder is 12345 and the id 112345. Results stay within
// 100000..199999 and repeat after 100 seconds, so two messages exactly that far apart share an id.
int NotificationService::buddyNotificationId(qint64 epochMs) {
  return notify_ids::kBuddyBase + int(((epochMs % 100000) + 100000) % 100000);
}

void NotificationService::init() {
  if (initialised_) return;
  try {
    // Reminder times and the choice between today's and older deliveries both depend on the local
    // zone, so start-up fails without one.
    if (!Clock::instance().timeZone().isValid()) throw std::runtime_error("local time zone unavailable");
    notifier_->initialize();
    notifier_->createChannel(channel(QStringLiteral("buddy_nudge")));
    createdChannels_.insert(QStringLiteral("buddy_nudge"));
    // Set only after the steps above succeeded; an exception in any of them leaves it false, and
    // ensureInitialised tries again on the next call.
    initialised_ = true;
  } catch (const std::exception& e) {
    debugError(QStringLiteral("NotificationService init error: "), e);
    return;
  }
  // Reached once per service, because a later init returns at the top. This matters since
  // loadSchedule empties pending_ before reading.
  loadSchedule();
}

bool NotificationService::ensureInitialised() {
  if (!initialised_) init();
  return initialised_;
}

// Creates the channel on its first use and then shows the notification. It does not check
// initialised_, so callers must have done that.
void NotificationService::deliver(int id, const QString& title, const QString& body, const QString& channelId) {
  const Channel& ch = channel(channelId);
  if (!createdChannels_.contains(ch.id)) {
    notifier_->createChannel(ch);
    // Recorded after createChannel returns, so a creation that throws is attempted again at the
    // next delivery.
    createdChannels_.insert(ch.id);
  }
  notifier_->show({id, title, body, ch});
}

// The notification is dropped without an exception when the service cannot be initialised; it is
// not queued for later.
void NotificationService::show(int id, const QString& title, const QString& body, const QString& channelId) {
  if (!ensureInitialised()) return;
  deliver(id, title, body, channelId);
}

void NotificationService::scheduleAt(int id, const QString& title, const QString& body, const QDateTime& at,
                                     const QString& channelId) {
  // Must come before pending_ is touched: the first initialisation reloads the stored list and
  // would wipe an entry added earlier.
  if (!ensureInitialised()) return;
  if (!at.isValid()) throw std::invalid_argument("invalid delivery time");
  channel(channelId);  // rejects an unknown channel before anything is stored
  // Keeps ids unique among the pending entries, so a second call with the same id moves the
  // reminder rather than adding another.
  std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
  pending_.push_back({id, title, body, channelId, at.toMSecsSinceEpoch()});
  saveSchedule();
  rearm();
}

void NotificationService::cancel(int id) {
  if (!ensureInitialised()) return;
  const auto before = pending_.size();
  std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
  // The schedule is written and the timer set again only if an entry was really removed.
  if (pending_.size() != before) {
    saveSchedule();
    rearm();
  }
  // Done even when nothing was pending, since a delivery that already fired has left pending_ but
  // may still be on screen.
  notifier_->close(id);
}

// Sorts a copy; pending_ itself stays in insertion order. Entries with equal times keep that
// order.
std::vector<NotificationService::Pending> NotificationService::pending() const {
  auto list = pending_;
  std::stable_sort(list.begin(), list.end(), [](const Pending& a, const Pending& b) { return a.atMs < b.atMs; });
  return list;
}

void NotificationService::loadSchedule() {
  pending_.clear();
  const auto text = prefs_.getString(kScheduleKey);
  if (text) {
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    // Text that cannot be used leaves pending_ empty, and the save further down then replaces it
    // with an empty list.
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
      // The schedule is only reminders: report it and start afresh.
      debugLine(QStringLiteral("NotificationService schedule error: ") +
                (err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not a list")));
    } else {
      for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        Pending p{o.value(QStringLiteral("id")).toInt(), o.value(QStringLiteral("title")).toString(),
                  o.value(QStringLiteral("body")).toString(), o.value(QStringLiteral("channel")).toString(),
                  qint64(o.value(QStringLiteral("at")).toDouble())};
        // Missing or mistyped numbers read as 0, so this drops damaged entries one by one and
        // keeps the rest. It also means 0 cannot serve as the id of a stored reminder.
        if (p.id == 0 || p.atMs <= 0) continue;
        pending_.push_back(std::move(p));
      }
    }
  }
  // Deliveries that fell due while the app was closed: those of today are
  // still current and are shown now; older ones are dropped.
  const Clock& clock = Clock::instance();
  const qint64 now = clock.nowMs();
  const QString today = todayKey(clock);
  std::vector<Pending> missed;
  // Opened on Tuesday at 18:00, Tuesday's 09:00 entry goes to missed, Monday's 21:00 entry is
  // discarded, and Tuesday's 21:00 entry stays pending.
  std::erase_if(pending_, [&](const Pending& p) {
    if (p.atMs > now) return false;
    if (dayKeyOfMs(p.atMs, clock) == today) missed.push_back(p);
    return true;
  });
  std::stable_sort(missed.begin(), missed.end(), [](const Pending& a, const Pending& b) { return a.atMs < b.atMs; });
  // Saved before anything is shown, so a missed delivery is not shown again at the next start,
  // even if showing it fails. Without stored text there is nothing to update.
  if (text) saveSchedule();
  // Guarded one at a time, so a failing delivery, such as one with an unknown stored channel, does
  // not hold back the others.
  for (const auto& p : missed) deliverGuarded("scheduled notification", [&] { deliver(p.id, p.title, p.body, p.channelId); });
  rearm();
}

// Writes the whole list, soonest first, in place of the stored one. Times go through double
// because JSON numbers are doubles; epoch milliseconds are far below 2^53 and stay exact.
void NotificationService::saveSchedule() {
  QJsonArray list;
  for (const auto& p : pending()) {
    list.append(QJsonObject{{QStringLiteral("id"), p.id},
                            {QStringLiteral("title"), p.title},
                            {QStringLiteral("body"), p.body},
                            {QStringLiteral("channel"), p.channelId},
                            {QStringLiteral("at"), double(p.atMs)}});
  }
  prefs_.setString(kScheduleKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// Sets the single timer for the soonest entry, creating it on first use. Must be called after
// pending_ changes, or the timer keeps waiting for the old soonest entry.
void NotificationService::rearm() {
  if (!timer_) {
    timer_ = Clock::instance().createTimer(this);
    timer_->setSingleShot(true);
    connect(timer_.get(), &ClockTimer::timeout, this, &NotificationService::onTimer);
  }
  if (pending_.empty()) {
    timer_->stop();
    return;
  }
  qint64 next = pending_.front().atMs;
  for (const auto& p : pending_) next = std::min(next, p.atMs);
  // An overdue entry gives 0 and fires at once. One due in 150 seconds wakes the timer after 60,
  // 120 and 150 seconds; the first two wake-ups find nothing due and only set it again.
  const qint64 wait = std::clamp<qint64>(next - Clock::instance().nowMs(), 0, kMaxTimerStepMs);
  timer_->start(wait);
}

void NotificationService::onTimer() {
  const qint64 now = Clock::instance().nowMs();
  std::vector<Pending> due;
  // Due entries are moved to a separate list first, so delivering never runs while pending_ is
  // being changed. An entry due exactly now counts as due.
  std::erase_if(pending_, [&](const Pending& p) {
    if (p.atMs > now) return false;
    due.push_back(p);
    return true;
  });
  if (!due.empty()) {
    // The shortened schedule is stored before delivery: a failure loses that one notification
    // instead of repeating it on later wake-ups.
    saveSchedule();
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.atMs < b.atMs; });
    for (const auto& p : due) deliverGuarded("scheduled notification", [&] { deliver(p.id, p.title, p.body, p.channelId); });
  }
  rearm();
}

void NotificationService::scheduleStreakReminder() {
  deliverGuarded("scheduleStreakReminder", [&] {
    if (!ensureInitialised()) return;
    const Clock& clock = Clock::instance();
    const QDateTime now = clock.now();
    const QDateTime at(now.date(), QTime(21, 0), clock.timeZone());
    // From 21:00 on there is no reminder left to set for today, and nothing already shown or
    // pending is touched.
    if (at <= now) return;
    // Replaced in place (scheduleAt drops the one pending): the schedule is
    // saved once, and not at all when the same reminder is already set, as
    // at every start of the day.
    notifier_->close(notify_ids::kStreakReminder);
    scheduleAt(notify_ids::kStreakReminder, QStringLiteral("🔥 Streak at risk"),
               QStringLiteral("You haven't hit 1 hour today — fire up the timer to keep your streak alive."), at,
               QStringLiteral("streak_reminders"));
  });
}

void NotificationService::cancelStreakReminder() {
  deliverGuarded("cancelStreakReminder", [&] {
    // Does not start the service merely to cancel, unlike cancel itself.
    if (!initialised_) return;
    cancel(notify_ids::kStreakReminder);
  });
}

void NotificationService::showPomodoroComplete(int endedPhases) {
  deliverGuarded("showPomodoroComplete", [&] {
    if (!ensureInitialised()) return;
    // Only a count of exactly 1 gets the first-session text; 3 gives "Session 3 done — take a
    // breather."
    const QString body = endedPhases == 1 ? QStringLiteral("Great start — time for a short break.")
                                          : QStringLiteral("Session ") + QString::number(endedPhases) +
                                                QStringLiteral(" done — take a breather.");
    show(notify_ids::kFocusComplete, QStringLiteral("✅ Focus block complete!"), body,
         QStringLiteral("pomodoro_alerts"));
  });
}

void NotificationService::showBreakOver() {
  deliverGuarded("showBreakOver", [&] {
    if (!ensureInitialised()) return;
    show(notify_ids::kBreakOver, QStringLiteral("⏱ Break over — back to it!"),
         QStringLiteral("Your break has ended. Start the next focus block."), QStringLiteral("pomodoro_alerts"));
  });
}

void NotificationService::showHourlyMotivation(int hours) {
  deliverGuarded("showHourlyMotivation", [&] {
    if (!ensureInitialised()) return;
    // Also protects the table lookup below, where 0 would become index -1.
    if (hours <= 0) return;
    // 3 hours uses row 2 and id 1103. 10 hours uses the last row's title, the body with the number
    // in it, and id 1110. From 25 hours on the id stays 1124, inside the range reserved for these
    // notifications.
    const HourRow& row = kHourRows[std::min(hours, 8) - 1];
    const QString body = hours > 8 ? QString::number(hours) +
                                         QStringLiteral(" hours of focused study. You're writing your own legend.")
                                   : QString::fromUtf8(row.body);
    const int id = hours < 25 ? notify_ids::kHourlyBase + hours : notify_ids::kHourlyMax;
    show(id, QString::fromUtf8(row.title), body, QStringLiteral("study_motivation"));
  });
}

void NotificationService::scheduleReEngagementReminders() {
  deliverGuarded("scheduleReEngagementReminders", [&] {
    if (!ensureInitialised()) return;
    const Clock& clock = Clock::instance();
    const QDateTime now = clock.now();
    // The five are replaced together and the schedule is saved once: a start
    // on the day the reminders were last set writes nothing at all.
    for (const auto& row : kComebackRows) {
      std::erase_if(pending_, [&row](const Pending& p) { return p.id == row.id; });
      notifier_->close(row.id);
      // Adds whole 24-hour steps, then takes the local date: scheduled on 10 March at 15:00, the
      // 2-day reminder falls on 12 March at 20:00.
      const QDate date = now.addMSecs(qint64(row.days) * 24 * 3600 * 1000).toTimeZone(clock.timeZone()).date();
      const QDateTime at(date, QTime(20, 0), clock.timeZone());
      if (at.isValid() && at > now)
        pending_.push_back({row.id, QString::fromUtf8(row.title), QString::fromUtf8(row.body),
                            QStringLiteral("re_engagement"), at.toMSecsSinceEpoch()});
    }
    saveSchedule();
    rearm();
  });
}

void NotificationService::showNudge(const QString& name) {
  deliverGuarded("showNudge", [&] {
    if (!ensureInitialised()) return;
    // The id comes from the current time rather than the sender, so messages arriving at different
    // moments normally get separate notifications.
    show(buddyNotificationId(Clock::instance().nowMs()), QStringLiteral("👋 ") + name + QStringLiteral(" nudged you!"),
         QStringLiteral("Get back to studying!"), QStringLiteral("buddy_nudge"));
  });
}

void NotificationService::showChatMessage(const QString& name, const QString& text) {
  deliverGuarded("showChatMessage", [&] {
    if (!ensureInitialised()) return;
    // An empty text is replaced so that the notification still has a body.
    show(buddyNotificationId(Clock::instance().nowMs()), QStringLiteral("💬 ") + name,
         text.isEmpty() ? QStringLiteral("Sent you a message") : text, QStringLiteral("buddy_chat"));
  });
}

void NotificationService::showBuddyStarted(const QString& name) {
  deliverGuarded("showBuddyStarted", [&] {
    if (!ensureInitialised()) return;
    show(buddyNotificationId(Clock::instance().nowMs()),
         QStringLiteral("📚 ") + name + QStringLiteral(" just started studying"),
         QStringLiteral("Join in and keep each other accountable."), QStringLiteral("buddy_alerts"));
  });
}

}  // namespace orv
