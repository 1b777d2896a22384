/*
 * Lays a shrinking header and a pinned toolbar over a full-size scroll area. A spacer as high as
 * the expanded header sits at the top of the scrolled content, so the body starts below the header
 * and moves up with it. Everything else follows from the scroll bar's value: each change, like a
 * resize, runs relayout(), which derives the header's height, the content's offset and the
 * toolbar's opacity from it.
 */
#include "common/ui/CollapsingHeader.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/SystemUi.h"

namespace orv::ui {

namespace {
// The toolbar: its background alpha follows the collapse.
class ToolbarBar : public QWidget {
 public:
  explicit ToolbarBar(QWidget* parent) : QWidget(parent) {}
  QColor color;
  double opacity = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = color;
    // The opacity scales the colour's own alpha, so a colour at 0.95 never gets more opaque than
    // that.
    c.setAlphaF(c.alphaF() * opacity);
    p.fillRect(rect(), c);
  }
};
}  // namespace

CollapsingHeaderView::CollapsingHeaderView(int expandedHeight, QWidget* parent)
    : QWidget(parent), expanded_(std::max(expandedHeight, kToolbarHeight)), scroll_(new QScrollArea(this)) {
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  spacer_ = new QWidget(inner);
  spacer_->setFixedHeight(expanded_);
  col->addWidget(spacer_);
  bodyHolder_ = new QWidget(inner);
  auto* bodyCol = new QVBoxLayout(bodyHolder_);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  col->addWidget(bodyHolder_, 1);
  scroll_->setWidget(inner);
  enableDragScrolling(scroll_);

  // Header and toolbar are children of the view, not of the scrolled content, so scrolling does
  // not carry them away.
  header_ = new QWidget(this);
  header_->setAttribute(Qt::WA_TranslucentBackground);
  auto* bar = new ToolbarBar(this);
  bar->color = withAlpha(currentTheme().pageBackground, 0.95);
  toolbar_ = bar;
  toolbar_->setFixedHeight(kToolbarHeight);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
}

void CollapsingHeaderView::setHeaderContent(QWidget* content) {
  // The old content is deleted at once. The new one becomes owned by header_ and needs show(),
  // since setParent() hides a widget.
  delete headerContent_;
  headerContent_ = content;
  if (content) {
    content->setParent(header_);
    content->show();
  }
  relayout();
}

void CollapsingHeaderView::setBody(QWidget* body) {
  auto* col = static_cast<QVBoxLayout*>(bodyHolder_->layout());
  while (QLayoutItem* item = col->takeAt(0)) {
    // takeAt() removes just the layout item, so the widget and the item are each disposed of; the
    // widget goes later, in case one of its own handlers led here.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (body) col->addWidget(body);
}

void CollapsingHeaderView::setToolbarColor(const QColor& color) {
  static_cast<ToolbarBar*>(toolbar_)->color = color;
  toolbar_->update();
}

void CollapsingHeaderView::setExpandedHeight(int height) {
  expanded_ = std::max(height, kToolbarHeight);
  spacer_->setFixedHeight(expanded_);
  relayout();
}

int CollapsingHeaderView::headerHeight() const {
  // With 320 expanded, a scroll of 100 gives 220 and a scroll of 300 stops at 56.
  return std::max(kToolbarHeight, expanded_ - scroll_->verticalScrollBar()->value());
}

double CollapsingHeaderView::collapse() const {
  const int range = expanded_ - kToolbarHeight;
  // Without a range the header counts as collapsed, which avoids dividing by zero and gives the
  // toolbar its full background. With 320 expanded and a height of 220 the result is 100 / 264,
  // about 0.38.
  return range <= 0 ? 1.0 : double(expanded_ - headerHeight()) / range;
}

void CollapsingHeaderView::relayout() {
  scroll_->setGeometry(rect());
  const int h = headerHeight();
  header_->setGeometry(0, 0, width(), h);
  // The expanded content keeps its height and slides up under the toolbar.
  if (headerContent_) headerContent_->setGeometry(0, h - expanded_, width(), expanded_);
  toolbar_->setGeometry(0, 0, width(), kToolbarHeight);
  // The fade starts after a fifth of the collapse: 0.2 gives 0, 0.6 gives 0.5 and 1 gives 1.
  static_cast<ToolbarBar*>(toolbar_)->opacity = std::clamp(collapse() * 1.25 - 0.25, 0.0, 1.0);
  // The order matters: the toolbar is raised last so that it lies over the header content sliding
  // beneath it.
  header_->raise();
  toolbar_->raise();
  toolbar_->update();
}

void CollapsingHeaderView::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace orv::ui
