#include "common/ui/Focus.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "common/ui/AppTheme.h"
#include "common/ui/Overlay.h"

namespace orv::ui {

namespace {

constexpr int kRingGap = 3;    // between the control and the ring
constexpr int kRingWidth = 2;

// The ring: a child of the window above everything else, not hit by the mouse.
class FocusRingWidget final : public QWidget {
 public:
  explicit FocusRingWidget(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentTheme().accent, kRingWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2.0;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
  }
};

// Containers that hold focus only to receive keys (a page, a layer, the route
// stack) get no ring.
bool wantsRing(const QWidget* w) {
  if (!w || !w->isVisible() || w->isWindow()) return false;
  if (w->focusPolicy() == Qt::NoFocus) return false;
  if (qobject_cast<const ModalLayer*>(w)) return false;
  const QString name = w->objectName();
  return name != QLatin1String("navigator") && name != QLatin1String("modalLayer");
}

constexpr const char* kFloatingProperty = "orvFloating";

// Runs a control's activation on Enter, Return or Space.
class KeyActivation final : public QObject {
 public:
  KeyActivation(QWidget* widget, std::function<void()> activate) : QObject(widget), activate_(std::move(activate)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A control that paints its focused state repaints as the focus comes and goes.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) static_cast<QWidget*>(watched)->update();
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isActivationKey(key)) return false;
    if (!key->isAutoRepeat()) {
      const std::function<void()> activate = activate_;  // the control may go with its activation
      activate();
    }
    return true;
  }

 private:
  std::function<void()> activate_;
};

// A multi-line text field that types text (not a read-only view).
bool isMultiLineField(const QObject* o) {
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(o)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(o)) return !edit->isReadOnly();
  return false;
}

void setTabMovesFocus(QObject* o) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(o)) edit->setTabChangesFocus(true);
  if (auto* edit = qobject_cast<QTextEdit*>(o)) edit->setTabChangesFocus(true);
}

void typeTab(QObject* o) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(o)) edit->textCursor().insertText(QStringLiteral("\t"));
  if (auto* edit = qobject_cast<QTextEdit*>(o)) edit->textCursor().insertText(QStringLiteral("\t"));
}

// The scroll area whose viewport holds widget, or null.
QAbstractScrollArea* enclosingScrollArea(const QWidget* widget) {
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p) return area;
  return nullptr;
}

// Scrolls widget out from under the floating controls of its window, as far
// as its scroll area goes.
void clearOfFloating(QWidget* widget) {
  if (!widget || !widget->isVisible()) return;
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (isFloating(w)) return;
  QAbstractScrollArea* area = enclosingScrollArea(widget);
  if (!area) return;
  QWidget* window = widget->window();
  QScrollBar* bar = area->verticalScrollBar();
  for (const QRect& f : floatingRects(widget)) {
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!r.intersects(f)) continue;
    // Above the floating control when the control still shows there (a bottom
    // button), else below it (a top bar).
    constexpr int kClearance = 12;
    const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
    const int up = r.bottom() - f.top() + kClearance;     // scrolls the control up above f
    const int down = r.top() - f.bottom() - kClearance;   // scrolls it down below f (negative)
    const bool fitsAbove = r.top() - up >= view.top();
    const bool fitsBelow = r.bottom() - down <= view.bottom();
    bar->setValue(bar->value() + (fitsAbove || !fitsBelow ? up : down));
  }
}

