// Letting the start's pages go (the libraries' code and read-only data, the
// executable's read-only data, the mapped font files) must take them out of
// the resident set and change nothing the process does after: what it reads
// again comes back from the files.
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "common/ui/Paint.h"
#include "platform/HeapTuning.h"

namespace orv::test {
namespace {

// The process's resident pages of files, in kB.
qint64 residentFileKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("RssFile:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QImage picture() {
  QImage img(220, 90, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 220, 90);
  g.setColorAt(0, QColor(0x0A, 0x0A, 0x14));
  g.setColorAt(1, QColor(0x20, 0x30, 0x60));
  p.fillRect(img.rect(), g);
  ui::drawBoxShadow(p, QRectF(20, 20, 80, 50), 20, QColor(80, 140, 255, 120), 12, 2, {}, false);
  QFont f;
  f.setPixelSize(18);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(110, 20, 110, 50), Qt::AlignCenter, QStringLiteral("Focus 25:00"));
  return img;
}

TEST(StartPages, LeaveTheResidentSetAndTheProcessDrawsTheSameAfter) {
  const QImage before = picture();
  const qint64 residentBefore = residentFileKb();
  ASSERT_GT(residentBefore, 0);
  releaseStartPages();
  const qint64 residentAfter = residentFileKb();
  // Qt's, ICU's and the C++ library's pages that the start read are gone.
  EXPECT_LT(residentAfter, residentBefore - 2048) << residentBefore << " kB before";
  EXPECT_EQ(picture(), before);
  EXPECT_EQ(QStringLiteral("straße %1").arg(7).toUpper(), QStringLiteral("STRASSE 7"));
  // Twice is as safe as once.
  releaseStartPages();
  EXPECT_EQ(picture(), before);
}

}  // namespace
}  // namespace orv::test
