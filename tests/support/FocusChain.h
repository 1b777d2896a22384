#pragma once
// A shown screen walked with the keyboard, as a user without a mouse walks it:
// every control a mouse can click must take the focus with Tab (and again,
// backwards, with Shift+Tab), and no control may lie under a floating one
// (a floating button or bottom bar, ui::markFloating) where Tab or the end of
// the page's scroll range leaves it.
//
//   const FocusWalk walk = walkFocusChain(screen);   // a page, or a layer's content
//   EXPECT_EQ(walk.unreachable, QStringList());
//   EXPECT_EQ(walk.covered, QStringList());
//   EXPECT_EQ(walkFocusChain(screen, false).unreachable, QStringList());  // Shift+Tab
//   EXPECT_EQ(coveredAtScrollEnd(screen), QStringList());
//   pressKey(chip, Qt::Key_Space);                    // activates it
//
// Controls a mouse can click: buttons, text fields, spin and combo boxes,
// sliders, and every painted widget that shows the pointing hand (chips,
// cards, tabs, rows), each shown, enabled and not transparent for the mouse.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include "common/ui/Focus.h"
#include "support/TestSupport.h"

namespace orv::test {

struct FocusWalk {
  QList<QWidget*> order;     // the controls Tab focused, in order (a tab bar once per tab)
  QStringList unreachable;   // clickable controls Tab never focused
  QStringList covered;       // focused while lying under a floating control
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
  if (qobject_cast<const QLineEdit*>(w->parentWidget())) return false;  // a field's icon buttons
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
inline FocusWalk walkFocusChain(QWidget* root, bool forward = true) {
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
  for (QWidget* c : controls) {
    bool reached = false;
    for (QWidget* f : walk.order) reached = reached || focusReaches(f, c);
    if (!reached) walk.unreachable << describeControl(c);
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

// A key pressed on w as the keyboard would (w takes the focus first).
inline void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  activateWindowOf(w);
  w->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w, key, modifiers);
  processEvents();
}

}  // namespace orv::test
