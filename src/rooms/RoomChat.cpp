// The room chat: the message record, the send checks and the send, the live
// message query, the chat view's limits, the read marker and the admin's chat
// settings.
#include "rooms/RoomChat.h"

#include <QRandomGenerator>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/prefs/Preferences.h"
#include "rooms/RoomProvider.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {

// The default replaces a missing or non-text value only; a stored empty text is returned as it is.
QString chatTextField(const Map& data, const QString& field, const QString& missing) {
  const Value& v = data.value(field);
  if (v.isString()) return v.toString();
  return missing;
}

// Keeps "no value" apart from an empty text, which chatTextField cannot do.
std::optional<QString> chatOptionalText(const Map& data, const QString& field) {
  const Value& v = data.value(field);
  if (v.isString()) return v.toString();
  return std::nullopt;
}

// What '.' of a pattern does not match: the line terminators.
bool isChatLineTerminator(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

void logChatMessageSent(const QString& code) {
  AnalyticsService::logEvent(QStringLiteral("chat_message_sent"), {{QStringLiteral("room_id"), code}});
}

}  // namespace

RoomMessage RoomMessage::fromSnapshot(const cloud::DocumentSnapshot& doc) {
  RoomMessage m;
  m.id = doc.id;
  const Map& d = doc.data;
  // An unknown type is kept as written. Such a message is neither a system notice nor a shared
  // deck, so it counts like a normal one.
  m.type = chatTextField(d, QStringLiteral("type"), kRoomMessageChat);
  m.senderId = chatTextField(d, QStringLiteral("senderId"), QString());
  m.senderName = chatTextField(d, QStringLiteral("senderName"), QStringLiteral("User"));
  m.text = chatTextField(d, QStringLiteral("text"), QString());
  const Value& ts = d.value(QStringLiteral("timestamp"));
  // A message without a numeric time gets 0, which keeps it out of the day's count and never later
  // than a read marker.
  m.timestamp = ts.isNumber() ? ts.toInt() : 0;
  m.systemType = chatTextField(d, QStringLiteral("systemType"), QString());
  m.deckId = chatOptionalText(d, QStringLiteral("deckId"));
  m.deckName = chatOptionalText(d, QStringLiteral("deckName"));
  return m;
}

QString RoomMessage::shownDeckName() const {
  // An empty name is treated like a missing one, so the bubble never shows a blank title.
  return deckName && !deckName->isEmpty() ? *deckName : QStringLiteral("Flashcard Deck");
}

// One pass that stops at the first run found: six equal characters pass, seven do not. Spaces
// inside the text count like other characters. An emoji stored as a surrogate pair alternates
// between two different units, so repeating it does not build a run.
bool hasRepeatedCharacterRun(const QString& text) {
  int run = 0;
  QChar previous;
  for (const QChar c : text) {
    if (isChatLineTerminator(c)) {
      // Starts over after a line break, so four equal characters, a break and three more are not a
      // run of seven.
      run = 0;
      continue;
    }
    // The test for run > 0 covers the first character and the one after a line break, where
    // previous holds nothing to compare with.
    run = (run > 0 && c == previous) ? run + 1 : 1;
    previous = c;
    if (run >= kRoomRepeatRun) return true;
  }
  return false;
}

// Sees only the messages handed in, so own messages that have dropped out of the window are
// missing from the result. The count kept by sendRoomMessage is separate and does not depend on
// the window. Shared decks count here too.
int countOwnRoomMessagesToday(const std::vector<RoomMessage>& window, const QString& uid, qint64 midnightMs) {
  if (uid.isEmpty()) return 0;
  int n = 0;
  for (const RoomMessage& m : window)
    if (!m.isSystem() && m.senderId == uid && m.timestamp >= midnightMs) ++n;
  return n;
}

bool isRoomChatLimitReached(const JoinedRoom& room, int ownToday) {
  // With a limit of 10 the tenth message of the day reaches it. A limit of 0 or less means
  // unlimited, so it has to be tested first.
  return room.dailyMessageLimit >= 1 && ownToday >= room.dailyMessageLimit;
}

bool isRoomChatRestrictedFor(const JoinedRoom& room, const QString& uid) {
  // An empty list means that everyone may write, not that nobody may.
  return !room.chatAllowedUsers.isEmpty() && !room.chatAllowedUsers.contains(uid);
}

// The daily limit plays no part here; callers ask isRoomChatLimitReached for it.
bool canChatInRoom(const JoinedRoom& room, const QString& uid) {
  return room.chatEnabled && !isRoomChatRestrictedFor(room, uid);
}

std::optional<int> roomMessagesLeftToday(const JoinedRoom& room, int ownToday) {
  if (room.dailyMessageLimit < 1) return std::nullopt;
  // The admin may lower the limit during the day: with a limit of 5 and 8 messages sent, 5 - 8 =
  // -3 becomes 0. The early return above also keeps the upper bound at 1 or more, since std::clamp
  // needs its bounds in order.
  return std::clamp(room.dailyMessageLimit - ownToday, 0, room.dailyMessageLimit);
}

