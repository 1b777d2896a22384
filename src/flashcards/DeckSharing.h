#pragma once
// Sharing a deck into a chat: the shared document (RecallProvider) and the
// chat message of type "shared_deck" that points to it. The chats belong to
// the rooms and the buddy, which lie above the flash cards: the composition
// root fills the flash-card holder's shareChannels(), and a target whose chat
// is not filled in is not offered.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

class RecallProvider;

inline const QString kSharedDeckMessageText = QStringLiteral("Shared a flashcard deck.");
inline const QString kSharedDeckMessageType = QStringLiteral("shared_deck");

struct DeckShareRoom {
  QString code;
  QString name;
};

struct DeckShareChannels {
  // The rooms the user has joined (not those only viewed), in their order.
  std::function<std::vector<DeckShareRoom>()> rooms;
  // Why the room's chat would refuse a message now (not joined, chat off, the
  // user not allowed), or none when it would take one.
  std::function<std::optional<QString>(const QString& roomCode)> roomChatBlocked;
  // Posts {text, type "shared_deck", deckId, deckName} to the room's chat; throws on refusal.
  std::function<QCoro::Task<void>(QString roomCode, QString text, QString deckId, QString deckName)> sendRoomMessage;
  // The buddy pair id ("" without a buddy).
  std::function<QString()> buddyPairId;
  // Why the buddy chat cannot carry a message now (either side's chat switch
  // off), or none when it can.
  std::function<QCoro::Task<std::optional<QString>>()> buddyChatBlocked;
  std::function<QCoro::Task<void>(QString text, QString deckId, QString deckName)> sendBuddyMessage;

  std::vector<DeckShareRoom> roomTargets() const;
  bool buddyTarget() const;
};

// Write the shared document, then post the chat message; throw on any failure
// (before the document: nothing written). Both first ask the chat whether it
// takes the message (the room's chat on and open to the user; the buddy's
// switches on on both sides), so a refused share writes no shared document
// and a message that would be dropped is reported instead of being announced
// as shared.
QCoro::Task<void> shareDeckToRoom(RecallProvider& recall, Deck deck, QString roomCode);
QCoro::Task<void> shareDeckToBuddy(RecallProvider& recall, Deck deck);

}  // namespace orv::flashcards
