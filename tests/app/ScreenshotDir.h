#pragma once
// With ORVANE_SCREENSHOT_DIR set (tools/overlay-screenshots) a test saves the
// window as <dir>/<name>.png; otherwise nothing happens.
#include <QDir>
#include <QWidget>

#include "common/ui/Capture.h"
#include "support/TestSupport.h"

namespace orv::test {

inline void saveScreenshotIfAsked(QWidget* window, const char* name) {
  const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  processEvents();
  ui::saveWidgetPng(window, dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"), QRect(), 1.0);
}

}  // namespace orv::test
