#pragma once
// Shown until the user document has arrived: a page of #0A0A14 with a
// circular progress indicator in its centre.
#include <QWidget>

namespace orv {

class LoadingScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingScreen(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orv
