#pragma once
// "Is this screen still shown?" after a wait. A screen is no longer shown once
// it (or a widget above it) was destroyed or removed from its route, dialog,
// sheet or page: the navigator, the overlays and the home shell mark what they
// remove with markDisposed() before deleting it later. Use it after every
// co_await before opening or closing a dialog, a sheet or a route, or showing
// a message:
//
//   ScreenGuard guard(this);
//   co_await provider.save();
//   if (!guard) co_return;            // left while saving: skip the message
//   showSnack(this, QStringLiteral("Saved"));
//
// showDialog, showBottomSheet, showSnack and Navigator::push do nothing when
// their context is not shown any more.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orv::ui {

void markDisposed(QWidget* widget);
// False for nullptr, a widget marked disposed, or one below a disposed widget.
bool isMounted(const QWidget* widget);

class ScreenGuard {
 public:
  explicit ScreenGuard(QWidget* screen) : screen_(screen) {}
  bool mounted() const { return isMounted(screen_.data()); }
  explicit operator bool() const { return mounted(); }
  QWidget* get() const { return screen_.data(); }

 private:
  QPointer<QWidget> screen_;
};

// Runs fn only while widget is still shown (a callback for a later moment).
inline std::function<void()> ifMounted(QWidget* widget, std::function<void()> fn) {
  return [guard = ScreenGuard(widget), fn = std::move(fn)] {
    if (guard) fn();
  };
}

}  // namespace orv::ui
