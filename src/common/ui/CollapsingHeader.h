#pragma once
// A vertically scrolling page under a collapsing header: the header starts at
// its expanded height and shrinks while the page scrolls up until only the
// pinned toolbar (56 px) is left; the toolbar's background fades in as the
// header collapses.
//
//   auto* page = new CollapsingHeaderView(320);
//   page->setHeaderContent(avatarColumn);       // the expanded part
//   page->toolbar()->...                         // back arrow and actions
//   page->setBody(sections);                     // the scrolling content
#include <QColor>
#include <QWidget>

class QScrollArea;

namespace orv::ui {

class CollapsingHeaderView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kToolbarHeight = 56;
  explicit CollapsingHeaderView(int expandedHeight, QWidget* parent = nullptr);

  void setHeaderContent(QWidget* content);
  void setBody(QWidget* body);
  QWidget* toolbar() const { return toolbar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  void setToolbarColor(const QColor& color);
  void setExpandedHeight(int height);

  // The header's current height (expanded height down to the toolbar's).
  int headerHeight() const;
  // 0 when expanded, 1 when collapsed to the toolbar.
  double collapse() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  int expanded_;
  QScrollArea* scroll_;
  QWidget* spacer_;
  QWidget* bodyHolder_;
  QWidget* header_;
  QWidget* headerContent_ = nullptr;
  QWidget* toolbar_;
  QColor toolbarColor_;
};

}  // namespace orv::ui
