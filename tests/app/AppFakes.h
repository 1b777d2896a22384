/*
 * Holds the account and the users/{uid} listeners in memory and lets a test move them by hand. A
 * change of user emits `authStateChanged`, on which the code under test is expected to subscribe
 * through the function from `stream()`. `deliver()` and `fail()` then call back into the newest
 * subscription, so one must exist before either is used.
 */
#pragma once
// Small stand-ins for the account service and the user-document stream, so the
// root view can be driven through sign-in, document deliveries and failures.
#include <QObject>
#include <functional>
#include <optional>

#include "app/AppRoot.h"
#include "platform/auth/AuthService.h"

namespace orv::test {

class FakeAuthService final : public auth::AuthService {
 public:
  std::optional<auth::AuthUser> user;
  // The signed-in user's token claims, such as {"admin": true}.
  QVariantMap claims;

  void signIn(const QString& uid) {
    user = auth::AuthUser{uid, uid + QStringLiteral("@example.org"), QString(), QString(), false, false};
    Q_EMIT authStateChanged();
  }
  void signOutNow() {
    user.reset();
    Q_EMIT authStateChanged();
  }

  std::optional<auth::AuthUser> currentUser() const override { return user; }
  // The account operations finish at once with an empty user, leave `user` alone and emit nothing;
  // tests change the account with `signIn(uid)`.
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return auth::AuthUser{}; }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return auth::AuthUser{}; }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { co_return auth::AuthUser{}; }
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override { co_return auth::AuthUser{}; }
  QCoro::Task<void> signOut() override {
    signOutNow();
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override { co_return; }
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override {
    auth::IdTokenResult r;
    r.claims = claims;
    co_return r;
  }
};

// The users/{uid} stream: records subscriptions and lets the test deliver.
class FakeUserDocuments {
 public:
  struct Subscription {
    QString uid;
    std::function<void(const UserDocument&)> onNext;
    std::function<void()> onError;
    bool active = true;
  };
  std::vector<std::shared_ptr<Subscription>> subscriptions;

  UserDocumentStream stream() {
    // The function captures `this`, so this object must outlive it.
    return [this](const QString& uid, QObject*, std::function<void(const UserDocument&)> onNext,
                  std::function<void()> onError) {
      auto sub = std::make_shared<Subscription>(Subscription{uid, std::move(onNext), std::move(onError)});
      subscriptions.push_back(sub);
      // Cancelling only clears the flag. The entry stays in the list, so a test can still inspect
      // old subscriptions.
      return std::function<void()>([sub] { sub->active = false; });
    };
  }
  int activeCount() const {
    int n = 0;
    for (const auto& s : subscriptions) n += s->active;
    return n;
  }
  void deliver(std::optional<QString> username, bool exists = true) {
    // Only the newest subscription is served, and nothing reaches it once it is cancelled.
    auto& s = *subscriptions.back();
    // No username becomes an empty string, the same as a document whose username is "".
    if (s.active) s.onNext(UserDocument{exists, username.value_or(QString())});
  }
  void fail() {
    auto& s = *subscriptions.back();
    if (s.active) s.onError();
  }
};

}  // namespace orv::test
