#pragma once
// Fixture for the progression screens and holders: the cloud store with the
// back end's access rules, a fake account service, and a registration whose
// timer keeps users/{uid} in memory.
#include <QWidget>
#include <memory>

#include "common/ui/AppContext.h"
#include "support/CloudFixture.h"
#include "support/UiProbe.h"
#include "timer/TimerTestSupport.h"

namespace orv::test {

class ProgressionFixture : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auth_ = std::make_unique<FakeAuth>();
    auth::AuthService::setInstance(auth_.get());
    timerCloud_ = std::make_shared<FakeTimerCloud>();
    context_ = std::make_unique<AppContext>();
    AppContext::setCurrent(context_.get());
  }
  void TearDown() override {
    window_.reset();
    context_.reset();
    AppContext::setCurrent(nullptr);
    auth::AuthService::setInstance(nullptr);
    auth_.reset();
    CloudFixture::TearDown();
  }
  // Signs uid in with the account service and the store.
  void signInUser(const QString& uid) {
    auth::AuthUser u = FakeAuth::user(uid);
    u.email = uid + QStringLiteral("@example.com");
    signIn(uid);
    auth_->setUser(u);
    processEvents();
  }
  TimerProvider& timer() {
    const bool fresh = !context_->timerIfCreated();
    TimerProvider& t = context_->timer();
    if (fresh) {
      t.setCloud(timerCloud_);
      processEvents();
    }
    return t;
  }
  // A shown top-level window of the given size holding page.
  QWidget* show(QWidget* page, QSize size = QSize(1000, 800)) {
    window_ = std::make_unique<QWidget>();
    window_->resize(size);
    page->setParent(window_.get());
    page->setGeometry(QRect(QPoint(), size));
    window_->show();
    page->show();
    processEvents();
    return page;
  }
  template <class T>
  T* find(const QString& name) const {
    return test::findNamed<T>(window_.get(), name);
  }

  std::unique_ptr<FakeAuth> auth_;
  std::shared_ptr<FakeTimerCloud> timerCloud_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<QWidget> window_;
};

}  // namespace orv::test
