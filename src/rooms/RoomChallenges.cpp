// Group challenges: the kinds, the entries as readers take them, deadlines,
// titles, and RoomProvider's start, end, progress and strict enforcement.
//
// Progress is each member's own: at every mirror pass the member's client
// writes its value of today's challenges into its participant document (the
// latest value and the day's value, by dotted field paths). Only the admin's
// client enforces strict challenges, during its own passes.
#include "rooms/RoomChallenges.h"

#include <cmath>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

using cloud::Map;
using cloud::Value;

// The list is built on the first call and lives until the program ends, so the references handed
// out here and by roomChallengeTypeFor stay valid. The order of the rows matters: the first one is
// the fallback of that lookup.
const std::vector<RoomChallengeType>& roomChallengeTypes() {
  static const std::vector<RoomChallengeType> kinds = {
      {QStringLiteral("mcq"), QStringLiteral("MCQs"), QStringLiteral("MCQs"), QStringLiteral("MCQs"), 50, 0xFFFFA726},
      {QStringLiteral("run"), QStringLiteral("Running"), QStringLiteral("km"), QStringLiteral("km Run"), 2, 0xFF26C6DA},
      {QStringLiteral("workout"), QStringLiteral("Workout"), QStringLiteral("min"), QStringLiteral("min Workout"), 30,
       0xFFAB47BC},
  };
  return kinds;
}

// The fallback needs a non-empty list. It serves display only: buildChallengeProgressFields
// compares the type text itself, so an unknown type is never counted as the first row's kind.
const RoomChallengeType& roomChallengeTypeFor(const QString& type) {
  for (const RoomChallengeType& k : roomChallengeTypes())
    if (k.type == type) return k;
  return roomChallengeTypes().front();
}

RoomChallenge RoomChallenge::fromMap(const QString& id, const Map& fields) {
  RoomChallenge c;
  c.id = id;
  c.type = fields.value(QStringLiteral("type")).toString();
  // The fields below are checked for their type before they are taken, so a value of the wrong
  // type reads like a missing one: a target stored as the text "50" leaves the default 1.
  const Value& target = fields.value(QStringLiteral("target"));
  if (target.isNumber()) c.target = target.toDouble();
  const Value& frequency = fields.value(QStringLiteral("frequency"));
  if (frequency.isString()) c.frequency = frequency.toString();
  if (fields.value(QStringLiteral("dateStr")).isString()) c.dateStr = fields.value(QStringLiteral("dateStr")).toString();
  if (fields.value(QStringLiteral("deadline")).isString())
    c.deadline = fields.value(QStringLiteral("deadline")).toString();
  if (fields.value(QStringLiteral("title")).isString()) c.title = fields.value(QStringLiteral("title")).toString();
  const Value& created = fields.value(QStringLiteral("createdAt"));
  if (created.isNumber()) c.createdAt = created.toInt();
  c.isStrict = fields.value(QStringLiteral("isStrict")) == Value(true);
  return c;
}

// Only the number of parts can make a text unusable: "18" and "18:30:00" give nothing, while ":"
// splits into two empty parts and reads as 23:59. Ranges are not checked here.
std::optional<ChallengeDeadline> parseChallengeDeadline(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return std::nullopt;
  ChallengeDeadline d;
  bool ok = false;
  // Each part falls back on its own: "18:" gives 18:59 and "x:30" gives 23:30.
  const int hour = parts[0].toInt(&ok);
  if (ok) d.hour = hour;
  const int minute = parts[1].toInt(&ok);
  if (ok) d.minute = minute;
  return d;
}

// Counts seconds from local midnight of the date: 18:30 is 18 * 3600 + 30 * 60 = 66600 seconds
// after it. The hour may be any int, so the products are taken in 64 bits.
qint64 challengeDeadlineMoment(const ChallengeDeadline& deadline, QDate date, const Clock& clock) {
  const QDateTime midnight(date, QTime(0, 0), clock.timeZone());
  return midnight.addSecs(qint64(deadline.hour) * 3600 + qint64(deadline.minute) * 60).toMSecsSinceEpoch();
}

