#pragma once
// A page filled with the selected room style's gradient (first colour at the
// top, last at the bottom), repainted whenever the theme changes. Screens put
// their content on it (or subclass it) so every page is dark and themed.
#include <QWidget>

namespace orv::ui {

class GradientPage : public QWidget {
  Q_OBJECT
 public:
  explicit GradientPage(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orv::ui
