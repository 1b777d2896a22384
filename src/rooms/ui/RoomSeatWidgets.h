#pragma once
// The seats of a study room: the desk card of the grid layout, the painting
// pieces the scene seats share with it (mascot, level chip, tier badge, name
// tag), the long-press detector both use, and OfficialWarningDialog. Seats
// hold no room state: the room screen hands them a SeatView at every refresh.
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include "common/ui/Widgets.h"
#include "rooms/RoomSeats.h"

class QPainter;

namespace orv {

// Tap versus long press (500 ms without moving more than 8 px).
class SeatPressDetector : public QObject {
  Q_OBJECT
 public:
  explicit SeatPressDetector(QObject* parent = nullptr);
  void press(const QPointF& pos);
  // False once the press moved too far (it became a drag).
  bool move(const QPointF& pos);
  // True when the release ends a tap (no long press fired, no drag).
  bool release();
  bool isPressed() const { return pressed_; }
  QPointF pressPos() const { return pos_; }

 Q_SIGNALS:
  void longPressed(const QPointF& pos);

 private:
  QTimer timer_;
  QPointF pos_;
  bool pressed_ = false;
  bool cancelled_ = false;
  bool fired_ = false;
};

// A mascot image source as an image: an asset (cached), else the free mascot.
QImage seatMascotPicture(const QString& source);
// The image fitted and centred inside box.
void paintFittedImage(QPainter& p, const QImage& image, const QRectF& box, double opacity = 1);
// "🔥" and the level on a chip of the level's band; the chip's rect.
QRectF paintDeskLevelChip(QPainter& p, const QPointF& topLeft, int level, bool live, double height, bool sceneStyle);
// The tier of score: its image in a dark rounded square with the band's border and glow.
void paintTierBadge(QPainter& p, const QRectF& box, qint64 synapseScore);

// The desk card of the grid layout.
class DeskCard : public QWidget {
  Q_OBJECT
 public:
  explicit DeskCard(QWidget* parent = nullptr);
  // Takes the seat of this refresh; repaints only when something shown changed.
  void setSeat(const SeatView& seat);
  const SeatView& seat() const { return seat_; }
  QString shownName() const { return deskCardName(seat_.displayName); }
  QString shownTime() const;
  int level() const { return level_; }
  // Where the warning mark sits (empty without a warning).
  QRectF warningRect() const;

 Q_SIGNALS:
  void tapped(const QString& uid);
  void longPressed(const QString& uid);
  void warningTapped(const QString& uid);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter or Space taps the card, the menu key (or Shift+F10) long-presses it,
  // W opens the warning of a warned member.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double mascotSize() const;
  QRectF stackRect() const;
  // The card but its time (paintCardBase), then the time over it: the time
  // moves every second for a live seat, the rest only with the seat's other
  // fields (the glow's blur costs many times the copy of the picture).
  void paintCard(QPainter& p);
  void paintCardBase(QPainter& p);
  ui::PaintCache cache_;
  QPixmap base_;  // paintCardBase's picture, at the card's size and pixel ratio
  SeatView seat_;
  QString mascot_;
  int level_ = 1;
  double glow_ = 0;
  SeatPressDetector press_;
};

// "Official Warning" for name, with "Understood".
void showOfficialWarningDialog(QWidget* context, const QString& name);

}  // namespace orv
