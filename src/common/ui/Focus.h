#pragma once
// Keyboard focus in the toolkit: a visible ring around the focused control
// while the keyboard is in use, the text field to return to when a dialog,
// sheet or drawer closes, and the first field of a form focused when it shows.
//
//   ui::installFocusHandling();      // once (the main window does it)
//   ui::focusFirstField(page);       // a page or screen that was just shown
#include <QWidget>
#include <functional>

class QAbstractButton;
class QKeyEvent;

namespace orv::ui {

// Follows the application's focus from now on (idempotent). Tab in a
// multi-line text field moves the focus on (Ctrl+Tab types a tab character).
void installFocusHandling();

// The text field (line edit, text edit, spin box) last focused in the window
// of context outside any dialog, sheet or drawer; null when none is left.
QWidget* lastFocusedField(const QWidget* context);

// Whether widget takes typed text.
bool isTextField(const QWidget* widget);

// Focuses the first visible, enabled text field inside root (in focus-chain
// order) unless the focus already is inside root; false when there is none.
bool focusFirstField(QWidget* root);

// Whether a key press activates the focused control: Enter, Return or Space
// without Ctrl, Alt or Meta.
bool isActivationKey(const QKeyEvent* event);

// A painted control (chip, card, tab, row) that a click activates: takes the
// focus with Tab and a click, runs activate on Enter, Return or Space, and
// repaints as it takes and loses the focus (the ring itself is drawn for it).
void makeKeyActivatable(QWidget* widget, std::function<void()> activate);
// A button (a tool button, a calendar's arrows) that Enter and Return press
// as well as Space, and that Tab reaches; a click still takes the focus only
// when its policy says so.
void makeKeyActivatable(QAbstractButton* button);

// Tab reaches widget (and the controls inside it, in their order) after
// every other control of its parent: a floating button or bar after the page
// it floats over. Controls made later go to the end of the window's chain:
// a page that makes some calls this again.
void placeLastInTabOrder(QWidget* widget);

// Marks a control that floats over a page (a floating button, a bottom bar):
// snack messages sit above it, and a control that Tab focuses is scrolled out
// from under it.
void markFloating(QWidget* widget, bool floating = true);
bool isFloating(const QWidget* widget);
// The shown floating controls of the window of context (those of the top
// dialog, sheet or drawer when one is open), in window coordinates.
QList<QRect> floatingRects(const QWidget* context);

// The ring shown around the focused control (visible only while the keyboard
// is in use); null before installFocusHandling.
QWidget* focusRing(const QWidget* context);

}  // namespace orv::ui
