#pragma once
// The scene area of the study room screen: the room's illustrated 900 × 650
// scene (paintRoomScene) in a pan-and-zoom viewer (drag to pan without bounds,
// wheel or pinch to zoom between 0.28 and 2.2), with the seated members
// painted at their seat points. The screen hands it a new frame at every
// refresh and the ambient value at every animation tick; nothing here is
// rebuilt, the view only repaints. Taps on a seat, long presses and the warning
// mark are reported by uid. Each seat also takes the keyboard's focus (Tab, in
// reading order), and Enter or Space on it is a tap.
//
// The view owns the room's motion (SceneMotion: the scene and grid particles
// and the rising reactions): every ambient tick steps it once, and every frame
// turns members' newer lastReactions into reactions rising from their seats.
// The grid layout's particles are painted by a backdrop behind the desk grid
// (attachGridBackdrop).
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "rooms/RoomSeats.h"
#include "rooms/SceneParticles.h"
#include "rooms/ui/RoomScenePainter.h"
#include "rooms/ui/RoomSeatWidgets.h"

class QAbstractScrollArea;

namespace orv::ui {
class ModalLayer;
}

namespace orv {

// What one paint of the scene shows.
struct RoomSceneFrame {
  QString worldId = kDefaultRoomWorld;
  std::vector<SeatView> seated;  // in seat order: index i sits at seatPositionFor(i)
  std::vector<RoomParticipant> members;  // every member, most seconds today first (their reactions)
  double ambient = 0;            // the 10 s ambient animation, 0..1
  QColor tint;                   // sceneTimeTint of the local hour
};

class RoomSceneView : public QWidget {
  Q_OBJECT
 public:
  explicit RoomSceneView(QWidget* parent = nullptr);
  // A new frame: the world and seats, and the members' newer reactions.
  void setFrame(RoomSceneFrame frame);
  // One tick of the ambient animation: one step of the motion (the scene's
  // particles and the reactions always, the grid's while the view is hidden,
  // that is while the grid layout shows), then a repaint of the shown layout.
  void setAmbient(double value);
  const RoomSceneFrame& frame() const { return frame_; }
  const SceneMotion& motion() const { return motion_; }
  // Paints the grid particles behind the desk grid of gridArea, over its
  // whole viewport and ignoring the pointer; with an opaque backdrop
  // (setBackdrop, the page's) it paints that beneath them as well, so their
  // steps repaint no widget beneath.
  void attachGridBackdrop(QAbstractScrollArea* gridArea);
  // The region of the scene's last repaint request (widget coordinates).
  const QRegion& lastRepaintRegion() const { return lastRepaint_; }
  // The page's backdrop (a diagonal gradient over the view's rect), painted
  // around and under the scene; unset: the view paints the scene only.
  void setBackdrop(const QColor& start, const QColor& end);

  // The viewer's transformation (scene → widget). Kept while the screen lives.
  const QTransform& sceneTransform() const { return transform_; }
  void setSceneTransform(const QTransform& transform);
  double zoom() const { return transform_.m11(); }
  // Zooms by factor around a widget point, within the viewer's limits.
  void zoomAt(const QPointF& widgetPos, double factor);
  // The seat index under a widget point, or -1.
  int seatAt(const QPointF& widgetPos) const;
  // The scene rectangle of seat i's hit area (its avatar and name tag).
  static QRectF seatBox(int seatIndex);
  static QRectF seatWarningBox(int seatIndex);
  // The scene rectangles a seat's picture and its sleeping Zzz take.
  static QRectF seatLabelBox(int seatIndex);
  static QRectF seatZzzBox(int seatIndex);
  // The scene rectangle the sleeping Zzz takes at one ambient value.
  static QRectF seatZzzTextBox(int seatIndex, double ambient);

 Q_SIGNALS:
  void seatTapped(const QString& uid);
  void seatLongPressed(const QString& uid);
  void warningTapped(const QString& uid);
  // The area's size changed: the screen fits the scene after the frame.
  void viewportResized(const QSize& size);