class FocusHandling final : public QObject {
 public:
  FocusHandling() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
      if (keepInLayer(old, now)) return;
      returnToTopLayer(old, now);
      onFocus(now);
    });
    qApp->installEventFilter(this);
  }

  QWidget* lastField(const QWidget* window) const {
    QWidget* w = fields_.value(window);
    return w && w->isVisible() && w->isEnabled() ? w : nullptr;
  }
  QWidget* ring(const QWidget* window) const { return rings_.value(window); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Polish:
      case QEvent::FocusIn:
        if (isMultiLineField(watched)) setTabMovesFocus(watched);
        break;
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool back = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        tabStep_ = back ? -1 : (key->key() == Qt::Key_Tab && !ctrl ? 1 : 0);
        if (key->key() == Qt::Key_Tab && ctrl && isMultiLineField(watched)) {
          typeTab(watched);
          return true;
        }
        if (!keyboard_) {
          keyboard_ = true;
          updateRing();
        }
        break;
      }
      case QEvent::MouseButtonPress:
        tabStep_ = 0;
        if (keyboard_) {
          keyboard_ = false;
          updateRing();
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Hide:
      case QEvent::Show:
        // A field that grows moves with its row: the ring follows every ancestor.
        if (focused_ && watched->isWidgetType() &&
            (watched == focused_ || static_cast<QWidget*>(watched)->isAncestorOf(focused_)))
          scheduleRing();
        break;
      default: break;
    }
    return false;
  }

 private:
  void onFocus(QWidget* now) {
    focused_ = now;
    if (isTextField(now) && !ModalLayer::of(now)) fields_[now->window()] = now;
    updateRing();
    // After the scroll area has brought the control into view.
    if (keyboard_ && now)
      QTimer::singleShot(0, now, [w = QPointer<QWidget>(now), this] {
        if (w && w == focused_) {
          // Tab into a scroll area from outside it (a page's title bar) does not scroll by itself.
          if (auto* area = qobject_cast<QScrollArea*>(enclosingScrollArea(w))) area->ensureWidgetVisible(w);
          clearOfFloating(w);
          updateRing();
        }
      });
  }

  // Tab and Shift+Tab go round the controls of an open dialog, sheet or
  // drawer, never on to the page beneath it.
  bool keepInLayer(QWidget* old, QWidget* now) {
    const int step = tabStep_;
    tabStep_ = 0;
    ModalLayer* layer = old ? ModalLayer::of(old) : nullptr;
    // The layer itself takes the focus only for its keys: it is no stop of the chain.
    if (!step || !layer || layer->isClosing() || (now && now != layer && ModalLayer::of(now) == layer)) return false;
    QList<QWidget*> stops;
    for (QWidget* w : layer->findChildren<QWidget*>())
      if (!w->focusProxy() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops.append(w);
    if (stops.isEmpty()) {  // a layer without controls (a progress dialog) keeps the focus itself
      layer->setFocus(Qt::OtherFocusReason);
      return true;
    }
    // In the focus chain's order: from the layer round to itself.
    QList<QWidget*> ordered;
    for (QWidget* w = layer->nextInFocusChain(); w && w != layer && ordered.size() < stops.size(); w = w->nextInFocusChain())
      if (stops.contains(w) && !ordered.contains(w)) ordered.append(w);
    if (ordered.isEmpty()) ordered = stops;
    // The stop after (or before) the one Tab left: controls made after the page
    // (cards that arrived later) sit beyond the page in the window's chain.
    const qsizetype at = ordered.indexOf(old);
    const qsizetype n = ordered.size();
    QWidget* target = at < 0 ? (step > 0 ? ordered.first() : ordered.last()) : ordered[(at + (step > 0 ? 1 : n - 1)) % n];
    target->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

  // A focused control of the top dialog, sheet or drawer that goes (a card
  // answered by keyboard, a sheet rebuilt) leaves the focus nowhere or on the
  // page beneath: once the new content shows, the layer's first control takes
  // it (else the layer, which takes Esc and Tab).
  static void returnToTopLayer(QWidget* old, QWidget* now) {
    ModalLayer* layer = old ? ModalLayer::of(old) : nullptr;
    if (!layer || layer->isClosing() || (now && (now == layer || ModalLayer::of(now) == layer))) return;
    if (now && now->window() != layer->window()) return;  // another window (a menu, a file dialog) took it
    const OverlayHost* host = OverlayHost::find(layer);
    if (!host || host->topLayer() != layer) return;
    QTimer::singleShot(0, layer, [layer] {
      const OverlayHost* top = OverlayHost::find(layer);
      if (layer->isClosing() || !top || top->topLayer() != layer || QApplication::activePopupWidget() ||
          QApplication::activeWindow() != layer->window())
        return;
      if (QWidget* f = QApplication::focusWidget(); f && (f == layer || ModalLayer::of(f) == layer)) return;
      for (QWidget* w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain())
        if (layer->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)) {
          w->setFocus(Qt::OtherFocusReason);
          return;
        }
      layer->setFocus(Qt::OtherFocusReason);
    });
  }

  void scheduleRing() {
    if (ringScheduled_) return;
    ringScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      ringScheduled_ = false;
      updateRing();
    });
  }

  void updateRing() {
    QWidget* target = focused_;
    QWidget* window = target ? target->window() : nullptr;
    for (auto it = rings_.begin(); it != rings_.end(); ++it)
      if (it.value() && it.key() != window) it.value()->hide();
    if (!window) return;
    QPointer<QWidget>& ring = rings_[window];
    if (!keyboard_ || !wantsRing(target)) {
      if (ring) ring->hide();
      return;
    }
    // Around what shows of the control: one scrolled out of its page has no ring.
    const QRect shown = target->visibleRegion().boundingRect();
    if (shown.isEmpty()) {
      if (ring) ring->hide();
      return;
    }
    if (!ring) ring = new FocusRingWidget(window);
    const QRect r = shown.translated(target->mapTo(window, QPoint(0, 0)));
    ring->setGeometry(r.adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap));
    ring->show();
    ring->raise();
    ring->update();
  }

  QPointer<QWidget> focused_;
  bool keyboard_ = false;
  bool ringScheduled_ = false;
  int tabStep_ = 0;  // the Tab (1) or Shift+Tab (-1) being handled
  QHash<const QWidget*, QPointer<QWidget>> fields_;  // per window
  QHash<const QWidget*, QPointer<QWidget>> rings_;   // per window
};

