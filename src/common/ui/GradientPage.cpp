/*
 * Fills the whole widget with a vertical gradient between the theme's two gradient colours, read
 * at each paint, so a theme change needs only an update().
 */
#include "common/ui/GradientPage.h"

#include <QPainter>

#include "common/ui/AppTheme.h"
#include "common/ui/Paint.h"

namespace orv::ui {

GradientPage::GradientPage(QWidget* parent) : QWidget(parent) {
  // Qt then skips erasing the background, so paintEvent must cover the whole rect.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, qOverload<>(&QWidget::update));
}

void GradientPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ThemeColors& t = currentTheme();
  p.fillRect(rect(), verticalGradient(rect(), evenStops({t.gradient[0], t.gradient[1]})));
}

}  // namespace orv::ui
