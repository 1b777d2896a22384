#include "telemetry/AnalyticsService.h"

#include "platform/telemetry/TelemetrySink.h"

namespace orv {

EventParams AnalyticsService::cleanParams(const EventParams& params) {
  EventParams out;
  for (const auto& [k, v] : params)
    if (v.isValid() && !v.isNull()) out.append({k, v});
  return out;
}

void AnalyticsService::logEvent(const QString& name, const EventParams& params) {
  try {
    QVariantMap map;
    QStringList order;
    for (const auto& [k, v] : cleanParams(params)) {
      map.insert(k, v);
      order.append(k);
    }
    TelemetrySink::instance().logEvent(name, map, order);
  } catch (...) {
  }
}

void AnalyticsService::setUserProperty(const QString& name, const QString& value) {
  try {
    TelemetrySink::instance().setUserProperty(name, value);
  } catch (...) {
  }
}

void AnalyticsService::setAnalyticsUserId(const QString& uid) {
  try {
    TelemetrySink::instance().setAnalyticsUserId(uid);
  } catch (...) {
  }
}

void AnalyticsService::logLogin(const QString& method) { logEvent(QStringLiteral("login"), {{QStringLiteral("method"), method}}); }
void AnalyticsService::logSignUp() { logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), QStringLiteral("email")}}); }

void AnalyticsService::logScreenView(const QString& routeName) {
  try {
    if (!routeName.isEmpty()) TelemetrySink::instance().logScreenView(routeName);
  } catch (...) {
  }
}

void AnalyticsService::setCollectionEnabled(bool enabled) {
  try {
    TelemetrySink::instance().setAnalyticsCollectionEnabled(enabled);
  } catch (...) {
  }
}

}  // namespace orv
