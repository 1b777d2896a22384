#pragma once
// Rooms tests that show screens in real windows: the multi-user rig plus an
// AppContext of their own and the windows they open (closed before the
// members go).
#include <memory>
#include <vector>

#include "app/AppHolders.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "rooms/RoomsRig.h"

namespace orv::test {

class RoomWindowsFixture : public RoomsFixture {
 protected:
  void SetUp() override {
    RoomsFixture::SetUp();
    context_ = std::make_unique<AppHolders>();
  }
  void TearDown() override {
    windows_.clear();
    context_.reset();
    RoomsFixture::TearDown();
  }
  // A shown window of size with root as its root view.
  MainWindow& newWindow(QWidget* root, const QSize& size = {900, 860}) {
    auto window = std::make_unique<MainWindow>();
    window->resize(size);
    window->setRootView(root);
    window->show();
    windows_.push_back(std::move(window));
    return *windows_.back();
  }

  std::unique_ptr<AppContext> context_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace orv::test
