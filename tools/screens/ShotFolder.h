#pragma once
// What every generator here shares: the folder the pictures go to
// (ORVANE_SCREENSHOT_DIR), the bundled fonts they are drawn with, and writing
// one picture of a widget as <folder>/<name>.png.
#include <QDir>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"

namespace orv::shots {

// The folder, made when missing, with the bundled fonts loaded; empty (and the
// case failed) when ORVANE_SCREENSHOT_DIR is not set.
inline QString folder() {
  const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
  if (dir.isEmpty()) {
    ADD_FAILURE() << "set ORVANE_SCREENSHOT_DIR to write screenshots";
    return dir;
  }
  QDir().mkpath(dir);
  static const bool fonts = !ui::loadBundledFonts().isEmpty();
  Q_UNUSED(fonts);
  return dir;
}

// Writes the widget at scale 1 (the same size on every machine).
inline ::testing::AssertionResult save(QWidget* widget, const QString& dir, const QString& name) {
  const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  if (ui::saveWidgetPng(widget, file, QRect(), 1.0)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "could not write " << file.toStdString();
}

// One of the tests' fixtures run as a generator: set up only when the folder
// is given (the case fails otherwise), the folder in out_.
template <class Base>
class ShotFixture : public Base {
 protected:
  void SetUp() override {
    out_ = folder();
    if (!out_.isEmpty()) Base::SetUp();
  }
  void TearDown() override {
    if (!out_.isEmpty()) Base::TearDown();
  }
  QString out_;
};

}  // namespace orv::shots
