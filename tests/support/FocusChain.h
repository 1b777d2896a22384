#pragma once
// A shown screen walked with the keyboard, as a user without a mouse walks it:
// every control a mouse can click must take the focus with Tab (and again,
// backwards, with Shift+Tab), and no control may lie under a floating one
// (a floating button or bottom bar, ui::markFloating) where Tab or the end of
// the page's scroll range leaves it.
//
//   expectKeyboardWalk(screen, "the screen");  // a page, or a layer's content
//   expectEscCloses(sheet, "the sheet");       // Esc closes the top layer
//   pressKey(chip, Qt::Key_Space);             // activates it
//
// Controls a mouse can click: buttons, text fields, spin and combo boxes,
// sliders, a field's trailing icon buttons (but its clear button, which the
// keyboard does without), every painted widget that shows the pointing hand
// (chips, cards, tabs, rows), and every other widget that takes a press and
// its drag, or the release (a swipe card, a tap area), each shown, enabled
// and not transparent for the mouse.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "common/ui/Focus.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "support/TestSupport.h"

namespace orv::test {

struct FocusWalk {
  QList<QWidget*> order;     // the controls Tab focused, in order (a tab bar once per tab)
  QStringList unreachable;   // clickable controls Tab never focused
  QStringList covered;       // focused while lying under a floating control
};

// What a walk lets pass: controls only a pointer can use by their nature (a
// drawing canvas, whose work the screen's other controls also offer), by
// objectName.
struct WalkOptions {
  QStringList pointerOnly;
  bool floatingLast = true;  // floating controls at the bottom come after the page's own
};

// A widget as a test names it: its objectName, else its class and text.
inline QString describeControl(const QWidget* w) {
  if (!w) return QStringLiteral("<none>");
  QString name = w->objectName();
  if (name.isEmpty()) {
    name = QString::fromLatin1(w->metaObject()->className());
    const QVariant text = w->property("text");
    if (text.isValid() && !text.toString().isEmpty()) name += QStringLiteral(" \"") + text.toString() + QLatin1Char('"');
    if (!w->toolTip().isEmpty()) name += QStringLiteral(" (") + w->toolTip() + QLatin1Char(')');
  }
  return name;
}

// Whether a mouse can use w.
inline bool isClickableControl(const QWidget* w) {
  if (!w || !w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0) return false;
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
  if (qobject_cast<const QScrollBar*>(w)) return false;
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) return !edit->isReadOnly();
  if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)) return true;
  if (qobject_cast<const QLineEdit*>(w->parentWidget()) && w->inherits("QLineEditIconButton")) {
    // A field's action icons: the trailing ones act (show the password); the
    // leading one labels the field, and Ctrl+A and Delete do the clear button's work.
    auto* icon = static_cast<const QToolButton*>(w);
    const bool clear = icon->defaultAction() && icon->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction");
    return !clear && w->x() > w->parentWidget()->width() / 2;
  }
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w)) return true;
  if (w->inherits("orv::ui::FlatButton")) return true;
  // Inside a spin or combo box the box itself is the control.
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)) return false;
  return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

inline QList<QWidget*> clickableControls(QWidget* root) {
  QList<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (isClickableControl(w)) out.append(w);
  return out;
}

// Whether w takes the mouse although nothing marks it as a control: it takes
// a press and the drag after it, or the release (sent to w alone, as a press,
// a drag to the left and a release there). A panel that only swallows presses
// is none. Asked only of widgets Tab never reached, so a widget that acts on
// these events fails the walk anyway.
inline bool takesTheMouse(QWidget* w) {
  // Labels (their text selection), scroll areas and splitter handles (a pane's size) are no controls.
  if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QScrollBar*>(w) ||
      w->inherits("QSplitterHandle"))
    return false;
  if (qobject_cast<QAbstractScrollArea*>(w->parentWidget())) return false;  // a viewport
  const QPointF at = QRectF(w->rect()).center();
  const QPointF to = at - QPointF(w->width() * 0.45, 0);
  const auto sent = [w](QEvent::Type type, QPointF pos, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    static_cast<QObject*>(w)->event(&e);  // w's own handler, without filters or its parents
    return e.isAccepted();
  };
  // Qt delivers the release to the pressed widget whether it took the press
  // or not: a widget that acts on the release alone is a control too.
  const bool presses = sent(QEvent::MouseButtonPress, at, Qt::LeftButton);
  const bool drags = sent(QEvent::MouseMove, to, Qt::LeftButton);
  const bool releases = sent(QEvent::MouseButtonRelease, to, Qt::NoButton);
  return (presses && drags) || releases;
}

