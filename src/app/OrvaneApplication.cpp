/*
 * Puts a catch-all around Qt's event delivery, so an exception thrown by an event handler ends in
 * a report and does not unwind through the event loop. notify() passes the exception with the
 * event type and receiver class to reportUncaught(), which prints it and then calls the one
 * process-wide handler, if set.
 */
#include "app/OrvaneApplication.h"

#include <QEvent>

#include "common/Diagnostics.h"

namespace orv {

namespace {
// A function-local static is built on first use, so the handler can be set or read regardless of
// static initialisation order.
OrvaneApplication::UncaughtErrorHandler& handler() {
  static OrvaneApplication::UncaughtErrorHandler h;
  return h;
}
}  // namespace

OrvaneApplication::OrvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void OrvaneApplication::setUncaughtErrorHandler(UncaughtErrorHandler h) { handler() = std::move(h); }

void OrvaneApplication::reportUncaught(std::exception_ptr error, const QString& where) {
  try {
    debugLine(QStringLiteral("Uncaught error: ") + errorText(error));
    if (handler()) handler()(error, where);
  } catch (...) {
    // Reporting must never fail towards the event loop.
  }
}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const QString where = QStringLiteral("event %1 to %2")
                              .arg(int(event ? event->type() : QEvent::None))
                              .arg(receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                            : QStringLiteral("(none)"));
    reportUncaught(std::current_exception(), where);
    return false;
  }
}

}  // namespace orv
