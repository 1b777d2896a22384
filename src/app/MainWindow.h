#pragma once
// The application's one window ("Orvane Timer"): the route stack with the root
// view at its bottom, and the overlays (dialogs, sheets, drawers, snack
// messages) drawn inside it. Its visibility feeds the app lifecycle.
#include <QWidget>

namespace orv {

class Navigator;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  static MainWindow* instance();
  Navigator* navigator() const { return navigator_; }
  void setRootView(QWidget* root);
  // Brings the window to the front (a second launch forwarded to this one).
  void raiseAndActivate();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Navigator* navigator_;
};

}  // namespace orv
