/*
 * Converts room data between its stored forms and the records in memory: codes, passcodes,
 * document paths, participant and room documents, join requests and profile JSON. The parsers
 * differ in strictness, which matters when adding a field. Most participant fields throw on a
 * wrong kind, room documents and join requests fall back to defaults, and profile JSON is refused
 * as a whole. Nothing is remembered between calls, and the current time comes from the Clock
 * passed in.
 */
#include "rooms/RoomRecords.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sodium.h>

#include "common/Clock.h"
#include "common/Errors.h"

namespace orv {

using cloud::Map;
using cloud::Value;

// Only the ends are trimmed: " ab12cd " becomes "AB12CD", but a space inside the code stays and
// fails isValidRoomCode.
QString normalizeRoomCode(const QString& code) { return code.trimmed().toUpper(); }

// The code is normalised for the test alone, so " ab12cd " passes although the caller still holds
// the raw text. Callers must normalise it themselves before building a path.
bool isValidRoomCode(const QString& code) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{6}$"));
  return pattern.match(normalizeRoomCode(code)).hasMatch();
}

QString generateRoomCode() {
  // sodium_init returns 1 when the library is already initialised, so calling it for each code is
  // fine; only a negative result is a failure.
  if (sodium_init() < 0) throw AppError(QStringLiteral("The secure random source is not available."));
  const QByteArray alphabet(kRoomCodeAlphabet);
  QString code;
  // randombytes_uniform gives an index from 0 to size - 1 without the bias of a plain remainder.
  // Whether a room already uses the code is not checked here.
  for (int i = 0; i < kRoomCodeLength; ++i)
    code.append(QLatin1Char(alphabet.at(int(randombytes_uniform(uint32_t(alphabet.size()))))));
  return code;
}

