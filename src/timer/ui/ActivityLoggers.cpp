// Stand-in until the screen is built.
#include "timer/ui/ActivityLoggers.h"

#include "common/ui/Overlay.h"

namespace orv {

void openMcqLogger(QWidget* context) { ui::showSnack(context, QStringLiteral("MCQ logging is on its way.")); }
void openDistanceLogger(QWidget* context) { ui::showSnack(context, QStringLiteral("Distance logging is on its way.")); }

}  // namespace orv
