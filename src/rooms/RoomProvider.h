#pragma once
// RoomProvider: the state holder of the study rooms. It holds the rooms the
// user has joined or is viewing (each followed by a listener on the room
// document and one on its participants), the identity under which the user
// acts in rooms, the per-room profiles, and the bookkeeping of the mirror
// passes that write the user's own timer state into every joined room. It
// follows the signed-in user and the user document's joinedRooms, through
// which rooms joined on the user's other devices and approved join requests
// arrive. Emits changed() after every change that screens show.
//
// Operations that refuse throw AppError with the message a screen shows; a
// guarded cloud step that runs out of time throws AppError "Connection to
// database timed out." with the code "timeout".
//
// Mirror passes start when the timer's running state or task changes, at most
// once a minute while it runs, after a mascot or study-data change when the
// last pass is 15 s old, every 2 minutes, after a name or mascot change and at
// every join. Destroying the provider cancels its timers and listeners only:
// it never leaves a room.
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/auth/AuthService.h"
#include "rooms/RoomChat.h"
#include "rooms/RoomRecords.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

class Clock;
class ClockTimer;
class Preferences;
class RoomSources;

struct RoomServices {
  cloud::DocumentStore* store = nullptr;  // not owned; null: no back end, every cloud step fails
  auth::AuthService* auth = nullptr;      // not owned
  Preferences* prefs = nullptr;           // not owned
  Clock* clock = nullptr;                 // not owned
  QString passwordPrefix;                 // the deployment's roomPasswordPrefix
  // Draws the code of a new room; unset: generateRoomCode.
  std::function<QString()> drawRoomCode;
};

// The group challenges' part of a mirror pass: the member's progress fields
// (field paths to values) written after each mirror write, and the admin's
// enforcement run after each of its passes. The provider fills them with
// buildChallengeProgressFields and enforceStrictChallenges; unset: nothing is
// written or enforced.
struct RoomChallengeHooks {
  std::function<cloud::Map(const QString& code)> progressFields;
  std::function<void(const QString& code)> enforceStrict;
};

struct JoinOptions {
  bool skipUserDoc = false;
  bool rejoin = false;
  // A join the app starts by itself (restoring saved rooms, the user
  // document's joinedRooms): it never takes a seat the user was kicked from.
  bool automatic = false;
  QString nickname;
  QString orvy;
};

// What the join screen shows of a room and of the user before a join.
struct JoinForm {
  bool roomExists = false;
  QString roomName;
  QString category;
  QString description;
  QString storedPassword;  // a hash, or a plain text in older rooms; only the room's admin reads it
  bool hasPassword = false;  // the room asks for a passcode
  bool requiresApproval = false;
  QStringList questions;  // only for approval rooms
  QString nickname;       // the user's username, else displayName, else "Student"; empty when unread
  QString mascot;         // the user's orvy, else empty
};

// What the edit sheet shows of a room: its description and door policy
// (joinMethod), which JoinedRoom does not hold.
struct RoomDetails {
  QString description;
  QString joinMethod = kJoinNow;
};

// The creator's nickname and mascot as the creation wizard hands them to createRoom.
struct CreatorProfile {
  QString nickname;
  QString orvy;
};

// What the creation wizard gives createRoom. password is the passcode in the
// clear (empty: none); it is stored hashed.
struct NewRoom {
  QString name;
  int capacity = kDefaultRoomCapacity;
  QString category;
  int dailyTimeGoal = 0;
  QString description;
  QString groupNickname;
  QString groupOrvy;
  QString joinMethod = kJoinNow;
  QString password;
  QStringList signupQuestions;
};

class RoomProvider : public QObject {
  Q_OBJECT
 public:
  // Loads the preferences, starts following the sign-in state and the
  // 2-minute sync. sources is owned.
  RoomProvider(RoomServices services, std::unique_ptr<RoomSources> sources, QObject* parent = nullptr);
  ~RoomProvider() override;
  RoomProvider(const RoomProvider&) = delete;
  RoomProvider& operator=(const RoomProvider&) = delete;

  // ---- State ----
  const QString& roomUserId() const { return roomUserId_; }
  const QString& roomUserName() const { return roomUserName_; }
  // Joined and viewed rooms, in the order they were added.
  std::vector<const JoinedRoom*> rooms() const;
  const JoinedRoom* room(const QString& code) const;
  bool hasRoom(const QString& code) const { return room(code) != nullptr; }
  const RoomProfiles& roomProfiles() const { return roomProfiles_; }
  const std::optional<QString>& removedRoomName() const { return removedRoomName_; }
  void clearRemovedRoomName();
  const QSet<QString>& savedRoomIds() const { return savedRoomIds_; }
  const QSet<QString>& staleRoomIds() const { return staleRoomIds_; }
  // The member's room seconds as this client last computed them.
  std::optional<qint64> roomSeconds(const QString& code) const;
  bool isSeeded(const QString& code) const { return seededRooms_.contains(code); }
  RoomSources& sources() const { return *sources_; }
  const RoomServices& services() const { return services_; }

