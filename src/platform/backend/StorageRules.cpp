/*
 * Refuses storage requests by throwing StorageError; returning normally means accepted. One check
 * weighs the caller against the path, the other weighs the claimed content type against what
 * sniffImageType reads from the bytes. The functions share no state, so a caller can run them in
 * either order.
 */
#include "platform/backend/StorageRules.h"

#include "platform/storage/StorageService.h"

namespace orv::backend {

using storage::StorageError;

void checkObjectAccess(const cloud::Caller& caller, const QString& objectPath) {
  if (caller.server) return;
  if (!caller.signedIn())
    throw StorageError(QStringLiteral("unauthenticated"), QStringLiteral("User is not authenticated."));
  // The closing slash is part of the prefix, so uid "ab" does not match "users/abc/x.png".
  if (!objectPath.startsWith(QStringLiteral("users/") + caller.uid + QLatin1Char('/')))
    throw StorageError(QStringLiteral("unauthorized"),
                       QStringLiteral("User does not have permission to access '%1'.").arg(objectPath));
}

QString objectOwner(const QString& objectPath) {
  const QStringList segments = objectPath.split(QLatin1Char('/'));
  // "users/u1/a.png" gives "u1", while "users/u1" has only two segments and gives "".
  return segments.size() >= 3 && segments[0] == QLatin1String("users") ? segments[1] : QString();
}

QString sniffImageType(const QByteArray& b) {
  if (b.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
  if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
  if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return QStringLiteral("image/gif");
  // Bytes 4 to 7 are skipped: they hold the RIFF chunk size, which differs from file to file.
  if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
  if (b.size() >= 14 && b.startsWith("BM")) return QStringLiteral("image/bmp");
  // ISO base media: a "ftyp" box whose major brand is one of HEIF's.
  if (b.size() >= 12 && b.mid(4, 4) == "ftyp") {
    static const QByteArrayList brands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
    if (brands.contains(b.mid(8, 4))) return QStringLiteral("image/heic");
  }
  return QString();
}

void checkUploadContent(const QString& contentType, const QByteArray& bytes) {
  static const QStringList images = {QStringLiteral("image/png"),  QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                     QStringLiteral("image/webp"), QStringLiteral("image/heic"), QStringLiteral("image/bmp")};
  // Returns before any sniffing, so untyped bytes pass whatever they contain.
  if (contentType.isEmpty() || contentType == QLatin1String("application/octet-stream")) return;
  if (!images.contains(contentType))
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The content type \"%1\" is not accepted.").arg(contentType.left(100)));
  const QString actual = sniffImageType(bytes);
  // Empty or unrecognised bytes sniff as "", which equals none of the accepted types, so they are
  // refused here too.
  if (actual != contentType)
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The bytes are not %1%2.")
                           .arg(contentType, actual.isEmpty() ? QString() : QStringLiteral(" (they are %1)").arg(actual)));
}

}  // namespace orv::backend