 public:
  // An image of at most 256 distinct pixels, one byte per pixel into its palette.
  struct PalettedImage {
    QSize size;  // empty: not made (more distinct pixels)
    std::vector<uchar> indices;  // rows of size.width()
    std::array<quint32, 256> palette{};
    std::array<quint32, 256> inverseAlpha{};  // 255 − each palette pixel's alpha
    bool make(const QImage& image);
  };

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The backdrop, the scene and the seats where they meet visible (scene units).
  void paintScenePart(QPainter& p, const QRectF& visible);
  RoomSceneInput sceneInput(const QRectF& visible) const;
  // The seats' pictures and the sleeping seats' Zzz where they meet visible.
  void paintSeatsPart(QPainter& p, const QRectF& visible);
  // The still frame: the backdrop with the scene's still layers composed once
  // in the device pixels the view paints into (the backing store's format),
  // so a frame copies it where something moved and paints only the layers
  // above it there. Made again when the view's size, the transformation, the
  // world, the seats, the tint or the backdrop change; while the scene is
  // panned or zoomed (the transformation changed within the last ticks) the
  // view paints every layer live instead.
  //
  // Most of a frame's changed area holds no particle, reaction, Zzz or moving
  // decor: there the frame copies the seated still (the still layers with the
  // vignette, tint and seats over them). Only the small rects where something
  // moving lies are painted layer by layer: the lit still (or, where the
  // moving decor lies, the still under it, the decor and the light), the
  // particles and reactions, the shade, the seats and the Zzz.
  struct StillKey {
    QSize size;
    double dpr = 0;
    QTransform transform;
    QString world;
    size_t seats = 0;
    QRgb tint = 0, backdropStart = 0, backdropEnd = 0;
    QImage::Format format = QImage::Format_Invalid;
    friend bool operator==(const StillKey&, const StillKey&) = default;
  };
  struct StillFrame {
    StillKey key;
    QRect deviceRect;    // the scene's device pixels within the view
    QRectF logicalRect;  // the same in the view's coordinates
    QRect decorDevice;   // the device pixels of under and light: around the moving decor
    QImage under;        // backdrop and the still layers under the moving decor (at decorDevice)
    QImage light;        // the light alone, transparent elsewhere (at decorDevice)
    QImage underLit;     // backdrop, still layers and light
    QImage shade;        // the vignette and tint alone (transparent elsewhere); null when paletted
    PalettedImage shadePaletted;  // the same, paletted (when it has few enough distinct pixels)
    QImage shaded;       // underLit with the shade over it
    QImage seated;       // shaded with the seats over it
    std::vector<QString> seatedKeys;  // the seats' pictures the seated still shows
    QImage seatedBarred;  // seated under a layer's barrier (while one is open)
    QRgb barrier = 0;     // that barrier's colour
  };
  bool prepareStillFrame(QPainter& p);
  // The seated still again where a seat's picture changed.
  void prepareSeatedFrame();
  // Every seat's picture, in seat order (p paints in scene coordinates).
  void paintSeatPictures(QPainter& p);
  // Draws each seat's picture where it meets one of rects, in seat order, and
  // the sleeping seats' Zzz into target, whose corner lies at the view's
  // device pixel targetAt (p paints into it, in the view's coordinates mapped by base).
  void paintSeatsOver(QPainter& p, const std::vector<QRect>& rects, const QTransform& base, QImage& target,
                      const QPoint& targetAt);
  std::vector<QRect> seatRectsMet_;  // paintSeatsOver's rects that meet a seat
  // The window's only open layer when its barrier is settled and the view
  // paints into the window's backing store: the view then composes the
  // barrier into its frame where no other widget paints over it.
  ui::ModalLayer* barrierLayer(QPainter& p) const;
  std::vector<QRect> paintedOverBy() const;  // what other widgets paint over this view
  // The disjoint rects where something moving lies (view coordinates);
  // decor: those that hold some of the moving decor.
  struct LiveRect {
    QRect rect;
    bool decor = false;
  };
  // The live rects composed in target (its corner at the view's device pixel
  // targetAt: liveFrame_, or the window's own pixels), with a barrier over
  // them when it is valid; returns the rects that meet over, for the barrier
  // to be filled over them on the window's pixels but where over is. What
  // moves is painted over the rects' bounds: every pixel it touches lies in
  // one of them, but the moving decor is painted over all of its bounds.
  std::vector<QRect> composeLiveRects(QImage& target, const QPoint& targetAt, const std::vector<LiveRect>& live,
                                      const QColor& barrier, const std::vector<QRect>& over);
  QImage liveFrame_;  // where the live rects are composed, at the scene's device rect
  void liveRects(std::vector<LiveRect>& rects) const;
  mutable std::vector<char> liveCells_;  // liveRects' marks, all unmarked between its calls
  struct LiveSpan {
    int row, left, right;  // a box's cells in one row of liveCells_
  };
  struct LiveScratch {  // liveRects' working lists, kept from frame to frame
    std::vector<LiveSpan> spans, sorted;
    std::vector<int> rowStart, rowFill;
    std::vector<LiveRect> open, runs, next;
  };
  mutable LiveScratch liveScratch_;
  // Draws the rect of a still image (composed at the scene's device rect, or
  // at deviceAt) onto the view's pixels of r, pixel for pixel.
  void drawStillRect(QPainter& p, const QImage& image, const QRect& r, const QPoint& deviceAt) const;
  // The scene boxes of what moves this tick (particles, reactions, the
  // sleeping seats' Zzz), without the moving decor.
  std::vector<QRectF> movingBoxes() const;
  std::vector<LiveRect> live_;  // this paint's rects that hold something moving (view coordinates)
  std::vector<QString> seatKeys_;  // each seat's seatPictureKey
  StillFrame still_;
  int ticksSinceTransform_ = 0;
  // The two halves of a seat's picture: the glow, mascot, chip, badge and
  // warning mark, then the name tag with the time over them.
  static void paintSeatAvatar(QPainter& p, int index, const SeatView& seat);
  // The name tag: its box, the name and the time, in scene units; its
  // background with the name, and the time over them.
  struct SeatTag {
    QString name, clock;
    QFont nameFont, clockFont;
    QRectF box, clockBox;
  };
  static SeatTag seatTag(int index, const SeatView& seat);
  static void paintSeatTagBack(QPainter& p, const SeatView& seat, const SeatTag& tag);
  static void paintSeatTagTime(QPainter& p, const SeatView& seat, const SeatTag& tag);
  static void paintSeatZzz(QPainter& p, int index, double ambient);
  // The same, with sceneDirectImage(p, directArea) found for p's present state.
  static void paintSeatZzz(QPainter& p, int index, double ambient, QImage* direct, const QRect& directArea);
  // A seat's still parts (glow, mascot, level chip, tier badge, warning mark,
  // name tag), painted into a picture once per look and device scale: emoji
  // text is slow to lay out, and a frame draws nine seats.
  struct SeatPicture {
    QString key;  // seatPictureKey
    double scale = 0, dpr = 0;
    QImage image;
    std::vector<std::pair<int, int>> spans;  // each row's columns that are not transparent
    // The avatar half alone, kept while only the time moves (once a second
    // for a studying member): the picture is a copy of it with the tag over.
    QString avatarKey;
    QImage avatar;
    // The avatar with the tag's background and name over it (all but the
    // time), and its rows' spans, kept while the tag's look and width stay.
    QString tagKey;
    QImage tagged;
    std::vector<std::pair<int, int>> taggedSpans;
    QRectF box;  // scene coordinates
  };
  const SeatPicture& seatPicture(int index, const SeatView& seat, double scale, double dpr) const;
  // What a seat's picture shows (its name, time, mascot, level, tier and marks).
  static QString seatPictureKey(const SeatView& seat);
  static QString seatAvatarKey(const SeatView& seat);
  // What moves from one frame to the next (particles, reactions, the moving
  // wall decor, the sleeping seats' Zzz), in widget coordinates, coarsened to
  // tiles so that the region stays simple.
  QRegion movingRegion() const;
  static constexpr int kMovingBandRows = 2, kMovingJoinGap = 4;  // movingRegion's rows a band and tiles joined over
  mutable std::vector<char> movingTiles_;  // movingRegion's marks
  mutable std::vector<QRect> movingRects_;
  // The moving region after the last tick (what was painted then), while nothing else changed.
  std::optional<QRegion> movedRegion_;
  // The grid backdrop's particles, in its own coordinates.
  QRegion gridParticleRegion() const;
  // What the window's open dialogs and sheets cover of this view with opaque
  // pixels (view coordinates): nothing beneath them is painted again. Each
  // layer's content is looked at once per size for the rows it fills wholly.
  QRegion coveredByLayers(QWidget* area) const;
  struct LayerCover {
    QPointer<QWidget> content;
    QSize size;
    QRect opaque;  // in the content's coordinates
  };
  mutable std::vector<LayerCover> layerCovers_;
  mutable std::vector<SeatPicture> seatPictures_;
  QRegion lastRepaint_;
  RoomSceneFrame frame_;
  SceneMotion motion_;
  QHash<QString, qint64> lastReactionAt_;  // uid -> timestamp of the newest reaction shown
  SceneRandom random_ = SceneRandom::fromPlatform();  // the motion's steps and the new reactions
  QPointer<QWidget> gridBackdrop_;
  QTransform transform_;
  QColor backdropStart_, backdropEnd_;
  SeatPressDetector press_;
  QPointF lastDrag_;
  bool dragging_ = false;
  // A focus target over each seat's hit area, in reading order: Tab walks the
  // seats, Enter or Space opens what a tap opens. Placed again when the seats
  // or the transformation change (moved).
  void placeSeatTargets(bool moved);
  std::vector<QWidget*> seatTargets_;
};

}  // namespace orv
