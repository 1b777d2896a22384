/*
 * Turns chosen picture files into scaled, re-encoded temporary copies, held by a move-only owner
 * that deletes them. pickCardImages awaits the replaceable chooser, passes each path through
 * preparePickedImage and collects the results; if one picture throws, the owner's destructor
 * removes the copies already collected.
 */
#include "flashcards/ui/CardImagePicker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include "common/Errors.h"
#include "common/Format.h"
#include "common/ui/FileDialog.h"

namespace orv::flashcards {

PickedImages& PickedImages::operator=(PickedImages&& other) noexcept {
  // The old copies are deleted before the list is replaced, or their files would stay on disk with
  // no owner. The self check keeps a self-move from deleting its own files.
  if (this != &other) {
    discard();
    paths_ = std::exchange(other.paths_, {});
  }
  return *this;
}

void PickedImages::discard() {
  for (const QString& path : std::exchange(paths_, {})) QFile::remove(path);
}

namespace {

QCoro::Task<QStringList> chooseCardImagesInWindow(QWidget* context, bool multiple) {
  ui::FileDialogRequest request;
  request.title = multiple ? QStringLiteral("Choose pictures") : QStringLiteral("Choose a picture");
  request.extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                        QStringLiteral("gif"), QStringLiteral("bmp")};
  request.multiple = multiple;
  co_return co_await ui::chooseFiles(context, std::move(request));
}

}  // namespace

// Handed out by reference, so assigning to the result changes the chooser for later picks in the
// whole process.
CardImageChooser& cardImageChooser() {
  static CardImageChooser chooser = chooseCardImagesInWindow;
  return chooser;
}

QString preparePickedImage(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull())
    throw AppError(QStringLiteral("Could not read the picture %1: %2").arg(QFileInfo(path).fileName(), reader.errorString()));
  // Both sides are bounded: 4000 × 3000 becomes 1024 × 768, while a smaller picture is not
  // enlarged.
  if (image.width() > kPickedImageMaxSide || image.height() > kPickedImageMaxSide)
    image = image.scaled(kPickedImageMaxSide, kPickedImageMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The copy keeps the file's extension when that format can be written (the
  // stored name takes its extension from the copy), else becomes a JPEG.
  QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) suffix = QStringLiteral("jpg");
  // JPEG stores no transparency, so the alpha channel goes before writing.
  if (suffix == QLatin1String("jpg") && image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
  const QString out = QDir::tempPath() + QStringLiteral("/orvane-picked-") + uuidV4() + QLatin1Char('.') + suffix;
  QImageWriter writer(out, suffix.toLatin1());
  writer.setQuality(kPickedImageQuality);
  if (!writer.write(image))
    throw AppError(QStringLiteral("Could not prepare the picture %1: %2").arg(QFileInfo(path).fileName(), writer.errorString()));
  return out;
}

QCoro::Task<PickedImages> pickCardImages(QWidget* context, bool multiple) {
  const QStringList chosen = co_await cardImageChooser()(context, multiple);
  PickedImages prepared;
  for (const QString& path : chosen) prepared.append(preparePickedImage(path));
  co_return prepared;
}

}  // namespace orv::flashcards
