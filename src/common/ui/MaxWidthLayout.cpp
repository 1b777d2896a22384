/*
 * A layout for a single child that limits its width on wide windows. setChild puts the widget in
 * through addItem, setGeometry places it with childRect, and heightForWidth applies the same width
 * rule, so the height promised to the parent fits the width the child really gets. MaxWidthBox is
 * a plain widget carrying such a layout.
 */
#include "common/ui/MaxWidthLayout.h"

#include <algorithm>

namespace orv::ui {

MaxWidthLayout::MaxWidthLayout(QWidget* parent, qreal maxWidth, qreal breakpoint)
    : QLayout(parent), maxWidth_(maxWidth), breakpoint_(breakpoint) {
  setContentsMargins(0, 0, 0, 0);
}

MaxWidthLayout::~MaxWidthLayout() { delete item_; }

void MaxWidthLayout::setChild(QWidget* child) {
  // Only the layout item is deleted; the previous widget itself stays alive with its parent.
  delete takeAt(0);
  addWidget(child);
}

void MaxWidthLayout::addItem(QLayoutItem* item) {
  // The layout owns its one item, so a second one replaces the first instead of joining it.
  delete item_;
  item_ = item;
}

QLayoutItem* MaxWidthLayout::itemAt(int index) const { return index == 0 ? item_ : nullptr; }

QLayoutItem* MaxWidthLayout::takeAt(int index) {
  if (index != 0 || !item_) return nullptr;
  return std::exchange(item_, nullptr);
}

QSize MaxWidthLayout::sizeHint() const { return item_ ? item_->sizeHint() : QSize(); }
QSize MaxWidthLayout::minimumSize() const { return item_ ? item_->minimumSize() : QSize(); }

bool MaxWidthLayout::hasHeightForWidth() const { return item_ && item_->hasHeightForWidth(); }

int MaxWidthLayout::heightForWidth(int width) const {
  if (!item_) return 0;
  const int w = width < breakpoint_ ? width : std::min(width, int(maxWidth_));
  return item_->heightForWidth(w);
}

QRect MaxWidthLayout::childRect(const QRect& available) const {
  if (available.width() < breakpoint_) return available;
  const int w = std::min(available.width(), int(maxWidth_));
  int h = available.height();
  // A child that asks for a height of its own keeps it (aligned to the top).
  if (item_ && item_->hasHeightForWidth() && !(item_->expandingDirections() & Qt::Vertical))
    h = std::min(h, item_->heightForWidth(w));
  // With 1000 px available and a maximum of 820, the child starts 90 px from the left.
  return QRect(available.x() + (available.width() - w) / 2, available.y(), w, h);
}

void MaxWidthLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (item_) item_->setGeometry(childRect(contentsRect()));
}

MaxWidthBox::MaxWidthBox(QWidget* child, qreal maxWidth, QWidget* parent, qreal breakpoint)
    : QWidget(parent), layout_(new MaxWidthLayout(this, maxWidth, breakpoint)) {
  layout_->setChild(child);
}

}  // namespace orv::ui
