#pragma once
// Keyboard focus in the toolkit: a visible ring around the focused control
// while the keyboard is in use, the text field to return to when a dialog,
// sheet or drawer closes, and the first field of a form focused when it shows.
//
//   ui::installFocusHandling();      // once (the main window does it)
//   ui::focusFirstField(page);       // a page or screen that was just shown
#include <QWidget>

namespace orv::ui {

// Follows the application's focus from now on (idempotent).
void installFocusHandling();

// The text field (line edit, text edit, spin box) last focused in the window
// of context outside any dialog, sheet or drawer; null when none is left.
QWidget* lastFocusedField(const QWidget* context);

// Whether widget takes typed text.
bool isTextField(const QWidget* widget);

// Focuses the first visible, enabled text field inside root (in focus-chain
// order) unless the focus already is inside root; false when there is none.
bool focusFirstField(QWidget* root);

// The ring shown around the focused control (visible only while the keyboard
// is in use); null before installFocusHandling.
QWidget* focusRing(const QWidget* context);

}  // namespace orv::ui
