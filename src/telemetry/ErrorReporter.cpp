/*
 * Forwards errors to TelemetrySink and swallows whatever is thrown on the way, so callers can
 * report from failure paths. The reportError overloads reduce their error to text and share
 * report(), while recordFatal goes to the sink directly with neither custom keys nor a substitute
 * stack.
 */
#include "telemetry/ErrorReporter.h"

#include "common/Diagnostics.h"
#include "platform/ErrorSink.h"
#include "platform/telemetry/TelemetrySink.h"

namespace orv {

namespace {
void report(const QString& text, const QString& stack, const QString& reason, const CustomKeys& customKeys) {
  auto& sink = TelemetrySink::instance();
  // Stops at the first refused key; the ones before it have already been handed to the sink.
  for (const auto& [k, v] : customKeys)
    if (!sink.setCustomKey(k, v)) return;
  sink.recordError(text, stack.isEmpty() ? currentStackTrace(3) : stack, reason, /*fatal=*/false);
}
}  // namespace

void reportError(const std::exception& error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys) {
  try {
    report(errorText(error), stack, reason, customKeys);
  } catch (...) {
  }
}

void reportError(std::exception_ptr error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys) {
  // errorText runs inside the try too, so a failure to describe the exception is also contained.
  try {
    report(errorText(error), stack, reason, customKeys);
  } catch (...) {
  }
}

void reportError(const QString& error, const QString& stack, const QString& reason, const CustomKeys& customKeys) {
  try {
    report(error, stack, reason, customKeys);
  } catch (...) {
  }
}

void recordFatal(const QString& error, const QString& stack, const QString& reason) {
  try {
    TelemetrySink::instance().recordError(error, stack, reason, /*fatal=*/true);
  } catch (...) {
  }
}

void setCrashUserId(const QString& uid) {
  try {
    TelemetrySink::instance().setCrashUserId(uid);
  } catch (...) {
  }
}

void setCrashCollectionEnabled(bool enabled) {
  try {
    TelemetrySink::instance().setCrashCollectionEnabled(enabled);
  } catch (...) {
  }
}

void reportPlatformErrorsAsCrashes() {
  // The empty stack makes report() take the stack at the point where this callback runs.
  setPlatformErrorSink([](const std::exception& error, const QString& reason, const ErrorKeys& keys) {
    reportError(error, QString(), reason, keys);
  });
}

}  // namespace orv
