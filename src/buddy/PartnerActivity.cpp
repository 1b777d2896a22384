// PartnerProvider: the live status publication, nudges, the chat operations
// and the pair's challenges.
#include <QHashFunctions>
#include <cmath>

#include "buddy/BuddyPaths.h"
#include "buddy/BuddyTimer.h"
#include "buddy/PartnerProvider.h"
#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {

std::optional<qint64> g_lastNudgeAtMs;  // the process's last nudge accepted by the cool-down

constexpr qint64 kNudgeCooldownSeconds = 30;

}  // namespace

// ---- live status ---------------------------------------------------------------------

void PartnerProvider::schedulePartnerStatusSync() {
  // Starts one delayed publication for a burst of changes. syncStatus reads the timer when the
  // delay ends, so the write carries the figures of that moment and not those of the change that
  // started the wait.
  if (uid_.isEmpty() || !studyPartnerEnabled_ || !hasBuddy()) return;
  if (statusSyncPending()) return;  // later changes neither restart nor extend the wait
  // Created at the first need and reused after that, so the timeout is connected once and each
  // start leads to one publication.
  if (!statusSyncTimer_) {
    statusSyncTimer_ = clock_->createTimer(this);
    statusSyncTimer_->setSingleShot(true);
    connect(statusSyncTimer_.get(), &ClockTimer::timeout, this,
            [this] { startDetached(syncStatus(), QStringLiteral("syncStatus error: ")); });
  }
  statusSyncTimer_->start(kStatusSyncDelayMs);
}

QCoro::Task<void> PartnerProvider::syncStatus() {
  if (uid_.isEmpty()) co_return;
  // Copied before the first suspension, so the status goes to the user this run began with even if
  // uid_ changes meanwhile.
  const QString me = uid_;
  const MascotPack pack = mascots_.packById(mascots_.equippedId()).value_or(defaultPack());
  const QString orvy = imageForPose(pack, OrvyPose::normal);
  cloud::Map poses;
  for (const auto& [pose, image] : pack.poses) poses.set(poseName(pose), image);
  const BuddyTimerReading reading = timer_->read();
  // Comes before the hash check, so challenge progress is brought up to date even when the status
  // itself needs no write.
  co_await updateChallengeProgress();
  const qint64 total = reading.todayTotal + reading.segmentSeconds;
  // Only the running flag, the total and the normal image decide whether a write is due. During a
  // run the total grows and the hash changes with it; a stopped timer with the same image
  // publishes nothing new.
  const uint hash = qHashMulti(0, reading.running, total, orvy);
  if (hash == lastStatusHash_) co_return;
  // Stored before the write is awaited, so another run that starts meanwhile with the same figures
  // stops at the check above.
  lastStatusHash_ = hash;
  cloud::Map status{{QStringLiteral("isRunning"), reading.running},
                    {QStringLiteral("totalSeconds"), total},
                    {QStringLiteral("sessionSeconds"), timer_->read().segmentSeconds},
                    {QStringLiteral("orvy"), orvy},
                    {QStringLiteral("orvyPoses"), poses},
                    {QStringLiteral("lastUpdated"), clock_->nowMs()}};
  cloud::Map fields{{QStringLiteral("partnerStatus"), std::move(status)}};
  try {
    co_await store().setMerge(buddy_paths::user(me), std::move(fields));
  } catch (const std::exception& e) {
    // Forget the hash of a status that never reached the cloud, so the next
    // publication writes it again instead of leaving the buddy with a stale one.
    if (lastStatusHash_ == hash) lastStatusHash_ = 0;
    reportError(e, QString(), QStringLiteral("PartnerProvider _syncStatus"));
  }
}

// ---- nudges --------------------------------------------------------------------------

