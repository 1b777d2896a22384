/*
 * Shows dialogs, bottom sheets and drawers as a stack of modal layers over a window, and short
 * snack messages above them. The show functions check the context, find or create the window's one
 * OverlayHost and construct a ModalLayer, whose constructor registers, shows and animates itself.
 * Closing runs the same animation backwards, after which the layer deletes itself and its
 * destroying signal takes it off the host's list. The host is visible only while that list has
 * entries. Snack messages are children of the window instead, and the host tracks just the current
 * one.
 */
#include "common/ui/Overlay.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"

namespace orv::ui {

// ---------------------------------------------------------------- OverlayHost

OverlayHost::OverlayHost(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("overlayHost"));
  setGeometry(window->rect());
  // No layout manages the host, so it follows the window's size by watching its resize events.
  window->installEventFilter(this);
  hide();
}

OverlayHost::~OverlayHost() {
  // The layers go with the host's children, after its members: stop listening first.
  for (const auto& l : layers_)
    if (l) l->disconnect(this);
}

OverlayHost* OverlayHost::find(const QWidget* context) {
  if (!context) return nullptr;
  return context->window()->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

// Creates the host on first use; the window owns it as its parent, and later calls find that same
// one.
OverlayHost* OverlayHost::of(QWidget* context) {
  if (!context) return nullptr;
  if (auto* host = find(context)) return host;
  return new OverlayHost(context->window());
}

QList<ModalLayer*> OverlayHost::layers() const {
  QList<ModalLayer*> list;
  for (const auto& l : layers_)
    if (l) list.append(l.data());
  return list;
}

// Skips layers that are fading or sliding out, so during a dialog's closing animation the layer
// beneath it already counts as the top one.
ModalLayer* OverlayHost::topLayer() const {
  for (auto it = layers_.crbegin(); it != layers_.crend(); ++it)
    if (*it && !(*it)->isClosing()) return it->data();
  return nullptr;
}

QImage OverlayHost::renderContentBelow() const {
  const qreal dpr = window_->devicePixelRatioF();
  // Sized in device pixels: an 800 x 600 window at a ratio of 2 gives 1600 x 1200. Setting the
  // ratio on the image lets the painting below use the window's own coordinates.
  QImage img((QSizeF(window_->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(window_->palette().color(QPalette::Window));
  QPainter p(&img);
  for (QObject* o : window_->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Leaving out the host leaves out all layers with it, so the picture shows the page alone even
    // when a second dialog opens over a first.
    if (!w || w == this || !w->isVisible() || w->isWindow() || qobject_cast<SnackMessage*>(w)) continue;
    w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  return img;
}

// Called from the layer's constructor; sync shows the host, without which the layer could not
// become visible or take the focus.
void OverlayHost::addLayer(ModalLayer* layer) {
  layers_.append(layer);
  connect(layer, &ModalLayer::destroying, this, &OverlayHost::layerGone);
  connect(layer, &ModalLayer::closed, this, [this] { sync(); });
  sync();
}

void OverlayHost::layerGone(ModalLayer* layer) {
  // The layer is still in its own destructor here, so its QPointer is not yet null and has to be
  // matched by address.
  layers_.removeIf([layer](const QPointer<ModalLayer>& l) { return !l || l.data() == layer; });
  sync();
}

// A closing layer stays listed until it is destroyed, which keeps the host visible for the whole
// closing animation.
void OverlayHost::sync() {
  layers_.removeIf([](const QPointer<ModalLayer>& l) { return !l; });
  const bool any = !layers_.isEmpty();
  if (any) {
    setGeometry(window_->rect());
    show();
    raise();
  } else {
    hide();
  }
  // A snack message is always on top of every layer.
  if (snack_) snack_->raise();
}

void OverlayHost::showSnack(SnackMessage* snack) {
  // Only one message stays current: the earlier one starts fading and deletes itself, while
  // showing the same message again does not dismiss it.
  if (snack_ && snack_ != snack) snack_->dismiss();
  snack_ = snack;
  snack->place();
  snack->show();
  snack->raise();  // above the dialogs, sheets and drawers too
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) {
    setGeometry(window_->rect());
    if (snack_) snack_->place();
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::resizeEvent(QResizeEvent*) {
  // Every layer covers the whole host, so a window resize reaches the contents by way of each
  // layer's own resizeEvent.
  for (auto* l : layers()) l->setGeometry(rect());
}

// ----------------------------------------------------------------- ModalLayer

ModalLayer::ModalLayer(LayerKind kind, QWidget* content, LayerOptions options, OverlayHost* host)
    : QWidget(host), kind_(kind), content_(content), options_(options), anim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("modalLayer"));
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(host->rect());
  // Has to be read before the end of this constructor moves the focus into the layer; restoreFocus
  // goes back to it on closing.
  previousFocus_ = QApplication::focusWidget();
  backdrop_ = host->renderContentBelow();
  content->setParent(this);
  // Only dialogs fade. Sheets and drawers move instead, through the progress that contentRect
  // takes. Opacity starts at 0 so the content does not flash before the first animation step.
  if (kind == LayerKind::Dialog && options_.durationMs > 0) {
    fade_ = new QGraphicsOpacityEffect(content);
    fade_->setOpacity(0);
    content->setGraphicsEffect(fade_);
  }
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  anim_->setDuration(std::max(1, options_.durationMs));
  anim_->setEasingCurve(kind == LayerKind::Dialog ? QEasingCurve(QEasingCurve::OutCubic) : easeOutCubic());
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    if (fade_) fade_->setOpacity(progress_);
    layoutContent();
    update();
  });
  // The same animation serves opening and closing, so closing_ decides whether its end deletes the
  // layer or just tidies up.
  connect(anim_, &QVariantAnimation::finished, this, [this] {
    if (closing_) {
      deleteLater();
      return;
    }
    // An opacity effect makes the content paint through an offscreen pixmap, so it is kept only
    // while fading; close() creates a new one if needed.
    if (fade_ && content_) {
      content_->setGraphicsEffect(nullptr);  // deletes the effect
      fade_ = nullptr;
    }
  });
  // Comes before show(): the host is hidden while it has no layers, and a child of a hidden widget
  // does not become visible.
  host->addLayer(this);
  content->installEventFilter(this);
  content->show();
  layoutContent();
  show();
  raise();
  // Without a duration no animation step would ever set the progress, so the final position is set
  // directly.
  if (options_.durationMs <= 0) {
    progress_ = 1;
    layoutContent();
  } else {
    anim_->start();
  }
  // Focus the first text field of the content, else its first focusable
  // control, else the layer (for Esc).
  if (focusFirstField(content)) return;
  QWidget* target = content->focusPolicy() != Qt::NoFocus ? content : nullptr;
  if (!target)
    for (auto* w : content->findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus) {
        target = w;
        break;
      }
  (target ? target : this)->setFocus(Qt::OtherFocusReason);
}

ModalLayer::~ModalLayer() { Q_EMIT destroying(this); }

// The search starts at widget itself, so a layer passed in is its own answer.
ModalLayer* ModalLayer::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* layer = qobject_cast<const ModalLayer*>(w)) return const_cast<ModalLayer*>(layer);
  return nullptr;
}