// The comparison is strict: at the very millisecond of the deadline the challenge is still open.
// buildChallengeProgressFields and enforceStrictChallenges draw the line at the same place, so a
// change here has to be made there too.
bool isChallengeDeadlinePassed(const RoomChallenge& challenge, const Clock& clock) {
  if (!challenge.deadline) return false;
  const auto d = parseChallengeDeadline(*challenge.deadline);
  return d && clock.nowMs() > challengeDeadlineMoment(*d, clock.today(), clock);
}

QString challengeDeadlineText(int hour, int minute) {
  return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString challengeTargetText(double target) {
  // A whole number is written without decimals (2.0 gives "2"), any other with exactly one.
  if (target != std::floor(target)) return QString::number(target, 'f', 1);
  return QString::number(qint64(target));
}

QString challengeTitle(const QString& type, double target, const QString& frequency,
                       const std::optional<QString>& dateStr, const QString& todayKey) {
  const auto& kinds = roomChallengeTypes();
  // Searches the list itself instead of calling roomChallengeTypeFor, whose fallback would title
  // an unknown type as MCQs. Here the type's own text stands in as the unit: "swim" with target 3
  // for today gives "3 swim • Today".
  auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const RoomChallengeType& k) { return k.type == type; });
  const QString unit = kind != kinds.end() ? kind->titleUnit : type;
  QString day;
  // The frequency is tested first, so a date passed along with an everyday challenge does not show
  // in its title: "run" with target 5 gives "5 km Run • Everyday".
  if (frequency == kChallengeEveryday)
    day = QStringLiteral("• Everyday");
  else if (dateStr && *dateStr == todayKey)
    day = QStringLiteral("• Today");
  else
    day = QStringLiteral("• ") + dateStr.value_or(QString());
  return challengeTargetText(target) + QLatin1Char(' ') + unit + QLatin1Char(' ') + day;
}

// An everyday challenge has a first day but no last one; it stops showing when its entry is
// removed. A one-day challenge without a date belongs to no day.
bool challengeBelongsToDay(const RoomChallenge& challenge, QDate day, const Clock& clock) {
  if (challenge.isEveryday()) return day >= clock.toLocal(challenge.createdAt).date();
  return challenge.dateStr && *challenge.dateStr == dayKey(day);
}

ChallengeMemberState challengeMemberState(const RoomParticipant& member, const QString& challengeId,
                                          const QString& viewedDayKey, bool viewedIsToday) {
  // Both sources are filled by buildChallengeProgressFields. A challenge or a day without an entry
  // reads as not completed with progress 0, so a member who never reported looks the same as one
  // who did nothing.
  if (viewedIsToday)
    return {member.challengeCompleted.value(challengeId, false), member.challengeProgress.value(challengeId, 0.0)};
  return {member.dailyChallengeCompleted.value(viewedDayKey).value(challengeId, false),
          member.dailyChallengeProgress.value(viewedDayKey).value(challengeId, 0.0)};
}

// Rounding down keeps a member just short of the target from looking finished: 29.9 minutes of 30
// shows as 29.
QString challengeAmountText(const QString& type, double amount) {
  if (type == QLatin1String("run")) return QString::number(amount, 'f', 1);
  return QString::number(qint64(std::floor(amount)));
}

void logChallengeStarted(const QString& frequency, const QString& type, double target) {
  AnalyticsService::logEvent(QStringLiteral("challenge_started"), {{QStringLiteral("type"), type},
                                                                   {QStringLiteral("frequency"), frequency},
                                                                   {QStringLiteral("target"), target}});
}

// ---------------------------------------------------------------------------
// RoomProvider: start, end, progress, enforcement

