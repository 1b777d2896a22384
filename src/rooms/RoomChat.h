#pragma once
// The room chat without widgets: the message record of rooms/{code}/messages,
// the send checks, the chat view's limits (the daily count over the loaded
// window, the messages left, who may write), the system notices' emoji and
// the read marker behind the room screen's unread dot.
//
// The sends themselves are RoomProvider::sendRoomMessage (RoomChat.cpp), the
// settings RoomProvider::updateChatSettings and setShowJoinLeaveMessages.
#include <QString>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {

class Clock;
class Preferences;
struct JoinedRoom;

inline const QString kRoomMessageChat = QStringLiteral("chat");
inline const QString kRoomMessageSystem = QStringLiteral("system");
inline const QString kRoomMessageSharedDeck = QStringLiteral("shared_deck");

inline constexpr int kRoomChatWindow = 80;          // the newest messages the chat lists
inline constexpr int kRoomMessageMaxLength = 200;   // UTF-16 code units of the trimmed text
inline constexpr int kRoomMessageCounterWarn = 180; // the counter turns orange above it
inline constexpr qint64 kRoomSendSpacingMs = 2000;  // from the last successful send
inline constexpr int kRoomLowRemaining = 3;         // "N left today" turns orange at or below it
inline constexpr int kRoomRepeatRun = 7;            // a character and six copies of it

// One message of a room's chat. Missing fields read as the chat shows them:
// type "chat", sender name "User", text "", timestamp 0, system type "".
struct RoomMessage {
  QString id;
  QString type = kRoomMessageChat;
  QString senderId;
  QString senderName = QStringLiteral("User");
  QString text;
  qint64 timestamp = 0;
  QString systemType;
  std::optional<QString> deckId;
  std::optional<QString> deckName;

  static RoomMessage fromSnapshot(const cloud::DocumentSnapshot& doc);
  bool isSystem() const { return type == kRoomMessageSystem; }
  bool isSharedDeck() const { return type == kRoomMessageSharedDeck; }
  // The deck's name as the bubble shows it ("Flashcard Deck" without one).
  QString shownDeckName() const;
};

// Whether text holds a run of 7 or more equal UTF-16 code units (case
// sensitive; line terminators never count as a run, as '.' of the pattern
// (.)\1{6,} does not match them).
bool hasRepeatedCharacterRun(const QString& text);

// The own messages (sender uid) of the window written at or after midnightMs;
// system notices have no sender and never count.
int countOwnRoomMessagesToday(const std::vector<RoomMessage>& window, const QString& uid, qint64 midnightMs);
// False without a limit (below 1); else whether ownToday reached it.
bool isRoomChatLimitReached(const JoinedRoom& room, int ownToday);
// Chat on, and no allowed list or the user on it.
bool canChatInRoom(const JoinedRoom& room, const QString& uid);
// Whether a non-empty allowed list leaves the user out.
bool isRoomChatRestrictedFor(const JoinedRoom& room, const QString& uid);
// None without a limit; else limit - ownToday within 0 .. limit.
std::optional<int> roomMessagesLeftToday(const JoinedRoom& room, int ownToday);

// The emoji before a system notice's text.
QString roomSystemEmoji(const QString& systemType);
// The local time of a message, "HH:mm".
QString roomMessageTime(qint64 timestampMs, const Clock& clock);

// The read marker "chat_read_" + room code: epoch ms of the last opening of
// the room's chat on this device (0 when never opened).
QString chatReadMarkerKey(const QString& code);
void saveChatReadMarker(Preferences& prefs, const QString& code, qint64 epochMs);
qint64 loadChatReadMarker(const Preferences& prefs, const QString& code);
// The unread dot: the room's newest message is later than the marker and chat is on.
bool roomChatHasUnread(const JoinedRoom& room, std::optional<qint64> newestTimestamp, qint64 marker);

}  // namespace orv
