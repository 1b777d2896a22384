#pragma once
// The study buddy's records and pure rules: a buddy request, the buddy's live
// status with the online rule and the mascot pose it shows, the pair id, the
// challenge kinds and the value a challenge measures. No store, no widgets.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <vector>

#include "platform/cloud/Value.h"

namespace orv {

// ---- requests --------------------------------------------------------------

struct PartnerAnswer {
  QString question;
  QString answer;
  friend bool operator==(const PartnerAnswer&, const PartnerAnswer&) = default;
};

struct PartnerRequest {
  QString id;
  QString senderId;
  QString senderName = QStringLiteral("Unknown");
  QString senderOrvy;
  QString recipientId;
  QString recipientName = QStringLiteral("Unknown");
  QList<PartnerAnswer> answers;
  QString status = QStringLiteral("pending");
};

// A request document with the defaults of missing fields. A field of another
// type than text (or `answers` not a list of maps, `createdAt` not an integer)
// throws AppError ("invalid-argument"), which ends the handling of that snapshot.
PartnerRequest parsePartnerRequest(const cloud::Map& fields, const QString& id);

// The recipient's questions paired with the sender's answers by position: one
// entry per question, an empty answer where none was given; extra answers drop.
QList<PartnerAnswer> pairAnswers(const QStringList& questions, const QStringList& answers);

// "username", else "name", else fallback.
QString displayNameOf(const cloud::Map& userDoc, const QString& fallback);

// ---- pairing ---------------------------------------------------------------

// The two uids sorted by their UTF-16 code units and joined by "_"; empty when
// either is empty. Both users of a pair compute the same id.
QString buddyPairId(const QString& uid, const QString& partnerId);

// ---- live status -------------------------------------------------------------

inline constexpr qint64 kBuddyOnlineSeconds = 180;

struct PartnerLiveStatus {
  bool isRunning = false;
  qint64 totalSeconds = 0;
  qint64 sessionSeconds = 0;
  QString orvy;
  QMap<QString, QString> orvyPoses;  // pose name -> image
  qint64 lastUpdatedMs = 0;          // epoch ms; 0 when missing
};

// The `partnerStatus` map of a user document. A value of another type than the
// table gives (`lastUpdated` as a timestamp, `isRunning` as a text) throws AppError.
PartnerLiveStatus parsePartnerStatus(const cloud::Map& status);

// Running and updated less than 180 whole seconds before nowMs.
bool isBuddyOnline(const PartnerLiveStatus& status, qint64 nowMs);

// The pose name for the status: running by the segment's length (studying,
// fire from 7200 s, exhausted from 10800 s); stopped with a total, sleeping
// after more than 3599 s without an update, else phone; stopped without a
// total, sleeping.
QString buddyPoseName(const PartnerLiveStatus& status, qint64 nowMs);
// The image of that pose, else the "normal" image, else `orvy`. Images come
// from the buddy's document: only loadable mascot sources count (an asset path
// or an http(s) address); anything else falls through to the next choice, and
// the result may be empty.
QString buddyPoseImage(const PartnerLiveStatus& status, qint64 nowMs);

// ---- challenges ------------------------------------------------------------

struct BuddyChallengeType {
  QString key;
  QString label;
  int icon = 0;        // Material Icons code point
  unsigned color = 0;  // 0xRRGGBB
  double defaultTarget = 0;
  double min = 0;
  double max = 0;
  double step = 0;
};

// "study", "mcqs", "km", "workout", in that order.
const std::vector<BuddyChallengeType>& buddyChallengeTypes();
// The row with that key, else the "study" row.
const BuddyChallengeType& buddyChallengeType(const QString& key);

// What the progress pass reads of the timer and the study log, for today.
struct ChallengeInputs {
  QString todayKey;
  bool timerRunning = false;
  qint64 segmentSeconds = 0;
  QString timerSubjectId;
  qint64 mcqsToday = 0;
  double kmToday = 0;
  qint64 workoutSecondsToday = 0;  // logged seconds of the subject "workout"
  qint64 sessionSecondsToday = 0;  // every session of today, manual ones included
};

// Today's value of a challenge kind in its unit (hours, count, km, minutes);
// any unknown kind measures study time.
double challengeValue(const QString& type, const ChallengeInputs& in);

}  // namespace orv