// closing_ is set first, so a closed() listener that calls close() again returns at once. The
// focus goes back before closed() is emitted, which lets a listener that moves the focus or opens
// another layer have the last word. During the closing animation the mouse already reaches what
// lies beneath.
void ModalLayer::close(const QVariant& result) {
  if (closing_) return;
  closing_ = true;
  result_ = result;
  if (content_) markDisposed(content_);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  restoreFocus();
  Q_EMIT closed(result);
  if (options_.durationMs <= 0 || !isVisible()) {
    deleteLater();
    return;
  }
  // The effect of the opening fade is gone once that has finished; a dialog closed while still
  // fading in goes on with the one it has.
  if (kind_ == LayerKind::Dialog && content_ && !fade_) {
    fade_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(fade_);
  }
  anim_->stop();
  // Starts from the progress reached, not from 1, so closing halfway through opening does not
  // jump. The time shrinks with it: a 250 ms sheet closed at 0.5 takes 125 ms to leave.
  anim_->setStartValue(progress_);
  anim_->setEndValue(0.0);
  anim_->setDuration(std::max(1, int(options_.durationMs * progress_)));
  anim_->start();
}

// Tries in turn the text field that had the focus, the last focused text field, then whatever
// control had it before. Usable means visible, enabled and outside any layer, which is why a
// widget inside another layer is dealt with separately at the end.
void ModalLayer::restoreFocus() {
  auto usable = [](QWidget* w) { return w && w->isVisible() && w->isEnabled() && !ModalLayer::of(w); };
  // The text field the user was typing in comes first: a form that hid itself
  // while it was busy has moved the focus on to some other control meanwhile.
  QWidget* target = previousFocus_;
  if (!(usable(target) && isTextField(target))) {
    if (QWidget* field = lastFocusedField(this); usable(field)) target = field;
  }
  if (!usable(target)) {
    // Under another layer: the focus goes back into that one.
    if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
    return;
  }
  target->setFocus(Qt::OtherFocusReason);
}