QString hashRoomPassword(const QString& prefix, const QString& passcode) {
  if (passcode.isEmpty()) return QString();
  // Any change to the prefix, the separator or the encoding changes every hash, and passcodes
  // already stored as hashes would stop matching.
  const QByteArray input = (prefix + QLatin1Char(':') + passcode).toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> roomAccountBanRefusal(const cloud::DocumentSnapshot& user, const Clock& clock) {
  if (!user.exists) return std::nullopt;
  // Tested before the end time, so a permanent ban wins when both fields are set.
  if (user.get(QStringLiteral("isPermaBanned")) == Value(true)) return QStringLiteral("Your account has been permanently banned from all study rooms.");
  const Value& until = user.get(QStringLiteral("roomBanUntil"));
  // A missing end time, or one that is neither a number nor a timestamp, means no temporary ban.
  if (!until.isNumber() && !until.isTimestamp()) return std::nullopt;
  const qint64 untilMs = until.toEpochMs();
  // The ban is over at its exact end: an end equal to now no longer refuses.
  if (untilMs <= clock.nowMs()) return std::nullopt;
  // The message shows the clock's local time, day before month and both unpadded: 5 March at 09:30
  // reads "5/3 09:30".
  const QDateTime end = clock.toLocal(untilMs);
  return QStringLiteral("You are temporarily banned from rooms until %1/%2 %3.")
      .arg(end.date().day())
      .arg(end.date().month())
      .arg(end.time().toString(QStringLiteral("HH:mm")));
}

bool roomPasswordMatches(const QString& prefix, const QString& stored, const QString& entered) {
  static const QRegularExpression hashPattern(QStringLiteral("^[0-9a-f]{64}$"));
  // The entered text is hashed with the same prefix before comparing, so typing the stored hash
  // itself does not match. A plain stored passcode that happens to look like a hash is also
  // handled here.
  if (hashPattern.match(stored).hasMatch()) return !entered.isEmpty() && hashRoomPassword(prefix, entered) == stored;
  // Plain comparison is exact, including case and spaces, and an empty stored value matches only
  // an empty entry.
  return entered == stored;
}

// In these paths an even number of parts names a document and an odd number a collection:
// rooms/{code} is a document, rooms/{code}/participants a collection.
QString RoomPaths::room(const QString& code) { return cloud::joinPath({rooms(), code}); }
QString RoomPaths::participants(const QString& code) {
  return cloud::joinPath({rooms(), code, QStringLiteral("participants")});
}
QString RoomPaths::participant(const QString& code, const QString& uid) {
  return cloud::joinPath({rooms(), code, QStringLiteral("participants"), uid});
}
QString RoomPaths::messages(const QString& code) { return cloud::joinPath({rooms(), code, QStringLiteral("messages")}); }
QString RoomPaths::requests(const QString& code) { return cloud::joinPath({rooms(), code, QStringLiteral("requests")}); }
QString RoomPaths::chatCount(const QString& code, const QString& uid) {
  return cloud::joinPath({rooms(), code, QStringLiteral("chatCounts"), uid});
}
QString RoomPaths::passcodeProof(const QString& code, const QString& uid) {
  return cloud::joinPath({rooms(), code, QStringLiteral("passcodes"), uid});
}
QString RoomPaths::passcodeTries(const QString& code, const QString& uid) {
  return cloud::joinPath({rooms(), code, QStringLiteral("passcodeTries"), uid});
}
// The last part is a fixed id instead of a uid, so the room has one such document for all the
// accounts it counts.
QString RoomPaths::sharedPasscodeTries(const QString& code) {
  return cloud::joinPath({rooms(), code, QStringLiteral("passcodeGuesses"), QStringLiteral("shared")});
}
QString RoomPaths::request(const QString& code, const QString& uid) {
  return cloud::joinPath({rooms(), code, QStringLiteral("requests"), uid});
}
QString RoomPaths::user(const QString& uid) { return cloud::joinPath({QStringLiteral("users"), uid}); }
QString RoomPaths::dayTotals(const QString& uid) {
  return cloud::joinPath({QStringLiteral("users"), uid, QStringLiteral("dailyStats")});
}
QString RoomPaths::olderDayTotals(const QString& uid) {
  return cloud::joinPath({QStringLiteral("users"), uid, QStringLiteral("daily_stats")});
}

namespace {

// Reads of one participant field: a missing or null field gives nullopt, a
// field of another kind throws.
[[noreturn]] void wrongKind(const QString& field, const char* kind) {
  throw AppError(QStringLiteral("participant field %1 is not %2").arg(field, QLatin1String(kind)));
}

// Null is tested before the kind, so a missing field gives nullopt instead of an exception and the
// caller picks the default with value_or. The number and flag readers below follow the same order.
std::optional<QString> participantText(const Map& data, const QString& field) {
  const Value& v = data.value(field);
  if (v.isNull()) return std::nullopt;
  if (!v.isString()) wrongKind(field, "a text");
  return v.toString();
}

std::optional<qint64> participantInt(const Map& data, const QString& field) {
  const Value& v = data.value(field);
  if (v.isNull()) return std::nullopt;
  if (!v.isNumber()) wrongKind(field, "a number");
  return v.toInt();
}

std::optional<bool> participantBool(const Map& data, const QString& field) {
  const Value& v = data.value(field);
  if (v.isNull()) return std::nullopt;
  if (!v.isBool()) wrongKind(field, "a flag");
  return v.toBool();
}

// Text form of a map key or list element.
QString participantTextForm(const Value& v) { return v.isString() ? v.toString() : v.debugString(); }

// Entries of the challenge maps are read with a fallback of 0 or false and do not go through
// wrongKind.
double progressNumber(const Value& v) { return v.toDouble(0.0); }
bool completionFlag(const Value& v) { return v.toBool(false); }

// Unlike the single-field readers, this gives an empty map when the value is missing or not a map,
// and does not throw.
template <typename T, typename Read>
QMap<QString, T> participantValueMap(const Value& v, Read read) {
  QMap<QString, T> out;
  if (!v.isMap()) return out;
  for (const auto& [key, entry] : v.map()) out.insert(key, read(entry));
  return out;
}

// A day whose value is not a map keeps its key with an empty inner map: {"d1": 5} gives d1 with no
// entries.
template <typename T, typename Read>
QMap<QString, QMap<QString, T>> participantDayMap(const Value& v, Read read) {
  QMap<QString, QMap<QString, T>> out;
  if (!v.isMap()) return out;
  for (const auto& [day, inner] : v.map()) out.insert(day, participantValueMap<T>(inner, read));
  return out;
}

}  // namespace

// The uid comes from the caller, not from the data. The first field of a wrong kind throws, so a
// caller gets a complete member or none.
RoomParticipant RoomParticipant::fromMap(const Map& data, const QString& uid, const Clock& clock) {
  RoomParticipant p;
  p.uid = uid;
  p.name = participantText(data, QStringLiteral("name")).value_or(QStringLiteral("Unknown"));
  p.nickname = participantText(data, QStringLiteral("nickname")).value_or(QString());
  p.orvy = participantText(data, QStringLiteral("orvy")).value_or(QString());
  p.orvyPackId = participantText(data, QStringLiteral("orvyPackId")).value_or(QString());
  const Value& poses = data.value(QStringLiteral("orvyPoses"));
  if (!poses.isNull()) {
    if (!poses.isMap()) wrongKind(QStringLiteral("orvyPoses"), "a map");
    for (const auto& [pose, image] : poses.map()) {
      // The message names the single pose, as in "orvyPoses.wave", so the bad entry can be found.
      if (!image.isString()) wrongKind(QStringLiteral("orvyPoses.") + pose, "a text");
      p.orvyPoses.insert(pose, image.toString());
    }
  }
  participantText(data, QStringLiteral("currentTask"));  // must be a text, not kept
  p.secondsElapsed = participantInt(data, QStringLiteral("secondsElapsed")).value_or(0);
  p.isRunning = participantBool(data, QStringLiteral("isRunning")).value_or(false);
  // A missing time counts as now, so a running member without one is live for the window after
  // parsing.
  p.lastUpdatedMs = participantInt(data, QStringLiteral("lastUpdated")).value_or(clock.nowMs());
  const Value& reaction = data.value(QStringLiteral("lastReaction"));
  // Without a reaction lastReaction stays nullopt, which differs from a reaction stored as an
  // empty map.
  if (!reaction.isNull()) {
    if (!reaction.isMap()) wrongKind(QStringLiteral("lastReaction"), "a map");
    p.lastReaction = reaction.map();
  }
  p.synapseScore = participantInt(data, QStringLiteral("synapseScore")).value_or(0);
  p.warningTicket = participantBool(data, QStringLiteral("warningTicket")).value_or(false);
  p.challengeProgress = participantValueMap<double>(data.value(QStringLiteral("challengeProgress")), progressNumber);
  p.challengeCompleted = participantValueMap<bool>(data.value(QStringLiteral("challengeCompleted")), completionFlag);
  p.dailyChallengeProgress =
      participantDayMap<double>(data.value(QStringLiteral("dailyChallengeProgress")), progressNumber);
  p.dailyChallengeCompleted =
      participantDayMap<bool>(data.value(QStringLiteral("dailyChallengeCompleted")), completionFlag);
  // A value that is not an array leaves the list empty, and elements that are not texts are kept
  // in their text form.
  const Value& dayOffs = data.value(QStringLiteral("dayOffs"));
  if (dayOffs.isArray())
    for (const Value& day : dayOffs.array()) p.dayOffs.append(participantTextForm(day));
  p.joinedAt = participantInt(data, QStringLiteral("joinedAt")).value_or(0);
  p.roomSecondsElapsed = participantInt(data, QStringLiteral("roomSecondsElapsed")).value_or(0);
  return p;
}

// A stopped member is not live however recent the update. For a running one, 179,999 ms gives 179
// and is live, while 180,000 ms gives 180 and is not.
bool RoomParticipant::isLive(const Clock& clock) const {
  if (!isRunning) return false;
  // Whole seconds, rounded toward zero; an update in the future counts as live.
  return (clock.nowMs() - lastUpdatedMs) / 1000 < kRoomLiveWindowSeconds;
}

// No element is dropped, so the result has the array's length and each text keeps its position.
QStringList roomTextList(const Map& data, const QString& field) {
  QStringList out;
  const Value& v = data.value(field);
  if (!v.isArray()) return out;
  for (const Value& e : v.array()) out.append(participantTextForm(e));
  return out;
}

RoomDocumentFields RoomDocumentFields::fromMap(const Map& data) {
  RoomDocumentFields f;
  // Returns ok so that a value is read only when its kind is right. A missing or null field keeps
  // its default without being reported; a present one of a wrong kind is added to problems.
  auto kindOf = [&](const QString& field, bool ok) {
    if (!ok && !data.value(field).isNull()) f.problems.append(field);
    return ok;
  };
  const Value& admin = data.value(QStringLiteral("adminId"));
  if (kindOf(QStringLiteral("adminId"), admin.isString())) f.adminId = admin.toString();
  const Value& goal = data.value(QStringLiteral("dailyTimeGoal"));
  if (kindOf(QStringLiteral("dailyTimeGoal"), goal.isNumber())) f.dailyTimeGoal = int(goal.toInt());
  const Value& world = data.value(QStringLiteral("environmentId"));
  if (kindOf(QStringLiteral("environmentId"), world.isString())) f.environmentId = world.toString();
  const Value& chat = data.value(QStringLiteral("chatEnabled"));
  if (kindOf(QStringLiteral("chatEnabled"), chat.isBool())) f.chatEnabled = chat.toBool();
  const Value& limit = data.value(QStringLiteral("dailyMessageLimit"));
  if (kindOf(QStringLiteral("dailyMessageLimit"), limit.isNumber())) f.dailyMessageLimit = int(limit.toInt());
  const Value& notices = data.value(QStringLiteral("showJoinLeaveMessages"));
  if (kindOf(QStringLiteral("showJoinLeaveMessages"), notices.isBool())) f.showJoinLeaveMessages = notices.toBool();
  // These lists do not pass through kindOf: a value that is not an array reads as empty and adds
  // nothing to problems.
  f.chatAllowedUsers = roomTextList(data, QStringLiteral("chatAllowedUsers"));
  f.blockedUsers = roomTextList(data, QStringLiteral("blockedUsers"));
  f.bannedUsers = roomTextList(data, QStringLiteral("bannedUsers"));
  const Value& challenges = data.value(QStringLiteral("activeChallenges"));
  if (challenges.isMap()) {
    for (const auto& [id, entry] : challenges.map()) {
      if (entry.isMap())
        f.activeChallenges.insert(id, entry.map());
      else
        f.problems.append(QStringLiteral("activeChallenges.") + id);
    }
  }
  return f;
}

std::optional<RoomProfiles> parseRoomProfiles(const QString& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  // Empty or broken text and a top-level array end here. A valid "{}" gives an empty map, which
  // callers can tell from nullopt.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  RoomProfiles out;
  const QJsonObject all = doc.object();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (!it.value().isObject()) return std::nullopt;
    RoomProfile profile;
    const QJsonObject fields = it.value().toObject();
    for (auto f = fields.begin(); f != fields.end(); ++f) {
      // One bad field refuses the whole text, not just its room: {"AB12CD":{"nickname":5}} gives
      // nullopt even if other rooms are well formed.
      if (!f.value().isString()) return std::nullopt;
      profile.insert(f.key(), f.value().toString());
    }
    out.insert(it.key(), profile);
  }
  return out;
}

