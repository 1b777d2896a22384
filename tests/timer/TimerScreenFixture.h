#pragma once
// Fixture for the timer's screens: a temp profile with a fresh AppContext
// installed as the current one, and a way to put the timer into a run state.
#include <memory>

#include "app/AppHolders.h"
#include "common/ui/AppContext.h"
#include "support/TestSupport.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"
#include "timer/TimerTestSeam.h"

namespace orv::test {

class TimerScreenTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    context_ = std::make_unique<AppHolders>();
  }
  void TearDown() override {
    context_.reset();
    ProfileTest::TearDown();
  }
  TimerProvider& timer() { return context_->timer(); }
  DisplaySettings& display() { return context_->display(); }
  // Sets the running flag and the segment's seconds, and notifies as a tick would.
  void setRun(bool running, qint64 elapsed) {
    TimerTestSeam(timer()).setShownRunning(running);
    TimerTestSeam(timer()).setElapsed(elapsed);
    TimerTestSeam(timer()).announce();
  }
  std::unique_ptr<AppContext> context_;
};

}  // namespace orv::test
