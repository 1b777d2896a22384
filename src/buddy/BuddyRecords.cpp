/*
 * Reads buddy documents into typed records and derives what the screens and the challenge progress
 * need. The parsers go through small field readers with one rule: an absent or null field gives
 * the fallback, another type throws. The parsed status feeds the online check and the pose choice,
 * which take the time as an argument, and challenge values come from ChallengeInputs alone.
 */
#include "buddy/BuddyRecords.h"

#include "common/Errors.h"
#include "progression/MascotPack.h"

namespace orv {

namespace {

AppError buddyFieldError(const QString& field, const QString& expected) {
  return AppError(QStringLiteral("field ") + field + QStringLiteral(" is not ") + expected,
                  QStringLiteral("invalid-argument"));
}

// The text at key, fallback when absent; another type throws.
QString buddyText(const cloud::Map& m, const QString& key, const QString& fallback = QString()) {
  const cloud::Value* v = m.find(key);
  if (!v || v->isNull()) return fallback;
  if (auto s = v->asString()) return *s;
  throw buddyFieldError(key, QStringLiteral("a text"));
}

bool buddyBool(const cloud::Map& m, const QString& key, bool fallback) {
  const cloud::Value* v = m.find(key);
  if (!v || v->isNull()) return fallback;
  if (auto b = v->asBool()) return *b;
  throw buddyFieldError(key, QStringLiteral("a bool"));
}

qint64 buddyInt(const cloud::Map& m, const QString& key, qint64 fallback) {
  const cloud::Value* v = m.find(key);
  if (!v || v->isNull()) return fallback;
  if (auto i = v->asInt()) return *i;
  throw buddyFieldError(key, QStringLiteral("an integer"));
}

}  // namespace

// The id comes from the caller, not from the fields. The first bad field throws, so a half-filled
// request is never returned.
PartnerRequest parsePartnerRequest(const cloud::Map& f, const QString& id) {
  PartnerRequest r;
  r.id = id;
  r.senderId = buddyText(f, QStringLiteral("senderId"));
  r.senderName = buddyText(f, QStringLiteral("senderName"), QStringLiteral("Unknown"));
  r.senderOrvy = buddyText(f, QStringLiteral("senderOrvy"));
  r.recipientId = buddyText(f, QStringLiteral("recipientId"));
  r.recipientName = buddyText(f, QStringLiteral("recipientName"), QStringLiteral("Unknown"));
  // Absent or null answers leave the list empty; an entry that lacks one of its texts keeps its
  // place with an empty one.
  if (const cloud::Value* answers = f.find(QStringLiteral("answers")); answers && !answers->isNull()) {
    if (!answers->isArray()) throw buddyFieldError(QStringLiteral("answers"), QStringLiteral("a list"));
    for (const cloud::Value& entry : answers->array()) {
      if (!entry.isMap()) throw buddyFieldError(QStringLiteral("answers"), QStringLiteral("a list of maps"));
      r.answers.append(
          {buddyText(entry.map(), QStringLiteral("question")), buddyText(entry.map(), QStringLiteral("answer"))});
    }
  }
  r.status = buddyText(f, QStringLiteral("status"), QStringLiteral("pending"));
  (void)buddyInt(f, QStringLiteral("createdAt"), 0);  // read and not kept: a wrong type fails the parse
  return r;
}

QList<PartnerAnswer> pairAnswers(const QStringList& questions, const QStringList& answers) {
  QList<PartnerAnswer> out;
  // value(i) gives an empty text past the end, where an index would have to be valid. Two
  // questions with the single answer "a" give "a" and an empty text.
  for (int i = 0; i < questions.size(); ++i) out.append({questions[i], answers.value(i)});
  return out;
}

QString displayNameOf(const cloud::Map& doc, const QString& fallback) {
  const QString username = doc.value(QStringLiteral("username")).toString();
  // An empty username counts as missing and falls through to the name.
  if (!username.isEmpty()) return username;
  const QString name = doc.value(QStringLiteral("name")).toString();
  return name.isEmpty() ? fallback : name;
}

// The order of the arguments does not matter: "b" with "a" and "a" with "b" both give "a_b". The
// paths of chat and challenges are built on this id, so another order or separator would cut
// existing pairs off from their stored data.
QString buddyPairId(const QString& uid, const QString& partnerId) {
  if (uid.isEmpty() || partnerId.isEmpty()) return QString();
  // QString's operator< compares UTF-16 code units.
  return uid < partnerId ? uid + QLatin1Char('_') + partnerId : partnerId + QLatin1Char('_') + uid;
}

PartnerLiveStatus parsePartnerStatus(const cloud::Map& m) {
  PartnerLiveStatus s;
  s.isRunning = buddyBool(m, QStringLiteral("isRunning"), false);
  s.totalSeconds = buddyInt(m, QStringLiteral("totalSeconds"), 0);
  s.sessionSeconds = buddyInt(m, QStringLiteral("sessionSeconds"), 0);
  s.orvy = buddyText(m, QStringLiteral("orvy"));
  if (const cloud::Value* poses = m.find(QStringLiteral("orvyPoses")); poses && !poses->isNull()) {
    if (!poses->isMap()) throw buddyFieldError(QStringLiteral("orvyPoses"), QStringLiteral("a map"));
    // Read through buddyText so that an image that is no text throws under its pose name; a null
    // image is stored as an empty text.
    for (const auto& [name, image] : poses->map()) s.orvyPoses.insert(name, buddyText(poses->map(), name));
  }
  s.lastUpdatedMs = buddyInt(m, QStringLiteral("lastUpdated"), 0);
  return s;
}

bool isBuddyOnline(const PartnerLiveStatus& status, qint64 nowMs) {
  // The division drops the fraction: an age of 179999 ms is 179 s and still online, 180000 ms is
  // not. A stamp ahead of nowMs gives a negative age and counts as online.
  return status.isRunning && (nowMs - status.lastUpdatedMs) / 1000 < kBuddyOnlineSeconds;
}

QString buddyPoseName(const PartnerLiveStatus& s, qint64 nowMs) {
  if (s.isRunning) {
    if (s.sessionSeconds < 7200) return QStringLiteral("studying");
    if (s.sessionSeconds < 10800) return QStringLiteral("fire");
    return QStringLiteral("exhausted");
  }
  if (s.totalSeconds != 0)
    return (nowMs - s.lastUpdatedMs) / 1000 > 3599 ? QStringLiteral("sleeping") : QStringLiteral("phone");
  return QStringLiteral("sleeping");
}

// A pose missing from the map looks up as an empty text, so the choice needs no separate check for
// presence.
QString buddyPoseImage(const PartnerLiveStatus& s, qint64 nowMs) {
  for (const QString& candidate :
       {s.orvyPoses.value(buddyPoseName(s, nowMs)), s.orvyPoses.value(QStringLiteral("normal")), s.orvy})
    if (isMascotImageSource(candidate)) return candidate;
  return QString();
}

const std::vector<BuddyChallengeType>& buddyChallengeTypes() {
  // Built once and kept until the program ends, so returned references stay valid. The last four
  // numbers are default, minimum, maximum and step: study starts at 2 hours and goes from 0.5 to
  // 12 by 0.5. The study row must stay first, because buddyChallengeType falls back to front().
  static const std::vector<BuddyChallengeType> kTypes = {
      {QStringLiteral("study"), QStringLiteral("Study Time"), 0xF023C, 0x60A5FA, 2, 0.5, 12, 0.5},
      {QStringLiteral("mcqs"), QStringLiteral("MCQs"), 0xF634, 0xFFB454, 50, 10, 500, 10},
      {QStringLiteral("km"), QStringLiteral("Run / Walk"), 0xF6B8, 0x4ADE80, 5, 1, 42, 0.5},
      {QStringLiteral("workout"), QStringLiteral("Workout"), 0xF767, 0xC084FC, 30, 5, 180, 5},
  };
  return kTypes;
}

const BuddyChallengeType& buddyChallengeType(const QString& key) {
  for (const BuddyChallengeType& t : buddyChallengeTypes())
    if (t.key == key) return t;
  return buddyChallengeTypes().front();
}

double challengeValue(const QString& type, const ChallengeInputs& in) {
  if (type == QLatin1String("mcqs")) return double(in.mcqsToday);
  if (type == QLatin1String("km")) return in.kmToday;
  if (type == QLatin1String("workout")) {
    // The running segment counts only under the subject "workout": 1500 s logged plus 300 s
    // running give 30 minutes.
    const qint64 live = in.timerRunning && in.timerSubjectId == QLatin1String("workout") ? in.segmentSeconds : 0;
    return double(in.workoutSecondsToday + live) / 60.0;
  }
  // A running segment of either tracker subject is kept out of study time. For another subject,
  // 5400 s of sessions plus 1800 s running give 2 hours.
  const bool tracker = in.timerSubjectId == QLatin1String("workout") || in.timerSubjectId == QLatin1String("running");
  const qint64 live = in.timerRunning && !tracker ? in.segmentSeconds : 0;
  return double(in.sessionSecondsToday + live) / 3600.0;
}

}  // namespace orv