// Writes the shape that parseRoomProfiles accepts, an object of objects of texts, so the two must
// change together.
QString roomProfilesJson(const RoomProfiles& profiles) {
  QJsonObject all;
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    QJsonObject fields;
    for (auto f = it.value().begin(); f != it.value().end(); ++f) fields.insert(f.key(), f.value());
    all.insert(it.key(), fields);
  }
  return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

JoinRequest JoinRequest::fromMap(const QString& id, const Map& data) {
  JoinRequest r;
  r.id = id;
  // Falls back to the document id, which is the applicant's uid, when the field is missing or not
  // a text.
  r.userId = data.value(QStringLiteral("userId")).isString() ? data.value(QStringLiteral("userId")).toString() : id;
  // An absent field leaves nullopt, while one that is present but null or of another kind becomes
  // the empty text. The same holds for orvy below.
  if (data.contains(QStringLiteral("nickname"))) {
    const Value& v = data.value(QStringLiteral("nickname"));
    r.nickname = v.isString() ? v.toString() : QString();
  }
  if (data.contains(QStringLiteral("orvy"))) {
    const Value& v = data.value(QStringLiteral("orvy"));
    r.orvy = v.isString() ? v.toString() : QString();
  }
  r.questions = roomTextList(data, QStringLiteral("questions"));
  r.answers = roomTextList(data, QStringLiteral("answers"));
  // A missing status becomes the empty text, which equals none of the three request states, so it
  // does not count as pending.
  r.status = data.value(QStringLiteral("status")).isString() ? data.value(QStringLiteral("status")).toString() : QString();
  return r;
}

}  // namespace orv
