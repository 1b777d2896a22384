/*
 * Covers what is particular to the embedded storage: a second instance on the same paths serves a
 * URL made by the first, and object paths are checked by a free function as well as on upload. The
 * caller is a fixture member that as() switches between steps, and open() gives further instances
 * that share it.
 */
#include "platform/storage/EmbeddedStorage.h"

#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthFixture.h"

using namespace orv;
using namespace orv::storage;
using orv::test::await;
using orv::test::failureCode;

namespace {

class EmbeddedStorageTest : public orv::test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    storage_ = open();
    as(QStringLiteral("alice"));
  }
  std::unique_ptr<EmbeddedStorage> open() {
    // The lambda looks up caller_ whenever it is asked, so a later as() also affects storages that
    // are already open. caller_ is declared before storage_ and so outlives it.
    return EmbeddedStorage::create(paths_, DeploymentSettings(), [this] { return caller_; });
  }
  void as(const QString& uid) {
    caller_ = cloud::Caller{};
    caller_.uid = uid;
  }

  cloud::Caller caller_;
  std::unique_ptr<EmbeddedStorage> storage_;
  const QString path_ = QStringLiteral("users/alice/flashcard_images/3f2a-é 1.PNG");
  const QByteArray bytes_ = QByteArray("\x89PNG\r\n\x1a\n-pixels-", 17);
};

TEST_F(EmbeddedStorageTest, AnyProcessOnTheMachineReadsAURLWithoutNetwork) {
  await(storage_->putData(path_, bytes_, QStringLiteral("image/png")));
  const QString url = await(storage_->getDownloadURL(path_));
  as(QStringLiteral("bob"));
  auto elsewhere = open();
  EXPECT_EQ(elsewhere->readURL(url), bytes_);
  // With neither a user nor the server flag, the URL alone has to be enough.
  caller_ = {};
  EXPECT_EQ(await(elsewhere->fetchURL(url)), bytes_);
}

TEST_F(EmbeddedStorageTest, ObjectPathsAreValidatedLikeDocumentPaths) {
  for (const char* bad : {"", "users//x.png", "users/alice/../bob/x.png", "users/alice/./x.png", "/users/alice/x.png",
                          "users/alice/", "users/alice/a\\b.png", "users/alice/a\nb.png"}) {
    EXPECT_FALSE(isValidObjectPath(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(failureCode(storage_->putData(QString::fromUtf8(bad), bytes_, QString())), QStringLiteral("invalid-argument"))
        << bad;
  }
  // "users/alice/" is 12 characters, so this path has 1112; it is refused for its length alone.
  EXPECT_FALSE(isValidObjectPath(QStringLiteral("users/alice/") + QString(1100, QLatin1Char('a'))));
  EXPECT_TRUE(isValidObjectPath(path_));
  // Nothing was written outside the storage folder.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("store/bob"))));
}

}  // namespace