  // ---- Lifecycle ----
  // Done once the preferences are loaded and the first sign-in event handled.
  QCoro::Task<void> ready();
  QCoro::Task<void> setUserName(QString name);
  QCoro::Task<void> updateOrvyInRoomProfiles(QString image);
  bool isRoomAdmin(const QString& code) const;

  // ---- Joining, viewing and leaving ----
  QCoro::Task<void> joinRoom(QString code, JoinOptions options = {});
  QCoro::Task<void> viewRoom(QString code);
  QCoro::Task<void> leaveRoom(QString code, bool removed = false);

  // Creates a room with the user as its admin and joins it; returns the code.
  // Refuses a name another room has ("Group name already exists. Please
  // choose a unique name.") and an account ban (the join's texts) before
  // writing anything; a room whose final join fails is deleted again.
  QCoro::Task<QString> createRoom(NewRoom room);
  // Whether a room with exactly this name exists (the wizard's check).
  QCoro::Task<bool> isRoomNameTaken(QString name);
  // The signed-in user's username (else displayName) and orvy; empty without a user or document.
  QCoro::Task<CreatorProfile> loadCreatorProfile();

  // ---- Join requests ----
  // The room and the user's profile, read at once. A failed read is reported
  // ("JoinGroup profile prefill failed"); what was read is returned.
  QCoro::Task<JoinForm> prefillJoinForm(QString code);
  // Files (or files again) the user's request rooms/{code}/requests/{uid}:
  // status "pending" and the server's time. Throws AppError "Not logged in".
  QCoro::Task<void> sendJoinRequest(QString code, JoinForm form, QStringList answers);
  // Whether typed opens the room's passcode. Only the room's admin reads the
  // stored hash; anybody else proves the passcode to the back end: the try is
  // counted first in rooms/{code}/passcodeTries/{uid} (a few an hour; for an
  // account without a verified e-mail address also in the room's shared
  // count), then its hash is written into rooms/{code}/passcodes/{uid}, which
  // is refused unless it is the room's (the join's seat then needs that
  // proof). A proof kept from an earlier join opens the room without a try.
  enum class PasscodeCheck { Opened, Incorrect, TooManyTries };
  QCoro::Task<PasscodeCheck> provePasscode(QString code, JoinForm form, QString typed);
  // The room's pending requests, live. Not owned by the provider.
  cloud::ListenerRegistration listenPendingRequests(const QString& code, QObject* context,
                                                    std::function<void(std::vector<JoinRequest>)> onNext,
                                                    std::function<void(const QString&)> onError);
  // The admin's answer: "rejected" writes the status; "approved" writes, in
  // one batch, the status, the member's document, the count and the member's
  // joinedRooms (and lifts an earlier kick). Refuses a blocked user ("This
  // user is blocked from this room.") and a room that is gone.
  QCoro::Task<void> answerJoinRequest(QString code, JoinRequest request, QString answer);

  // The texts of the room's newest messages (at most limit, oldest first), live.
  cloud::ListenerRegistration listenRoomNotices(const QString& code, QObject* context, int limit,
                                                std::function<void(QStringList)> onNext);
  // The timestamp of the room's newest message (0 when it has none or no
  // timestamp), live. onError gets the error's text.
  cloud::ListenerRegistration listenNewestMessageAt(const QString& code, QObject* context,
                                                    std::function<void(qint64)> onNext,
                                                    std::function<void(const QString&)> onError = {});
  // The public rooms (isPrivate false), at most 100, in the store's order, live.
  cloud::ListenerRegistration listenPublicRooms(QObject* context, std::function<void(std::vector<cloud::DocumentSnapshot>)> onNext,
                                                std::function<void(const QString&)> onError = {});

  // ---- Moderation (the room's admin) ----
  // Removes the member and bars its automatic rejoin; never throws (failures
  // are reported). The count drops only when the member's document was there.
  QCoro::Task<void> kickParticipant(QString code, QString targetUid, QString targetName);
  QCoro::Task<void> setWarningTicket(QString code, QString targetUid, QString targetName, bool issue);
  QCoro::Task<void> blockParticipant(QString code, QString targetUid, QString targetName);
  // Reports a user (roomId: a room code or "profile"); see RoomReports.h.
  QCoro::Task<void> reportUser(QString roomId, QString targetUid, QString targetName, QString reason);