QCoro::Task<void> PartnerProvider::sendNudge() {
  // Stores the nudge under the partner first, then a message of type "nudge" in the pair's chat.
  // The two writes are separate: when the second fails, the nudge is already stored although the
  // caller gets an error.
  if (uid_.isEmpty() || !hasBuddy()) co_return;
  const QString me = uid_;
  const QString partner = *studyPartnerId_;
  const QString pairId = buddyPairId();
  try {
    cloud::Map fields1{{QStringLiteral("sentAt"), cloud::Value::serverTimestamp()},
                            {QStringLiteral("fromId"), me}};
    co_await store().add(buddy_paths::nudges(partner), std::move(fields1));
    if (!pairId.isEmpty()) {
      cloud::Map fields2{{QStringLiteral("senderId"), me},
                              {QStringLiteral("text"), QString()},
                              {QStringLiteral("type"), QStringLiteral("nudge")},
                              {QStringLiteral("timestamp"), cloud::Value::serverTimestamp()}};
      co_await store().add(buddy_paths::messages(pairId), std::move(fields2));
    }
  } catch (const std::exception& e) {
    debugError(QStringLiteral("sendNudge error: "), e);
    // Passed on so that nudgeWithCooldown can report the failure to the user.
    throw;
  }
}

// Puts a waiting time in front of sendNudge and turns each result, errors included, into an
// outcome with its text. The time of the last nudge belongs to the process, so it holds across
// provider objects.
QCoro::Task<NudgeOutcome> nudgeWithCooldown(PartnerProvider& provider) {
  // The provider may be destroyed while the send is awaited; the guard then turns null and the
  // name below is left empty.
  QPointer<PartnerProvider> guard(&provider);
  const qint64 now = provider.clock().nowMs();
  // Works in whole elapsed seconds: 12.4 s after the last nudge counts as 12 and leaves 18 s. At
  // 29.9 s the text still says 1 s, and from 30 s on the nudge goes through.
  if (g_lastNudgeAtMs && (now - *g_lastNudgeAtMs) / 1000 <= kNudgeCooldownSeconds - 1) {
    const qint64 left = kNudgeCooldownSeconds - (now - *g_lastNudgeAtMs) / 1000;
    co_return NudgeOutcome{NudgeOutcome::Kind::CoolingDown, QString::fromUtf8("Hold on — you can nudge again in ") +
                                                                QString::number(left) + QStringLiteral("s")};
  }
  g_lastNudgeAtMs = now;  // before sending: a failed nudge also starts the cool-down
  try {
    co_await provider.sendNudge();
  } catch (const std::exception& e) {
    co_return NudgeOutcome{NudgeOutcome::Kind::Failed, QStringLiteral("Failed to nudge: ") + errorText(e)};
  }
  const QString name = guard ? guard->partnerName() : QString();
  co_return NudgeOutcome{NudgeOutcome::Kind::Sent, QString::fromUtf8("👋 Nudged ") + name + QStringLiteral("!")};
}

// With no time stored, the next nudge is accepted at once.
void resetNudgeCooldown() { g_lastNudgeAtMs.reset(); }

// ---- chat ----------------------------------------------------------------------------

QCoro::Task<void> PartnerProvider::sendBuddyChatMessage(QString text, std::optional<QString> deckId,
                                                        std::optional<QString> deckName, QString type) {
  // Both chat switches must be on. Otherwise the call ends without an error, so the caller cannot
  // tell from it that nothing was sent; a failed write does throw.
  if (uid_.isEmpty() || !hasBuddy() || !studyPartnerChatEnabled_ || !partnerChatEnabled_) co_return;
  const QString pairId = buddyPairId();
  if (pairId.isEmpty()) co_return;
  cloud::Map message{{QStringLiteral("senderId"), uid_},
                     {QStringLiteral("text"), text},
                     {QStringLiteral("timestamp"), cloud::Value::serverTimestamp()},
                     {QStringLiteral("type"), type}};
  // Deck fields are written for this type only, and a missing id or name is stored as an empty
  // text.
  if (type == QLatin1String("shared_deck")) {
    message.set(QStringLiteral("deckId"), deckId.value_or(QString()));
    message.set(QStringLiteral("deckName"), deckName.value_or(QString()));
  }
  co_await store().add(buddy_paths::messages(pairId), std::move(message));
}

