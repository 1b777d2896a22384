#pragma once
// Fixture for the progression screens and holders: the registration of
// ContextFixture, whose timer keeps users/{uid} in memory.
#include <QWidget>
#include <memory>

#include "support/ContextFixture.h"
#include "support/UiProbe.h"
#include "timer/TimerTestSeam.h"
#include "timer/TimerTestSupport.h"

namespace orv::test {

class ProgressionFixture : public ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    timerCloud_ = std::make_shared<FakeTimerCloud>();
  }
  void TearDown() override {
    window_.reset();
    ContextFixture::TearDown();
  }
  TimerProvider& timer() {
    const bool fresh = !context_->timerIfCreated();
    TimerProvider& t = context_->timer();
    if (fresh) {
      TimerTestSeam(t).setCloud(timerCloud_);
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

  std::shared_ptr<FakeTimerCloud> timerCloud_;
  std::unique_ptr<QWidget> window_;
};

}  // namespace orv::test
