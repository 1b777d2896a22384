#pragma once
// Small painted widgets shared by the progression screens: the confetti burst,
// the pulsing CLAIM pill, a picture that can be drawn greyed out, a thin
// progress bar and a section title.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QVariantAnimation;
class QTimer;

namespace orv::ui {

// Particles blasted from the centre of the widget it covers; transparent for
// the mouse. Follows its parent's size.
class ConfettiBurst : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    int durationMs = 1500;        // emissions happen while this runs
    int particlesPerEmission = 28;
    double emissionFrequency = 0.04;  // chance of an emission per frame
    double minForce = 12, maxForce = 28;
    double gravity = 0.25, drag = 0.05;
    std::vector<QColor> colors;
  };
  explicit ConfettiBurst(QWidget* parent, Options options);
  void play();
  bool isPlaying() const;
  int particleCount() const { return int(particles_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Particle {
    QPointF pos, vel;
    QSizeF size;
    QColor color;
    double angle = 0, spin = 0;
  };
  void frame();
  void emitParticles();
  Options options_;
  std::vector<Particle> particles_;
  QTimer* frames_;
  qint64 startedMs_ = -1;
};

// The pulsing pill of the claim buttons.
class ClaimPill : public QWidget {
  Q_OBJECT
 public:
  enum class Look { Tier, Profile, Achievement };
  ClaimPill(Look look, const QColor& color, QWidget* parent = nullptr);
  void setLocked(bool locked);  // Tier look: dimmed, lock mark, ignores presses
  bool isLocked() const { return locked_; }
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  double pulse() const { return pulse_; }
  QSize sizeHint() const override;
  // A press as a click gives it (tests).
  void click();

 Q_SIGNALS:
  void pressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Look look_;
  QColor color_;
  bool locked_ = false;
  bool busy_ = false;
  double pulse_ = 0;
  double spin_ = 0;
  QVariantAnimation* anim_;
};

// A bundled picture fitted in a box, in full colour or greyed at an opacity.
class AssetPicture : public QWidget {
  Q_OBJECT
 public:
  AssetPicture(const QString& asset, int size, QWidget* parent = nullptr);
  void setGreyed(bool greyed, double opacity = 0.35);
  void setOpacity(double opacity);
  // Drawn when the asset cannot be loaded.
  void setFallback(std::function<void(QPainter&, const QRectF&)> paint);
  bool loaded() const { return !image_.isNull(); }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QImage grey_;
  int size_;
  bool greyed_ = false;
  double opacity_ = 1;
  std::function<void(QPainter&, const QRectF&)> fallback_;
};

// A rounded bar filled to value (0..1).
class ProgressLine : public QWidget {
  Q_OBJECT
 public:
  ProgressLine(double value, const QColor& fill, int height = 6, QWidget* parent = nullptr);
  double value() const { return value_; }
  QSize sizeHint() const override { return {100, height_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  QColor fill_;
  int height_;
};

// A text label in a given font and colour (plain text only).
QWidget* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool elide = false);
// An animation of 0..1 that runs forward then back, durationMs each way, for
// as long as parent lives; onValue gets each value. Not started.
QVariantAnimation* pingPongAnimation(QObject* parent, int durationMs, std::function<void(double)> onValue);
// Runs rebuild on the next turn of the event loop, once however often it is
// asked before then (queued: the flag to keep).
void scheduleOnce(QObject* owner, bool& queued, std::function<void()> rebuild);
// The 40 x 4 drag handle at the top of a bottom sheet.
QWidget* makeDragHandle(QWidget* parent);
// A bottom sheet's body: rounded 28 px at the top, filled with fill.
void paintSheetBody(QWidget* sheet, const QBrush& fill);
// A frameless vertical scroll area over content, both transparent so the page
// gradient shows through.
QScrollArea* transparentScroll(QWidget* parent, const QString& name, QWidget* content);
// Takes a rebuilt screen part out of the tree at once (marked disposed, hidden,
// without a parent) and deletes it later, so a handler running inside it
// finishes safely.
void retireWidget(QWidget* widget);
// "Outfit" at size and weight.
QFont outfit(double size, int weight = 400, double spacing = 0);

}  // namespace orv::ui
