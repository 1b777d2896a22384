#pragma once
// A panel that blurs what lies behind it (frosted glass), then paints its fill,
// border and shadow. Inside a dialog, sheet or drawer the backdrop is the
// window content under the overlay; elsewhere set a backdrop source: the
// widget painted under the panel (for example the page background).
//
// The panel leaves shadowMargin() free on every side for its shadow; its
// visible shape is panelRect(). Children go inside panelRect() + padding.
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace orv::ui {

class BlurPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BlurPanel(QWidget* parent = nullptr);

  void setBlurSigma(qreal sigma);
  void setCornerRadius(qreal radius);
  void setFill(const QColor& fill);
  void setBorder(const QColor& color, qreal width);
  void setShadow(const QColor& color, qreal blurRadius, qreal spread);
  void setBackdropSource(QWidget* source);

  int shadowMargin() const;
  QRect panelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateMargins();
  qreal sigma_ = 10;
  qreal radius_ = 20;
  QColor fill_{0x1C, 0x1C, 0x23, 217};
  QColor border_{255, 255, 255, 26};
  qreal borderWidth_ = 1;
  QColor shadow_{0, 0, 0, 0};
  qreal shadowBlur_ = 0;
  qreal shadowSpread_ = 0;
  QPointer<QWidget> source_;
};

}  // namespace orv::ui
