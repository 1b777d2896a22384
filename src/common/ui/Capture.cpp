/*
 * Renders a widget into an image, encodes that as PNG in memory and saves it, each function
 * building on the one before. A null image or empty byte array stands for failure and is passed
 * along.
 */
#include "common/ui/Capture.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace orv::ui {

QImage captureWidget(QWidget* widget, const QRect& region, qreal pixelRatio) {
  if (!widget) return {};
  // The default QRect is invalid and means the whole widget; a valid region entirely outside it
  // gives a null image.
  const QRect r = region.isValid() ? region.intersected(widget->rect()) : widget->rect();
  if (r.isEmpty()) return {};
  const qreal dpr = pixelRatio > 0 ? pixelRatio : widget->devicePixelRatioF();
  QImage img((QSizeF(r.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  widget->ensurePolished();
  widget->render(&img, QPoint(), QRegion(r), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return img;
}

QByteArray captureWidgetPng(QWidget* widget, const QRect& region, qreal pixelRatio) {
  const QImage img = captureWidget(widget, region, pixelRatio);
  if (img.isNull()) return {};
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

bool saveWidgetPng(QWidget* widget, const QString& filePath, const QRect& region, qreal pixelRatio) {
  const QByteArray png = captureWidgetPng(widget, region, pixelRatio);
  if (png.isEmpty()) return false;
  // The data goes to a temporary file that commit() moves into place; a failed write makes
  // commit() return false.
  QSaveFile f(filePath);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(png);
  return f.commit();
}

}  // namespace orv::ui