QString roomSystemEmoji(const QString& systemType) {
  if (systemType == QLatin1String("join")) return QStringLiteral("👋");
  if (systemType == QLatin1String("leave")) return QStringLiteral("🚪");
  if (systemType == QLatin1String("kick")) return QStringLiteral("🚫");
  if (systemType == QLatin1String("block")) return QStringLiteral("🔒");
  return QStringLiteral("ℹ️");
}

QString roomMessageTime(qint64 timestampMs, const Clock& clock) {
  return clock.toLocal(timestampMs).toString(QStringLiteral("HH:mm"));
}

QString chatReadMarkerKey(const QString& code) { return QStringLiteral("chat_read_") + code; }

void saveChatReadMarker(Preferences& prefs, const QString& code, qint64 epochMs) {
  prefs.setInt(chatReadMarkerKey(code), epochMs);
}

qint64 loadChatReadMarker(const Preferences& prefs, const QString& code) {
  // Without a stored marker the result is 0, so in a chat never opened here a message with a real
  // time counts as unread.
  return prefs.getInt(chatReadMarkerKey(code)).value_or(0);
}

bool roomChatHasUnread(const JoinedRoom& room, std::optional<qint64> newestTimestamp, qint64 marker) {
  // An empty chat has no newest time and shows no dot. A message from the same millisecond as the
  // marker counts as read.
  return room.chatEnabled && newestTimestamp && *newestTimestamp > marker;
}

// ---------------------------------------------------------------------------
// RoomProvider: sending, the live query and the settings

namespace {
// A new message's document id: 20 letters and digits, as the store draws them.
QString newRoomMessageId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id(20, Qt::Uninitialized);
  // The alphabet has 62 characters and bounded(62) gives 0 to 61, so the string's closing zero
  // byte is never picked. The loop fills all 20 places, which the uninitialized string above
  // needs.
  for (int i = 0; i < 20; ++i) id[i] = QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
  return id;
}
}  // namespace

// Returns the reason as text, or none when the user may write, so callers can show it without
// catching anything. The order decides which reason is given when several apply. The daily limit
// is not checked here.
std::optional<QString> RoomProvider::roomChatRefusal(const QString& code) const {
  // A room only viewed is not the user's to write in: only members post.
  const JoinedRoom* r = room(code);
  if (!r || r->viewOnly || !isValidRoomCode(code)) return QStringLiteral("You are not in this room.");
  if (!r->chatEnabled) return QStringLiteral("Chat is disabled in this room.");
  if (isRoomChatRestrictedFor(*r, roomUserId_)) return QStringLiteral("You are not allowed to chat in this room.");
  return std::nullopt;
}

QCoro::Task<void> RoomProvider::sendRoomMessage(QString code, QString text, QString type, std::optional<QString> deckId,
                                                std::optional<QString> deckName) {
  // The checks and the stored message use the same trimmed text, so spaces at the ends neither
  // count towards the length nor reach the room.
  const QString trimmed = text.trimmed();
  // Only a plain chat message needs text; a shared deck may be sent without any.
  if (trimmed.isEmpty() && type == kRoomMessageChat) throw AppError(QStringLiteral("Message cannot be empty."));
  // The size counts UTF-16 units, so an emoji stored as a surrogate pair takes two: 101 of them
  // make 202 and are refused.
  if (trimmed.size() > kRoomMessageMaxLength) throw AppError(QStringLiteral("Message too long (max 200 characters)."));
  if (hasRepeatedCharacterRun(trimmed)) throw AppError(QStringLiteral("Message contains too many repeated characters."));
  if (const std::optional<QString> refusal = roomChatRefusal(code)) throw AppError(*refusal);

  Map message;
  message.set(QStringLiteral("senderId"), roomUserId_);
  message.set(QStringLiteral("senderName"), roomUserName_);
  message.set(QStringLiteral("text"), trimmed);
  message.set(QStringLiteral("timestamp"), nowMs());
  message.set(QStringLiteral("type"), type);
  if (type == kRoomMessageSharedDeck) {
    // A missing deck id or name is still written, as an empty value. RoomMessage::fromSnapshot
    // reads it back as none because it is not text.
    message.set(QStringLiteral("deckId"), deckId ? Value(*deckId) : Value());
    message.set(QStringLiteral("deckName"), deckName ? Value(*deckName) : Value());
  }
  // The message and the sender's count of the day in one commit: the back
  // end holds the daily limit and the spacing with that count.
  const QString messageId = newRoomMessageId();
  const QString messagePath = RoomPaths::messages(code) + QLatin1Char('/') + messageId;
  const QString countPath = RoomPaths::chatCount(code, roomUserId_);
  // The day is the local date of the clock's time zone, so the count starts again at local
  // midnight.
  const QString day = services_.clock->toLocal(nowMs()).date().toString(QStringLiteral("yyyy-MM-dd"));
  const bool isChat = type == kRoomMessageChat;
  // A coroutine lambda reads its captures from the lambda object, so body is a named local that
  // lives until the awaited transaction is done. The message is captured by reference and must
  // last as long.
  auto body = [&message, messageId, messagePath, countPath, day, isChat](cloud::Transaction& tx) -> QCoro::Task<void> {
    const cloud::DocumentSnapshot counted = co_await tx.get(countPath);
    // A missing record, or one from another day, starts the count at 1. With 4 stored for the same
    // day the new count is 5.
    const bool sameDay = counted.exists && counted.get(QStringLiteral("day")) == Value(day);
    Map count{{QStringLiteral("day"), day},
              {QStringLiteral("count"), sameDay ? counted.get(QStringLiteral("count")).toInt(0) + 1 : 1},
              {QStringLiteral("messageId"), messageId}};
    // Only a chat message moves this time. The record is built anew on each send, so a shared deck
    // has to carry the old value over, or the time of the last chat message would be lost.
    if (isChat)
      count.set(QStringLiteral("lastChatAt"), Value::serverTimestamp());
    else if (counted.exists && counted.data.contains(QStringLiteral("lastChatAt")))
      count.set(QStringLiteral("lastChatAt"), counted.get(QStringLiteral("lastChatAt")));
    // The message is copied, not moved, so it is still complete if the body has to run again.
    tx.set(messagePath, message);
    tx.set(countPath, std::move(count));
  };
  try {
    co_await store().runTransaction(body);
  } catch (const std::exception& e) {
    // The cause goes to the debug log only; the caller gets one fixed text whatever failed.
    debugLine(QStringLiteral("Room message add failed [") + code + QStringLiteral("]: ") + errorText(e));
    throw AppError(QStringLiteral("Failed to send message. Check your connection."));
  }
  // Reached only after the commit, since the catch block always throws.
  logChatMessageSent(code);
}

