#include "telemetry/ErrorReporter.h"

#include "common/Diagnostics.h"
#include "platform/telemetry/TelemetrySink.h"

namespace orv {

void reportError(const std::exception& error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys) {
  try {
    auto& sink = TelemetrySink::instance();
    for (const auto& [k, v] : customKeys) sink.setCustomKey(k, v);
    sink.recordError(errorText(error), stack, reason, /*fatal=*/false);
  } catch (...) {
  }
}

void reportError(std::exception_ptr error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys) {
  try {
    auto& sink = TelemetrySink::instance();
    for (const auto& [k, v] : customKeys) sink.setCustomKey(k, v);
    sink.recordError(errorText(error), stack, reason, /*fatal=*/false);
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

}  // namespace orv
