/*
 * Takes a real window through minimise, restore, hide and show, and checks that the shared
 * lifecycle state follows with one signal per change.
 */
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "platform/AppLifecycle.h"
#include "support/TestSupport.h"

using namespace orv;

TEST(AppLifecycle, HiddenOrMinimisedPausesAndShowingAgainResumes) {
  auto& life = AppLifecycle::instance();
  QWidget window;
  window.resize(300, 200);
  window.show();
  test::processEvents();
  // windowHandle() is null until the widget has a native window, so show() has to come first.
  life.watchWindow(window.windowHandle());
  EXPECT_EQ(life.state(), AppLifecycleState::Resumed);
  // The spies start after the first Resumed, so the counts cover two rounds.
  QSignalSpy paused(&life, &AppLifecycle::paused);
  QSignalSpy resumed(&life, &AppLifecycle::resumed);

  window.showMinimized();
  test::processEvents();
  EXPECT_EQ(life.state(), AppLifecycleState::Paused);
  window.showNormal();
  test::processEvents();
  EXPECT_EQ(life.state(), AppLifecycleState::Resumed);
  window.hide();
  test::processEvents();
  EXPECT_EQ(life.state(), AppLifecycleState::Paused);
  window.show();
  test::processEvents();
  EXPECT_EQ(paused.count(), 2);
  EXPECT_EQ(resumed.count(), 2);

  // The same state twice is one notification.
  life.setState(AppLifecycleState::Resumed);
  EXPECT_EQ(resumed.count(), 2);
  life.watchWindow(nullptr);
}
