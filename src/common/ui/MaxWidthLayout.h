#pragma once
// Keeps wide content readable: below the breakpoint (720 at every use) the
// child takes the whole width unchanged; from the breakpoint on it is at most
// maxWidth wide and centred at the top.
//
//   auto* box = new MaxWidthBox(content, 820);   // or: new MaxWidthLayout(parent, 820)
#include <QLayout>
#include <QWidget>

namespace orv::ui {

inline constexpr int kMaxWidthBreakpoint = 720;

class MaxWidthLayout : public QLayout {
  Q_OBJECT
 public:
  explicit MaxWidthLayout(QWidget* parent, qreal maxWidth, qreal breakpoint = kMaxWidthBreakpoint);
  ~MaxWidthLayout() override;

  void setChild(QWidget* child);
  qreal maxWidth() const { return maxWidth_; }
  // The child's geometry inside the given rectangle.
  QRect childRect(const QRect& available) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return item_ ? 1 : 0; }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 private:
  qreal maxWidth_;
  qreal breakpoint_;
  QLayoutItem* item_ = nullptr;
};

class MaxWidthBox : public QWidget {
  Q_OBJECT
 public:
  MaxWidthBox(QWidget* child, qreal maxWidth, QWidget* parent = nullptr, qreal breakpoint = kMaxWidthBreakpoint);
  MaxWidthLayout* maxWidthLayout() const { return layout_; }

 private:
  MaxWidthLayout* layout_;
};

}  // namespace orv::ui
