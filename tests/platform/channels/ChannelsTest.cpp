/*
 * Checks the ways a request gets into the app: a link parsed for its join code, a method-channel
 * call dispatched to a hook, and a line of JSON sent over a local socket by a second process.
 * Channel registrations and hooks outlive a single test, so both channel fixtures reset them
 * before and after each one. The instance tests listen in the test process under a name derived
 * from the profile's data directory and start the app binary with that same profile. While they
 * wait, events must keep running, or the server could not answer.
 */
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include "common/Diagnostics.h"
#include "platform/channels/DeepLinks.h"
#include "platform/channels/InstanceChannel.h"
#include "platform/channels/NativeChannels.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::channels;

TEST(DeepLinks, AcceptsOnlyJoinLinksWithASixCharacterCode) {
  // A null second value marks a link that must be refused. AB%2F123 decodes to AB/123 and
  // %C3%84BC123 to ÄBC123, both six characters long, so a length check alone would let them
  // through.
  const std::pair<const char*, const char*> cases[] = {
      {"orvane://join?code=ABC123", "ABC123"},
      {"orvane://join?code=%20ab12cd%20", "AB12CD"},  // trimmed and upper-cased
      {"https://orvane.app/join?code=xyz789", "XYZ789"},
      {"https://orvane.app/a/join/b?code=QQQ111", "QQQ111"},  // "join" as any path segment
      {"orvane://join", nullptr},
      {"orvane://join?code=%20%20%20", nullptr},
      {"orvane://join?code=ABC12", nullptr},
      {"orvane://join?code=ABC1234", nullptr},
      {"orvane://join?code=AB%2F123", nullptr},  // "/" would change the document path
      {"orvane://join?code=AB.123", nullptr},
      {"orvane://join?code=%C3%84BC123", nullptr},  // non-ASCII letter
      {"orvane://joined?code=ABC123", nullptr},
      {"https://orvane.app/rooms?code=ABC123", nullptr},
      {"not a link", nullptr},
  };
  for (auto [link, want] : cases) {
    const auto code = joinCodeFromLink(QString::fromUtf8(link));
    if (want)
      EXPECT_EQ(code, QString::fromLatin1(want)) << link;
    else
      EXPECT_FALSE(code) << link << " gave " << code.value_or(QString()).toStdString();
  }
  // Arguments are picked by their link form only and keep their order. The one-character code
  // passes here; judging the code is left to joinCodeFromLink.
  EXPECT_EQ(linksFromArguments({QStringLiteral("--x"), QStringLiteral("orvane://join?code=A"),
                                QStringLiteral("/tmp/file"), QStringLiteral("https://a/b")}),
            QStringList({QStringLiteral("orvane://join?code=A"), QStringLiteral("https://a/b")}));
}

class NativeChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetNativeChannelsForTests(); }
  // Hooks set by the tests capture local variables by reference, so none may stay set once its
  // test has returned.
  void TearDown() override { resetNativeChannelsForTests(); }
  // Dispatches with empty arguments. An invalid QVariant stands for "no answer", be it an unset
  // hook, a hook without a result or an unknown channel.
  static QVariant call(const char* channel, const char* method) {
    return MethodChannel::dispatch(QString::fromLatin1(channel), MethodCall{QString::fromLatin1(method), {}});
  }
};

TEST_F(NativeChannelsTest, TimerToggleReachesTheHookOnlyOnceItIsSet) {
  registerWidgetsChannel();
  int toggles = 0;
  // Before TimerProvider exists the call does nothing and is not queued.
  EXPECT_FALSE(call(kWidgetsChannel, kTimerToggleMethod).isValid());
  setTimerToggleHook([&] { ++toggles; });
  // Still zero: setting the hook does not replay the earlier call.
  EXPECT_EQ(toggles, 0);
  call(kWidgetsChannel, kTimerToggleMethod);
  call(kWidgetsChannel, "somethingElse");
  EXPECT_FALSE(call(kWidgetsChannel, kTimerToggleMethod).isValid());  // empty answer
  EXPECT_EQ(toggles, 2);
}

TEST_F(NativeChannelsTest, LockInMethodsRunTheirHooksAndAFailingHandlerIsPrinted) {
  registerLockInChannel();
  QStringList seen;
  setLockAppliedHook([&] { seen << QStringLiteral("applied"); });
  call(kLockInChannel, kOpenUnlockMethod);  // no hook yet: nothing
  setOpenUnlockHook([&] { seen << QStringLiteral("unlock"); });
  call(kLockInChannel, kOpenUnlockMethod);
  call(kLockInChannel, kLockAppliedMethod);
  call(kLockInChannel, "other");
  EXPECT_EQ(seen, QStringList({QStringLiteral("unlock"), QStringLiteral("applied")}));

  // The exception must stop inside the dispatch: the caller sees only an invalid answer, and the
  // message goes to the diagnostics, which have to be captured before the call is made.
  setOpenUnlockHook([] { throw std::runtime_error("boom"); });
  DiagnosticsCapture diag;
  EXPECT_FALSE(call(kLockInChannel, kOpenUnlockMethod).isValid());
  EXPECT_TRUE(diag.contains(QStringLiteral("Method channel orvane.timer/lockin error: boom")));
  EXPECT_FALSE(call("no.such/channel", "x").isValid());
}

