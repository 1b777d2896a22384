#pragma once
// The application object. Errors that escape an event handler are caught in
// notify() and handed to the uncaught-error handler that start-up installs
// (a fatal crash record); before that they are printed. The event then counts
// as not handled and the app goes on.
#include <QApplication>
#include <exception>
#include <functional>

namespace orv {

class OrvaneApplication : public QApplication {
  Q_OBJECT
 public:
  OrvaneApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  using UncaughtErrorHandler = std::function<void(std::exception_ptr error, const QString& where)>;
  static void setUncaughtErrorHandler(UncaughtErrorHandler handler);
  // Passes an error to the handler (also for errors caught elsewhere, e.g. in
  // a task nobody waits for). Never throws.
  static void reportUncaught(std::exception_ptr error, const QString& where);
};

}  // namespace orv
