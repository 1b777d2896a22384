#pragma once
// A signed-in window on the home shell: the fake account, the app's holders
// (TimerProvider, StudyDataProvider, BreaksProvider, ...) and the real root
// screens, with the timer following the installed FakeClock.
#include "app/AppFakes.h"
#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/HomeShell.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "platform/channels/DeepLinks.h"
#include "platform/channels/NativeChannels.h"
#include "support/TestSupport.h"
#include "timer/DisplaySettings.h"
#include "support/UiProbe.h"
#include "timer/TimerProvider.h"

namespace orv::test {

class HomeTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    channels::resetNativeChannelsForTests();
    auth::AuthService::setInstance(&auth_);
    context_ = std::make_unique<AppHolders>();
  }
  void TearDown() override {
    window_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    channels::resetNativeChannelsForTests();
    ProfileTest::TearDown();
  }
  // Signs in a user with a username and shows the home shell.
  HomeShell* home(QSize size = {1280, 800}) {
    window_ = std::make_unique<MainWindow>();
    window_->resize(size);
    root_ = new AppRoot(*context_, RootScreens::defaults(*context_), docs_.stream());
    window_->setRootView(root_);
    window_->show();
    auth_.signIn(QStringLiteral("u1"));
    docs_.deliver(QStringLiteral("ana"));
    processEvents();
    auto* shell = qobject_cast<HomeShell*>(root_->view());
    EXPECT_TRUE(shell);
    return shell;
  }
  Navigator* nav() const { return window_->navigator(); }
  TimerProvider& timer() { return context_->timer(); }
  DisplaySettings& display() { return context_->display(); }
  template <class W = QWidget>
  W* find(const char* name) const {
    return window_->findChild<W*>(QString::fromLatin1(name));
  }
  ui::ModalLayer* topLayer() const { return test::topLayer(window_.get()); }
  // Lets seconds pass on the fake clock, with the timer ticking each second.
  void run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock_->advance(1000);
      processEvents(1);
    }
  }

  FakeAuthService auth_;
  FakeUserDocuments docs_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
  AppRoot* root_ = nullptr;
};

}  // namespace orv::test
