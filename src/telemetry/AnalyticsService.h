#pragma once
// Analytics: events, user properties, the user id and screen views. Nothing here
// ever fails towards its caller or prints anything: every failure, including
// the service's rejection of an invalid name or value, is swallowed.
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

namespace orv {

// Parameters in their order; a null/invalid QVariant is "absent" and is dropped.
using EventParams = QList<std::pair<QString, QVariant>>;

class AnalyticsService {
 public:
  static void logEvent(const QString& name, const EventParams& params = {});
  static void setUserProperty(const QString& name, const QString& value);
  static void setAnalyticsUserId(const QString& uid);  // empty clears it
  static void logLogin(const QString& method);         // "login" with "method"
  static void logSignUp();                             // "sign_up" with "method" = "email"
  static void logScreenView(const QString& routeName); // nothing for an unnamed route
  static void setCollectionEnabled(bool enabled);
  // The parameters that logEvent would send (nulls dropped, order kept).
  static EventParams cleanParams(const EventParams& params);
};

// Reports screen views as the root view's navigation changes: each time a page
// is pushed, popped back to, or replaces another, a screen view named after the
// page's route name. Unnamed routes and routes that are not full pages
// (dialogs, sheets, pop-up menus) are not reported.
class ScreenViewObserver {
 public:
  struct Route {
    QString name;
    bool isPage = true;
  };
  void didPush(const Route& route);
  void didPopTo(const Route& revealed);
  void didReplace(const Route& replacement);

  // The observer the root view installs (one for the whole run).
  static ScreenViewObserver& instance();
};

inline void setUserProperty(const QString& name, const QString& value) { AnalyticsService::setUserProperty(name, value); }
inline void setAnalyticsUserId(const QString& uid) { AnalyticsService::setAnalyticsUserId(uid); }

// "duration_bucket" of "timer_stopped" for a run's counted seconds: "lt_1m",
// "1_5m", "5_15m", "15_30m", "30_60m", "1_2h" or "gte_2h".
QString durationBucket(qint64 seconds);

}  // namespace orv
