#include "flashcards/CardImages.h"

#include <QFile>
#include <QFileInfo>

#include "common/Errors.h"
#include "common/Format.h"
#include "flashcards/CardContent.h"
#include "platform/AppInfo.h"
#include "platform/PrivateFiles.h"

namespace orv::flashcards {

namespace {

const QString kLocalPrefix = QString::fromLatin1(kLocalImagePrefix);

QString imagesDocumentsDir() {
  QString dir = documentsDirectoryPath();
  // An empty path means nothing is cached yet, so it is cached and read once more. The second
  // answer is returned whatever it is.
  if (dir.isEmpty()) {
    cacheDocumentsDirectory();
    dir = documentsDirectoryPath();
  }
  return dir;
}

QString lastPathPart(const QString& path) {
  // Both separators count on every platform, as a path may come from another system:
  // "C:\pics\a.png" gives "a.png". A path ending in a separator gives an empty name, which
  // isPlainImageFileName refuses.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? path : path.mid(slash + 1);
}

bool isWebOrData(const QString& reference) {
  // The full scheme is needed, so a file name such as "httpcat.png" is no web address here.
  return reference.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         reference.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || reference.startsWith(QLatin1String("data:"));
}

}  // namespace

bool isRemoteImageSource(const QString& reference) {
  return reference.startsWith(QLatin1String("http")) || reference.startsWith(QLatin1String("data:"));
}

bool isPlainImageFileName(const QString& name) {
  // Two dots are refused anywhere in the name, so "a..b.png" fails as well as "..".
  return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

std::optional<QString> resolveCardImageSource(const QString& reference) {
  return resolveCardImageSource(reference, documentsDirectoryPath());
}

std::optional<QString> resolveCardImageSource(const QString& reference, const QString& documentsDir) {
  if (isRemoteImageSource(reference)) return std::nullopt;
  if (reference.startsWith(kLocalPrefix)) {
    const QString name = reference.mid(kLocalPrefix.size());
    // A bad local name stops here and does not fall through to the path handling below, which
    // could return it as a path.
    if (!isPlainImageFileName(name)) return std::nullopt;
    return documentsDir.isEmpty() ? name : documentsDir + QLatin1Char('/') + name;
  }
  // A path that exists wins over a picture of the same name in the documents folder.
  if (documentsDir.isEmpty() || QFileInfo::exists(reference)) return reference;
  const QString name = lastPathPart(reference);
  if (isPlainImageFileName(name)) {
    const QString joined = documentsDir + QLatin1Char('/') + name;
    if (QFileInfo::exists(joined)) return joined;
  }
  // The reference is returned even when no file was found, so a result does not prove that the
  // file exists.
  return reference;
}

std::optional<QString> outsideImageReference(const QString& reference) {
  // Web and data references are let through first, since their slashes would otherwise get them
  // cut down to a last part.
  if (isWebOrData(reference)) return reference;
  if (reference.startsWith(kLocalPrefix))
    return isPlainImageFileName(reference.mid(kLocalPrefix.size())) ? std::optional<QString>(reference) : std::nullopt;
  if (isPlainImageFileName(reference)) return reference;
  const QString name = lastPathPart(reference);
  if (isPlainImageFileName(name)) return kLocalPrefix + name;
  return std::nullopt;
}

std::optional<QString> documentsImageFile(const QString& reference, const QString& documentsDir) {
  if (documentsDir.isEmpty()) return std::nullopt;
  // The canonical path has its links resolved and is empty when the folder does not exist. Both
  // sides of the comparison below must be canonical, or a linked folder would not match its own
  // files.
  const QString canonicalDocs = QFileInfo(documentsDir).canonicalFilePath();
  if (canonicalDocs.isEmpty()) return std::nullopt;
  auto inside = [&](const QString& file) -> std::optional<QString> {
    const QFileInfo info(file);
    if (!info.isFile()) return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps a sibling out: without it "/docs-old/a.png" would pass as lying in
    // "/docs".
    if (!canonical.startsWith(canonicalDocs + QLatin1Char('/'))) return std::nullopt;
    return canonical;
  };
  const std::optional<QString> resolved = resolveCardImageSource(reference, documentsDir);
  if (!resolved) return std::nullopt;
  if (auto file = inside(*resolved)) return file;
  // A path of this or another machine: only the picture of that name in the documents folder.
  const QString name = lastPathPart(reference);
  if (!isPlainImageFileName(name)) return std::nullopt;
  // The fallback goes through the same check, so a link in the folder that points elsewhere is
  // still refused.
  return inside(documentsDir + QLatin1Char('/') + name);
}

QString checkOutsideContent(const QString& stored) { return mapContentImageReferences(stored, &outsideImageReference); }

FlashCard checkOutsideCard(const FlashCard& card) {
  return card.withContent(checkOutsideContent(card.frontContent()), checkOutsideContent(card.backContent()));
}

QString saveCardImageFile(const QString& sourcePath) {
  const QString dir = imagesDocumentsDir();
  // The extension of the file name (a dot inside a folder name is no extension).
  const QString fileName = lastPathPart(sourcePath);
  // Only the last dot counts: "a.tar.gz" keeps ".gz", and a name without a dot gets no extension.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString name = uuidV4() + (dot < 0 ? QString() : fileName.mid(dot));
  if (!QFile::copy(sourcePath, dir + QLatin1Char('/') + name))
    throw AppError(QStringLiteral("Could not copy the image %1").arg(sourcePath));
  makeFilePrivate(dir + QLatin1Char('/') + name);
  return kLocalPrefix + name;
}

QString saveDownloadedImage(const QString& extension, const std::function<void(const QString& path)>& writer) {
  const QString dir = imagesDocumentsDir();
  QString ext = extension;
  if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
  // The extension may come from a download's address: it never adds a folder.
  if (!ext.isEmpty() && !isPlainImageFileName(QStringLiteral("x") + ext)) ext.clear();
  const QString name = uuidV4() + ext;
  // If writer throws, the exception leaves from here and no reference is returned. Permissions can
  // only be set once the file exists, hence the order.
  writer(dir + QLatin1Char('/') + name);
  makeFilePrivate(dir + QLatin1Char('/') + name);
  return kLocalPrefix + name;
}

}  // namespace orv::flashcards
