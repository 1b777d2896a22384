#include "rooms/ui/RoomSceneView.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "common/Format.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "rooms/ui/AmbientPainters.h"
#include "rooms/ui/RoomScenePainter.h"

namespace orv {

namespace {
const QColor kSceneAmber(0xFFC107);
const QColor kSceneCyan(0x18FFFF);

// The grid layout's particles, behind the desk grid: a child of the grid's
// viewport, lowered under the scrolled content and kept at the viewport's size.
class SceneViewGridBackdrop : public QWidget {
 public:
  SceneViewGridBackdrop(const RoomSceneView* view, QWidget* viewport) : QWidget(viewport), view_(view) {
    setObjectName(QStringLiteral("roomGridParticles"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(viewport->rect());
    viewport->installEventFilter(this);
    lower();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    if (!view_) return;
    QPainter p(this);
    RoomParticlePainter(view_->motion().gridParticles, view_->frame().ambient).paint(p, QSizeF(size()));
  }

 private:
  QPointer<const RoomSceneView> view_;
};
}  // namespace

RoomSceneView::RoomSceneView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("roomSceneView"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  connect(&press_, &SeatPressDetector::longPressed, this, [this](const QPointF& pos) {
    const int i = seatAt(pos);
    if (i < 0) return;
    dragging_ = false;
    Q_EMIT seatLongPressed(frame_.seated[size_t(i)].uid);
  });
}

void RoomSceneView::setFrame(RoomSceneFrame frame) {
  frame_ = std::move(frame);
  motion_.worldId = frame_.worldId;
  QStringList seatedUids;
  seatedUids.reserve(qsizetype(frame_.seated.size()));
  for (const SeatView& seat : frame_.seated) seatedUids.push_back(seat.uid);
  SceneRandom random = SceneRandom::fromPlatform();
  detectNewReactions(frame_.members, seatedUids, seatPositionFor, lastReactionAt_, motion_.floatingReactions, random);
  update();
}

void RoomSceneView::setAmbient(double value) {
  frame_.ambient = value;
  motion_.showScene = !isHidden();
  stepParticles(motion_);
  if (motion_.showScene) {
    update();
  } else if (gridBackdrop_) {
    gridBackdrop_->update();
  }
}

void RoomSceneView::attachGridBackdrop(QAbstractScrollArea* gridArea) {
  delete gridBackdrop_;
  gridBackdrop_ = new SceneViewGridBackdrop(this, gridArea->viewport());
}

void RoomSceneView::setSceneTransform(const QTransform& transform) {
  transform_ = transform;
  update();
}

void RoomSceneView::zoomAt(const QPointF& widgetPos, double factor) {
  const double current = zoom();
  const double next = std::clamp(current * factor, kSceneMinZoom, kSceneMaxZoom);
  if (next == current) return;
  const QPointF scenePoint = transform_.inverted().map(widgetPos);
  const QTransform t = QTransform::fromTranslate(widgetPos.x() - scenePoint.x() * next,
                                                 widgetPos.y() - scenePoint.y() * next)
                           .scale(next, next);
  setSceneTransform(t);
}

QRectF RoomSceneView::seatBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() - 42, at.y() - 70, 84, 100);
}

QRectF RoomSceneView::seatWarningBox(int seatIndex) {
  const QPointF at = seatPositionFor(seatIndex);
  return QRectF(at.x() + 8, at.y() - 34, 22, 20);
}

int RoomSceneView::seatAt(const QPointF& widgetPos) const {
  const QPointF scenePoint = transform_.inverted().map(widgetPos);
  if (!QRectF(0, 0, kSceneWidth, kSceneHeight).contains(scenePoint)) return -1;
  // The seat drawn last lies on top.
  for (int i = int(frame_.seated.size()) - 1; i >= 0; --i) {
    if (seatBox(i).contains(scenePoint)) return i;
  }
  return -1;
}

void RoomSceneView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(transform_);
  p.setClipRect(QRectF(0, 0, kSceneWidth, kSceneHeight));
  RoomSceneInput scene;
  scene.worldId = frame_.worldId;
  scene.seatedCount = int(frame_.seated.size());
  scene.seatPositionFor = seatPositionFor;
  scene.sceneParticles = &motion_.sceneParticles;
  scene.floatingReactions = &motion_.floatingReactions;
  scene.animationValue = frame_.ambient;
  if (frame_.tint.isValid()) scene.tint = frame_.tint;
  RoomScenePainter(std::move(scene)).paint(p, QSizeF(kSceneWidth, kSceneHeight));
  for (int i = 0; i < int(frame_.seated.size()); ++i) paintSeat(p, i, frame_.seated[size_t(i)]);
}

