// Makes, at build time, the copies of the mascot poses that a picture drawn in
// a box of SIDE × SIDE keeps (timer/ui/MascotDrawingCopy.h), so the app reads
// that copy instead of decoding and scaling the full picture at start.
//   orvane-card-poses SIDE IN_DIR OUT_DIR FILE...
// reads IN_DIR/FILE and writes OUT_DIR/FILE.pixels for each FILE: the copy's
// pixels as they are, premultiplied or not, with its format
// (MascotDrawingCopy.h, storedPixels): no conversion either way, so the app
// reads the same pixels, and no image decoder runs to read them.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>

#include "timer/ui/MascotDrawingCopy.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: orvane-card-poses SIDE IN_DIR OUT_DIR FILE...\n");
    return 2;
  }
  const int side = std::atoi(argv[1]);
  const QDir in(QString::fromLocal8Bit(argv[2]));
  const QDir out(QString::fromLocal8Bit(argv[3]));
  if (side <= 0) {
    std::fprintf(stderr, "orvane-card-poses: bad side %s\n", argv[1]);
    return 2;
  }
  for (int i = 4; i < argc; ++i) {
    const QString file = QString::fromLocal8Bit(argv[i]);
    QImageReader reader(in.filePath(file), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage full = reader.read();
    if (full.isNull()) {
      std::fprintf(stderr, "orvane-card-poses: cannot read %s: %s\n", qPrintable(in.filePath(file)),
                   qPrintable(reader.errorString()));
      return 1;
    }
    QImage copy = orv::mascotDrawingCopy(full, QSize(side, side));
    const bool premultiplied = copy.format() == QImage::Format_ARGB32_Premultiplied;
    if (!premultiplied && copy.format() != QImage::Format_ARGB32) {
      std::fprintf(stderr, "orvane-card-poses: %s: the copy is not 8-bit ARGB (format %d)\n", qPrintable(file),
                   int(copy.format()));
      return 1;
    }
    const QString target = out.filePath(file) + QStringLiteral(".pixels");
    QDir().mkpath(QFileInfo(target).path());
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly) || save.write(orv::storedPixels(copy)) < 0 || !save.commit()) {
      std::fprintf(stderr, "orvane-card-poses: cannot write %s: %s\n", qPrintable(target),
                   qPrintable(save.errorString()));
      return 1;
    }
  }
  return 0;
}