// Returns the page picture with the barrier colour at its full strength, blurred. Results are kept
// by tenths of sigma, so 12.0 and 12.04 share the entry 120; resizeEvent clears them because they
// belong to one window size.
QImage ModalLayer::blurredBackdrop(qreal sigma) {
  const int key = int(sigma * 10);
  auto it = blurCache_.find(key);
  if (it != blurCache_.end()) return *it;
  QImage base = backdrop_;
  {
    // Painting on base detaches it from backdrop_, which stays without the barrier for other
    // sigmas. The block ends the painter before the image is read again.
    QPainter p(&base);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(base.size()) / base.devicePixelRatio()), options_.barrierColor);
  }
  QImage out = blurred(base, sigma);
  blurCache_.insert(key, out);
  return out;
}

// Places the content for a progress from 0 (just opened or gone) to 1 (fully open). Dialogs ignore
// the progress since they only fade; sheets and drawers turn it into an offset from their window
// edge.
QRect ModalLayer::contentRect(double progress) const {
  if (!content_) return {};
  const int W = width(), H = height();
  auto heightFor = [this](int w) {
    // The clamp also covers content without a size hint: its height of -1 becomes the minimum
    // height.
    const int asked = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    return std::clamp(asked, content_->minimumHeight(), content_->maximumHeight());
  };
  switch (kind_) {
    case LayerKind::Dialog: {
      // A maximum width set on the content itself replaces the option. With a maximum of 560 and
      // insets of 40, a window 1000 wide gives 560 at x 220, and one 400 wide gives 320 at x 40.
      const int own = content_->maximumWidth();
      const int maxW = own < QWIDGETSIZE_MAX ? own : options_.maxWidth;
      const int w = std::max(0, std::min(W - 2 * options_.insetHorizontal, maxW));
      const int h = std::max(0, std::min(heightFor(w), H - 2 * options_.insetVertical));
      return QRect((W - w) / 2, (H - h) / 2, w, h);
    }
    case LayerKind::BottomSheet: {
      const int w = std::min(W, options_.maxWidth);
      const int h = std::min(heightFor(w), int(H * options_.maxHeightFraction));
      // Only the top edge moves; the sheet keeps its full height and hangs below the window. In a
      // window 800 high, a 400 high sheet at progress 0.25 has its top at 700.
      return QRect((W - w) / 2, H - int(h * progress), w, h);
    }
    case LayerKind::DrawerLeft:
    case LayerKind::DrawerRight: {
      // At least 56 pixels of the page stay uncovered beside the drawer, room to press the
      // barrier. In a window 320 wide, a drawerWidth of 304 becomes 264, and at progress 0.5 x is
      // -132 on the left or 188 on the right.
      const int w = std::max(0, std::min(options_.drawerWidth, W - 56));
      const int x = kind_ == LayerKind::DrawerLeft ? -w + int(w * progress) : W - int(w * progress);
      return QRect(x, 0, w, H);
    }
  }
  return {};
}

void ModalLayer::layoutContent() {
  if (content_) content_->setGeometry(contentRect(progress_));
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
  // The content's size hint may have changed, so a dialog or sheet is placed again, once this
  // event has been handled. Drawers are left out because their rectangle does not depend on the
  // hint.
  if (watched == content_ && event->type() == QEvent::LayoutRequest && kind_ != LayerKind::DrawerLeft &&
      kind_ != LayerKind::DrawerRight)
    QTimer::singleShot(0, this, [this] { layoutContent(); });
  return QWidget::eventFilter(watched, event);
}

