// The live queries the rooms' screens show: the public rooms of the rooms tab
// and the newest message of a room (the chat button's unread dot).
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "rooms/RoomProvider.h"

namespace orv {

// Reports the newest message's timestamp on each snapshot. onNext is called unchecked and must be
// set, while onError may be empty.
cloud::ListenerRegistration RoomProvider::listenNewestMessageAt(const QString& code, QObject* context,
                                                                std::function<void(qint64)> onNext,
                                                                std::function<void(const QString&)> onError) {
  // The code becomes part of the path, so it is checked first. On refusal onError runs before this
  // call returns, and the registration handed back is empty.
  if (!services_.store || !isValidRoomCode(code)) {
    if (onError) onError(QStringLiteral("invalid-argument"));
    return {};
  }
  // Sorted newest first and cut to one document: of stamps 100, 300 and 200 only 300 arrives.
  const cloud::Query newest =
      cloud::Query(RoomPaths::messages(code)).orderBy(QStringLiteral("timestamp"), true).limit(1);
  auto next = [onNext](const cloud::QuerySnapshot& snapshot) {
    // A room without messages gives 0, as front() must not be called on an empty list.
    onNext(snapshot.docs.empty() ? 0 : snapshot.docs.front().data.value(QStringLiteral("timestamp")).toInt(0));
  };
  auto error = [onError, code](const cloud::CloudError& e) {
    debugLine(QStringLiteral("Room stream error [") + code + QStringLiteral("]: ") + errorText(e));
    if (onError) onError(errorText(e));
  };
  return store().listenQuery(newest, context, next, error);
}

cloud::ListenerRegistration RoomProvider::listenPublicRooms(
    QObject* context, std::function<void(std::vector<cloud::DocumentSnapshot>)> onNext,
    std::function<void(const QString&)> onError) {
  if (!services_.store) {
    if (onError) onError(QStringLiteral("unavailable"));
    return {};
  }
  // No order is requested, so a caller that needs one sorts the at most 100 rooms itself.
  const cloud::Query publicRooms =
      cloud::Query(RoomPaths::rooms()).whereEqual(QStringLiteral("isPrivate"), cloud::Value(false)).limit(100);
  // Hands over the snapshot's documents unparsed; reading their fields is left to the receiver.
  auto next = [onNext](const cloud::QuerySnapshot& snapshot) { onNext(snapshot.docs); };
  auto error = [onError](const cloud::CloudError& e) {
    debugLine(QStringLiteral("Room stream error [rooms]: ") + errorText(e));
    if (onError) onError(errorText(e));
  };
  return store().listenQuery(publicRooms, context, next, error);
}

}  // namespace orv
