#pragma once
// An account service whose signed-in user a test sets directly. With a store,
// the store's caller follows the user as the real account layer does: the
// store gets the user's ID tokens (see CloudFixture.h's idTokenSource).
// Signing in by e-mail and the other account operations are refused.
#include "platform/AppPaths.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {

class FakeAuth final : public auth::AuthService {
 public:
  // storeFile names the cloud whose tokens the store accepts: by default the
  // store's own file, else the current profile's store file.
  explicit FakeAuth(cloud::DocumentStore* store = nullptr, QString storeFile = QString())
      : store_(store), storeFile_(std::move(storeFile)) {
    if (storeFile_.isEmpty()) {
      auto* embedded = dynamic_cast<cloud::EmbeddedDocumentStore*>(store);
      storeFile_ = embedded ? embedded->storeFile() : AppPaths::current().storeFile;
    }
  }

  // A user as the tests name them: a non-anonymous one has a verified
  // "<uid>@example.com".
  static auth::AuthUser user(const QString& uid, bool anonymous = false) {
    auth::AuthUser u;
    u.uid = uid;
    u.isAnonymous = anonymous;
    if (!anonymous) {
      u.email = uid + QStringLiteral("@example.com");
      u.emailVerified = true;
    }
    return u;
  }
  void setUser(std::optional<auth::AuthUser> user) {
    user_ = std::move(user);
    // The token says what the user says of its address.
    QVariantMap claims;
    if (user_ && !user_->isAnonymous) claims.insert(QStringLiteral("email_verified"), user_->emailVerified);
    if (store_) signInAs(*store_, storeFile_, user_ ? user_->uid : QString(), claims, user_ && user_->isAnonymous);
    Q_EMIT authStateChanged();
  }
  void signIn(const QString& uid, bool anonymous = false) { setUser(user(uid, anonymous)); }
  void signOutNow() { setUser(std::nullopt); }

  std::optional<auth::AuthUser> currentUser() const override { return user_; }
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return refused(); }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return refused(); }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { co_return refused(); }
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override { co_return refused(); }
  QCoro::Task<void> signOut() override {
    signOutNow();
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override { co_return; }
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override { co_return auth::IdTokenResult{}; }

 private:
  static auth::AuthUser refused() { throw auth::AuthError(QStringLiteral("operation-not-allowed")); }
  cloud::DocumentStore* store_;
  QString storeFile_;
  std::optional<auth::AuthUser> user_;
};

}  // namespace orv::test