void ModalLayer::resizeEvent(QResizeEvent*) {
  layoutContent();
  blurCache_.clear();
  // Re-render the backdrop for the new size after this event (not while painting).
  QTimer::singleShot(0, this, [this] {
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) {
      backdrop_ = host->renderContentBelow();
      // Cleared a second time because a paint since the resize may have stored blurs of the old
      // backdrop.
      blurCache_.clear();
      update();
      if (content_) content_->update();
    }
  });
}

QColor ModalLayer::barrierShown() const {
  QColor c = options_.barrierColor;
  // The barrier fades with the progress: an alpha of 0.5 at progress 0.4 is drawn at 0.2.
  c.setAlphaF(c.alphaF() * progress_);
  return c;
}

void ModalLayer::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QColor c = barrierShown();
  // The skipped region counts for a single paint: it is taken out of the area here and then
  // emptied, so the next paint covers everything again.
  const QRegion region = barrierSkipped_.isEmpty() ? event->region() : event->region() - barrierSkipped_;
  barrierSkipped_ = QRegion();
  // Rect by rect, each at most 64 rows: under a clip of many rects (what moves
  // beneath the barrier) or a tall one, the raster engine hands the fill to
  // its worker threads, whose wake-ups cost more than the fill.
  constexpr int band = 64;
  for (const QRect& area : region) {
    for (int top = area.top(); top <= area.bottom(); top += band) {
      // QRect::bottom() is the last row inside the rectangle, hence the + 1. An area 150 rows high
      // is filled in bands of 64, 64 and 22.
      const QRect part(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
      p.setClipRect(part);
      p.fillRect(part, c);
    }
  }
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
  // Presses that the content's widgets leave unhandled arrive here too and must not close the
  // layer. The event stays accepted either way, so it does not travel on to the host.
  if (content_ && content_->geometry().contains(event->position().toPoint())) return;
  if (options_.barrierDismissible) close();
}

// Receives keys the focused widget inside the content has not used. When the barrier is not
// dismissible, Esc is passed on like any other key.
void ModalLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && options_.barrierDismissible) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------- free functions

namespace {
// Takes over content in every case: when the context is no longer mounted it is deleted, and the
// caller gets nullptr instead of a layer.
ModalLayer* open(QWidget* context, QWidget* content, LayerKind kind, const LayerOptions& options) {
  if (!content) return nullptr;
  if (!isMounted(context)) {
    content->deleteLater();
    return nullptr;
  }
  return new ModalLayer(kind, content, options, OverlayHost::of(context));
}
}  // namespace

ModalLayer* showDialog(QWidget* context, QWidget* content, const LayerOptions& options) {
  return open(context, content, LayerKind::Dialog, options);
}

ModalLayer* showBottomSheet(QWidget* context, QWidget* content, LayerOptions options) {
  // A value equal to the LayerOptions default counts as not given, so passing that default
  // explicitly also results in 640, and likewise 250 ms for the duration below.
  if (options.maxWidth == LayerOptions{}.maxWidth) options.maxWidth = 640;
  if (options.durationMs == LayerOptions{}.durationMs) options.durationMs = 250;
  return open(context, content, LayerKind::BottomSheet, options);
}

ModalLayer* openDrawer(QWidget* context, QWidget* content, bool fromRight, LayerOptions options) {
  if (options.durationMs == LayerOptions{}.durationMs) options.durationMs = 250;
  return open(context, content, fromRight ? LayerKind::DrawerRight : LayerKind::DrawerLeft, options);
}

// False means widget is in no layer, which lets the caller close something else instead.
bool closeEnclosingLayer(QWidget* widget, const QVariant& result) {
  ModalLayer* layer = ModalLayer::of(widget);
  if (!layer) return false;
  layer->close(result);
  return true;
}

// --------------------------------------------------------------- SnackMessage

namespace {
constexpr int kSnackPadH = 16;
constexpr int kSnackPadV = 14;
constexpr int kSnackMaxWidth = 560;
constexpr int kSnackMargin = 16;
}  // namespace

