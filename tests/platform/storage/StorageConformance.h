/*
 * Defines a GoogleTest suite with a parameter for the implementation, so a file that includes it
 * has to instantiate the suite with its own StorageKind. SetUp builds a rig from that kind, and
 * the tests then move one object through upload, URL, download and deletion while switching
 * between callers. Errors are compared by code, so implementations have to agree on the reason for
 * a refusal, not merely on refusing.
 */
#pragma once
// The storage behaviour every StorageService gives the app, run against each
// implementation (EmbeddedStorageConformance.cpp here, the server's in
// tests/server/). A rig hands out the storage as seen by one user, by a
// signed-out caller and by the back end itself.
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "platform/AppPaths.h"
#include "platform/storage/StorageService.h"
#include "support/CloudFixture.h"

namespace orv::test {

// The views must share one set of objects, since tests upload as alice and read as bob or the back
// end. The rig owns the storages it returns by reference.
struct StorageRig {
  virtual ~StorageRig() = default;
  virtual storage::StorageService& as(const QString& uid) = 0;
  virtual storage::StorageService& signedOut() = 0;
  virtual storage::StorageService& backEnd() = 0;
};

struct StorageKind {
  // Becomes part of the test names, for which GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  // Null when the implementation cannot run here (the test is skipped).
  std::function<std::unique_ptr<StorageRig>(const AppPaths& paths, Clock& clock)> make;
};

// GoogleTest finds this by argument lookup when it prints a parameter; otherwise it would dump the
// bytes of the struct.
inline void PrintTo(const StorageKind& kind, std::ostream* os) { *os << kind.name; }

class StorageConformance : public ProfileTest, public ::testing::WithParamInterface<StorageKind> {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    rig_ = GetParam().make(paths_, *clock_);
    // Skipping in SetUp also skips the test body, so no test meets a null rig. TearDown still
    // runs, and resetting a null pointer there does nothing.
    if (!rig_) GTEST_SKIP() << GetParam().name << " storage is not available here";
  }
  void TearDown() override {
    // The storages work on the profile's folders, so they go before the profile does.
    rig_.reset();
    ProfileTest::TearDown();
  }
  storage::StorageService& alice() { return rig_->as(QStringLiteral("alice")); }
  storage::StorageService& bob() { return rig_->as(QStringLiteral("bob")); }

  // Runs the task and returns the code of the AppError it throws, or a null string if it succeeds.
  // An unexpected success therefore fails the comparison with a code, and an exception of another
  // type passes through and fails the test.
  template <class T>
  static QString failure(QCoro::Task<T> task) {
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      return e.code();
    }
    return QString();
  }

  std::unique_ptr<StorageRig> rig_;
  const QString path_ = QStringLiteral("users/alice/flashcard_images/3f2a-é 1.PNG");
  // The literal has 16 characters; the length of 17 takes in its terminating zero, so the content
  // holds a zero byte as well as line breaks and a byte that is not valid UTF-8.
  const QByteArray bytes_ = QByteArray("\x89PNG\r\n\x1a\n-pixels-", 17);
};

TEST_P(StorageConformance, AnUploadsURLDownloadsTheSameBytesForWhoeverHoldsIt) {
  const storage::ObjectMetadata meta = await(alice().putData(path_, bytes_, QStringLiteral("image/png")));
  EXPECT_EQ(meta.fullPath, path_);
  EXPECT_EQ(meta.contentType, QStringLiteral("image/png"));
  EXPECT_EQ(meta.size, bytes_.size());
  const QString url = await(alice().getDownloadURL(path_));
  // The object path is a single URL segment: its slashes become %2F, the space %20 and é its two
  // UTF-8 bytes %C3%A9. The token differs from run to run, so only the part before it is compared.
  EXPECT_TRUE(url.startsWith(QStringLiteral(
      "https://storage.orvane.app/v0/b/orvane.storage/o/users%2Falice%2Fflashcard_images%2F3f2a-%C3%A9%201.PNG?alt=media&token=")))
      << url.toStdString();
  EXPECT_TRUE(alice().isDownloadURL(url));
  EXPECT_EQ(alice().objectPathFromURL(url), path_);
  EXPECT_EQ(await(alice().fetchURL(url)), bytes_);
  EXPECT_EQ(await(alice().getData(path_)), bytes_);
  EXPECT_EQ(await(bob().fetchURL(url)), bytes_);
  EXPECT_EQ(await(rig_->signedOut().fetchURL(url)), bytes_);

  // Replacing the object keeps its URL working.
  await(alice().putData(path_, QByteArray("v2"), QString()));
  EXPECT_EQ(await(bob().fetchURL(url)), QByteArray("v2"));
  // An upload without a type gets the general binary one; it does not inherit image/png from the
  // object it replaces.
  EXPECT_EQ(await(alice().getMetadata(path_)).contentType, QStringLiteral("application/octet-stream"));
  EXPECT_EQ(await(alice().getDownloadURL(path_)), url);
  await(alice().deleteObject(path_));
  // After deletion the old URL reports a missing object, not a bad token.
  EXPECT_EQ(failure(alice().fetchURL(url)), QStringLiteral("object-not-found"));
  EXPECT_EQ(failure(alice().deleteObject(path_)), QStringLiteral("object-not-found"));
  EXPECT_EQ(failure(alice().getMetadata(path_)), QStringLiteral("object-not-found"));
}

