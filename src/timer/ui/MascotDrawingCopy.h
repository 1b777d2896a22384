#pragma once
// The copy of a mascot pose that a picture keeps for drawing: pose pictures
// are large (512 px), so it is scaled once to twice the drawn size and every
// frame of the card's bobbing draws from it. Header only: the build's tool
// that makes the timer card's copies ahead (tools/card-poses) scales with it
// too, so the copies it makes are these pixels.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

#include <cstring>

namespace orv {

inline QSize mascotDrawingLimit(QSize target) { return target * 2; }

// img itself when it is no larger than the limit (or target is not valid).
inline QImage mascotDrawingCopy(const QImage& img, QSize target) {
  if (!target.isValid()) return img;
  const QSize limit = mascotDrawingLimit(target);
  if (img.width() <= limit.width() && img.height() <= limit.height()) return img;
  return img.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The copies made ahead are stored as their pixels: a 16-byte header ("OPX1",
// then width, height and the QImage format, little-endian 32-bit) and the rows
// of 4-byte pixels, width * 4 bytes each. The resources keep them compressed
// (zstd, which rcc picks for them), so reading one is a decompression into
// the picture's own memory, with no image decoder to run.
inline constexpr char kStoredPixelsMagic[4] = {'O', 'P', 'X', '1'};
inline constexpr int kStoredPixelsHeader = 16;

// Empty for a picture not of 4-byte pixels.
inline QByteArray storedPixels(const QImage& img) {
  if (img.isNull() || img.depth() != 32) return {};
  const qsizetype row = qsizetype(img.width()) * 4;
  QByteArray out(kStoredPixelsHeader + row * img.height(), Qt::Uninitialized);
  char* d = out.data();
  std::memcpy(d, kStoredPixelsMagic, 4);
  qToLittleEndian<quint32>(quint32(img.width()), d + 4);
  qToLittleEndian<quint32>(quint32(img.height()), d + 8);
  qToLittleEndian<quint32>(quint32(img.format()), d + 12);
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(d + kStoredPixelsHeader + y * row, img.constScanLine(y), size_t(row));
  return out;
}

// The picture over bytes (kept alive by it, not copied); null when they are
// not stored pixels of an 8-bit ARGB format.
inline QImage fromStoredPixels(QByteArray bytes) {
  if (bytes.size() < kStoredPixelsHeader || std::memcmp(bytes.constData(), kStoredPixelsMagic, 4) != 0) return {};
  const char* d = bytes.constData();
  const quint32 w = qFromLittleEndian<quint32>(d + 4), h = qFromLittleEndian<quint32>(d + 8);
  const auto format = QImage::Format(qFromLittleEndian<quint32>(d + 12));
  if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied) return {};
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || qsizetype(w) * h * 4 != bytes.size() - kStoredPixelsHeader)
    return {};
  auto* keep = new QByteArray(std::move(bytes));
  return QImage(
      reinterpret_cast<const uchar*>(keep->constData() + kStoredPixelsHeader), int(w), int(h), qsizetype(w) * 4,
      format, [](void* b) { delete static_cast<QByteArray*>(b); }, keep);
}

}  // namespace orv
