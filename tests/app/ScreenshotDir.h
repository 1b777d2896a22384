#pragma once
// With ORVANE_SCREENSHOT_DIR set (tools/overlay-screenshots) a test saves the
// window as <dir>/<name>.png once its animations have ended; otherwise
// nothing happens.
#include <QDir>
#include <QWidget>

#include "common/ui/Capture.h"
#include "support/TestSupport.h"

namespace orv::test {

inline void saveScreenshotIfAsked(QWidget* window, const char* name) {
  const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  waitUntil([] { return false; }, 400);  // layers and snacks fade and slide in first
  processEvents();
  ui::saveWidgetPng(window, dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"), QRect(), 1.0);
}

}  // namespace orv::test
