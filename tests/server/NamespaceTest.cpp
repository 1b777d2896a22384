// The server and a client on two machines of their own: two network
// namespaces that the test makes, joined by a veth pair with addresses of the
// test's own in 10.201.0.0/16. The server listens in one namespace only (on
// its veth address, TLS with a certificate made for the run), the client runs
// as a child process inside the other, so that the only traffic is between
// them. Both namespaces (and with them the pair) are removed when the test
// ends, passed or failed. Needs root and iproute2's ip; skipped otherwise.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/CloudFixture.h"
#include "support/ServerHarness.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::TestServer;

namespace {

// Runs ip with args (constants of this test only), bounded in time.
bool namespaceIp(const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("ip"), args);
  const bool finished = p.waitForFinished(10000);
  if (!finished) p.kill();
  if (output) *output = QString::fromUtf8(p.readAll()).trimmed();
  return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The two namespaces and the veth pair between them; gone with the object.
struct NamespacePair {
  QString serverNs, clientNs, serverIp, clientIp;
  bool made = false;

  NamespacePair() {
    const qint64 pid = QCoreApplication::applicationPid();
    serverNs = QStringLiteral("orvsrv%1").arg(pid);
    clientNs = QStringLiteral("orvcli%1").arg(pid);
    const QString net = QStringLiteral("10.201.%1.").arg(pid % 250);
    serverIp = net + QStringLiteral("1");
    clientIp = net + QStringLiteral("2");
  }
  ~NamespacePair() {
    if (!made) return;
    namespaceIp({QStringLiteral("netns"), QStringLiteral("del"), serverNs});
    namespaceIp({QStringLiteral("netns"), QStringLiteral("del"), clientNs});
  }
  bool make(QString* why) {
    if (!namespaceIp({QStringLiteral("netns"), QStringLiteral("add"), serverNs}, why)) return false;
    made = true;
    const QString vs = QStringLiteral("vs") + serverNs.mid(6), vc = QStringLiteral("vc") + serverNs.mid(6);
    const std::vector<QStringList> steps = {
        {"netns", "add", clientNs},
        {"link", "add", vs, "netns", serverNs, "type", "veth", "peer", "name", vc, "netns", clientNs},
        {"-n", serverNs, "addr", "add", serverIp + "/30", "dev", vs},
        {"-n", clientNs, "addr", "add", clientIp + "/30", "dev", vc},
        {"-n", serverNs, "link", "set", vs, "up"},
        {"-n", clientNs, "link", "set", vc, "up"},
    };
    for (const QStringList& step : steps)
      if (!namespaceIp(step, why)) return false;
    return true;
  }
};

// A TCP socket bound to address:0 and listening, made inside namespace ns
// (a socket stays in the namespace it was made in); -1 on failure.
int namespaceListener(const QString& ns, const QString& address) {
  const int target = ::open(("/run/netns/" + ns).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  int fd = -1;
  if (target >= 0 && home >= 0 && ::setns(target, CLONE_NEWNET) == 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    ::inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
    if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0)) {
      ::close(fd);
      fd = -1;
    }
    if (::setns(home, CLONE_NEWNET) != 0) std::abort();  // the test must not go on in the wrong namespace
  }
  if (target >= 0) ::close(target);
  if (home >= 0) ::close(home);
  return fd;
}

}  // namespace

// Inside the client namespace: args are the server's URL and the certificate to trust.
ORV_TEST_CHILD(namespaceClient) {
  // The run's certificate is trusted by the client's own options, as the app's cloud.caFile does.
  QFile pem(args.value(1));
  if (!pem.open(QIODevice::ReadOnly)) return 4;
  auto store = std::make_unique<NetworkDocumentStore>(QUrl(args.value(0)), TestServer::kServiceKey,
                                                      NetworkDocumentStore::Options{{}, pem.readAll()}, Clock::instance());
  try {
    if (await(store->getDocument("netns/seed"), 20000).get("from") != Value("server side")) return 2;
    QObject context;
    qint64 seen = -1;
    auto reg = store->listenDocument("netns/probe", &context, [&](const DocumentSnapshot& s) { seen = s.get("n").toInt(-1); });
    await(store->set("netns/probe", Map{{"n", 7}}));
    if (!test::waitUntil([&] { return seen == 7; }, 10000)) return 3;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "namespace client: %s\n", e.what());
    return 1;
  }
}

class NamespaceTest : public test::ProfileTest {};

TEST_F(NamespaceTest, AClientInAnotherNamespaceReachesTheServerOverTheVethPairOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "making network namespaces needs root";
  if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) GTEST_SKIP() << "iproute2's ip is not installed";
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl is not installed";
  ORV_REQUIRE_POSTGRES();
  NamespacePair net;
  QString why;
  if (!net.make(&why)) {
    if (!net.made) GTEST_SKIP() << "network namespaces cannot be made here: " << why.toStdString();
    FAIL() << "the veth pair could not be set up: " << why.toStdString();
  }

  // A certificate for the server's address, for this run only.
  const QString cert = path("cert.pem"), key = path("key.pem");
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=orvane-test", "-addext",
                 "subjectAltName=IP:" + net.serverIp, "-keyout", key, "-out", cert});
  ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();

  const int listener = namespaceListener(net.serverNs, net.serverIp);
  ASSERT_GE(listener, 0) << "no listening socket in the server namespace";
  server::ServerOptions options;
  options.listenDescriptor = listener;
  options.certificateFile = cert;
  options.keyFile = key;
  TestServer server(paths_.storeFile, *clock_, options);
  ASSERT_TRUE(server.start());
  ASSERT_EQ(server.server().url().host(), net.serverIp);
  Caller backEnd;
  backEnd.server = true;
  server.server().engine().commit(WriteBatch().set("netns/seed", Map{{"from", "server side"}}).writes(), backEnd);

  // The client, in its own namespace, with the server's address as its only way out.
  QProcess client;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_TEST_CHILD"), QStringLiteral("namespaceClient"));
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QStringLiteral("ip"), {"netns", "exec", net.clientNs, QCoreApplication::applicationFilePath(),
                                      server.server().url().toString(), cert});
  ASSERT_TRUE(test::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000)) << "the client did not finish";
  EXPECT_EQ(client.exitCode(), 0) << client.readAll().toStdString();
  // What the client wrote went through the server into the database.
  EXPECT_EQ(server.server().engine().get("netns/probe", backEnd).get("n"), Value(7));
  if (client.state() != QProcess::NotRunning) client.kill();
}
