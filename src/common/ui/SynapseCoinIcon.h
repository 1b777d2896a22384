#pragma once
// The coin of the in-app currency: "assets/images/synapse_coin.png", size x size,
// fitted inside. A simple gold coin is drawn when the image is missing.
#include <QWidget>

namespace orv::ui {

inline constexpr const char kSynapseCoinAsset[] = "assets/images/synapse_coin.png";

class SynapseCoinIcon : public QWidget {
  Q_OBJECT
 public:
  explicit SynapseCoinIcon(qreal size, QWidget* parent = nullptr);
  bool usesFallback() const { return image_.isNull(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_;
  QImage image_;
};

}  // namespace orv::ui
