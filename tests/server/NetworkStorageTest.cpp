// Storage on the server: the shared storage behaviour through NetworkStorage
// clients, and what only the server adds (size limits per object and per
// user, content types checked against the bytes).
#include <QBuffer>
#include <QImage>

#include "common/ui/StorageImageLoader.h"
#include "platform/DeploymentSettings.h"
#include "platform/storage/NetworkStorage.h"
#include "platform/storage/StorageConformance.h"
#include "support/ServerHarness.h"

using namespace orv;
using orv::test::await;

namespace orv::test {

namespace {

// Gives the shared conformance tests their storage services, with a separate network connection
// behind each distinct caller. A service is built the first time its caller is asked for and then
// reused, so two calls to as("alice") reach the same object. The rig owns the connections and
// services; the server is borrowed and must outlive it.
struct NetworkStorageRig : StorageRig {
  NetworkStorageRig(TestServer& server, QString storeFile) : server_(&server), storeFile_(std::move(storeFile)) {}
  ~NetworkStorageRig() override {
    // The services were built on these connections, so they go first.
    storages_.clear();
    clients_.clear();
  }
  storage::StorageService& as(const QString& uid) override {
    auto it = byUid_.find(uid);
    if (it != byUid_.end()) return *it->second;
    clients_.push_back(server_->client());
    signInAs(*clients_.back(), storeFile_, uid);
    // The right side of an assignment is evaluated first, so a throw while the service is being
    // built leaves no null entry for the lookup above to dereference.
    return *(byUid_[uid] = keep(*clients_.back()));
  }
  // There is no signInAs step here, which is what sets this connection apart from the ones made in
  // as().
  storage::StorageService& signedOut() override {
    if (!signedOut_) {
      clients_.push_back(server_->client());
      signedOut_ = keep(*clients_.back());
    }
    return *signedOut_;
  }
  storage::StorageService& backEnd() override {
    if (!backEnd_) {
      clients_.push_back(server_->backEndClient());
      backEnd_ = keep(*clients_.back());
    }
    return *backEnd_;
  }
  storage::StorageService* keep(cloud::NetworkDocumentStore& connection) {
    // The returned pointer stays good when the vector grows, because growth moves the unique_ptr
    // and not the service it owns.
    storages_.push_back(storage::makeNetworkStorage(connection, DeploymentSettings()));
    return storages_.back().get();
  }