QCoro::Task<void> PartnerProvider::markBuddyChatRead() {
  // Without unread messages there is nothing to write, so repeated calls cost no cloud access.
  if (uid_.isEmpty() || !hasUnread_) co_return;
  // The local state changes and is announced before the write, so the unread mark goes away
  // without waiting for the cloud. A failing write throws to the caller and leaves the local state
  // as read.
  hasUnread_ = false;
  studyPartnerChatLastRead_ = clock_->nowMs();
  Q_EMIT changed();
  cloud::Map fields3{{QStringLiteral("studyPartnerChatLastRead"), studyPartnerChatLastRead_}};
  co_await store().update(buddy_paths::user(uid_), std::move(fields3));
}

// Writes the three settings to the user document only; the provider's own members are not changed
// here.
QCoro::Task<void> PartnerProvider::updateBuddyChatSettings(bool chatEnabled, int maxPerDay, bool mute) {
  if (uid_.isEmpty()) co_return;
  cloud::Map fields4{{QStringLiteral("studyPartnerChatEnabled"), chatEnabled},
                          {QStringLiteral("maxPartnerChatsPerDay"), maxPerDay},
                          {QStringLiteral("muteStudyPartnerChat"), mute}};
  co_await store().update(buddy_paths::user(uid_), std::move(fields4));
}

// ---- challenges ----------------------------------------------------------------------

QCoro::Task<void> PartnerProvider::createBuddyChallenge(QString type, double target, QString frequency,
                                                        std::optional<QDate> date, std::optional<QTime> deadline) {
  // Written as a negated comparison so that a target that is not a number is refused along with 0
  // and negative ones.
  if (!hasBuddy() || !(target > 0)) co_return;
  const QDateTime now = clock_->now();
  // Stays "everyday" for an unknown frequency, and for "specific_date" when no date is given.
  QString dateStr = QStringLiteral("everyday");
  if (frequency == QLatin1String("today"))
    dateStr = dayKey(now.date());
  else if (frequency == QLatin1String("specific_date") && date)
    dateStr = dayKey(*date);
  // Stays empty without a deadline, which updateChallengeProgress reads as no limit.
  QString timeLimit;
  if (deadline)
    timeLimit = QDateTime(now.date(), QTime(deadline->hour(), deadline->minute()), clock_->timeZone())
                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const QString me = uid_;
  const QString buddy = *studyPartnerId_;
  // Progress and completion are maps with one entry for each user, keyed by uid. Both start at
  // zero and false, and updateChallengeProgress later writes only the entry of the user it runs
  // for.
  cloud::Map fields5{{QStringLiteral("type"), type},
                          {QStringLiteral("target"), target},
                          {QStringLiteral("dateStr"), dateStr},
                          {QStringLiteral("timeLimit"), timeLimit},
                          {QStringLiteral("creatorId"), me},
                          {QStringLiteral("createdAt"), cloud::Value::serverTimestamp()},
                          {QStringLiteral("progress"), cloud::Map{{me, 0.0}, {buddy, 0.0}}},
                          {QStringLiteral("completed"), cloud::Map{{me, false}, {buddy, false}}}};
  co_await store().add(buddy_paths::challenges(buddyPairId()), std::move(fields5));
  co_await updateChallengeProgress();
}

QCoro::Task<void> PartnerProvider::deleteBuddyChallenge(QString challengeId) {
  if (!hasBuddy() || uid_.isEmpty()) co_return;
  co_await store().remove(buddy_paths::challenge(buddyPairId(), challengeId));
}

