#pragma once
// The home shell's side navigation rail: 88 px wide (0 when hidden, animated
// over 400 ms), the style's vertical gradient, a 1 px accent line on its right
// edge, the logo tile and the four destinations "Timer", "Rooms", "Rank",
// "Recall".
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace orv {

class NavigationRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 88;
  explicit NavigationRail(QWidget* parent = nullptr);

  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  // Hides (width 0) or shows (width 88) the rail, animated.
  void setRailHidden(bool hidden, bool animate = true);
  bool isRailHidden() const { return hidden_; }
  QStringList labels() const { return labels_; }
  // The tile of destination index, in rail coordinates.
  QRect destinationRect(int index) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void destinationSelected(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QStringList labels_;
  int selected_ = 0;
  int hover_ = -1;
  bool hidden_ = false;
  double width_ = kWidth;
  std::vector<double> highlight_;  // 0..1 per destination (animated)
  QVariantAnimation* widthAnim_;
  QVariantAnimation* highlightAnim_;
  std::vector<double> highlightFrom_;
};

}  // namespace orv
