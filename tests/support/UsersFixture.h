#pragma once
// Several signed-in users on one cloud store, each with the services a state
// holder of that user is built from: the user's own store client, account
// service, preference store and profile folder, and the machine's clock.
//
//   class RoomsTest : public orv::test::UsersFixture {};
//   TEST_F(RoomsTest, BothSeeTheRoom) {
//     TestUser& ana = user("ana");             // signed in as "ana" on her own client
//     TestUser& ben = user("ben");
//     RoomProvider rooms({&ana.store(), &ana.auth(), &ana.prefs(), &ana.clock()}, ...);
//     await(ana.store().set("rooms/ABC123", {...}));
//     EXPECT_TRUE(await(ben.store().getDocument("rooms/ABC123")).exists);
//     ben.auth().signOutNow();                 // ben's client is signed out; ana's is not
//     restart(ben);                            // ben's app starts again: new client, prefs reread
//   }
//
// Every user's client is a separate EmbeddedDocumentStore on the fixture's
// store file, checked by the back end's access rules, so listeners of one user see the other's writes as they would
// across two processes. The caller of a user's client follows that user's
// FakeAuth (sign-in, sign-out, another uid), as the account layer does in the
// app. All users share the fixture's FakeClock (one machine, one time):
// clock_->advance() moves every user's timers. The main store() of
// CloudFixture stays available for set-up writes of the test itself (signed
// out unless signIn() is called; asServer() writes as the back end itself).
//
// Holders built on a user are the test's to own; destroy them before restart()
// or the end of the test (declare them after the fixture's users, or reset them).
#include <QDir>
#include <map>
#include <memory>

#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

namespace orv::test {

class TestUser {
 public:
  const QString& uid() const { return uid_; }
  cloud::EmbeddedDocumentStore& store() { return *store_; }
  FakeAuth& auth() { return *auth_; }
  Preferences& prefs() { return *prefs_; }
  FakeClock& clock() { return *clock_; }
  // The user's own profile folder (preferences.json lives in it).
  const QString& profileDir() const { return dir_; }

 private:
  friend class UsersFixture;
  QString uid_;
  QString dir_;
  FakeClock* clock_ = nullptr;
  std::unique_ptr<cloud::EmbeddedDocumentStore> store_;
  std::unique_ptr<FakeAuth> auth_;
  std::unique_ptr<Preferences> prefs_;
};

class UsersFixture : public CloudFixture {
 protected:
  void TearDown() override {
    users_.clear();
    CloudFixture::TearDown();
  }

  // The user uid, made on first use: its own client signed in as uid, its own
  // FakeAuth bound to that client, its own preference store.
  TestUser& user(const QString& uid) {
    auto found = users_.find(uid);
    if (found != users_.end()) return *found->second;
    auto u = std::make_unique<TestUser>();
    u->uid_ = uid;
    u->dir_ = path(QStringLiteral("users/") + uid);
    QDir().mkpath(u->dir_);
    u->clock_ = clock_.get();
    open(*u);
    u->auth_->signIn(uid);
    return *users_.emplace(uid, std::move(u)).first->second;
  }

  // The user's app starts again: a new client and account service (signed in as
  // before) and the preference store reopened from its file.
  void restart(TestUser& u) {
    const std::optional<auth::AuthUser> signedIn = u.auth_->currentUser();
    u.auth_.reset();
    u.store_.reset();
    u.prefs_.reset();
    processEvents(1);
    open(u);
    u.auth_->setUser(signedIn);
  }

  // A set-up write of the back end itself (no access rule checks it).
  void asServer(const std::function<void(cloud::DocumentStore&)>& write) { write(backEndStore()); }

 private:
  void open(TestUser& u) {
    u.store_ = std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_);
    u.auth_ = std::make_unique<FakeAuth>(u.store_.get());
    u.prefs_ = std::make_unique<Preferences>(u.dir_ + QStringLiteral("/preferences.json"));
  }

  std::map<QString, std::unique_ptr<TestUser>> users_;
};

}  // namespace orv::test
