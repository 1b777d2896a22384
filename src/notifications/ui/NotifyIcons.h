#pragma once
// Painted glyphs of the notification screens (bell, announcement, personal mail).
#include <QColor>
#include <QRectF>

class QPainter;

namespace orv::ui {
enum class NotifyGlyph { Bell, BellOff, Announcement, Mail };
void paintNotifyGlyph(QPainter& p, NotifyGlyph glyph, const QRectF& box, const QColor& color);
}  // namespace orv::ui