// Whether focusing focused counts as reaching control.
inline bool focusReaches(const QWidget* focused, const QWidget* control) {
  if (!focused || !control) return false;
  if (focused == control || control->focusProxy() == focused) return true;
  return (qobject_cast<const QAbstractSpinBox*>(control) || qobject_cast<const QComboBox*>(control)) &&
         control->isAncestorOf(focused);
}

// The floating controls w lies under (none when w is floating or in one).
inline QStringList floatingOver(const QWidget* w) {
  QStringList out;
  // A scroll area holds the page: its own frame lies under everything floating.
  if (auto* area = qobject_cast<const QAbstractScrollArea*>(w); area && !isClickableControl(w)) return out;
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (ui::isFloating(p)) return out;
  QWidget* window = w->window();
  const QRegion shown = w->visibleRegion();
  if (shown.isEmpty()) return out;
  const QRect r = shown.boundingRect().translated(w->mapTo(window, QPoint(0, 0)));
  for (const QRect& f : ui::floatingRects(w))
    if (r.intersects(f))
      out << QStringLiteral("%1 (%2,%3 %4x%5) under the floating control at %6,%7 %8x%9")
                 .arg(describeControl(w))
                 .arg(r.x())
                 .arg(r.y())
                 .arg(r.width())
                 .arg(r.height())
                 .arg(f.x())
                 .arg(f.y())
                 .arg(f.width())
                 .arg(f.height());
  return out;
}

// The focus goes only to the active window: root's window is made active.
inline void activateWindowOf(QWidget* root) {
  QWidget* window = root->window();
  if (QApplication::activeWindow() == window) return;
  window->raise();
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window, 2000);
}

// Tab (or Shift+Tab) from the first control of root until the focus comes
// round to a control it reached before (controls outside root are passed).
inline FocusWalk walkFocusChain(QWidget* root, bool forward = true, const WalkOptions& options = {}) {
  FocusWalk walk;
  activateWindowOf(root);
  const QList<QWidget*> controls = clickableControls(root);
  processEvents();
  QWidget* first = nullptr;
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
    if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)) {
      first = w;
      if (forward) break;  // backwards: start from the last one
    }
  }
  if (first) {
    first->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    QSet<QWidget*> seen;
    int sameInARow = 0;
    const int limit = 4 * int(controls.size()) + 40;
    for (int step = 0; step < limit; ++step) {
      processEvents();
      QWidget* f = QApplication::focusWidget();
      if (!f) break;
      if (!root->isAncestorOf(f)) {  // a control around root (the window's own): Tab on past it
        QTest::keyClick(f, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        continue;
      }
      if (!walk.order.isEmpty() && walk.order.last() == f) {
        if (++sameInARow > 12) break;  // a tab bar steps within itself; a dead end stops
      } else {
        sameInARow = 0;
        if (seen.contains(f)) break;   // round once
      }
      seen.insert(f);
      walk.order.append(f);
      for (const QString& c : floatingOver(f))
        if (!walk.covered.contains(c)) walk.covered << c;
      QTest::keyClick(f, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    }
  }
  const auto reached = [&](const QWidget* c) {
    for (QWidget* f : walk.order)
      if (focusReaches(f, c)) return true;
    return false;
  };
  const auto allowed = [&](const QWidget* c) { return !c->objectName().isEmpty() && options.pointerOnly.contains(c->objectName()); };
  for (QWidget* c : controls)
    if (!reached(c) && !allowed(c)) walk.unreachable << describeControl(c);
  // The widgets that take the mouse without showing it, outside every control
  // (a control's own parts are its business).
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || reached(w) || allowed(w) || isClickableControl(w)) continue;
    // (A scroll area, its viewport or the root taking the focus is no control around its content.)
    bool inControl = false;
    for (const QWidget* p = w; p && !inControl; p = p->parentWidget()) {
      const bool around = p != w && p != root && !qobject_cast<const QAbstractScrollArea*>(p) &&
                          !qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
      inControl = p->testAttribute(Qt::WA_TransparentForMouseEvents) || (around && (isClickableControl(p) || reached(p)));
      if (p == root) break;
    }
    if (!inControl && takesTheMouse(w)) walk.unreachable << describeControl(w) + QStringLiteral(" (takes the mouse)");
  }
  return walk;
}