QCoro::Task<void> RoomProvider::startChallenge(QString code, std::optional<QString> dateStr,
                                               std::optional<QString> deadline, QString frequency, bool isStrict,
                                               double target, QString type) {
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can start challenges."));
  // The id serves as the map key and is also stored in the record; readers take the key. A UUID
  // holds hex digits and hyphens but no dots, so it can stand in a dotted field path.
  const QString id = uuidV4();
  const QString today = todayKey(*services_.clock);
  // Only a specific-day challenge carries a date, today when the caller gave none. A date passed
  // with another frequency is dropped.
  std::optional<QString> day;
  if (frequency == kChallengeSpecificDay) day = dateStr.value_or(today);
  Map record;
  record.set(QStringLiteral("id"), id);
  record.set(QStringLiteral("type"), type);
  record.set(QStringLiteral("target"), target);
  record.set(QStringLiteral("frequency"), frequency);
  // An absent date or deadline is left out of the record, which RoomChallenge::fromMap reads back
  // as none.
  if (day) record.set(QStringLiteral("dateStr"), *day);
  if (deadline) record.set(QStringLiteral("deadline"), *deadline);
  record.set(QStringLiteral("title"), challengeTitle(type, target, frequency, day, today));
  // enforceStrictChallenges compares this moment with the deadline to tell whether members had a
  // chance to meet it.
  record.set(QStringLiteral("createdAt"), nowMs());
  record.set(QStringLiteral("isStrict"), isStrict);
  Map fields;
  // The dotted path addresses this one entry, so challenges already running, or started by another
  // update meanwhile, are kept. Setting activeChallenges as a whole would replace them.
  fields.set(QStringLiteral("activeChallenges.") + id, std::move(record));
  co_await store().update(RoomPaths::room(code), std::move(fields));
  // Comes after the awaited update, so a start that throws is not logged.
  logChallengeStarted(frequency, type, target);
}

QCoro::Task<void> RoomProvider::endChallenge(QString code, QString challengeId) {
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can end challenges."));
  // The id becomes part of a field path: one with a dot would address another field.
  if (challengeId.isEmpty() || challengeId.contains(QLatin1Char('.')))
    throw cloud::CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid challenge id."));
  Map fields;
  // Deletes the single entry and leaves the other challenges alone. Progress already stored with
  // the members is not touched here.
  fields.set(QStringLiteral("activeChallenges.") + challengeId, Value::deleteField());
  co_await store().update(RoomPaths::room(code), std::move(fields));
}

// Only builds the fields and writes nothing; the result is empty when the room is unknown or has
// no challenge to report. A skipped challenge adds no field at all, not a zero, so nothing in the
// result overwrites what was stored for it earlier.
Map RoomProvider::buildChallengeProgressFields(const QString& code) const {
  Map out;
  const JoinedRoom* r = room(code);
  if (!r || r->activeChallenges.isEmpty()) return out;
  const Clock& clock = *services_.clock;
  const QString today = todayKey(clock);
  const qint64 now = clock.nowMs();
  // One reading is taken before the loop, so all challenges are measured against the same numbers.
  const RoomTrackerReading trackers = sources_->trackers(today);
  for (auto it = r->activeChallenges.begin(); it != r->activeChallenges.end(); ++it) {
    const RoomChallenge c = RoomChallenge::fromMap(it.key(), it.value());
    // The same rule as in endChallenge, but an unusable key is passed over instead of throwing, so
    // one bad entry does not keep the others from being reported.
    if (c.id.isEmpty() || c.id.contains(QLatin1Char('.'))) continue;
    // An absent date differs from today as well, so a one-day challenge without a date is not
    // reported.
    if (!c.isEveryday() && c.dateStr != today) continue;
    if (c.deadline) {
      const auto d = parseChallengeDeadline(*c.deadline);
      // Once today's deadline is over the reported values freeze: later activity cannot turn a
      // missed challenge into a completed one. An everyday challenge is reported again the next
      // day.
      if (d && challengeDeadlineMoment(*d, clock.today(), clock) < now) continue;
    }
    // A type that matches none of the branches keeps 0 and can reach only a target of 0 or less.
    double value = 0;
    if (c.type == QLatin1String("mcq"))
      value = double(trackers.mcqs);
    else if (c.type == QLatin1String("run"))
      value = trackers.runningKm;
    else if (c.type == QLatin1String("workout"))
      value = double(trackers.workoutSeconds) / 60.0;
    // Compares the unrounded value: 1770 workout seconds are 29.5 minutes, which does not complete
    // a target of 30.
    const bool completed = value >= c.target;
    out.set(QStringLiteral("challengeProgress.") + c.id, value);
    out.set(QStringLiteral("challengeCompleted.") + c.id, completed);
    // The value is stored twice. The flat fields above hold the latest state, which the next day's
    // report overwrites; these are filed under the day, so past days can still be viewed and
    // strict enforcement can judge the right one.
    out.set(QStringLiteral("dailyChallengeProgress.") + today + QLatin1Char('.') + c.id, value);
    out.set(QStringLiteral("dailyChallengeCompleted.") + today + QLatin1Char('.') + c.id, completed);
  }
  return out;
}

