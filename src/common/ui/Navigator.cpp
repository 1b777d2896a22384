/*
 * Keeps a stack of pages in which the last route is on top and the first is the root. Pushing,
 * replacing and popping change the stack first, then show the new top, at once or through an
 * animation, and report the screen and emit signals at the end. At most one transition runs: anim_
 * drives it and finish_ holds its closing work, which is carried out early when another transition
 * starts. Covered pages stay alive but hidden and take no mouse input until a pop uncovers them.
 */
#include "common/ui/Navigator.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QVariantAnimation>

#include "common/ui/Focus.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

namespace {
constexpr int kTransitionMs = 250;
}

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navigator"));
  setFocusPolicy(Qt::StrongFocus);
  // Esc and Alt+Left are one back action everywhere in the window, whichever
  // control has the focus: the topmost dialog, sheet or drawer closes first.
  for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Escape)}) {
    auto* back = new QShortcut(keys, this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] { this->back(); });
  }
}

Navigator::~Navigator() = default;

// The search starts with the widget itself, so a navigator finds itself; without one among the
// ancestors the result is null.
Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* nav = qobject_cast<const Navigator*>(w)) return const_cast<Navigator*>(nav);
  return nullptr;
}

// Swaps only the bottom route. Pages pushed above it stay, and the new root remains hidden and
// without mouse input until they are popped.
void Navigator::setRoot(QWidget* root, const QString& name) {
  if (!routes_.empty() && routes_.front().page) {
    ui::markDisposed(routes_.front().page);
    routes_.front().page->deleteLater();
  }
  if (routes_.empty())
    routes_.push_back({root, name});
  else
    routes_.front() = {root, name};
  root->setParent(this);
  root->setGeometry(rect());
  root->setAttribute(Qt::WA_TransparentForMouseEvents, routes_.size() > 1);  // covered by the routes above
  showOnlyTop();
  reportScreenView(name);
}

QWidget* Navigator::root() const { return routes_.empty() ? nullptr : routes_.front().page.data(); }

QWidget* Navigator::top() const { return routes_.empty() ? nullptr : routes_.back().page.data(); }

QString Navigator::topName() const { return routes_.empty() ? QString() : routes_.back().name; }

void Navigator::push(QWidget* page, const QString& name, Transition transition) {
  if (!page) return;
  // The navigator takes charge of the page even when it cannot show it, so the page is deleted
  // here instead of leaking.
  if (!ui::isMounted(this)) {
    page->deleteLater();
    return;
  }
  page->setParent(this);
  page->setGeometry(rect());
  // The new top takes all input from now on: the routes below stay drawn while
  // it slides or fades in, but no click, wheel or hover reaches them.
  for (const Route& r : routes_)
    if (r.page) r.page->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Must come before the new route is added, while back() is still the page about to be covered.
  if (!routes_.empty()) ui::dismissSnackOfCoveredPage(routes_.back().page);
  routes_.push_back({page, name});
  page->show();
  page->raise();
  page->setFocus(Qt::OtherFocusReason);
  ui::focusFirstField(page);  // a form starts in its first field
  animateIn(page, transition);
  reportScreenView(name);
  Q_EMIT routePushed(name);
  Q_EMIT topChanged();
}

void Navigator::replaceTop(QWidget* page, const QString& name) {
  // The root is not replaced here: with it alone, or with no route at all, the page is pushed
  // instead.
  if (routes_.size() <= 1) {
    push(page, name, Transition::None);
    return;
  }
  Route old = routes_.back();
  routes_.pop_back();
  if (old.page) {
    ui::markDisposed(old.page);
    old.page->deleteLater();
  }
  page->setParent(this);
  page->setGeometry(rect());
  routes_.push_back({page, name});
  showOnlyTop();
  reportScreenView(name);
  Q_EMIT topChanged();
}

// Refuses to remove the root. The stack is already shortened when the signals go out, so a
// receiver sees the new top; the popped page is still a valid object then, as deleteLater leaves
// the deletion to the event loop.
bool Navigator::pop(const QVariant& result) {
  if (routes_.size() <= 1) return false;
  Route popped = routes_.back();
  routes_.pop_back();
  QWidget* revealed = top();
  if (popped.page) ui::markDisposed(popped.page);
  if (revealed) {
    // Undoes the block set by push, so the revealed page can be used while the old one is still
    // sliding away.
    revealed->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    revealed->show();
    revealed->setFocus(Qt::OtherFocusReason);
  }
  if (popped.page) animateOut(popped.page);
  reportScreenView(topName());
  Q_EMIT routePopped(popped.page, popped.name, result);
  Q_EMIT topChanged();
  return true;
}

void Navigator::popToRoot() {
  while (routes_.size() > 1) pop();
}

// Closes the route containing the widget and those above it, each with the same result. With root,
// A, B and C on the stack and a widget inside B, C and then B are popped. The search starts at 1,
// so a widget on the root gives false.
bool Navigator::popRouteOf(const QWidget* widget, const QVariant& result) {
  for (size_t i = 1; i < routes_.size(); ++i) {
    const QWidget* page = routes_[i].page;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
      if (w == page) {
        while (routes_.size() > i) pop(result);
        return true;
      }
    }
  }
  return false;
}

