#pragma once
// A wheel picker: a vertical list of items of a fixed height, the selected one
// in the middle (bold), its neighbours fading and shrinking away from it. The
// mouse wheel, dragging and the arrow keys move it; it always comes to rest on
// an item.
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace orv::ui {

class WheelPicker : public QWidget {
  Q_OBJECT
 public:
  explicit WheelPicker(QWidget* parent = nullptr, int itemHeight = 44);

  void setItems(const QStringList& items);
  QStringList items() const { return items_; }
  int currentIndex() const { return current_; }
  // Jumps (animated when shown) to index, clamped to the items.
  void setCurrentIndex(int index, bool animated = false);
  void setTextColor(const QColor& color);
  void setItemFont(const QFont& font);
  int itemHeight() const { return itemHeight_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentIndexChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void animateTo(double offset);
  void settle();
  QStringList items_;
  int itemHeight_;
  int current_ = 0;
  double offset_ = 0;  // scroll position in items (0 = first item centred)
  QColor color_{Qt::white};
  QFont font_;
  QVariantAnimation* anim_;
  bool dragging_ = false;
  double dragStartY_ = 0;
  double dragStartOffset_ = 0;
  double wheelRemainder_ = 0;
};

}  // namespace orv::ui