SnackMessage::SnackMessage(const QString& text, int durationMs, QWidget* window)
    : QWidget(window), text_(text), durationMs_(durationMs) {
  setObjectName(QStringLiteral("snackMessage"));
  setAttribute(Qt::WA_TranslucentBackground);
  // Clicks go through to the controls beneath, unless the message has an action.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  auto* anim = new QVariantAnimation(this);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(250);
  connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  // With a duration of 0 or less there is no timer, and the message stays until it is dismissed or
  // replaced.
  if (durationMs > 0) {
    auto timer = Clock::instance().createTimer(this).release();  // owned by this widget
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, &SnackMessage::dismiss);
    timer->start(durationMs);
  }
}

void SnackMessage::setAction(const QString& label, std::function<void()> onPressed) {
  actionLabel_ = label;
  action_ = std::move(onPressed);
  // An empty function makes the message let clicks through again.
  setAttribute(Qt::WA_TransparentForMouseEvents, !action_);
  place();
  update();
}

// A negative icon means no badge. Having a badge or a subtitle switches sizeHint and paintEvent to
// the layout with a single title line.
void SnackMessage::setBadge(const QColor& fill, int icon) {
  badgeFill_ = fill;
  badgeIcon_ = icon;
  place();
  update();
}

void SnackMessage::setColors(const QColor& background, const QColor& text, int textWeight) {
  background_ = background;
  textColor_ = text;
  textWeight_ = textWeight;
  // The weight changes how the text wraps, and with it the height.
  place();
  update();
}

void SnackMessage::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  place();
  update();
}

namespace {
constexpr int kSnackBadge = 32;
constexpr int kSnackBadgeGap = 12;
}  // namespace

// Measures with the same fonts, paddings and gaps that paintEvent draws with; a change to one
// needs the same change in the other. The width is 368 in a window 400 wide, 560 in one of 1200,
// and never below 120.
QSize SnackMessage::sizeHint() const {
  const QWidget* win = parentWidget();
  const int avail = win ? win->width() - 2 * kSnackMargin : kSnackMaxWidth;
  const int w = std::max(120, std::min(kSnackMaxWidth, avail));
  if (badgeIcon_ >= 0 || !subtitle_.isEmpty()) {
    const int lines = QFontMetrics(uiFont(14, 700)).height() + (subtitle_.isEmpty() ? 0 : 2 + QFontMetrics(uiFont(13)).height());
    // With a badge the message is at least 32 + 2 * 14 = 60 high, even if the text needs less.
    return {w, std::max(lines, badgeIcon_ >= 0 ? kSnackBadge : 0) + 2 * kSnackPadV};
  }
  const QFontMetrics fm(uiFont(14, textWeight_));
  const int actionW = actionLabel_.isEmpty() ? 0 : QFontMetrics(uiFont(14, 600)).horizontalAdvance(actionLabel_) + 24;
  // The height of 10000 is just room to wrap in; the rectangle returned has the height the text
  // really takes.
  const QRect textRect = fm.boundingRect(QRect(0, 0, w - 2 * kSnackPadH - actionW, 10000), Qt::TextWordWrap, text_);
  return {w, textRect.height() + 2 * kSnackPadV};
}

void SnackMessage::place() {
  const QWidget* win = parentWidget();
  if (!win) return;
  const QSize s = sizeHint();
  const int x = (win->width() - s.width()) / 2;
  // Above the floating controls (the bottom buttons) it would cover.
  int bottom = win->height() - 24;
  // Only controls that overlap the message sideways and reach down to its top lift it. In a window
  // 800 high the bottom starts at 776; a control from 740 to 779 raises it to 732, so a message 48
  // high starts at 684.
  for (const QRect& f : floatingRects(win))
    if (f.right() >= x && f.left() < x + s.width() && f.bottom() >= bottom - s.height()) bottom = std::min(bottom, f.top() - 8);
  setGeometry(x, std::max(0, bottom - s.height()), s.width(), s.height());
}