bool Navigator::back() {
  if (auto* host = ui::OverlayHost::find(this)) {
    if (ui::ModalLayer* layer = host->topLayer()) {
      // A layer that may not be dismissed still uses up the back action, so the page beneath it is
      // not popped.
      if (layer->options().barrierDismissible) layer->close();
      return true;
    }
  }
  return pop();
}

void Navigator::reportScreenView(const QString& name) {
  if (!name.isEmpty()) AnalyticsService::logScreenView(name);
}

// Jumps a running transition to its end state. The animation is disconnected before it is stopped,
// so its handlers cannot run again, and it deletes itself on stopping.
void Navigator::finishTransition() {
  if (anim_) {
    QVariantAnimation* a = anim_;
    anim_ = nullptr;
    a->disconnect(this);
    a->stop();
  }
  // finish_ is emptied before the call, so the closing work cannot run twice.
  if (auto done = std::exchange(finish_, {})) done();
}

void Navigator::animateIn(QWidget* page, Transition transition) {
  finishTransition();
  if (transition == Transition::None || width() <= 0) {
    showOnlyTop();
    return;
  }
  auto* anim = new QVariantAnimation(this);
  anim_ = anim;
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(kTransitionMs);
  anim->setEasingCurve(ui::easeOutCubic());
  // Guarded pointers, because the page or its effect can be deleted while the animation is
  // running.
  QPointer<QWidget> target(page);
  QPointer<QGraphicsOpacityEffect> fade;
  if (transition == Transition::Fade) {
    fade = new QGraphicsOpacityEffect(page);
    fade->setOpacity(0);
    page->setGraphicsEffect(fade);
  } else {
    page->move(width(), 0);
  }
  connect(anim, &QVariantAnimation::valueChanged, this, [this, target, fade](const QVariant& v) {
    if (!target) return;
    const double t = v.toDouble();
    if (fade)
      fade->setOpacity(t);
    else
      target->move(int((1.0 - t) * width()), 0);
  });
  // Shared by the normal end and an early stop: puts the page at its final place and drops the
  // effect, which Qt deletes on removal.
  finish_ = [this, target, fade] {
    if (target) {
      target->move(0, 0);
      if (fade) target->setGraphicsEffect(nullptr);
    }
    showOnlyTop();
  };
  connect(anim, &QVariantAnimation::finished, this, [this] {
    anim_ = nullptr;
    if (auto done = std::exchange(finish_, {})) done();
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::animateOut(QWidget* page) {
  finishTransition();
  page->raise();
  page->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPointer<QWidget> target(page);
  // The popped page has already left routes_, so showOnlyTop does not reach it; it has to be
  // hidden and deleted here.
  finish_ = [this, target] {
    if (target) {
      target->hide();  // gone from the screen now, deleted by the event loop
      target->deleteLater();
    }
    showOnlyTop();
  };
  // Nobody would see the slide, so the closing work is done at once.
  if (width() <= 0 || !isVisible()) {
    std::exchange(finish_, {})();
    return;
  }
  auto* anim = new QVariantAnimation(this);
  anim_ = anim;
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  // Leaving takes 200 ms, a little quicker than the 250 ms of arriving.
  anim->setDuration(kTransitionMs * 4 / 5);
  anim->setEasingCurve(QEasingCurve::InCubic);
  connect(anim, &QVariantAnimation::valueChanged, this, [this, target](const QVariant& v) {
    if (target) target->move(int(v.toDouble() * width()), 0);
  });
  connect(anim, &QVariantAnimation::finished, this, [this] {
    anim_ = nullptr;
    if (auto done = std::exchange(finish_, {})) done();
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Restores the resting state: pages fill the navigator and only the top is visible. Routes whose
// page has been deleted elsewhere are skipped.
void Navigator::showOnlyTop() {
  QWidget* t = top();
  for (const Route& r : routes_) {
    if (!r.page) continue;
    r.page->setGeometry(rect());
    r.page->setVisible(r.page == t);
  }
}

void Navigator::finishTransitionsForTests() { finishTransition(); }

// Hidden pages are resized too, so they fit when revealed. A page in mid-slide jumps to the left
// edge until the next animation step moves it back.
void Navigator::resizeEvent(QResizeEvent*) {
  for (const Route& r : routes_)
    if (r.page) r.page->setGeometry(rect());
}

void Navigator::keyPressEvent(QKeyEvent* event) {
  // (Reached when the shortcut did not take the key: the window is not active.)
  if (event->key() == Qt::Key_Escape && back()) return;
  QWidget::keyPressEvent(event);
}

// The mouse's back button follows the same path as the keys; when nothing can be closed, the press
// gets the default handling.
void Navigator::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton && back()) return;
  QWidget::mousePressEvent(event);
}

}  // namespace orv
