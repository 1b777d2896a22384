#pragma once
// The window of a screen test with the app's holders: a registration
// (AppHolders, context_), its theme applied as the app root applies it, the bundled fonts
// loaded, and a MainWindow. Mixed into a fixture over any base that makes the
// profile and the clock (ProfileTest, CloudFixture, AuthFixture, ...).
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

#include "app/AppHolders.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/ThemeProvider.h"
#include "support/TestSupport.h"
#include "support/UiProbe.h"

namespace orv::test {

template <class Base>
class ScreenWindowTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    static const bool fonts = !ui::loadBundledFonts().isEmpty();
    Q_UNUSED(fonts);
    context_ = std::make_unique<AppHolders>();
    ui::applyAppTheme(context_->theme().selectedStyle(), context_->theme().currentAccent());
  }
  void TearDown() override {
    window_.reset();
    context_.reset();
    Base::TearDown();
  }
  // Shows the window at that size, with root (when given) as its root view.
  void showWindow(QSize size, QWidget* root = nullptr) {
    window_ = std::make_unique<MainWindow>();
    window_->resize(size);
    if (root) window_->setRootView(root);
    window_->show();
  }
  // Ends the navigator's transitions, then lets the rest run for ms.
  void settle(int ms = 300) {
    window_->navigator()->finishTransitionsForTests();
    waitUntil([] { return false; }, ms);
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return findVisible<T>(window_.get(), name);
  }
  template <class T = QWidget>
  QList<T*> findAll(const QString& name) const {
    return findAllVisible<T>(window_.get(), name);
  }
  QString snack() const { return snackText(window_.get()); }

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace orv::test