class InstanceChannelTest : public test::ProfileTest {
 protected:
  // The base class goes first because path() builds on the profile it sets up; TearDown runs in
  // the opposite order.
  void SetUp() override {
    ProfileTest::SetUp();
    resetNativeChannelsForTests();
    profileDir_ = path(QStringLiteral("profile"));
    name_ = instanceServerName(AppPaths::forProfile(profileDir_).dataDir);
  }
  void TearDown() override {
    resetNativeChannelsForTests();
    ProfileTest::TearDown();
  }
  // Runs the app binary as a second launch and waits for it while serving events.
  int runSecondLaunch(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(ORVANE_TEST_BINARY_DIR "/../src/orvane"),
            QStringList{QStringLiteral("--profile"), profileDir_} + args);
    EXPECT_TRUE(p.waitForStarted(5000));
    // A blocking QProcess wait would stall the test, since the server the child talks to needs
    // this thread's event loop to answer.
    EXPECT_TRUE(test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
    // A crash has no meaningful exit code, so it becomes -1, apart from the 0 and 1 the tests
    // expect.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QString profileDir_;
  QString name_;
};

TEST_F(InstanceChannelTest, TwoToggleCallsFromASecondProcessReachTheRunningInstance) {
  InstanceServer server;
  ASSERT_TRUE(server.listen(name_));
  registerWidgetsChannel();
  int toggles = 0;
  setTimerToggleHook([&] { ++toggles; });
  EXPECT_EQ(runSecondLaunch({QStringLiteral("--toggle-timer")}), 0);
  EXPECT_EQ(runSecondLaunch({QStringLiteral("--toggle-timer")}), 0);
  EXPECT_EQ(toggles, 2);

  // A second launch with a link hands it over and exits.
  QSignalSpy forwarded(&server, &InstanceServer::launchForwarded);
  EXPECT_EQ(runSecondLaunch({QStringLiteral("orvane://join?code=abc123")}), 0);
  ASSERT_EQ(forwarded.count(), 1);
  // The link arrives as typed, with its code still in lower case; the server does not interpret
  // it.
  EXPECT_EQ(forwarded.at(0).at(0).toStringList(), QStringList{QStringLiteral("orvane://join?code=abc123")});
}

TEST_F(InstanceChannelTest, ToggleWithoutARunningInstanceFails) {
  EXPECT_EQ(runSecondLaunch({QStringLiteral("--toggle-timer")}), 1);
}

TEST_F(InstanceChannelTest, MalformedRequestsGetAnErrorAndASocketLeftByACrashIsReplaced) {
  // A crashed instance leaves its socket file behind.
  const QString socketPath = name_.startsWith(QLatin1Char('/')) ? name_ : QDir::tempPath() + QLatin1Char('/') + name_;
  {
    // An ordinary file at the socket's path blocks the address just as a leftover socket would. Qt
    // places a bare server name under the temp directory, hence the path worked out above.
    QFile stale(socketPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
  }
  InstanceServer server;
  ASSERT_TRUE(server.listen(name_));
  // The socket took the stale file's place, and only its user can open it.
  EXPECT_EQ(server.serverName(), socketPath);
  const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFileInfo(socketPath).permissions() & others, QFileDevice::Permissions());
  // Each request gets a new connection. The last one is 71,680 bytes against a limit of 65,536 and
  // has no newline, so the server must answer without waiting for the line to end.
  for (const QByteArray& request : {QByteArray("not json\n"), QByteArray("{\"kind\":\"nope\"}\n"),
                                    QByteArray("{\"kind\":\"call\",\"channel\":\"\",\"method\":\"m\"}\n"),
                                    QByteArray(70 * 1024, 'x')}) {  // a line past 64 KiB, never ended
    QLocalSocket socket;
    socket.connectToServer(name_);
    ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    socket.write(request);
    QByteArray reply;
    ASSERT_TRUE(test::waitUntil([&] {
      reply += socket.readAll();
      return reply.contains('\n');
    }));
    EXPECT_TRUE(reply.startsWith("{\"error\":") || reply.contains("\"ok\":false")) << reply.constData();
  }
}

TEST_F(InstanceChannelTest, ARequestAnsweredPastTheIdleLimitStillGetsItsReply) {
  // Handing a link over may run an event loop (a dialog) for longer than a
  // client is given to send its line: the connection stays until it is answered.
  InstanceServer server;
  ASSERT_TRUE(server.listen(name_));
  QObject::connect(&server, &InstanceServer::launchForwarded, &server, [] {
    QEventLoop loop;
    QTimer::singleShot(5500, &loop, &QEventLoop::quit);
    loop.exec();
  });
  QLocalSocket socket;
  socket.connectToServer(name_);
  ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
  socket.write("{\"kind\":\"launch\",\"arguments\":[\"orvane://join?code=abc123\"]}\n");
  QByteArray reply;
  // The reply cannot come before the handler's 5.5 seconds are over, so this wait is given 10
  // seconds.
  EXPECT_TRUE(test::waitUntil(
      [&] {
        reply += socket.readAll();
        return reply.contains('\n');
      },
      10000));
  EXPECT_TRUE(reply.contains("\"ok\":true")) << reply.constData();
}
