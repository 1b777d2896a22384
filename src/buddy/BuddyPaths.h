/*
 * Turns user, request and pair ids into document and collection paths, using the shared path
 * helpers of the cloud layer. Messages and challenges both sit under the pair id, so the two users
 * reach the same data only when they pass the same id.
 */
#pragma once
// Every cloud path of the study buddy, built in this one place.
#include <QString>

#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::buddy_paths {

inline QString user(const QString& uid) { return cloud::userDocPath(uid); }
inline QString nudges(const QString& uid) { return cloud::userSubPath(uid, {QStringLiteral("nudges")}); }
inline QString userCollection(const QString& uid, const QString& name) { return cloud::userSubPath(uid, {name}); }
// Also the first segment of request(), so the collection and its documents cannot drift apart.
inline const QString kRequests = QStringLiteral("studyPartnerRequests");
inline QString request(const QString& id) { return cloud::joinPath({kRequests, id}); }
inline QString messages(const QString& pairId) {
  return cloud::joinPath({QStringLiteral("studyPartnerChats"), pairId, QStringLiteral("messages")});
}
inline QString challenges(const QString& pairId) {
  return cloud::joinPath({QStringLiteral("studyPartnerChats"), pairId, QStringLiteral("challenges")});
}
inline QString challenge(const QString& pairId, const QString& id) {
  return cloud::joinPath({QStringLiteral("studyPartnerChats"), pairId, QStringLiteral("challenges"), id});
}

}  // namespace orv::buddy_paths
