// Shows a notification on the real desktop session, for
// tools/notification-screenshot.sh, which runs it under Xvfb with a session bus
// and a notification daemon and grabs the screen while the notification shows
// (ORVANE_LIVE_HOLD_MS keeps the process alive that long).
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/notifications/DesktopNotifier.h"
#include "support/TestSupport.h"

namespace orv::test {
namespace {

using notify::DesktopNotifier;

TEST(DesktopNotifierLive, ShowsOnTheSessionDaemon) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  ASSERT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
  DesktopNotifier notifier(bus);
  QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
  QSignalSpy banners(&notifier, &notify::Notifier::bannerRequested);
  notifier.initialize();
  notifier.show({1001, QStringLiteral("🔥 Streak at risk"),
                 QStringLiteral("You haven't hit 1 hour today — fire up the timer to keep your streak alive."),
                 {QStringLiteral("streak_reminders"), QStringLiteral("Streak reminders"), QString()}});
  ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }, 5000));
  EXPECT_EQ(banners.count(), 0);
  const int holdMs = qEnvironmentVariableIntValue("ORVANE_LIVE_HOLD_MS");
  if (holdMs > 0) waitUntil([] { return false; }, holdMs);
}

}  // namespace
}  // namespace orv::test