void RoomSceneView::paintSeat(QPainter& p, int index, const SeatView& seat) const {
  const QPointF at = seatPositionFor(index);
  const QPointF topLeft(at.x() - 25, at.y() - 65);
  const QRectF avatar(topLeft, QSizeF(50, 50));
  const QPointF c = avatar.center();
  const bool live = seat.isLive;
  p.save();
  p.setPen(Qt::NoPen);
  if (live) {
    const struct {
      double d;
      int alpha;
    } rings[] = {{75, 30}, {65, 45}, {55, 70}};
    for (const auto& r : rings) {
      QColor g = kSceneAmber;
      g.setAlpha(r.alpha);
      p.setBrush(g);
      p.drawEllipse(c, r.d / 2, r.d / 2);
    }
  } else {
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(c, 27.5, 27.5);
  }
  paintFittedImage(p, seatMascotPicture(seatMascotImage(seat)), avatar, live ? 1.0 : 0.65);
  const int level = deskLevelFor(seat.participant.roomSecondsElapsed);
  const QFontMetricsF levelFm(ui::uiFont(14 * 0.62, 800));
  const double chipW = levelFm.horizontalAdvance(QString::fromUtf8("🔥") + QString::number(level)) + 7;
  paintDeskLevelChip(p, QPointF(avatar.right() - chipW + 10, avatar.top() - 4), level, live, 14, true);
  paintTierBadge(p, QRectF(avatar.left() - 4, avatar.bottom() - 16, 20, 20), seat.participant.synapseScore);
  if (seat.participant.warningTicket) {
    const QRectF warn = seatWarningBox(index);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE6, 0x51, 0x00));
    p.drawRoundedRect(warn, 6, 6);
    p.setFont(ui::uiFont(11));
    p.setPen(Qt::white);
    p.drawText(warn, Qt::AlignCenter, QString::fromUtf8("⚠️"));
  }
  // The name tag.
  const QString name = sceneSeatName(seat.participant);
  const QString time = formatClock(seat.todaySeconds);
  const QFont nameFont = ui::uiFont(10, live ? 800 : 600);
  const QFont timeFont = ui::familyFont(QStringLiteral("Roboto Mono"), 9, 600);
  const double tagW = std::max(QFontMetricsF(nameFont).horizontalAdvance(name),
                               QFontMetricsF(timeFont).horizontalAdvance(time)) + 14;
  const QRectF tag(at.x() - tagW / 2, avatar.bottom() + 3, tagW, 28);
  if (seat.isMe) {
    p.setBrush(QColor(0xE0, 0xF7, 0xFA, 235));
    p.setPen(QPen(kSceneCyan, 1.2));
  } else {
    p.setBrush(QColor(0, 0, 0, live ? 190 : 120));
    p.setPen(QPen(live ? kSceneAmber : QColor(255, 255, 255, 40), 1));
  }
  p.drawRoundedRect(tag, 8, 8);
  const QColor dim(255, 255, 255, 140);
  p.setFont(nameFont);
  p.setPen(seat.isMe ? QColor(0x00, 0x60, 0x64) : live ? kSceneAmber : dim);
  p.drawText(QRectF(tag.left(), tag.top() + 2, tag.width(), 13), Qt::AlignCenter, name);
  p.setFont(timeFont);
  p.setPen(seat.isMe ? QColor(0x00, 0x60, 0x64) : live ? kSceneAmber : dim);
  p.drawText(QRectF(tag.left(), tag.top() + 14, tag.width(), 12), Qt::AlignCenter, time);
  if (!live) {
    const ZzzFrame z = sleepingZzz(frame_.ambient, index);
    p.setOpacity(z.opacity);
    QFont zf = ui::uiFont(12, 800);
    zf.setItalic(true);
    p.setFont(zf);
    p.setPen(kSceneCyan);
    p.drawText(topLeft + z.offset + QPointF(0, 12), z.text);
  }
  p.restore();
}

void RoomSceneView::resizeEvent(QResizeEvent*) { Q_EMIT viewportResized(size()); }

void RoomSceneView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomAt(event->position(), std::pow(1.15, steps));
  event->accept();
}

void RoomSceneView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_.press(event->position());
  lastDrag_ = event->position();
  dragging_ = true;
}

void RoomSceneView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF delta = event->position() - lastDrag_;
  lastDrag_ = event->position();
  // Within the slop the press may still be a tap; beyond it the scene pans.
  if (!press_.isPressed() || !press_.move(event->position())) {
    QTransform t = transform_;
    t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31() + delta.x(), t.m32() + delta.y(),
                t.m33());
    setSceneTransform(t);
  }
}

void RoomSceneView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  const QPointF at = press_.pressPos();
  if (!press_.release()) return;
  const int i = seatAt(at);
  if (i < 0) return;
  const QString uid = frame_.seated[size_t(i)].uid;
  const QPointF scenePoint = transform_.inverted().map(at);
  if (frame_.seated[size_t(i)].participant.warningTicket && seatWarningBox(i).contains(scenePoint))
    Q_EMIT warningTapped(uid);
  else
    Q_EMIT seatTapped(uid);
}

bool RoomSceneView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomAt(gesture->position(), 1 + gesture->value());
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace orv
