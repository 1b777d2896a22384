/*
 * Builds user paths piece by piece, passing each segment through joinPath on its own so that it is
 * checked before it is appended.
 */
#include "platform/cloud/CloudPaths.h"

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud {

QString usersCollection() { return QStringLiteral("users"); }

QString userDocPath(const QString& uid) { return joinPath({usersCollection(), uid}); }

QString userSubPath(const QString& uid, std::initializer_list<QString> below) {
  QString path = userDocPath(uid);
  for (const QString& segment : below) path += QLatin1Char('/') + joinPath({segment});
  return path;
}

}  // namespace orv::cloud