// With every scroll area of root at the end of its range: the clickable
// controls that lie under a floating control.
inline QStringList coveredAtScrollEnd(QWidget* root) {
  for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
    if (area->isVisible()) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  processEvents();
  QStringList out;
  for (QWidget* c : clickableControls(root)) out << floatingOver(c);
  return out;
}

inline std::string joined(const QStringList& list) { return list.join(QStringLiteral("; ")).toStdString(); }

// Whether w is a floating control or part of one that floats over the lower
// half of root (a bottom button or bar, which reading order puts last; a bar
// over the top of a page comes first).
inline bool inBottomFloating(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (ui::isFloating(p)) return p->mapTo(root->window(), p->rect().center()).y() > root->mapTo(root->window(), root->rect().center()).y();
  return false;
}

// The whole keyboard check of a shown screen (a page, or a layer's content):
// every clickable control of root is reached by Tab and by Shift+Tab, none is
// focused while under a floating control or left under one at the end of the
// scroll range, and the floating controls at its bottom come after the page's own.
inline void expectKeyboardWalk(QWidget* root, const char* what, const WalkOptions& options = {}) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(root);
  processEvents();
  const FocusWalk forward = walkFocusChain(root, true, options);
  EXPECT_EQ(joined(forward.unreachable), "");
  EXPECT_EQ(joined(forward.covered), "");
  EXPECT_GT(forward.order.size(), 0);
  if (options.floatingLast) {
    QWidget* floating = nullptr;  // the first floating control reached
    for (QWidget* f : forward.order) {
      const bool bottom = inBottomFloating(f, root);
      if (floating && !bottom)
        ADD_FAILURE() << describeControl(f).toStdString() << " comes after the floating "
                      << describeControl(floating).toStdString();
      if (!floating && bottom) floating = f;
    }
  }
  const FocusWalk backward = walkFocusChain(root, false, options);
  EXPECT_EQ(joined(backward.unreachable), "");
  EXPECT_EQ(joined(backward.covered), "");
  EXPECT_EQ(joined(coveredAtScrollEnd(root)), "");
}

// Esc, pressed where the focus is inside root (else on root's first
// control), closes the top layer root is in, or leaves the page.
inline void expectEscCloses(QWidget* root, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(root);
  activateWindowOf(root);
  QWidget* focused = QApplication::focusWidget();
  if (!focused || (focused != root && !root->isAncestorOf(focused))) {
    root->setFocus(Qt::TabFocusReason);
    focused = QApplication::focusWidget();
    if (!focused || (focused != root && !root->isAncestorOf(focused))) {
      QTest::keyClick(root->window(), Qt::Key_Tab);
      focused = QApplication::focusWidget();
    }
  }
  ASSERT_TRUE(focused);
  QPointer<QWidget> shown(root);
  ui::ModalLayer* inLayer = ui::ModalLayer::of(root);
  QPointer<ui::ModalLayer> layer(inLayer);
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] {
    if (inLayer) return !layer || layer->isClosing();
    return !shown || !ui::isMounted(shown) || !shown->isVisible();
  }, 3000)) << "Esc left it open";
}

// A shown menu by keyboard: Down goes through every enabled item in order,
// and Esc closes the menu.
inline void expectMenuByKeyboard(QMenu* shownMenu, const char* what) {
  SCOPED_TRACE(what);
  QPointer<QMenu> menu(shownMenu);
  ASSERT_TRUE(menu && menu->isVisible());
  QStringList items, reached;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible() && a->isEnabled()) items << a->text();
  for (qsizetype i = 0; i < items.size(); ++i) {
    QTest::keyClick(menu, Qt::Key_Down);
    reached << (menu->activeAction() ? menu->activeAction()->text() : QStringLiteral("<none>"));
  }
  EXPECT_EQ(joined(reached), joined(items));
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); })) << "Esc left the menu open";
}

// A key pressed on w as the keyboard would (w takes the focus first).
inline void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  activateWindowOf(w);
  w->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w, key, modifiers);
  processEvents();
}

}  // namespace orv::test
