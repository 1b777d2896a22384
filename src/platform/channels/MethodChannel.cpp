/*
 * Keeps one process-wide map from channel name to handler. A MethodChannel holds only its name, so
 * a handler outlives the object that installed it, and two objects of the same name share one
 * handler.
 */
#include "platform/channels/MethodChannel.h"

#include <QHash>
#include <exception>

#include "common/Diagnostics.h"

namespace orv::channels {

namespace {
// Built on first use, so a handler can be installed even during static initialization.
QHash<QString, MethodCallHandler>& handlers() {
  static QHash<QString, MethodCallHandler> map;
  return map;
}
}  // namespace

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  if (handler)
    handlers().insert(name_, std::move(handler));
  else
    handlers().remove(name_);
}

bool MethodChannel::hasHandler() const { return handlers().contains(name_); }

QVariant MethodChannel::dispatch(const QString& channel, const MethodCall& call) {
  const auto it = handlers().constFind(channel);
  if (it == handlers().constEnd()) return {};
  // Copy: the handler may replace itself while it runs.
  const MethodCallHandler handler = it.value();
  try {
    return handler(call);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Method channel ") + channel + QStringLiteral(" error: "), e);
  } catch (...) {
    debugLine(QStringLiteral("Method channel ") + channel + QStringLiteral(" error: unknown error"));
  }
  return {};
}

}  // namespace orv::channels