  // ---- Chat (RoomChat.cpp) ----
  // Posts a message to the room's chat after the checks, in order: the text
  // (trimmed) empty for a chat message, longer than 200 UTF-16 units, a run of
  // 7 equal characters; the room not joined (a room only viewed included);
  // chat off; the user outside a non-empty allowed list. Each refusal throws
  // AppError with the chat's text; a failed add throws "Failed to send
  // message. Check your connection.". Neither the daily limit nor the send
  // spacing is checked here (they are the chat view's).
  // Why the user cannot post in the room's chat now (the room checks of
  // sendRoomMessage: not joined, chat off, not on the allowed list), or none.
  std::optional<QString> roomChatRefusal(const QString& code) const;
  QCoro::Task<void> sendRoomMessage(QString code, QString text, QString type = QStringLiteral("chat"),
                                    std::optional<QString> deckId = std::nullopt,
                                    std::optional<QString> deckName = std::nullopt);
  // The room's newest limit messages by timestamp, oldest first, live. onError
  // gets the stream's failure text (after the debug line "Chat stream error: ").
  cloud::ListenerRegistration listenRoomChat(const QString& code, QObject* context, int limit,
                                             std::function<void(std::vector<RoomMessage>)> onNext,
                                             std::function<void(const QString&)> onError = {});
  // The admin's chat settings, in one update. Throws "Only the room admin can
  // change chat settings." / "Failed to update chat settings.".
  QCoro::Task<void> updateChatSettings(QString code, QStringList allowedUsers, bool chatEnabled, int dailyLimit);
  // Throws "Only the room admin can change this setting." / "Failed to update setting.".
  QCoro::Task<void> setShowJoinLeaveMessages(QString code, bool value);

  // ---- Group challenges (RoomChallenges.cpp) ----
  // Adds activeChallenges.<new id> to the room (an update: fails when the room
  // is gone). Throws "Only the room admin can start challenges.".
  QCoro::Task<void> startChallenge(QString code, std::optional<QString> dateStr, std::optional<QString> deadline,
                                   QString frequency, bool isStrict, double target, QString type);
  // Deletes activeChallenges.<id>. Throws "Only the room admin can end challenges.".
  QCoro::Task<void> endChallenge(QString code, QString challengeId);
  // The member's progress of today's challenges as field paths to values
  // (empty when there is nothing to write); reads memory only.
  cloud::Map buildChallengeProgressFields(const QString& code) const;

  // ---- Room settings (the room's admin) ----
  // The room's description and door policy, read once; "" and "Join Now" when
  // the document is missing, has no such field or cannot be read.
  QCoro::Task<RoomDetails> readRoomDetails(QString code);
  // Updates (never creates) the description, trimmed, and joinMethod in one
  // write. Refuses a user who is not the room's admin ("Only the room admin can
  // change these settings."); a failed write is thrown to the caller.
  QCoro::Task<void> updateRoomDetails(QString code, QString description, QString joinMethod);
  // Updates (never creates) the room's environmentId. Does nothing for a user
  // who is not the admin; never throws (a failure is one debug line). The new
  // world reaches every member, this one included, through the room listener.
  QCoro::Task<void> setRoomEnvironment(QString code, QString worldId);

  // ---- Mirroring ----
  QCoro::Task<void> syncAllJoinedRooms();
  QCoro::Task<void> syncSpecificRoom(QString code, qint64 deltaSeconds = 0);
  QCoro::Task<void> seedRoomBaselineFromCloud(QString code);

  // Runs task without waiting; a failure goes to reportError with reason.
  static void reportOnError(QCoro::Task<void> task, const QString& reason, const CustomKeys& keys = {});

 Q_SIGNALS:
  // The rooms joined or viewed, or the user's own room state (names, room
  // profiles, the notice of a removal, the first load) changed.
  void changed();
  // The document of room `code` changed (its name, world, chat settings,
  // challenges, admin, bans).
  void roomChanged(const QString& code);
  // The seats of room `code` changed: its participants' documents or the
  // user's own seconds in it.
  void participantsChanged(const QString& code);
  // A join of code finished (joined or refused); lets an overlapping join go on.
  void joinSettled(const QString& code);

