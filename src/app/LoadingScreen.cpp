/*
 * Paints a fixed dark page and recolours its centred spinner whenever the theme changes.
 */
#include "app/LoadingScreen.h"

#include <QPainter>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Widgets.h"

namespace orv {

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loadingScreen"));
  // Qt does not erase the background under this attribute, so paintEvent must fill the whole rect
  // or stale pixels could show.
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* col = new QVBoxLayout(this);
  auto* spinner = new ui::Spinner(this);
  col->addWidget(spinner, 0, Qt::AlignCenter);
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, spinner,
          [spinner] { spinner->setColor(ui::currentTheme().accent); });
}

void LoadingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0A, 0x0A, 0x14));
}

}  // namespace orv
