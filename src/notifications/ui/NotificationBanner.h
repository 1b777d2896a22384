#pragma once
// The in-app banner: shows a notification inside the window when no desktop
// notification service took it. A card at the window's top right that hides
// after a few seconds or when clicked; a newer notification replaces it.
#include <QWidget>
#include <memory>

namespace orv {
class ClockTimer;
namespace notify {
class Notifier;
}

class NotificationBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 6000;
  explicit NotificationBanner(QWidget* window);
  ~NotificationBanner() override;

  // Shows banners for what notifier hands over on window (created once per window).
  static NotificationBanner* attach(QWidget* window, notify::Notifier& notifier);

  void showNotification(const QString& title, const QString& body);
  QString title() const { return title_; }
  QString body() const { return body_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QString title_;
  QString body_;
  std::unique_ptr<ClockTimer> hideTimer_;
};

}  // namespace orv
