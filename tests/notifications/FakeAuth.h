/*
 * Lets tests change the account state without a real sign-in. signIn and signOutNow first change
 * the one stored user and then emit the change signal, so a listener that asks for currentUser
 * during the signal already sees the new state. Apart from signOut, the coroutine calls finish at
 * once with default results and leave the stored user alone.
 */
#pragma once
// An account service whose current user a test sets directly.
#include "platform/auth/AuthService.h"

namespace orv::test {

class FakeAuth final : public auth::AuthService {
 public:
  void signIn(const QString& uid, bool anonymous = false) {
    user_ = auth::AuthUser{uid, uid + QStringLiteral("@example.com"), QString(), QString(), anonymous, true};
    Q_EMIT authStateChanged();
  }
  void signOutNow() {
    user_.reset();
    Q_EMIT authStateChanged();
  }

  std::optional<auth::AuthUser> currentUser() const override { return user_; }
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return {}; }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return {}; }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { co_return {}; }
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override { co_return {}; }
  QCoro::Task<void> signOut() override {
    signOutNow();
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override { co_return; }
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override { co_return {}; }

 private:
  std::optional<auth::AuthUser> user_;
};

}  // namespace orv::test
