/*
 * Shares a deck in two writes: a shared document made through RecallProvider, then a chat message
 * that carries its id and the deck's name. Both share functions consult the channel callbacks
 * first and report a refusal as AppError, so nothing is written for a chat that cannot take the
 * message.
 */
#include "flashcards/DeckSharing.h"

#include "common/Errors.h"
#include "flashcards/RecallProvider.h"

namespace orv::flashcards {

std::vector<DeckShareRoom> DeckShareChannels::roomTargets() const {
  if (!rooms || !sendRoomMessage) return {};
  return rooms();
}

bool DeckShareChannels::buddyTarget() const {
  return buddyPairId && sendBuddyMessage && !buddyPairId().isEmpty();
}

// deck and roomCode are held by value because they are read after a suspension; recall is a
// reference and must outlive the task.
QCoro::Task<void> shareDeckToRoom(RecallProvider& recall, Deck deck, QString roomCode) {
  const DeckShareChannels channels = recall.shareChannels();
  if (!channels.sendRoomMessage) throw AppError(QStringLiteral("Room chat is not available."));
  if (channels.roomChatBlocked) {
    if (const std::optional<QString> reason = channels.roomChatBlocked(roomCode)) throw AppError(*reason);
  }
  const QString sharedId = co_await recall.createSharedDeck(deck.id, roomCode, QStringLiteral("room"));
  co_await channels.sendRoomMessage(roomCode, kSharedDeckMessageText, sharedId, deck.name);
}

QCoro::Task<void> shareDeckToBuddy(RecallProvider& recall, Deck deck) {
  const DeckShareChannels channels = recall.shareChannels();
  // An unset callback counts the same as an empty pair id: no buddy.
  const QString pairId = channels.buddyPairId ? channels.buddyPairId() : QString();
  if (pairId.isEmpty() || !channels.sendBuddyMessage) throw AppError(QStringLiteral("You have no study buddy to share with."));
  if (channels.buddyChatBlocked) {
    const std::optional<QString> reason = co_await channels.buddyChatBlocked();
    if (reason) throw AppError(*reason);
  }
  const QString sharedId = co_await recall.createSharedDeck(deck.id, pairId, QStringLiteral("partner"));
  co_await channels.sendBuddyMessage(kSharedDeckMessageText, sharedId, deck.name);
}

}  // namespace orv::flashcards
