#pragma once
// The records the study rooms share: room codes, the stored passcode, the
// cloud paths of a room and its members, a member's mirrored state
// (RoomParticipant), a joined or viewed room (JoinedRoom) and the per-room
// profiles kept in the preferences.
//
// Cloud layout (every path is built by RoomPaths, from a code that passed
// isValidRoomCode):
//   rooms/{code}                        the room (name, adminId, capacity, ...)
//   rooms/{code}/participants/{uid}     one member's mirrored timer state
//   rooms/{code}/messages/{id}          chat and system notices
//   rooms/{code}/requests/{uid}         join requests of approval rooms
//   roomReports/{reporter}_{target}     reports of users
//   users/{uid}                         joinedRooms, isPermaBanned, roomBanUntil
//   users/{uid}/dailyStats, daily_stats any member's day totals (read only)
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {

class Clock;

inline constexpr int kRoomCodeLength = 6;
inline constexpr const char* kRoomCodeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr qint64 kRoomLiveWindowSeconds = 180;
inline constexpr int kDefaultRoomCapacity = 50;
inline constexpr int kDefaultDailyMessageLimit = 20;
inline const QString kDefaultRoomWorld = QStringLiteral("midnight_library");
inline const QString kJoinAfterApproval = QStringLiteral("Join after approval");
inline const QString kJoinNow = QStringLiteral("Join Now");

// Preference keys of the rooms.
inline const QString kRoomUserIdKey = QStringLiteral("user_id");
inline const QString kRoomUserNameKey = QStringLiteral("user_name");
inline const QString kRoomProfilesKey = QStringLiteral("room_profiles");

// Upper-cased and trimmed, as every code from a user, a link, a list or the
// user document is before use.
QString normalizeRoomCode(const QString& code);
// Exactly six characters from A-Z and 0-9 (after normalising). Nothing else
// may address a room: a code holding '/' would name other documents.
bool isValidRoomCode(const QString& code);
// Six characters drawn uniformly from A-Z0-9 with a cryptographically secure source.
QString generateRoomCode();

// The stored form of a passcode: SHA-256, 64 lower-case hex characters, of
// prefix + ":" + passcode; the empty passcode is stored as the empty text.
// prefix is the deployment's roomPasswordPrefix (every client must agree).
QString hashRoomPassword(const QString& prefix, const QString& passcode);
// Whether an entered passcode opens a room whose stored `password` is given:
// a stored value of 64 characters from 0-9a-f is a hash, anything else is
// compared as plain text.
bool roomPasswordMatches(const QString& prefix, const QString& stored, const QString& entered);

// The refusal of an account ban in a user document (isPermaBanned, a
// roomBanUntil still ahead), if any.
std::optional<QString> roomAccountBanRefusal(const cloud::DocumentSnapshot& user, const Clock& clock);

// Every cloud path of the rooms. Codes and uids must be valid single ids
// (joinPath throws "invalid-argument" otherwise).
struct RoomPaths {
  static QString rooms() { return QStringLiteral("rooms"); }
  static QString room(const QString& code);
  static QString participants(const QString& code);
  static QString participant(const QString& code, const QString& uid);
  static QString messages(const QString& code);
  static QString requests(const QString& code);
  static QString request(const QString& code, const QString& uid);
  // The member's proof of the room's passcode (its hash, checked by the back end).
  static QString passcodeProof(const QString& code, const QString& uid);
  // The member's count of passcodes tried in the current window (the back end's limit).
  static QString passcodeTries(const QString& code, const QString& uid);
  // The room's count of passcodes tried by accounts without a verified e-mail address.
  static QString sharedPasscodeTries(const QString& code);
  // The member's count of chat messages of the day (the back end's limit and spacing).
  static QString chatCount(const QString& code, const QString& uid);
  static QString user(const QString& uid);
  // A member's day totals: users/{uid}/dailyStats and the older users/{uid}/daily_stats.
  static QString dayTotals(const QString& uid);
  static QString olderDayTotals(const QString& uid);
};

// A member's mirrored state, parsed from rooms/{code}/participants/{uid}.
struct RoomParticipant {
  QString uid;
  QString name = QStringLiteral("Unknown");
  QString nickname;
  QString orvy;
  QString orvyPackId;
  QMap<QString, QString> orvyPoses;
  qint64 secondsElapsed = 0;
  bool isRunning = false;
  qint64 lastUpdatedMs = 0;  // epoch ms; the time of parsing when missing
  std::optional<cloud::Map> lastReaction;
  qint64 synapseScore = 0;
  bool warningTicket = false;
  QMap<QString, double> challengeProgress;
  QMap<QString, bool> challengeCompleted;
  QMap<QString, QMap<QString, double>> dailyChallengeProgress;
  QMap<QString, QMap<QString, bool>> dailyChallengeCompleted;
  QStringList dayOffs;
  qint64 joinedAt = 0;
  qint64 roomSecondsElapsed = 0;

  // Builds a member with the defaults of missing fields. A present field of
  // the wrong kind (a text in secondsElapsed) throws AppError naming it.
  static RoomParticipant fromMap(const cloud::Map& data, const QString& uid, const Clock& clock);
  // Running and updated less than 180 whole seconds ago (a future update counts as live).
  bool isLive(const Clock& clock) const;
};

// One room the user has joined or is viewing, owned by RoomProvider. The name
// is set when the record is made; the rest follows the room's listener.
struct JoinedRoom {
  JoinedRoom(QString code, QString roomName) : id(std::move(code)), name(std::move(roomName)) {}
  QString id;
  QString name;
  std::optional<QString> adminId;
  QString environmentId = kDefaultRoomWorld;
  std::vector<RoomParticipant> participants;
  cloud::ListenerRegistration roomSubscription;
  cloud::ListenerRegistration participantsSubscription;
  bool viewOnly = false;  // opened for inspection: never mirrored into, never written
  bool chatEnabled = false;
  int dailyMessageLimit = kDefaultDailyMessageLimit;
  QStringList chatAllowedUsers;
  bool showJoinLeaveMessages = true;
  QStringList blockedUsers;
  QMap<QString, cloud::Map> activeChallenges;
  int dailyTimeGoal = 0;
};

// What the room listener reads from a room document. Fields of the wrong kind
// read as their defaults (and are named in problems); a challenge entry that is
// not a map is skipped and named, the others are kept.
struct RoomDocumentFields {
  std::optional<QString> adminId;
  int dailyTimeGoal = 0;
  QString environmentId = kDefaultRoomWorld;
  bool chatEnabled = false;
  int dailyMessageLimit = kDefaultDailyMessageLimit;
  QStringList chatAllowedUsers;
  bool showJoinLeaveMessages = true;
  QStringList blockedUsers;
  QStringList bannedUsers;
  QMap<QString, cloud::Map> activeChallenges;
  QStringList problems;

  static RoomDocumentFields fromMap(const cloud::Map& data);
};

// Texts of an array field (non-text elements are taken by their text form);
// empty when the field is missing or not an array.
QStringList roomTextList(const cloud::Map& data, const QString& field);

// A join request rooms/{code}/requests/{uid} (the id is the applicant's uid).
// Missing fields are marked so the sheet and the approval can tell them from empty ones.
struct JoinRequest {
  QString id;
  QString userId;
  std::optional<QString> nickname;
  std::optional<QString> orvy;
  QStringList questions;
  QStringList answers;
  QString status;

  static JoinRequest fromMap(const QString& id, const cloud::Map& data);
};
inline const QString kRequestPending = QStringLiteral("pending");
inline const QString kRequestApproved = QStringLiteral("approved");
inline const QString kRequestRejected = QStringLiteral("rejected");

// Per-room profile: "nickname", "orvy" and "roomName".
using RoomProfile = QMap<QString, QString>;
using RoomProfiles = QMap<QString, RoomProfile>;
// A JSON object of objects of texts; nullopt for anything else.
std::optional<RoomProfiles> parseRoomProfiles(const QString& json);
QString roomProfilesJson(const RoomProfiles& profiles);

}  // namespace orv
