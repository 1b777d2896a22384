// The pointer's enter into a window, held back while the start swaps its
// first screens: no widget learns of the pointer until release(), which
// delivers the enter where it happened; a pointer event in between makes the
// held enter stale, and it is dropped.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "common/ui/PointerEnterHold.h"

namespace orv::test {
namespace {

struct Window {
  QWidget top;
  QWidget* child = new QWidget(&top);
  Window() {
    top.resize(200, 120);
    child->setGeometry(20, 20, 100, 60);
    top.show();
  }
  void enterAt(QPointF local) {
    QEnterEvent e(local, local, top.mapToGlobal(local));
    QCoreApplication::sendEvent(top.windowHandle(), &e);
  }
  void send(QEvent::Type type) {
    if (type == QEvent::Leave) {
      QEvent e(QEvent::Leave);
      QCoreApplication::sendEvent(top.windowHandle(), &e);
      return;
    }
    const QPointF at(5, 5);  // outside the child
    QMouseEvent e(type, at, at, top.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(top.windowHandle(), &e);
  }
};

TEST(PointerEnterHold, TheEnterArrivesOnlyAtReleaseWhereThePointerEntered) {
  Window w;
  ASSERT_NE(w.top.windowHandle(), nullptr);
  auto* hold = new ui::PointerEnterHold(w.top);
  EXPECT_TRUE(hold->isHolding());
  w.enterAt({50, 40});  // over the child
  EXPECT_FALSE(w.child->underMouse());
  EXPECT_FALSE(w.top.underMouse());
  hold->release();
  EXPECT_FALSE(hold->isHolding());
  EXPECT_TRUE(w.child->underMouse());
  EXPECT_TRUE(w.top.underMouse());
  hold->release();  // again: nothing more
  EXPECT_TRUE(w.child->underMouse());
  // Released, the window's enters go through as they come.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w.top.windowHandle(), &leave);
  EXPECT_FALSE(w.child->underMouse());
  w.enterAt({50, 40});
  EXPECT_TRUE(w.child->underMouse());
}

TEST(PointerEnterHold, APointerEventWhileHoldingDropsTheHeldEnter) {
  for (const QEvent::Type type : {QEvent::Leave, QEvent::MouseMove}) {
    SCOPED_TRACE(int(type));
    Window w;
    ui::PointerEnterHold hold(w.top);
    w.enterAt({50, 40});
    w.send(type);  // passes through: the pointer left, or moved off the child
    hold.release();
    EXPECT_FALSE(w.child->underMouse());
  }
}

TEST(PointerEnterHold, ReleaseWithNoEnterHeldDeliversNothing) {
  Window w;
  ui::PointerEnterHold hold(w.top);
  hold.release();
  EXPECT_FALSE(w.top.underMouse());
  EXPECT_FALSE(w.child->underMouse());
}

}  // namespace
}  // namespace orv::test
