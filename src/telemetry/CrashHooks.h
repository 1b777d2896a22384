#pragma once
// Process-wide hooks that send uncaught failures to the crash reporter:
// - std::terminate (an exception nobody caught, a throw from noexcept code):
//   a fatal record, then the previous terminate handler;
// - Qt's message handler: every message goes to the previous handler first;
//   fatal messages are then recorded as fatal reports;
// - exceptions escaping event handlers: the application's QApplication::notify
//   override catches them and calls recordUncaught().
#include <QString>
#include <exception>

namespace orv {

// Installs the hooks once per process. The once-flag is tested and set before
// anything else, so only the first call installs (true); later calls return
// false at once.
bool installCrashHooks();

// Records an exception that escaped an event handler as a fatal report with
// the current stack and reports it as handled (returns true): the caller goes
// on instead of terminating. Never throws.
bool recordUncaught(std::exception_ptr error, const QString& where = QString());

}  // namespace orv
