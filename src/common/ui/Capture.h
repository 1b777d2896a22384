#pragma once
// Capture of a rendered widget region as an image or PNG (share cards and
// screenshots). pixelRatio renders at that many device pixels per logical
// pixel (0 = the widget's screen ratio).
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace orv::ui {

QImage captureWidget(QWidget* widget, const QRect& region = QRect(), qreal pixelRatio = 0);
QByteArray captureWidgetPng(QWidget* widget, const QRect& region = QRect(), qreal pixelRatio = 0);
// Writes the PNG; false (with nothing written) when the file cannot be saved.
bool saveWidgetPng(QWidget* widget, const QString& filePath, const QRect& region = QRect(), qreal pixelRatio = 0);

}  // namespace orv::ui
