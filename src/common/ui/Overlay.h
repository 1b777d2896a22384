#pragma once
// Views drawn inside the window above the routes, so they appear in window
// captures: dialogs, bottom sheets and side drawers (modal layers over a
// barrier), and the floating snack message.
//
//   auto* layer = showDialog(this, new MyPanel);          // or showBottomSheet / openDrawer
//   connect(layer, &ModalLayer::closed, this, [](const QVariant& result) { ... });
//   // inside the panel: closeEnclosingLayer(this, result);
//   showSnack(this, QStringLiteral("Saved"));             // usually for 4 seconds
//
// Every call takes the calling widget as context and does nothing (returns
// nullptr) when that widget is no longer shown (see ScreenGuard).
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QVariant>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace orv::ui {

class ModalLayer;
class SnackMessage;

inline constexpr int kSnackDurationMs = 4000;

// The overlay of one window: created on first use as a child of the window.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  ~OverlayHost() override;
  static OverlayHost* of(QWidget* context);
  // The host of this window when one exists (no creation).
  static OverlayHost* find(const QWidget* context);

  QList<ModalLayer*> layers() const;
  ModalLayer* topLayer() const;
  SnackMessage* snack() const { return snack_; }

  // What the window shows below the overlays (routes and pages), rendered now.
  QImage renderContentBelow() const;

  void addLayer(ModalLayer* layer);
  void showSnack(SnackMessage* snack);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  explicit OverlayHost(QWidget* window);
  void layerGone(ModalLayer* layer);
  void sync();
  QWidget* window_;
  QList<QPointer<ModalLayer>> layers_;
  QPointer<SnackMessage> snack_;
};

enum class LayerKind { Dialog, BottomSheet, DrawerLeft, DrawerRight };

struct LayerOptions {
  bool barrierDismissible = true;
  QColor barrierColor = QColor(0, 0, 0, 138);  // black at 54 %
  int durationMs = 150;
  // Dialogs: space kept to the window's edges; the content is at most maxWidth
  // wide (or its own maximum width when set) and as high as it asks.
  int insetHorizontal = 40;
  int insetVertical = 24;
  int maxWidth = 560;
  // Bottom sheets: at most this fraction of the window's height.
  double maxHeightFraction = 0.9;
  // Drawers: the width.
  int drawerWidth = 304;
};

class ModalLayer : public QWidget {
  Q_OBJECT
 public:
  ModalLayer(LayerKind kind, QWidget* content, LayerOptions options, OverlayHost* host);
  ~ModalLayer() override;

  // The layer whose content holds widget (nullptr when none).
  static ModalLayer* of(const QWidget* widget);

  LayerKind kind() const { return kind_; }
  QWidget* content() const { return content_; }
  const LayerOptions& options() const { return options_; }
  bool isClosing() const { return closing_; }
  QVariant result() const { return result_; }

  // The barrier as painted now: its colour at the opening's or closing's alpha.
  QColor barrierShown() const;
  // Pixels beneath the layer (its coordinates) that a widget there has just
  // painted with the barrier over them, composing it into its own frame: the
  // paint under way leaves them be.
  void skipBarrierOnce(const QRegion& region) { barrierSkipped_ += region; }

  // Closes with a result: emits closed at once, animates out, deletes itself.
  void close(const QVariant& result = QVariant());

  // The window content behind this layer with the barrier over it, blurred with
  // sigma (cached), in this layer's coordinates.
  QImage blurredBackdrop(qreal sigma);

 Q_SIGNALS:
  void closed(const QVariant& result);
  // From the destructor, while the layer is still whole (QObject::destroyed
  // comes when only a QWidget is left of it).
  void destroying(ModalLayer* layer);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Content whose layout changes (a field shown or hidden) is measured again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutContent();
  void restoreFocus();
  QRect contentRect(double progress) const;
  LayerKind kind_;
  QPointer<QWidget> content_;
  LayerOptions options_;
  QVariantAnimation* anim_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QPointer<QWidget> previousFocus_;
  double progress_ = 0;
  bool closing_ = false;
  QVariant result_;
  QImage backdrop_;
  QHash<int, QImage> blurCache_;
  QRegion barrierSkipped_;
};

ModalLayer* showDialog(QWidget* context, QWidget* content, const LayerOptions& options = {});
ModalLayer* showBottomSheet(QWidget* context, QWidget* content, LayerOptions options = {});
ModalLayer* openDrawer(QWidget* context, QWidget* content, bool fromRight = false, LayerOptions options = {});
// Closes the dialog, sheet or drawer holding widget; false when there is none.
bool closeEnclosingLayer(QWidget* widget, const QVariant& result = QVariant());

// The floating message: #1E1E2E, white text of size 14 and weight 500, corner
// radius 12, at the bottom of the window, above every dialog, sheet and drawer.
// Clicks pass through it to the controls beneath unless it has an action. A new
// message replaces the shown one.
class SnackMessage : public QWidget {
  Q_OBJECT
 public:
  SnackMessage(const QString& text, int durationMs, QWidget* window);
  QString text() const { return text_; }
  void setAction(const QString& label, std::function<void()> onPressed);
  // A round badge before the text (an icon on a filled circle) and a second,
  // dimmer line under it; the text then reads as a title in weight 700.
  void setBadge(const QColor& fill, int icon);
  void setSubtitle(const QString& subtitle);
  QString subtitle() const { return subtitle_; }
  // Another fill and text colour (and text weight) than the theme's snack colours.
  void setColors(const QColor& background, const QColor& text, int textWeight = 500);
  void dismiss();
  // The control it was shown for (showSnack's context).
  QWidget* context() const { return context_; }
  void setContext(QWidget* context) { context_ = context; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  friend class OverlayHost;
  void place();
  QString text_;
  QString actionLabel_;
  std::function<void()> action_;
  QString subtitle_;
  QColor badgeFill_;
  int badgeIcon_ = -1;
  QColor background_;
  QColor textColor_;
  int textWeight_ = 500;
  int durationMs_;
  QPointer<QWidget> context_;  // what it was shown for
  double opacity_ = 0;
  bool dismissing_ = false;
};

SnackMessage* showSnack(QWidget* context, const QString& text, int durationMs = kSnackDurationMs);
// A page covered by another: the snack shown for a control of that page goes
// with it (a page's own message says nothing about the next page). Messages
// shown for the window, a dialog or a sheet stay, and so does a page's own
// message when the page closes (it often tells what closing it did).
void dismissSnackOfCoveredPage(QWidget* page);

}  // namespace orv::ui