 private:
  // ---- Lifecycle ----
  QCoro::Task<void> loadRoomPrefs();
  QCoro::Task<void> handleAuthUser(std::optional<auth::AuthUser> user);
  QCoro::Task<void> loadSavedRooms();
  void listenUserDoc(const QString& uid);
  QCoro::Task<void> syncJoinedRoomsFromUserDoc(cloud::DocumentSnapshot doc);
  QCoro::Task<void> clearRoomState();
  QCoro::Task<void> saveRoomProfiles();
  // A refusal that means the room is gone for this user (not found, no longer
  // exists, removed, blocked): saved entries failing with it are pruned.
  static bool isRoomGoneError(const std::exception& error);
  static bool isRoomGoneText(const QString& text);
  QCoro::Task<void> joinViewedRoom(QString code);
  // The admin's pass over the strict challenges whose deadline passed today:
  // removes the members who missed the day and ends one-day challenges,
  // without waiting for either.
  void enforceStrictChallenges(const QString& code);

  struct Bookkeeping;
  JoinedRoom* findRoom(const QString& code);
  void removeRoomRecord(const QString& code);
  void onTimerStateChanged();
  void onTimerTicked();
  void onProfileDataChanged();
  void startSyncAll();
  void startRoomListeners(JoinedRoom& room, bool viewMode);
  static void applyRoomFields(JoinedRoom& room, RoomDocumentFields fields, bool viewMode);
  void onRoomSnapshot(const QString& code, const cloud::DocumentSnapshot& doc);
  void onViewedRoomSnapshot(const QString& code, const cloud::DocumentSnapshot& doc);
  // The member's seat or the room is gone: the room leaves this device without
  // writing into it, and the rooms tab shows the removal notice.
  void dropRoomOfGoneSeat(const QString& code);
  void onParticipantsSnapshot(const QString& code, const cloud::QuerySnapshot& snapshot);
  QCoro::Task<void> joinRoomSteps(QString code, JoinOptions options);
  QCoro::Task<std::optional<QString>> claimRoomSeat(QString code);
  // The member's own state as every mirror pass writes it (and a new seat starts with).
  cloud::Map mirroredMemberFields() const;
  QCoro::Task<void> rejoinSavedEntry(QString entry);
  // The automatic joins: the failure, if any.
  struct JoinOutcome {
    std::exception_ptr failure;
  };
  QCoro::Task<JoinOutcome> tryJoin(QString entry, JoinOptions options);
  QCoro::Task<void> leaveCleanup(QString code, bool wasAdmin, bool removed);
  // Takes the member out (and bans, and blocks); whether its document was there.
  QCoro::Task<bool> removeMember(QString code, QString targetUid, bool block);
  QCoro::Task<void> deleteCreatedRoom(QString code);
  void pruneFromUserDoc(const QString& code, const QString& reason);
  void postSystemMessage(const QString& code, const QString& text, const QString& systemType);
  void logToCrashReport(const QString& text);
  std::optional<auth::AuthUser> cloudUser() const;
  // Throws CloudError "unavailable" without a cloud store (an app without a back end).
  cloud::DocumentStore& store() const;
  qint64 nowMs() const;

  RoomServices services_;
  std::unique_ptr<RoomSources> sources_;
  RoomChallengeHooks challengeHooks_;

  QString roomUserId_;
  QString roomUserName_ = QStringLiteral("Student");
  std::vector<std::unique_ptr<JoinedRoom>> joinedRooms_;
  RoomProfiles roomProfiles_;
  std::optional<QString> removedRoomName_;
  QSet<QString> savedRoomIds_;
  QSet<QString> staleRoomIds_;
  bool lastSyncedRunning_ = false;
  QString lastSyncedTask_;
  qint64 lastSyncMs_ = 0;
  std::optional<qint64> lastPushedTodaySeconds_;
  QHash<QString, qint64> roomSecondsByRoom_;
  QHash<QString, qint64> roomJoinedAtByRoom_;
  QHash<QString, qint64> pendingRoomDeltas_;
  QSet<QString> seededRooms_;
  QSet<QString> seedingRooms_;
  // Rooms whose next mirror write may create the member's document (the first
  // write of a join); afterwards a missing document means the member was removed.
  QSet<QString> mayCreateParticipant_;
  QSet<QString> joinsInFlight_;
  std::unique_ptr<ClockTimer> periodicRoomSync_;
  QMetaObject::Connection authSubscription_;
  std::unique_ptr<cloud::ListenerRegistration> userDocSubscription_;
  std::optional<QString> lastAuthUid_;
  bool authSeen_ = false;
  bool prefsLoaded_ = false;
  bool firstAuthHandled_ = false;
};

// What a view of room `code` follows: changed(), the room's roomChanged() and,
// with seats, its participantsChanged(); fn runs in context. Changes of other
// rooms do not reach it.
void followRoom(RoomProvider& rooms, QObject* context, const QString& code, bool seats, std::function<void()> fn);

}  // namespace orv
