// Renders SVG files to PNG with Qt's SVG renderer, the same one the app links.
//   render-art [--size N] in.svg out.png [in2.svg out2.png ...]
// The image is square (N × N, default 512), transparent outside the drawing,
// and the SVG's view box is fitted into it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int size = 512;
  if (args.size() >= 2 && args[0] == QLatin1String("--size")) {
    size = args[1].toInt();
    args = args.mid(2);
  }
  if (size <= 0 || args.isEmpty() || args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: render-art [--size N] in.svg out.png [...]\n");
    return 2;
  }
  int failures = 0;
  for (int i = 0; i < args.size(); i += 2) {
    QSvgRenderer renderer(args[i]);
    if (!renderer.isValid()) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(args[i]));
      ++failures;
      continue;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
      renderer.setAspectRatioMode(Qt::KeepAspectRatio);
      renderer.render(&p, QRectF(0, 0, size, size));
    }
    QImageWriter writer(args[i + 1], "png");
    writer.setQuality(0);  // PNG: 0 is the strongest (lossless) compression
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
      std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args[i + 1]), qPrintable(writer.errorString()));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
