#pragma once
// A scrollable tab bar aligned to the start: the selected label and the
// indicator under it in the accent colour, the other labels in the text colour
// at half opacity; the indicator slides between tabs. Pair it with a page
// holder (TabView) that shows one page per tab.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace orv::ui {

class TabBar : public QWidget {
  Q_OBJECT
 public:
  explicit TabBar(const QStringList& labels, QWidget* parent = nullptr);

  int currentIndex() const { return current_; }
  // The tab the keyboard marks while the bar has the focus.
  int keyboardIndex() const { return keyTab_; }
  void setCurrentIndex(int index);
  QStringList labels() const { return labels_; }
  // Fonts of the labels: the family and size (selected labels are bold).
  void setLabelFont(const QFont& font);
  void setColors(const QColor& accent, const QColor& text);
  QRect tabRect(int index) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The keyboard: Tab and Shift+Tab step through the tabs before leaving the
  // bar, Enter or Space choose the marked tab, Left and Right choose the next.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ensureVisible(int index);
  QStringList labels_;
  int current_ = 0;
  int keyTab_ = 0;  // the tab the keyboard marks
  QFont font_;
  QColor accent_;
  QColor text_;
  double indicatorX_ = 0;
  double indicatorW_ = 0;
  int scroll_ = 0;
  QVariantAnimation* anim_;
};

// The tab bar over one page at a time; pages are made when their tab is shown
// and disposed when another tab is chosen (keepPages keeps them instead).
class TabView : public QWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(int index)>;
  TabView(const QStringList& labels, PageFactory pages, QWidget* parent = nullptr, bool keepPages = false);
  TabBar* tabBar() const { return bar_; }
  QWidget* currentPage() const { return page_; }

 private:
  void show(int index);
  TabBar* bar_;
  PageFactory pages_;
  bool keep_;
  QWidget* page_ = nullptr;
  QList<QWidget*> kept_;
  class QVBoxLayout* column_;
};

}  // namespace orv::ui
