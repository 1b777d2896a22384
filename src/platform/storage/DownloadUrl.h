#pragma once
// The download URLs of the storage service:
//   https://{host}/v0/b/{bucket}/o/{percent-encoded object path}?alt=media&token={token}
// The object path is one encoded segment ("/" becomes "%2F"). Both storage
// implementations make and read them here, so a URL written by one client of a
// deployment is recognised by every other.
#include <QString>
#include <optional>

namespace orv::storage {

QString downloadUrlFor(const QString& host, const QString& bucket, const QString& objectPath, const QString& token);
// The object a download URL of host and bucket names; nullopt for any other text.
std::optional<QString> objectPathOfDownloadUrl(const QString& url, const QString& host, const QString& bucket);
// The URL's download token ("" when it has none).
QString downloadTokenOf(const QString& url);

}  // namespace orv::storage
