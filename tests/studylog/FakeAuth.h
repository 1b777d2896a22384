/*
 * Keeps one optional user in memory and announces each change of it. Signing in and out both end
 * in setUser(), which updates the store's caller and then emits the signal. The regular sign-in
 * and sign-up calls fail, so tests choose the user through signInAs() and signOutNow().
 */
#pragma once
// A minimal account service for the study log tests: the signed-in user is set
// directly, and the given store's caller follows it as the real auth layer does.
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::test {

class FakeAuth final : public auth::AuthService {
 public:
  explicit FakeAuth(cloud::DocumentStore* store = nullptr) : store_(store) {}

  // The caller is set before the signal, so a slot that uses the store at once already acts as the
  // new user. Without a user the store gets a default Caller.
  void setUser(std::optional<auth::AuthUser> user) {
    user_ = std::move(user);
    if (store_) {
      cloud::Caller c;
      if (user_) {
        c.uid = user_->uid;
        c.anonymous = user_->isAnonymous;
        c.email = user_->email;
      }
      store_->setCaller(c);
    }
    Q_EMIT authStateChanged();
  }
  void signInAs(const QString& uid, bool anonymous = false) {
    auth::AuthUser u;
    u.uid = uid;
    u.isAnonymous = anonymous;
    if (!anonymous) u.email = uid + QStringLiteral("@example.com");
    setUser(u);
  }
  void signOutNow() { setUser(std::nullopt); }

  std::optional<auth::AuthUser> currentUser() const override { return user_; }
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { co_return unsupported(); }
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override { co_return unsupported(); }
  QCoro::Task<void> signOut() override {
    signOutNow();
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override { co_return; }
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override { co_return auth::IdTokenResult{}; }

 private:
  // Throws inside the calling coroutine, so the error appears when the task is awaited. The return
  // type only lets co_return compile.
  static auth::AuthUser unsupported() { throw auth::AuthError(QStringLiteral("operation-not-allowed")); }
  // Borrowed and may be null, in which case only the signal is sent.
  cloud::DocumentStore* store_;
  std::optional<auth::AuthUser> user_;
};

}  // namespace orv::test