cloud::ListenerRegistration RoomProvider::listenRoomChat(const QString& code, QObject* context, int limit,
                                                         std::function<void(std::vector<RoomMessage>)> onNext,
                                                         std::function<void(const QString&)> onError) {
  // In this case onError runs before the function returns, and the caller gets an empty
  // registration. onError may be left empty, but onNext is called unchecked and must be set.
  if (!services_.store || !isValidRoomCode(code)) {
    if (onError) onError(QStringLiteral("No cloud store."));
    return {};
  }
  // Ascending order with limitToLast keeps the newest messages and delivers them oldest first: of
  // the times 1 to 5, a limit of 3 gives 3, 4, 5.
  const cloud::Query newest =
      cloud::Query(RoomPaths::messages(code)).orderBy(QStringLiteral("timestamp")).limitToLast(limit);
  // Each snapshot is turned into the complete list again, so the receiver replaces its messages
  // instead of appending to them.
  auto next = [onNext](const cloud::QuerySnapshot& snapshot) {
    std::vector<RoomMessage> messages;
    messages.reserve(snapshot.docs.size());
    for (const auto& doc : snapshot.docs) messages.push_back(RoomMessage::fromSnapshot(doc));
    onNext(std::move(messages));
  };
  auto error = [onError](const cloud::CloudError& e) {
    debugLine(QStringLiteral("Chat stream error: ") + errorText(e));
    if (onError) onError(errorText(e));
  };
  return store().listenQuery(newest, context, next, error);
}

QCoro::Task<void> RoomProvider::updateChatSettings(QString code, QStringList allowedUsers, bool chatEnabled,
                                                   int dailyLimit) {
  // Stands outside the try block, so the refusal keeps its own text instead of becoming the
  // general failure message.
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can change chat settings."));
  try {
    // All three settings go out in one update, so no reader sees the new limit together with the
    // old list of allowed users.
    Map fields;
    fields.set(QStringLiteral("chatEnabled"), chatEnabled);
    // Stored as given: a value below 1 switches the limit off. In the same way an empty list of
    // allowed users opens the chat to all members.
    fields.set(QStringLiteral("dailyMessageLimit"), dailyLimit);
    fields.set(QStringLiteral("chatAllowedUsers"), Value::fromStringList(allowedUsers));
    co_await store().update(RoomPaths::room(code), std::move(fields));
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("updateChatSettings failed [") + code + QStringLiteral("]: ") + errorText(e));
    throw AppError(QStringLiteral("Failed to update chat settings."));
  }
}

QCoro::Task<void> RoomProvider::setShowJoinLeaveMessages(QString code, bool value) {
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can change this setting."));
  try {
    // Updates this one field, so the chat settings written by updateChatSettings stay as they are.
    Map fields;
    fields.set(QStringLiteral("showJoinLeaveMessages"), value);
    co_await store().update(RoomPaths::room(code), std::move(fields));
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("setShowJoinLeaveMessages failed [") + code + QStringLiteral("]: ") + errorText(e));
    throw AppError(QStringLiteral("Failed to update setting."));
  }
}

}  // namespace orv
