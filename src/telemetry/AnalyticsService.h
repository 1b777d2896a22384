#pragma once
// Analytics: events, user properties, the user id and screen views. Nothing here
// ever fails towards its caller.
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
  static void logScreenView(const QString& routeName);
  static void setCollectionEnabled(bool enabled);
  // The parameters that logEvent would send (nulls dropped, order kept).
  static EventParams cleanParams(const EventParams& params);
};

inline void setUserProperty(const QString& name, const QString& value) { AnalyticsService::setUserProperty(name, value); }
inline void setAnalyticsUserId(const QString& uid) { AnalyticsService::setAnalyticsUserId(uid); }

}  // namespace orv
