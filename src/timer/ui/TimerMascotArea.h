#pragma once
// The mascot card of the timer page: the equipped mascot in the pose of the
// study state on a glowing disc, bobbing with the page's pulse, the buddy
// panel's slot at its bottom right, and the motivational status line under it.
// It reads the timer, mascot, study-data and theme holders of the current
// AppContext, follows their notifications and is redrawn by the page on every
// pulse step. It stores nothing and calls no operation.
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "common/ui/Paint.h"
#include "progression/MascotPack.h"

class QVariantAnimation;

namespace orv {

class AppContext;
class MascotPicture;

// The status line for the current segment's seconds.
QString timerStatusLine(qint64 seconds, bool isRunning);
// The line cross-fades whenever this changes: the running flag and the
// segment's ten-minute step, e.g. "true-3".
QString timerStatusKey(qint64 seconds, bool isRunning);

// Offsets and glow of the card for a pulse value (0.0 to 1.0).
struct MascotCardLook {
  double offsetY;       // positive is down
  double glowOpacity;
  double glowBlur;
  double glowSpread;
  double discTintOpacity;
};
MascotCardLook mascotCardLook(double pulse, bool isRunning);

class TimerMascotArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAreaWidth = 360;
  static constexpr int kAreaHeight = 210;

  // Shows the timer, mascots, study data and theme of app.
  explicit TimerMascotArea(AppContext& app, QWidget* parent = nullptr);
  ~TimerMascotArea() override;

  // The page's pulse value, 0.0 to 1.0.
  void setPulse(double pulse);
  // When the page last saw the timer go from running to stopped (none after
  // the page was created or a run started).
  void setLastStopTime(const std::optional<QDateTime>& when);

  // The buddy panel's slot: the panel is placed at the bottom right of the
  // mascot area, over the mascot, and moves with 0.8 of its bob. Whoever owns
  // the buddy state sets a panel when one should show and nullptr otherwise
  // (the previous panel is deleted). Empty by default.
  void setBuddyPanel(QWidget* panel);
  QWidget* buddyPanel() const { return buddy_; }

  // What is shown now (read again from the holders at every pulse step).
  OrvyPose pose() const { return pose_; }
  QColor tint() const { return tint_; }
  QString statusText() const { return statusText_; }
  const MascotPicture& picture() const { return *picture_; }
  // Reads the holders again (the page's pulse does this on every step).
  void refresh();

  // The mascot area inside the widget: 360 × 210 and the status line under
  // it, centred, with a transparent margin for the glow when the widget has
  // room; scaled down as a whole when it has less.
  QRectF areaRect() const;
  double contentScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppContext& app_;
  QPointF contentOrigin() const;
  void placeBuddy();
  // The glowing disc with the picture, drawn once per card step into a pixmap
  // and copied on every pulse frame; cardRect is where it lands at a pulse
  // (the card bobs with the pulse itself, its glow changes per card step).
  int cardStep(double pulse) const;
  MascotCardLook cardStepLook(double pulse) const;
  double cardExtent(const MascotCardLook& look) const;
  QRect cardRect(double pulse) const;
  const ui::TrimmedPixmap& card();
  ui::TrimmedPixmap paintCard();
  QRectF statusRect() const;
  // A status line drawn once into a pixmap: the card's glow reaches over it,
  // and shaping the text again on every pulse frame is what would cost.
  const QPixmap& statusLine(const QString& text, bool running);
  QHash<QString, QPixmap> statusLines_;
  ui::SteppedPictures cards_;
  QString cardKey_;
  double pulse_ = 0.0;
  std::optional<QDateTime> lastStop_;
  MascotPicture* picture_;
  QPointer<QWidget> buddy_;
  OrvyPose pose_ = OrvyPose::sleeping;
  QColor tint_;
  bool running_ = false;
  qint64 elapsed_ = 0;
  qint64 lastRefreshMs_ = 0;
  QString statusKey_;
  QString statusText_;
  QString previousStatus_;
  bool previousRunning_ = false;
  QVariantAnimation* fade_;
};

}  // namespace orv
