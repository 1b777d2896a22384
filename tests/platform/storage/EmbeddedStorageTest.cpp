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

TEST_F(EmbeddedStorageTest, AnUploadsURLDownloadsTheSameBytes) {
  const ObjectMetadata meta = await(storage_->putData(path_, bytes_, QStringLiteral("image/png")));
  EXPECT_EQ(meta.contentType, QStringLiteral("image/png"));
  EXPECT_EQ(meta.size, bytes_.size());
  const QString url = await(storage_->getDownloadURL(path_));
  EXPECT_TRUE(url.startsWith(QStringLiteral(
      "https://storage.orvane.app/v0/b/orvane.storage/o/users%2Falice%2Fflashcard_images%2F3f2a-%C3%A9%201.PNG?alt=media&token=")))
      << url.toStdString();
  EXPECT_TRUE(storage_->isDownloadURL(url));
  EXPECT_EQ(storage_->objectPathFromURL(url), path_);
  EXPECT_EQ(await(storage_->fetchURL(url)), bytes_);

  // Anyone holding the URL, in any process on the machine, gets the bytes without network.
  as(QStringLiteral("bob"));
  auto elsewhere = open();
  EXPECT_EQ(elsewhere->readURL(url), bytes_);
  caller_ = {};
  EXPECT_EQ(await(elsewhere->fetchURL(url)), bytes_);

  // Replacing the object keeps its URL working.
  as(QStringLiteral("alice"));
  await(storage_->putData(path_, QByteArray("v2"), QString()));
  EXPECT_EQ(await(storage_->fetchURL(url)), QByteArray("v2"));
  EXPECT_EQ(await(storage_->getMetadata(path_)).contentType, QStringLiteral("application/octet-stream"));
  await(storage_->deleteObject(path_));
  EXPECT_EQ(failureCode(storage_->fetchURL(url)), QStringLiteral("object-not-found"));
}

TEST_F(EmbeddedStorageTest, URLsOfOtherShapesAndBadTokensAreRefused) {
  await(storage_->putData(path_, bytes_, QStringLiteral("image/png")));
  const QString url = await(storage_->getDownloadURL(path_));
  QString wrongToken = url;
  wrongToken.chop(3);
  wrongToken += QStringLiteral("AAA");
  EXPECT_EQ(failureCode(storage_->fetchURL(wrongToken)), QStringLiteral("unauthorized"));
  QString noToken = url.left(url.indexOf(QStringLiteral("&token=")));
  EXPECT_EQ(failureCode(storage_->fetchURL(noToken)), QStringLiteral("unauthorized"));
  for (const QString& other :
       {QString(url).replace(QStringLiteral("https://"), QStringLiteral("http://")),
        QString(url).replace(QStringLiteral("storage.orvane.app"), QStringLiteral("example.com")),
        QString(url).replace(QStringLiteral("/b/orvane.storage/"), QStringLiteral("/b/another/")),
        QStringLiteral("https://storage.orvane.app/v0/b/orvane.storage/o/users%2F..%2Fx?alt=media&token=t"),
        QStringLiteral("https://storage.orvane.app/v0/b/orvane.storage/o/users/alice/x?alt=media&token=t"),
        QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("local://x.png")}) {
    EXPECT_FALSE(storage_->isDownloadURL(other)) << other.toStdString();
    EXPECT_EQ(failureCode(storage_->fetchURL(other)), QStringLiteral("invalid-url")) << other.toStdString();
  }
  EXPECT_EQ(failureCode(storage_->getDownloadURL(QStringLiteral("users/alice/flashcard_images/none.png"))),
            QStringLiteral("object-not-found"));
}

TEST_F(EmbeddedStorageTest, UsersWriteAndReadByPathOnlyUnderTheirOwnFolder) {
  await(storage_->putData(path_, bytes_, QStringLiteral("image/png")));
  as(QStringLiteral("bob"));
  EXPECT_EQ(failureCode(storage_->putData(QStringLiteral("users/alice/flashcard_images/x.png"), bytes_, QString())),
            QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(storage_->getData(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(storage_->getDownloadURL(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(storage_->deleteObject(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(storage_->putData(QStringLiteral("users/bobby/x.png"), bytes_, QString())),
            QStringLiteral("unauthorized"));
  caller_ = {};
  EXPECT_EQ(failureCode(storage_->putData(QStringLiteral("users/bob/x.png"), bytes_, QString())),
            QStringLiteral("unauthenticated"));
  caller_.server = true;
  EXPECT_EQ(await(storage_->getData(path_)), bytes_);
}

TEST_F(EmbeddedStorageTest, ObjectPathsAreValidatedLikeDocumentPaths) {
  for (const char* bad : {"", "users//x.png", "users/alice/../bob/x.png", "users/alice/./x.png", "/users/alice/x.png",
                          "users/alice/", "users/alice/a\\b.png", "users/alice/a\nb.png"}) {
    EXPECT_FALSE(isValidObjectPath(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(failureCode(storage_->putData(QString::fromUtf8(bad), bytes_, QString())), QStringLiteral("invalid-argument"))
        << bad;
  }
  EXPECT_FALSE(isValidObjectPath(QStringLiteral("users/alice/") + QString(1100, QLatin1Char('a'))));
  EXPECT_TRUE(isValidObjectPath(path_));
  // Nothing was written outside the storage folder.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("store/bob"))));
}

}  // namespace
