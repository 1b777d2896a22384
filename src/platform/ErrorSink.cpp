/*
 * Holds one process-wide callback and forwards failures to it, swallowing whatever the callback
 * throws.
 */
#include "platform/ErrorSink.h"

namespace orv {

namespace {
PlatformErrorSink& platformErrorSink() {
  static PlatformErrorSink sink;
  return sink;
}
}  // namespace

void setPlatformErrorSink(PlatformErrorSink sink) { platformErrorSink() = std::move(sink); }

void reportPlatformError(const std::exception& error, const QString& reason, const ErrorKeys& keys) {
  const PlatformErrorSink& sink = platformErrorSink();
  // Calling an empty std::function would throw, so without a sink the report ends here.
  if (!sink) return;
  try {
    sink(error, reason, keys);
  } catch (...) {
  }
}

}  // namespace orv
