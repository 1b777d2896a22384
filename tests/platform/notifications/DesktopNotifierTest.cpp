/*
 * Tests desktop notifications over D-Bus without touching the user's session: each test starts its
 * own dbus-daemon and, where needed, puts a fake notification service on it. The notifier under
 * test and the fake service use separate named connections to that bus, so calls travel through
 * the daemon as they would on a desktop. Tests then compare what the service received with what
 * was shown. Without a service, the notifier must signal a banner instead.
 */
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/notifications/DesktopNotifier.h"
#include "platform/notifications/FakeNotificationServer.h"
#include "support/TestSupport.h"

namespace orv::test {
namespace {

using notify::DesktopNotifier;
using notify::Notification;

// A private message bus for one test, so nothing reaches the user's desktop.
class PrivateBus {
 public:
  // On any failure the constructor returns early and leaves address_ empty, which is how ok()
  // learns that there is no bus.
  PrivateBus() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (exe.isEmpty()) return;
    // Without forking, the daemon stays the process that daemon_ holds, so the destructor can kill
    // it. The printed address is the one line read back below.
    daemon_.start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000) || !waitUntil([&] { return daemon_.canReadLine(); }, 5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  // Qt keeps connections by name for the whole process, and connecting again under a known name
  // returns the old one. The names must be released here, or the next test's "orv-test-client"
  // would still point at this dead bus.
  ~PrivateBus() {
    for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  bool ok() const { return !address_.isEmpty(); }
  QDBusConnection connect(const QString& name) {
    names_.append(name);
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

Notification note(int id, const QString& title, const QString& body) {
  return {id, title, body, {QStringLiteral("buddy_chat"), QStringLiteral("Buddy chat"), QString()}};
}

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.ok()) GTEST_SKIP() << "dbus-daemon is not available";
  }
  // Puts the fake daemon on the bus under the well-known name.
  void serve() {
    auto conn = bus_.connect(QStringLiteral("orv-test-server"));
    // The object is registered before the service name is claimed, so a client that sees the name
    // also finds the object behind it.
    ASSERT_TRUE(conn.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server_,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(conn.registerService(QStringLiteral("org.freedesktop.Notifications")));
  }

  // Declared before server_ and therefore destroyed after it: the fake service goes away while its
  // bus is still running.
  PrivateBus bus_;
  FakeNotificationServer server_;
};

TEST_F(DesktopNotifierTest, ShowsReplacesAndClosesThroughTheNotificationService) {
  serve();
  DesktopNotifier notifier(bus_.connect(QStringLiteral("orv-test-client")));
  QSignalSpy banners(&notifier, &notify::Notifier::bannerRequested);
  notifier.initialize();
  ASSERT_TRUE(waitUntil([&] { return notifier.capabilitiesKnown(); }));

  notifier.show(note(1001, QStringLiteral("💬 Mira"), QStringLiteral("<b>see</b> & <a href='x'>me</a>")));
  // The service records the call before its reply is back at the notifier, so the test waits for
  // the server id as well. The replacement below needs that id.
  ASSERT_TRUE(waitUntil([&] { return server_.notifies.size() == 1 && notifier.serverId(1001) != 0; }));
  const auto first = server_.notifies[0];
  EXPECT_EQ(first.appName, QStringLiteral("Orvane"));
  // Zero asks the service for a new notification rather than the replacement of an existing one.
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_EQ(first.summary, QStringLiteral("💬 Mira"));
  // Another user's text is never rendered as markup.
  EXPECT_EQ(first.body.toStdString(), "&lt;b&gt;see&lt;/b&gt; &amp; &lt;a href='x'&gt;me&lt;/a&gt;");
  EXPECT_EQ(first.hints.value(QStringLiteral("x-orvane-channel")).toString(), QStringLiteral("buddy_chat"));

  // The same id again replaces the notification on screen.
  notifier.show(note(1001, QStringLiteral("again"), QStringLiteral("text")));
  ASSERT_TRUE(waitUntil([&] { return server_.notifies.size() == 2; }));
  EXPECT_EQ(server_.notifies[1].replacesId, first.assignedId);

  // Two shows of one id in quick succession end as one notification with the newer text.
  notifier.show(note(1002, QStringLiteral("a"), QStringLiteral("1")));
  notifier.show(note(1002, QStringLiteral("b"), QStringLiteral("2")));
  // Two calls for id 1001 and two for 1002 make four, so entries 2 and 3 are the quick pair.
  ASSERT_TRUE(waitUntil([&] { return server_.notifies.size() == 4; }));
  EXPECT_EQ(server_.notifies[3].summary, QStringLiteral("b"));
  // The id that the service assigned to the first show is known only from its reply, so the second
  // show has to be held until that reply arrives to name it here.
  EXPECT_EQ(server_.notifies[3].replacesId, server_.notifies[2].assignedId);

  notifier.close(1001);
  ASSERT_TRUE(waitUntil([&] { return server_.closes.size() == 1; }));
  // The caller closes by its own id, 1001, and the service must receive the id it assigned itself.
  // Afterwards the notifier no longer maps 1001 to anything.
  EXPECT_EQ(server_.closes[0], first.assignedId);
  EXPECT_EQ(notifier.serverId(1001), 0u);
  EXPECT_EQ(banners.count(), 0);
}

TEST_F(DesktopNotifierTest, PlainTextServiceGetsTheTextUnchanged) {
  // Set before the notifier asks for capabilities. Markup is not among them, so escaping would
  // show the user a literal "&lt;".
  server_.capabilities = {QStringLiteral("body")};
  serve();
  DesktopNotifier notifier(bus_.connect(QStringLiteral("orv-test-client")));
  QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
  notifier.initialize();
  ASSERT_TRUE(waitUntil([&] { return notifier.capabilitiesKnown(); }));
  notifier.show(note(5, QStringLiteral("t"), QStringLiteral("a < b & c")));
  ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }));
  EXPECT_EQ(server_.notifies[0].body, QStringLiteral("a < b & c"));
}

TEST_F(DesktopNotifierTest, WithoutANotificationServiceItBecomesABanner) {
  // A bus without a daemon, and no bus at all.
  DesktopNotifier onBus(bus_.connect(QStringLiteral("orv-test-client")));
  // No connection was ever opened under this name, so Qt hands back a disconnected one.
  DesktopNotifier noBus(QDBusConnection(QStringLiteral("orv-no-such-connection")));
  for (DesktopNotifier* notifier : {&onBus, &noBus}) {
    QSignalSpy banners(notifier, &notify::Notifier::bannerRequested);
    notifier->initialize();
    // Shown straight after initialize, without waiting for capabilities: with no service to
    // answer, the text must still come out, as exactly one banner.
    notifier->show(note(1003, QStringLiteral("⏱ Break over — back to it!"), QStringLiteral("Your break has ended.")));
    ASSERT_TRUE(waitUntil([&] { return banners.count() == 1; }, 5000));
    // The signal's arguments are the id, title, body and channel id, in that order.
    const auto args = banners.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), 1003);
    EXPECT_EQ(args.at(1).toString(), QStringLiteral("⏱ Break over — back to it!"));
    EXPECT_EQ(args.at(2).toString(), QStringLiteral("Your break has ended."));
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("buddy_chat"));
  }
}

}  // namespace
}  // namespace orv::test