// A member is judged by the completion of the challenge's own day, not by the
// latest flag (which may be left from an earlier day), and a deadline that lay
// before the challenge existed is never enforced: its members had no chance.
void RoomProvider::enforceStrictChallenges(const QString& code) {
  const JoinedRoom* r = room(code);
  if (!r || r->activeChallenges.isEmpty()) return;
  const Clock& clock = *services_.clock;
  const qint64 now = clock.nowMs();
  const QDate todayDate = clock.today();
  const QString today = dayKey(todayDate);
  struct Removal {
    QString uid;
    QString name;
  };
  // Removals and ends are collected first and started after the loop, so no kick or end begins
  // while the room's challenges and participants are being walked.
  std::vector<Removal> removals;
  QStringList ends;
  for (auto it = r->activeChallenges.begin(); it != r->activeChallenges.end(); ++it) {
    const RoomChallenge c = RoomChallenge::fromMap(it.key(), it.value());
    // A strict challenge without a deadline never removes anyone, as there is no moment at which
    // to judge it.
    if (!c.isStrict || !c.deadline) continue;
    const auto deadline = parseChallengeDeadline(*c.deadline);
    if (!deadline) continue;
    // Day keys are zero-padded with the year first, so comparing them as text orders them by date.
    // A challenge set for a later day waits for its day.
    if (!c.isEveryday() && c.dateStr && *c.dateStr > today) continue;
    if (now <= challengeDeadlineMoment(*deadline, todayDate, clock)) continue;
    const QString day = c.isEveryday() ? today : c.dateStr.value_or(today);
    const QDate dayDate = parseDayKey(day);
    // For an everyday challenge with an 18:00 deadline created at 19:00, today's deadline lies
    // before its creation and nobody is removed. Tomorrow's lies after it, and members are judged
    // from then on.
    const qint64 dayDeadline = challengeDeadlineMoment(*deadline, dayDate.isValid() ? dayDate : todayDate, clock);
    // A deadline that lay before the challenge existed could not be met: it
    // removes nobody, yet a one-day challenge still ends with its deadline.
    if (dayDeadline >= c.createdAt) {
      for (const RoomParticipant& member : r->participants) {
        // The user running the pass is left out, so the admin cannot remove themselves by missing
        // a challenge.
        if (member.uid == roomUserId_) continue;
        // A day without an entry counts as not done, so a member whose client reported nothing for
        // that day is removed like one who fell short.
        const bool done = member.dailyChallengeCompleted.value(day).value(c.id, false);
        if (done || member.dayOffs.contains(day)) continue;
        // Compares uids, since two members may share a name. Whoever missed several challenges is
        // queued once.
        if (std::none_of(removals.begin(), removals.end(), [&](const Removal& x) { return x.uid == member.uid; }))
          removals.push_back({member.uid, member.name});
      }
    }
    // A one-day challenge ends once its deadline is handled, whether or not it removed anyone, so
    // a later pass does not judge it again. An everyday one stays.
    if (!c.isEveryday()) ends.append(c.id);
  }
  // The removals go through the transactional kick, so a member caught by two
  // challenges, or by a second pass, is counted out once.
  for (const Removal& m : removals) reportOnError(kickParticipant(code, m.uid, m.name), QStringLiteral("kickParticipant failed"));
  // Nothing is awaited here: each call reports its own failure, and one that fails does not stop
  // the rest. endChallenge takes its arguments by value, so it can outlast this loop.
  for (const QString& id : ends)
    reportOnError(endChallenge(code, id), QStringLiteral("end strict challenge failed"), {{QStringLiteral("roomId"), code}});
}

}  // namespace orv
