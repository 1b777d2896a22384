/*
 * Forwards analytics calls to the shared telemetry sink, with a catch-all around each sink call so
 * that a failure there never reaches the caller. Navigation events take a longer path: the
 * observer passes page routes to logScreenView, which drops empty names before the sink is asked.
 */
#include "telemetry/AnalyticsService.h"

#include "platform/telemetry/TelemetrySink.h"

namespace orv {

// Zero, false and other valid values that are not null are kept; only absent ones go.
EventParams AnalyticsService::cleanParams(const EventParams& params) {
  EventParams out;
  for (const auto& [k, v] : params)
    if (v.isValid() && !v.isNull()) out.append({k, v});
  return out;
}

void AnalyticsService::logEvent(const QString& name, const EventParams& params) {
  try {
    // Cleaning and fetching the sink happen inside the try as well, so their exceptions are also
    // swallowed.
    TelemetrySink::instance().logEvent(name, cleanParams(params));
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

void AnalyticsService::logLogin(const QString& method) {
  logEvent(QStringLiteral("login"), {{QStringLiteral("method"), method}});
}
void AnalyticsService::logSignUp() {
  logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), QStringLiteral("email")}});
}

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

namespace {
// Shared by push, pop and replace; for a pop the route is the one that becomes visible again, not
// the one closed.
void reportRoute(const ScreenViewObserver::Route& route) {
  if (route.isPage) AnalyticsService::logScreenView(route.name);
}
}  // namespace

void ScreenViewObserver::didPush(const Route& route) { reportRoute(route); }
void ScreenViewObserver::didPopTo(const Route& revealed) { reportRoute(revealed); }
void ScreenViewObserver::didReplace(const Route& replacement) { reportRoute(replacement); }

ScreenViewObserver& ScreenViewObserver::instance() {
  // Created on the first call and then shared by later ones.
  static ScreenViewObserver observer;
  return observer;
}

// Upper limits are exclusive and tested in rising order: 299 gives "1_5m", 300 gives "5_15m". A
// negative count falls into "lt_1m".
QString durationBucket(qint64 seconds) {
  if (seconds < 60) return QStringLiteral("lt_1m");
  if (seconds < 300) return QStringLiteral("1_5m");
  if (seconds < 900) return QStringLiteral("5_15m");
  if (seconds < 1800) return QStringLiteral("15_30m");
  if (seconds < 3600) return QStringLiteral("30_60m");
  if (seconds < 7200) return QStringLiteral("1_2h");
  return QStringLiteral("gte_2h");
}

}  // namespace orv
