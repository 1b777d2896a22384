#pragma once
// The planner's small painted icons (filter, rest, exam, sun, moon, edit,
// delete, add, more, calendar), each filling the given square.
#include <QColor>
#include <QRectF>

class QPainter;

namespace orv::ui {

enum class PlannerIcon { Filter, Rest, Exam, Sun, Moon, Edit, Delete, Add, More, Event, Sparkle };

void paintPlannerIcon(QPainter& p, PlannerIcon icon, const QRectF& box, const QColor& color);

}  // namespace orv::ui
