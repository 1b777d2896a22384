#pragma once
// Who may do what with storage objects, for both back ends: writes, reads by
// path and deletes under users/{own uid}/ only (the back end itself:
// everywhere); a download URL works for whoever holds it. And what an upload
// may be: a content type the app uploads with ("image/png", "image/jpeg",
// "image/gif", "image/webp", "image/heic", "image/bmp" or
// "application/octet-stream"), where an image type must be what the bytes
// are, as their first bytes show (a claimed type alone is not believed).
#include <QByteArray>
#include <QString>

#include "platform/cloud/DocumentStore.h"

namespace orv::backend {

// Throws StorageError "unauthenticated" or "unauthorized" when caller may not
// touch objectPath by its path.
void checkObjectAccess(const cloud::Caller& caller, const QString& objectPath);

// The uid whose folder objectPath is in ("" outside users/{uid}/).
QString objectOwner(const QString& objectPath);

// The image type the bytes are ("" when they are none of the app's kinds).
QString sniffImageType(const QByteArray& bytes);

// Throws StorageError "invalid-argument" when an upload of bytes with
// contentType ("" is "application/octet-stream") is not one the app makes.
void checkUploadContent(const QString& contentType, const QByteArray& bytes);

}  // namespace orv::backend
