#include "flashcards/ui/CardImagePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include "common/Errors.h"
#include "common/Format.h"

namespace orv::flashcards {

CardImageChooser& cardImageChooser() {
  static CardImageChooser chooser = [](QWidget* context, bool multiple) {
    const QString filter = QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (multiple) return QFileDialog::getOpenFileNames(context, QStringLiteral("Choose pictures"), start, filter);
    const QString one = QFileDialog::getOpenFileName(context, QStringLiteral("Choose a picture"), start, filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
  };
  return chooser;
}

QString preparePickedImage(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull())
    throw AppError(QStringLiteral("Could not read the picture %1: %2").arg(QFileInfo(path).fileName(), reader.errorString()));
  if (image.width() > kPickedImageMaxSide || image.height() > kPickedImageMaxSide)
    image = image.scaled(kPickedImageMaxSide, kPickedImageMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The copy keeps the file's extension when that format can be written (the
  // stored name takes its extension from the copy), else becomes a JPEG.
  QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) suffix = QStringLiteral("jpg");
  if (suffix == QLatin1String("jpg") && image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
  const QString out = QDir::tempPath() + QStringLiteral("/orvane-picked-") + uuidV4() + QLatin1Char('.') + suffix;
  QImageWriter writer(out, suffix.toLatin1());
  writer.setQuality(kPickedImageQuality);
  if (!writer.write(image))
    throw AppError(QStringLiteral("Could not prepare the picture %1: %2").arg(QFileInfo(path).fileName(), writer.errorString()));
  return out;
}

QStringList pickCardImages(QWidget* context, bool multiple) {
  QStringList prepared;
  for (const QString& path : cardImageChooser()(context, multiple)) prepared.append(preparePickedImage(path));
  return prepared;
}

}  // namespace orv::flashcards
