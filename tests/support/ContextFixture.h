#pragma once
// Fixture for tests of the holders and screens registered in an AppContext:
// the cloud store of CloudFixture, a fake account service, and a registration
// built on them (AppServices: the test's preference store, cloud store and
// account service).
//
//   class MyTest : public orv::test::ContextFixture {};
//   TEST_F(MyTest, Buys) {
//     signInUser("ana");                      // the account service and the store
//     context().mascot() ...                  // holders made on the fixture's services
//     restartContext();                       // the app started again on the same files
//   }
#include <memory>

#include "app/AppHolders.h"
#include "common/ui/AppContext.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

namespace orv::test {

class ContextFixture : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auth_ = std::make_unique<FakeAuth>();
    // The platform code that reads the process-wide account service finds the fake too.
    auth::AuthService::setInstance(auth_.get());
    makeContext();
  }
  void TearDown() override {
    dropContext();
    auth::AuthService::setInstance(nullptr);
    auth_.reset();
    CloudFixture::TearDown();
  }

  AppServices services() { return AppServices{prefs_.get(), &store(), auth_.get(), nullptr}; }
  AppContext& context() { return *context_; }

  // Signs uid in with the account service and the store.
  void signInUser(const QString& uid) {
    auth::AuthUser u = FakeAuth::user(uid);
    u.email = uid + QStringLiteral("@example.com");
    signIn(uid);
    auth_->setUser(u);
    processEvents();
  }

  // A new registration on the same files, as after a restart of the app.
  void restartContext() {
    dropContext();
    simulateRestart();
    makeContext();
  }

  std::unique_ptr<FakeAuth> auth_;
  std::unique_ptr<AppContext> context_;

 private:
  void makeContext() {
    context_ = std::make_unique<AppHolders>(services());
  }
  void dropContext() {
    context_.reset();
  }
};

}  // namespace orv::test
