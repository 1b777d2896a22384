#pragma once
// The ROOM STYLE picker of the settings screen: a 176 px strip with the eight
// styles as tiles in a horizontally scrolling row (drag, or turn the mouse
// wheel), a fade with a chevron over the right edge and the hint
// "← swipe for more themes →" along the bottom. A tap on a tile selects its
// style; a tap on an accent dot selects that style and accent in one step.
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVariantAnimation;

namespace orv {

class ThemeProvider;
struct RoomStyle;

class RoomStyleTile;

class RoomStylePicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 176;
  explicit RoomStylePicker(ThemeProvider& theme, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return scroll_; }
  RoomStyleTile* tile(int index) const;
  int tileCount() const { return int(tiles_.size()); }

  // Scrolls sideways by a wheel turn: the horizontal delta when it is the
  // larger one, else the vertical delta (downwards = to the right), animated
  // over 80 ms and kept within the row.
  void scrollPickerByWheel(QPointF pixelDelta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThemeProvider& theme_;
  QScrollArea* scroll_;
  QWidget* fade_;
  QWidget* hint_;
  std::vector<RoomStyleTile*> tiles_;
  QVariantAnimation* scrollAnim_;
};

// One style: a 140 px card with the style's diagonal gradient, its name, a
// gradient bar and the three accent dots.
class RoomStyleTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 140;
  RoomStyleTile(const RoomStyle& style, ThemeProvider& theme, QWidget* parent = nullptr);

  const RoomStyle& style() const { return style_; }
  bool isSelected() const;
  // The accent dot of index (0..2), in tile coordinates.
  QRectF dotRect(int index) const;
  // What a tap does there (tests drive taps through these).
  void tap();
  void tapDot(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onThemeChanged();
  const RoomStyle& style_;
  ThemeProvider& theme_;
  double selected_ = 0;           // 0..1, animated over 300 ms
  std::array<double, 3> dots_{};  // 0..1 each, animated over 200 ms
  QVariantAnimation* anim_;
  QVariantAnimation* dotAnim_;
  std::array<double, 3> dotsFrom_{};
  double selectedFrom_ = 0;
};

}  // namespace orv