TEST_P(StorageConformance, URLsOfOtherShapesAndBadTokensAreRefused) {
  await(alice().putData(path_, bytes_, QStringLiteral("image/png")));
  const QString url = await(alice().getDownloadURL(path_));
  QString wrongToken = url;
  // The token ends the URL, so exchanging the last three characters keeps shape and length and
  // spoils only the token.
  wrongToken.chop(3);
  wrongToken += QStringLiteral("AAA");
  EXPECT_EQ(failure(bob().fetchURL(wrongToken)), QStringLiteral("unauthorized"));
  // Still a URL of the right shape, so the answer is "unauthorized" and not "invalid-url".
  const QString noToken = url.left(url.indexOf(QStringLiteral("&token=")));
  EXPECT_EQ(failure(bob().fetchURL(noToken)), QStringLiteral("unauthorized"));
  // One deviation at a time: the scheme, the host, the bucket, an encoded ".." segment, slashes
  // left unencoded, and two other kinds of URL. isDownloadURL and fetchURL have to agree on each.
  for (const QString& other :
       {QString(url).replace(QStringLiteral("https://"), QStringLiteral("http://")),
        QString(url).replace(QStringLiteral("storage.orvane.app"), QStringLiteral("example.com")),
        QString(url).replace(QStringLiteral("/b/orvane.storage/"), QStringLiteral("/b/another/")),
        QStringLiteral("https://storage.orvane.app/v0/b/orvane.storage/o/users%2F..%2Fx?alt=media&token=t"),
        QStringLiteral("https://storage.orvane.app/v0/b/orvane.storage/o/users/alice/x?alt=media&token=t"),
        QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("local://x.png")}) {
    EXPECT_FALSE(bob().isDownloadURL(other)) << other.toStdString();
    EXPECT_EQ(failure(bob().fetchURL(other)), QStringLiteral("invalid-url")) << other.toStdString();
  }
  EXPECT_EQ(failure(alice().getDownloadURL(QStringLiteral("users/alice/flashcard_images/none.png"))),
            QStringLiteral("object-not-found"));
}

TEST_P(StorageConformance, UsersWriteAndReadByPathOnlyUnderTheirOwnFolder) {
  await(alice().putData(path_, bytes_, QStringLiteral("image/png")));
  // No object exists at this path, so the refusal comes from the folder's owner and not from what
  // is stored.
  EXPECT_EQ(failure(bob().putData(QStringLiteral("users/alice/flashcard_images/x.png"), bytes_, QString())),
            QStringLiteral("unauthorized"));
  EXPECT_EQ(failure(bob().getData(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failure(bob().getMetadata(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failure(bob().getDownloadURL(path_)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failure(bob().deleteObject(path_)), QStringLiteral("unauthorized"));
  // "users/bobby" begins with "users/bob", so comparing the prefix without the following slash
  // would let bob in.
  EXPECT_EQ(failure(bob().putData(QStringLiteral("users/bobby/x.png"), bytes_, QString())), QStringLiteral("unauthorized"));
  EXPECT_EQ(failure(bob().putData(QStringLiteral("shared/x.png"), bytes_, QString())), QStringLiteral("unauthorized"));
  // Without a user the code is "unauthenticated", which sets a missing sign-in apart from a lack
  // of rights.
  EXPECT_EQ(failure(rig_->signedOut().putData(QStringLiteral("users/bob/x.png"), bytes_, QString())),
            QStringLiteral("unauthenticated"));
  EXPECT_EQ(failure(rig_->signedOut().getData(path_)), QStringLiteral("unauthenticated"));
  // The back end is not bound to a user's folder.
  EXPECT_EQ(await(rig_->backEnd().getData(path_)), bytes_);
  EXPECT_EQ(await(alice().getData(path_)), bytes_);  // nothing of bob's attempts changed it
}

TEST_P(StorageConformance, InvalidObjectPathsAreRefused) {
  // "users/alice/../bob/x.png" starts with alice's own folder and "users//x.png" does not, yet
  // both give the same code: the form of the path is judged before the rights to it.
  for (const char* bad : {"", "users//x.png", "users/alice/../bob/x.png", "users/alice/./x.png", "/users/alice/x.png",
                          "users/alice/", "users/alice/a\\b.png", "users/alice/a\nb.png"})
    EXPECT_EQ(failure(alice().putData(QString::fromUtf8(bad), bytes_, QString())), QStringLiteral("invalid-argument")) << bad;
}

}  // namespace orv::test
