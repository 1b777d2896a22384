#pragma once
// Keep-screen-awake through the desktop's screensaver inhibit on the session
// bus (org.freedesktop.ScreenSaver). Requests are sent without waiting; where
// no such service runs nothing happens and nothing is printed.
#include <QObject>

namespace orv {

class ScreenAwake : public QObject {
  Q_OBJECT
 public:
  static ScreenAwake& instance();

  // Asks for the inhibit once; further calls while it is held do nothing.
  void enable();
  // Releases a held inhibit.
  void disable();
  bool isRequested() const { return requested_; }
  // True once the service handed out an inhibit cookie.
  bool isHeld() const { return cookie_ != 0; }

 private:
  explicit ScreenAwake(QObject* parent = nullptr);
  bool requested_ = false;
  bool pending_ = false;
  uint cookie_ = 0;
};

}  // namespace orv
