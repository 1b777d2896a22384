#pragma once
// The timer of a test, made as the app makes it: the display settings first,
// on the test's preference store, then the provider on that store and the
// services the test gives. Nothing comes from the process: no lifecycle
// following, no process-wide store, account service or preferences.
//
//   TimerRig rig;
//   TimerProvider& t = rig.make(*prefs_, {.cloud = cloud_, .auth = &auth_});
//   rig.display->setSelectedFont("VT323");
#include <memory>

#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"

namespace orv::test {

struct TimerRig {
  std::unique_ptr<DisplaySettings> display;
  std::unique_ptr<TimerProvider> timer;  // goes before the display settings it reads

  // Drops the previous pair (as a restart would) and makes a new one.
  TimerProvider& make(Preferences& prefs, TimerServices services = {}) {
    reset();
    display = std::make_unique<DisplaySettings>(prefs);
    services.display = display.get();
    services.followAppState = false;
    timer = std::make_unique<TimerProvider>(prefs, std::move(services));
    return *timer;
  }
  void reset() {
    timer.reset();
    display.reset();
  }
  ~TimerRig() { reset(); }
};

}  // namespace orv::test
