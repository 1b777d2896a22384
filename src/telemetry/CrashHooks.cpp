/*
 * Turns uncaught failures into fatal records through recordFatal. installCrashHooks puts
 * onTerminate and onQtMessage in place and keeps the handlers they displace, which both hooks
 * still call; recordUncaught is called directly instead. Errors thrown while recording are
 * swallowed, so reporting does not replace the original failure.
 */
#include "telemetry/CrashHooks.h"

#include <QtGlobal>
#include <atomic>
#include <exception>

#include "common/Diagnostics.h"
#include "platform/telemetry/TelemetrySink.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {

std::atomic<bool> g_installed{false};
std::terminate_handler g_previousTerminate = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;
thread_local bool t_inTerminate = false;

// The per-thread flag makes a second entry, such as recording that itself terminates, skip to the
// previous handler instead of recursing. abort() covers a missing handler or one that returns.
[[noreturn]] void onTerminate() {
  if (!t_inTerminate) {
    t_inTerminate = true;
    try {
      QString error = QStringLiteral("std::terminate called");
      if (auto current = std::current_exception()) error = QStringLiteral("uncaught exception: ") + errorText(current);
      recordFatal(error, currentStackTrace(2), QStringLiteral("terminate"));
    } catch (...) {
    }
  }
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
  if (type != QtFatalMsg) return;
  try {
    QString where;
    if (context.file)
      where = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line) +
              (context.function ? QStringLiteral(" ") + QString::fromUtf8(context.function) : QString());
    QString stack = currentStackTrace(2);
    if (!where.isEmpty()) stack = where + QLatin1Char('\n') + stack;
    recordFatal(message, stack, QStringLiteral("Qt fatal message"));
  } catch (...) {
  }
}

}  // namespace

bool installCrashHooks() {
  // A second install would save these hooks as their own predecessors and make them call
  // themselves without end; the atomic exchange lets one thread through.
  if (g_installed.exchange(true)) return false;
  g_previousTerminate = std::set_terminate(&onTerminate);
  g_previousMessageHandler = qInstallMessageHandler(&onQtMessage);
  return true;
}

bool recordUncaught(std::exception_ptr error, const QString& where) {
  try {
    QString text = errorText(error);
    if (!where.isEmpty()) text = where + QStringLiteral(": ") + text;
    recordFatal(text, currentStackTrace(2), QStringLiteral("uncaught exception in an event handler"));
  } catch (...) {
  }
  return true;
}

}  // namespace orv