void SnackMessage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const ThemeColors& theme = currentTheme();
  p.setPen(Qt::NoPen);
  p.setBrush(background_.isValid() ? background_ : theme.snackBackground);
  p.drawRoundedRect(r, theme.snackRadius, theme.snackRadius);
  int actionW = 0;
  if (!actionLabel_.isEmpty()) {
    p.setFont(uiFont(14, 600));
    actionW = p.fontMetrics().horizontalAdvance(actionLabel_) + 24;
    p.setPen(theme.accent);
    // The 24 in actionW is the gap before the label, so the label itself ends 16 from the right
    // edge: 60 wide in a message of 560, it runs from 484 to 544.
    p.drawText(QRect(width() - actionW - kSnackPadH + 24, 0, actionW - 24, height()), Qt::AlignVCenter | Qt::AlignRight,
               actionLabel_);
  }
  if (badgeIcon_ >= 0 || !subtitle_.isEmpty()) {
    int x = kSnackPadH;
    if (badgeIcon_ >= 0) {
      const QRectF badge(x, (height() - kSnackBadge) / 2.0, kSnackBadge, kSnackBadge);
      p.setPen(Qt::NoPen);
      p.setBrush(badgeFill_);
      p.drawEllipse(badge);
      paintIcon(p, Icon(badgeIcon_), badge.adjusted(7, 7, -7, -7), Qt::white);
      x += kSnackBadge + kSnackBadgeGap;
    }
    const QFontMetrics tm(uiFont(14, 700));
    const int textH = tm.height() + (subtitle_.isEmpty() ? 0 : 2 + QFontMetrics(uiFont(13)).height());
    int y = (height() - textH) / 2;
    const int textW = width() - x - kSnackPadH - actionW;
    p.setFont(uiFont(14, 700));
    p.setPen(Qt::white);
    // The title has one line here and is cut with an ellipsis, as sizeHint reserves no height for
    // wrapping.
    p.drawText(QRect(x, y, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(text_, Qt::ElideRight, textW));
    if (!subtitle_.isEmpty()) {
      y += tm.height() + 2;
      p.setFont(uiFont(13));
      p.setPen(withAlpha(Qt::white, 0.7));
      p.drawText(QRect(x, y, textW, p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
    }
    return;
  }
  p.setFont(uiFont(14, textWeight_));
  p.setPen(textColor_.isValid() ? textColor_ : QColor(Qt::white));
  p.drawText(QRect(kSnackPadH, kSnackPadV, width() - 2 * kSnackPadH - actionW, height() - 2 * kSnackPadV),
             Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void SnackMessage::mousePressEvent(QMouseEvent* event) {
  // Only the right half, where the label is drawn, triggers the action. It runs from a copy, so a
  // setAction() call made meanwhile cannot replace the function while it is running.
  if (action_ && event->position().x() > width() / 2.0) {
    auto action = action_;
    dismiss();
    action();
  }
}

// The timer, a press on the action and a newer message can all end up here, so only the first call
// counts. dismissed() is emitted as the fade begins, and the widget is deleted when it ends.
void SnackMessage::dismiss() {
  if (dismissing_) return;
  dismissing_ = true;
  Q_EMIT dismissed();
  auto* anim = new QVariantAnimation(this);
  // Starts from the current opacity, so a message dismissed while still fading in does not flash
  // to full strength.
  anim->setStartValue(opacity_);
  anim->setEndValue(0.0);
  anim->setDuration(200);
  connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

SnackMessage* showSnack(QWidget* context, const QString& text, int durationMs) {
  if (!isMounted(context)) return nullptr;
  OverlayHost* host = OverlayHost::of(context);
  // The parent is the window and not the host, since the host is hidden when no layer is open and
  // would hide the message with it.
  auto* snack = new SnackMessage(text, durationMs, context->window());
  // Remembers which widget asked for the message, so dismissSnackOfCoveredPage can tell whose it
  // is.
  snack->setContext(context);
  host->showSnack(snack);
  return snack;
}

void dismissSnackOfCoveredPage(QWidget* page) {
  if (!page) return;
  // Uses find() and not of(), so merely asking does not create a host.
  OverlayHost* host = OverlayHost::find(page);
  SnackMessage* snack = host ? host->snack() : nullptr;
  // Dismisses the message only if it was shown for the page or a widget inside it; one shown for
  // another part of the window stays.
  if (QWidget* shownFor = snack ? snack->context() : nullptr; shownFor && (shownFor == page || page->isAncestorOf(shownFor)))
    snack->dismiss();
}

}  // namespace orv::ui
