// RoomProvider: the admin's settings of a room (description, door policy,
// world). Each is an update of the existing room document, never a merge that
// could bring a deleted room back as a document of these fields alone.
#include "common/Diagnostics.h"
#include "rooms/RoomProvider.h"

namespace orv {

QCoro::Task<RoomDetails> RoomProvider::readRoomDetails(QString code) {
  RoomDetails details;
  try {
    if (!isValidRoomCode(code)) co_return details;
    const cloud::DocumentSnapshot doc = co_await store().getDocument(RoomPaths::room(normalizeRoomCode(code)));
    if (!doc.exists) co_return details;
    const cloud::Value& description = doc.get(QStringLiteral("description"));
    const cloud::Value& method = doc.get(QStringLiteral("joinMethod"));
    if (description.isString()) details.description = description.toString();
    if (method.isString()) details.joinMethod = method.toString();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("readRoomDetails failed: "), e);
  }
  co_return details;
}

QCoro::Task<void> RoomProvider::updateRoomDetails(QString code, QString description, QString joinMethod) {
  if (!isRoomAdmin(code)) throw AppError(QStringLiteral("Only the room admin can change these settings."));
  cloud::Map fields{{QStringLiteral("description"), description.trimmed()}, {QStringLiteral("joinMethod"), joinMethod}};
  co_await store().update(RoomPaths::room(code), std::move(fields));
}

QCoro::Task<void> RoomProvider::setRoomEnvironment(QString code, QString worldId) {
  if (!isRoomAdmin(code)) co_return;
  try {
    cloud::Map fields{{QStringLiteral("environmentId"), worldId}};
    co_await store().update(RoomPaths::room(code), std::move(fields));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Failed to update room environment: "), e);
  }
}

}  // namespace orv