  TestServer* server_;
  QString storeFile_;
  std::vector<std::unique_ptr<cloud::NetworkDocumentStore>> clients_;
  std::vector<std::unique_ptr<storage::StorageService>> storages_;
  std::map<QString, storage::StorageService*> byUid_;
  // This pointer and backEnd_ are borrowed from storages_ and stay null until first asked for.
  storage::StorageService* signedOut_ = nullptr;
  storage::StorageService* backEnd_ = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Network, StorageConformance,
                         ::testing::Values(StorageKind{"Network", [](const AppPaths& paths, Clock& clock) {
                           TestServer* server = NetworkStores::serverFor(paths.storeFile, clock);
                           return server ? std::unique_ptr<StorageRig>(new NetworkStorageRig(*server, paths.storeFile)) : nullptr;
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace orv::test

namespace {

// Runs against a server with ceilings small enough to reach in a few uploads: 1000 bytes for one
// object and 2500 for one user. Tests get signed-in services from user() and turn refusals into
// text with failure().
class ServerStorageTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ORV_REQUIRE_POSTGRES();
    server_ = std::make_unique<test::TestServer>(paths_.storeFile, *clock_);
    // The limits are set before start(), so the server comes up with them.
    server_->limits.maxObjectBytes = 1000;
    server_->limits.maxUserBytes = 2500;
    ASSERT_TRUE(server_->start());
  }
  void TearDown() override {
    // This is the reverse of the order things were made in. GoogleTest calls TearDown after a
    // failed SetUp too, when server_ may still be null, and reset() accepts that.
    storages_.clear();
    clients_.clear();
    server_.reset();
    ProfileTest::TearDown();
  }
  // Opens a new connection on each call, even for a uid seen before. The reference stays good
  // until TearDown.
  storage::StorageService& user(const QString& uid) {
    clients_.push_back(server_->client());
    test::signInAs(*clients_.back(), paths_.storeFile, uid);
    storages_.push_back(storage::makeNetworkStorage(*clients_.back(), DeploymentSettings()));
    return *storages_.back();
  }
  // Runs the task to its end and turns an AppError into "code: text". Success gives an empty
  // string, and the task's result is dropped. Other exceptions pass through to the test.
  template <class T>
  static QString failure(QCoro::Task<T> task) {
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      return e.code() + QStringLiteral(": ") + e.text();
    }
    return QString();
  }
  // Builds a PNG signature followed by filler, so png(1000) is 8 + 992 bytes. It is not a
  // decodable image, and size must be at least 8 for the length to come out right.
  static QByteArray png(int size) {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    return b + QByteArray(size - b.size(), 'x');
  }

  std::unique_ptr<test::TestServer> server_;
  std::vector<std::unique_ptr<cloud::NetworkDocumentStore>> clients_;
  std::vector<std::unique_ptr<storage::StorageService>> storages_;
};

TEST_F(ServerStorageTest, ObjectsAreLimitedInSizeAndEachUserInTotal) {
  storage::StorageService& alice = user(QStringLiteral("alice"));
  const QString a = QStringLiteral("users/alice/flashcard_images/a.png");
  const QString b = QStringLiteral("users/alice/flashcard_images/b.png");
  const QString c = QStringLiteral("users/alice/flashcard_images/c.png");
  // 1001 is one byte over the object ceiling. The lookup after it shows that a refused upload
  // leaves nothing behind.
  EXPECT_TRUE(failure(alice.putData(a, png(1001), QStringLiteral("image/png"))).startsWith(QStringLiteral("invalid-argument")));
  EXPECT_EQ(failure(alice.getMetadata(a)).section(QLatin1Char(':'), 0, 0), QStringLiteral("object-not-found"));

  await(alice.putData(a, png(1000), QStringLiteral("image/png")));
  await(alice.putData(b, png(1000), QStringLiteral("image/png")));
  // Replacing an object counts its new size only.
  await(alice.putData(b, png(900), QStringLiteral("image/png")));
  // a holds 1000 and b now 900, so 700 more would make 2600, while the 600 below lands on 2500.
  EXPECT_TRUE(failure(alice.putData(c, png(700), QStringLiteral("image/png"))).startsWith(QStringLiteral("quota-exceeded")));
  EXPECT_EQ(failure(alice.getMetadata(c)).section(QLatin1Char(':'), 0, 0), QStringLiteral("object-not-found"));
  await(alice.putData(c, png(600), QStringLiteral("image/png")));  // exactly the limit

  // Deleting frees the space; another user's space is their own.
  await(alice.deleteObject(a));
  // The delete left 1500 bytes in use, so 1000 more fills the quota again.
  await(alice.putData(QStringLiteral("users/alice/flashcard_images/d.png"), png(1000), QStringLiteral("image/png")));
  await(user(QStringLiteral("bob")).putData(QStringLiteral("users/bob/x.png"), png(1000), QStringLiteral("image/png")));
}

TEST_F(ServerStorageTest, TheContentTypeMustBeOneTheAppUploadsAndWhatTheBytesAre) {
  storage::StorageService& alice = user(QStringLiteral("alice"));
  const QByteArray jpeg("\xFF\xD8\xFF\xE0-jfif-", 10);
  const QByteArray html("<html><script>alert(1)</script></html>");
  // The length is passed because the literal holds zero bytes, where the one-argument constructor
  // would stop.
  const QByteArray webp = QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16);
  // The literal is split because \x18 directly followed by f would be read as one longer hex
  // escape.
  const QByteArray heic = QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16);
  const struct {
    const char* type;
    QByteArray bytes;
    bool accepted;
  } cases[] = {
      {"image/png", png(20), true},
      {"image/jpeg", jpeg, true},
      {"image/gif", QByteArray("GIF89a-frames"), true},
      {"image/webp", webp, true},
      {"image/heic", heic, true},
      {"image/bmp", QByteArray("BM-----------------"), true},
      {"application/octet-stream", html, true},  // the app's type for an unknown extension: opaque bytes
      {"", jpeg, true},
      {"image/png", jpeg, false},  // a claimed type is not believed
      {"image/jpeg", html, false},
      {"image/gif", QByteArray(), false},
      {"text/html", html, false},
      {"image/svg+xml", QByteArray("<svg/>"), false},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A path per case keeps an object accepted earlier from being found by the lookup after a
    // refusal.
    const QString path = QStringLiteral("users/alice/flashcard_images/%1.img").arg(i++);
    const QString outcome = failure(alice.putData(path, c.bytes, QString::fromLatin1(c.type)));
    if (c.accepted) {
      EXPECT_EQ(outcome, QString()) << c.type;
    } else {
      EXPECT_TRUE(outcome.startsWith(QStringLiteral("invalid-argument"))) << c.type << " " << outcome.toStdString();
      EXPECT_TRUE(failure(alice.getMetadata(path)).startsWith(QStringLiteral("object-not-found"))) << c.type;
    }
  }
}

TEST_F(ServerStorageTest, TheAppsImageLoaderFetchesADownloadURLThroughTheServer) {
  // This replaces the fixture's 1000 bytes with 1048576 for one object. The user's total stays at
  // 2500, so the encoded picture still has to be small.
  server_->limits.maxObjectBytes = 1 << 20;
  ASSERT_TRUE(server_->restart());
  QImage picture(24, 16, QImage::Format_ARGB32);
  picture.fill(QColor(0x6C, 0x63, 0xFF));
  QByteArray encoded;
  QBuffer buffer(&encoded);
  picture.save(&buffer, "PNG");
  storage::StorageService& alice = user(QStringLiteral("alice"));
  const QString path = QStringLiteral("users/alice/flashcard_images/card.png");
  await(alice.putData(path, encoded, QStringLiteral("image/png")));
  const QString url = await(alice.getDownloadURL(path));

  // Another user's app, holding the URL from a shared card.
  storage::StorageService& bob = user(QStringLiteral("bob"));
  // The instance is global and bob belongs to this fixture, so it is cleared again below before
  // TearDown destroys him.
  storage::StorageService::setInstance(&bob);
  ui::StorageImageLoader loader;
  EXPECT_TRUE(loader.accepts(QUrl(url)));
  EXPECT_FALSE(loader.accepts(QUrl(QStringLiteral("https://example.com/card.png"))));
  QImage shown;
  bool done = false;
  QObject context;
  loader.load(QUrl(url), &context, [&](const QImage& img) {
    shown = img;
    done = true;
  });
  // EXPECT and not ASSERT: a timeout must still reach the line that clears the global instance.
  EXPECT_TRUE(test::waitUntil([&] { return done; }, 5000));
  storage::StorageService::setInstance(nullptr);
  EXPECT_EQ(shown.size(), QSize(24, 16));
  EXPECT_EQ(shown.pixelColor(3, 3), QColor(0x6C, 0x63, 0xFF));
}

}  // namespace
