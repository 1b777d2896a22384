/*
 * Builds download URLs and turns them back into object paths, accepting only the shape it builds
 * for the given host and bucket.
 */
#include "platform/storage/DownloadUrl.h"

#include <QUrl>
#include <QUrlQuery>

#include "platform/storage/StorageService.h"

namespace orv::storage {

QString downloadUrlFor(const QString& host, const QString& bucket, const QString& objectPath, const QString& token) {
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(objectPath));
  // One arg() call fills the four markers in a single pass; chained calls would take the "%2F"
  // inside an inserted path for marker %2.
  return QStringLiteral("https://%1/v0/b/%2/o/%3?alt=media&token=%4")
      .arg(host, QString::fromLatin1(QUrl::toPercentEncoding(bucket)), encoded, token);
}

std::optional<QString> objectPathOfDownloadUrl(const QString& url, const QString& host, const QString& bucket) {
  const QUrl u(url, QUrl::StrictMode);
  // port() is -1 only when the URL names no port, so even an explicit ":443" is refused.
  if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().compare(host, Qt::CaseInsensitive) != 0 ||
      u.port() != -1)
    return std::nullopt;
  // Work on the encoded path: the object name is one segment whose "/" are "%2F".
  const QString path = u.path(QUrl::FullyEncoded);
  const QString prefix = QStringLiteral("/v0/b/%1/o/").arg(QString::fromLatin1(QUrl::toPercentEncoding(bucket)));
  if (!path.startsWith(prefix)) return std::nullopt;
  const QString encodedName = path.mid(prefix.size());
  if (encodedName.isEmpty() || encodedName.contains(QLatin1Char('/'))) return std::nullopt;
  // Decoding comes before the validity check, so "..%2Fx" is judged as "../x" and refused.
  const QString name = QUrl::fromPercentEncoding(encodedName.toLatin1());
  if (!isValidObjectPath(name)) return std::nullopt;
  return name;
}

QString downloadTokenOf(const QString& url) {
  return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
}

}  // namespace orv::storage