FocusHandling* g_focus = nullptr;

}  // namespace

void installFocusHandling() {
  if (!g_focus && qApp) {
    g_focus = new FocusHandling;
    QObject::connect(g_focus, &QObject::destroyed, [] { g_focus = nullptr; });
  }
}

QWidget* lastFocusedField(const QWidget* context) {
  return g_focus && context ? g_focus->lastField(context->window()) : nullptr;
}

QWidget* focusRing(const QWidget* context) { return g_focus && context ? g_focus->ring(context->window()) : nullptr; }

bool isActivationKey(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int k = event->key();
  return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space;
}

void makeKeyActivatable(QWidget* widget, std::function<void()> activate) {
  widget->setFocusPolicy(Qt::StrongFocus);
  new KeyActivation(widget, std::move(activate));
}

void makeKeyActivatable(QAbstractButton* button) {
  button->setFocusPolicy(Qt::FocusPolicy(button->focusPolicy() | Qt::TabFocus));
  new KeyActivation(button, [button] { button->animateClick(); });
}

void placeLastInTabOrder(QWidget* widget) {
  QWidget* parent = widget ? widget->parentWidget() : nullptr;
  if (!parent) return;
  // The parent's chain runs from it round to it again; its last control there
  // outside widget (one that takes the focus: the toolkit orders only those),
  // and widget's own controls (a bar's buttons), which keep their order.
  QWidget* last = nullptr;
  QList<QWidget*> moving;
  for (QWidget* w = parent->nextInFocusChain(); w && w != parent; w = w->nextInFocusChain()) {
    if (!parent->isAncestorOf(w) || w->focusPolicy() == Qt::NoFocus) continue;
    if (w == widget || widget->isAncestorOf(w))
      moving.append(w);
    else
      last = w;
  }
  for (QWidget* w : moving) {
    if (last && last->nextInFocusChain() != w) QWidget::setTabOrder(last, w);
    last = w;
  }
}

void markFloating(QWidget* widget, bool floating) { widget->setProperty(kFloatingProperty, floating); }

bool isFloating(const QWidget* widget) { return widget && widget->property(kFloatingProperty).toBool(); }

QList<QRect> floatingRects(const QWidget* context) {
  QList<QRect> out;
  if (!context) return out;
  QWidget* window = context->window();
  const QWidget* root = window;
  if (OverlayHost* host = OverlayHost::find(window))
    if (ModalLayer* top = host->topLayer(); top && top->content()) root = top->content();
  for (QWidget* w : root->findChildren<QWidget*>())
    if (isFloating(w) && w->isVisible()) {
      // Only what shows: a bottom button scrolled out of its page covers nothing.
      const QRect shown = w->visibleRegion().boundingRect();
      if (!shown.isEmpty()) out.append(shown.translated(w->mapTo(window, QPoint(0, 0))));
    }
  return out;
}

bool isTextField(const QWidget* w) {
  if (!w) return false;
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return !edit->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

bool focusFirstField(QWidget* root) {
  if (!root) return false;
  if (QWidget* f = QApplication::focusWidget(); f && root->isAncestorOf(f) && isTextField(f)) return true;
  // The focus chain gives the order of the form.
  QWidget* w = root;
  for (int guard = 0; guard < 10000; ++guard) {
    w = w->nextInFocusChain();
    if (!w || w == root) break;
    if (root->isAncestorOf(w) && isTextField(w) && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

}  // namespace orv::ui
