/*
 * Drives account code without a network: a test sets a user, claims or errors as plain public
 * fields and the service answers from them. User changes made through its methods first update the
 * optional cloud store identity and then emit the state signal, so listeners that read the store
 * already act as the new user. Assigning the user field directly does neither. The picker supplies
 * a fixed credential or a cancel, which the service accepts without looking at it.
 */
#pragma once
// Stand-ins for the account tests: an account service whose answers the test
// sets (claims, scripted credential sign-in failures) and a Google picker.
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "account/GoogleSignIn.h"
#include "platform/AppPaths.h"
#include "platform/auth/AuthService.h"
#include "support/CloudFixture.h"

namespace orv::test {

class ScriptedAuthService final : public auth::AuthService {
 public:
  std::optional<auth::AuthUser> user;
  QVariantMap claims;
  bool failTokens = false;
  // Failures thrown by the next credential sign-ins, in order (then success).
  std::deque<auth::AuthError> credentialFailures;
  int credentialSignIns = 0;
  int signOuts = 0;
  std::function<void()> onDelete;  // throws to fail the deletion
  // When set, follows the user with ID tokens as the real service does.
  cloud::DocumentStore* store = nullptr;

  void signInAs(const QString& uid, const QString& displayName = QString()) {
    user = auth::AuthUser{uid, uid + QStringLiteral("@example.org"), displayName, QString(), false, true};
    follow();
    Q_EMIT authStateChanged();
  }

  std::optional<auth::AuthUser> currentUser() const override { return user; }
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { throw unsupported(); }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { throw unsupported(); }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { throw unsupported(); }
  // The attempt is counted before a scripted failure is thrown, so failed attempts count too: one
  // queued failure and a retry give 2. Once the queue is empty, the sign-in succeeds as the fixed
  // user g1.
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override {
    ++credentialSignIns;
    if (!credentialFailures.empty()) {
      auth::AuthError e = credentialFailures.front();
      credentialFailures.pop_front();
      throw e;
    }
    signInAs(QStringLiteral("g1"), QStringLiteral("Grace"));
    co_return *user;
  }
  QCoro::Task<void> signOut() override {
    ++signOuts;
    user.reset();
    follow();
    Q_EMIT authStateChanged();
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override {
    // This runs before the user is cleared, so a throw leaves the user signed in and emits no
    // signal.
    if (onDelete) onDelete();
    user.reset();
    follow();
    Q_EMIT authStateChanged();
    co_return;
  }
  // The refresh argument is ignored: the current claims are returned on each call, so a test
  // changes them simply by assigning the field.
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override {
    if (failTokens) throw auth::AuthError(QStringLiteral("user-token-expired"), QStringLiteral("expired"));
    auth::IdTokenResult r;
    r.claims = claims;
    co_return r;
  }

 private:
  void follow() {
    // An empty uid stands for signed out, which keeps the store's identity in step with the user.
    if (store) test::signInAs(*store, AppPaths::current().storeFile, user ? user->uid : QString());
  }
  static auth::AuthError unsupported() { return auth::AuthError(QStringLiteral("operation-not-allowed")); }
};

class FakeGooglePicker final : public GoogleSignInClient {
 public:
  bool cancel = false;
  QCoro::Task<std::optional<auth::OAuthCredential>> signIn() override {
    if (cancel) co_return std::nullopt;
    co_return auth::OAuthCredential{QStringLiteral("google.com"), QStringLiteral("id-token"), QStringLiteral("access")};
  }
  QCoro::Task<void> signOut() override { co_return; }
};

}  // namespace orv::test
