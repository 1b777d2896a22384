#include "common/ui/Focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QHash>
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

class FocusHandling final : public QObject {
 public:
  FocusHandling() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocus(now); });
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
      case QEvent::KeyPress:
        if (!keyboard_) {
          keyboard_ = true;
          updateRing();
        }
        break;
      case QEvent::MouseButtonPress:
        if (keyboard_) {
          keyboard_ = false;
          updateRing();
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Hide:
      case QEvent::Show:
        if (watched == focused_) updateRing();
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
    if (!ring) ring = new FocusRingWidget(window);
    const QRect r(target->mapTo(window, QPoint(0, 0)), target->size());
    ring->setGeometry(r.adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap));
    ring->show();
    ring->raise();
    ring->update();
  }

  QPointer<QWidget> focused_;
  bool keyboard_ = false;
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
