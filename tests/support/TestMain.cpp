// Test entry point: one QApplication per test binary on the offscreen platform,
// QStandardPaths in test mode so nothing touches the real profile.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "telemetry/ErrorReporter.h"

int main(int argc, char** argv) {
  if (int code = 0; orv::test::runChildIfRequested(argc, argv, &code)) return code;
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvane-tests"));
  orv::reportPlatformErrorsAsCrashes();  // as the app does at start-up
  return RUN_ALL_TESTS();
}