QCoro::Task<void> PartnerProvider::logChallengeEntry(QString type, std::optional<double> amount) {
  // Adding a distance suspends, and the provider may be gone afterwards; the guard is checked
  // before members are used again.
  QPointer<PartnerProvider> guard(this);
  const QString today = todayKey(*clock_);
  // Without an amount, or for another kind, nothing is logged and only the progress is worked out
  // again. MCQs are cut to a whole number, so 12.7 adds 12.
  if (amount && type == QLatin1String("mcqs")) {
    studyData_.addMcqs(today, qint64(*amount));
  } else if (amount && type == QLatin1String("km")) {
    co_await studyData_.addRunningKm(today, *amount);
  }
  if (guard) co_await updateChallengeProgress();
}

// Collects the figures without suspending, and with a single day key, so the logged values of one
// pass belong to the same day even around midnight.
ChallengeInputs PartnerProvider::challengeInputs() const {
  ChallengeInputs in;
  in.todayKey = todayKey(*clock_);
  const BuddyTimerReading t = timer_->read();
  in.timerRunning = t.running;
  in.segmentSeconds = t.segmentSeconds;
  in.timerSubjectId = t.subjectId;
  in.mcqsToday = studyData_.mcqsForDay(in.todayKey);
  in.kmToday = studyData_.runningKmForDay(in.todayKey);
  in.workoutSecondsToday = studyData_.subjectSecondsOn(QStringLiteral("workout"), in.todayKey);
  for (const StudySession& s : studyData_.sessions())
    if (s.dateStr == in.todayKey) in.sessionSecondsToday += s.durationSeconds;
  return in;
}

// Measures each challenge that applies today and writes this user's entry where it changed. Writes
// are awaited one after another, and a failing one ends the pass by throwing.
QCoro::Task<void> PartnerProvider::updateChallengeProgress() {
  if (uid_.isEmpty() || !hasBuddy() || challenges_.empty()) co_return;
  const QString me = uid_;
  const QString pairId = buddyPairId();
  // Copied because challenges_ may be replaced while a write is awaited, which would break a loop
  // over the member itself.
  const std::vector<BuddyChallenge> pass = challenges_;  // the map as it was at the start of the pass
  const ChallengeInputs in = challengeInputs();
  const qint64 nowMs = clock_->nowMs();
  for (const BuddyChallenge& c : pass) {
    const QString dateStr = c.fields.value(QStringLiteral("dateStr")).toString(QStringLiteral("everyday"));
    if (dateStr != QLatin1String("everyday") && dateStr != in.todayKey) continue;
    const QString limit = c.fields.value(QStringLiteral("timeLimit")).toString();
    if (!limit.isEmpty()) {
      const std::optional<QDateTime> deadline = tryParseDate(limit);
      // Past the deadline the stored progress stays as it is. The exact millisecond of the
      // deadline still counts, and a limit that cannot be parsed is treated as none.
      if (deadline && nowMs > deadline->toMSecsSinceEpoch()) continue;
    }
    const QString type = c.fields.value(QStringLiteral("type")).toString();
    const double target = c.fields.value(QStringLiteral("target")).toDouble(1);
    const double value = challengeValue(type, in);
    const cloud::Map progress = c.fields.value(QStringLiteral("progress")).map();
    const cloud::Map completed = c.fields.value(QStringLiteral("completed")).map();
    const double previous = progress.value(me).toDouble(0);
    const bool previousDone = completed.value(me).toBool(false);
    // Worked out anew in each pass, so a value that falls below the target again also takes the
    // completion back.
    const bool done = value >= target;
    // Leaves out writes for tiny changes: in study hours 3 s is about 0.0008 and is skipped, 4 s
    // is about 0.0011 and is written. Comparing the completion as well lets a tiny step that
    // reaches the target through.
    if (std::abs(value - previous) <= 0.001 && done == previousDone) continue;
    // The keys name this user's entries alone, so the write carries no value for the buddy that
    // could be out of date.
    cloud::Map fields6{{QStringLiteral("progress.") + me, value}, {QStringLiteral("completed.") + me, done}};
    co_await store().update(buddy_paths::challenge(pairId, c.id), std::move(fields6));
  }
}

}  // namespace orv
