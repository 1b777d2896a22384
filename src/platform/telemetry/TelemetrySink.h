#pragma once
// Our stand-in for the crash reporter and the analytics service: JSON lines in
// <data>/telemetry/analytics.jsonl and crashes.jsonl, rotated when they grow
// past a bound. Nothing here throws; a sink with no folder drops everything.
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orv {

class TelemetrySink {
 public:
  explicit TelemetrySink(QString folder = QString());
  static TelemetrySink& instance();
  static void setInstance(TelemetrySink* sink);  // not owned; nullptr = the default (no folder)

  void setFolder(const QString& folder);
  QString folder() const { return folder_; }
  void setMaxFileBytes(qint64 bytes) { maxBytes_ = bytes; }

  // Crash reporting
  void setCrashCollectionEnabled(bool on) { crashOn_ = on; }
  void setCustomKey(const QString& key, const QVariant& value);
  void setCrashUserId(const QString& uid) { crashUid_ = uid; }
  void recordError(const QString& error, const QString& stack, const QString& reason, bool fatal);

  // Analytics
  void setAnalyticsCollectionEnabled(bool on) { analyticsOn_ = on; }
  void setAnalyticsUserId(const QString& uid) { analyticsUid_ = uid; }
  void setUserProperty(const QString& name, const QString& value);
  void logEvent(const QString& name, const QVariantMap& orderedParams, const QStringList& paramOrder);
  void logScreenView(const QString& screenName);

  QString analyticsFile() const;
  QString crashFile() const;

 private:
  void append(const QString& file, const QByteArray& line);
  QString folder_;
  qint64 maxBytes_ = 2 * 1024 * 1024;
  bool crashOn_ = true;
  bool analyticsOn_ = true;
  QString crashUid_;
  QString analyticsUid_;
  QVariantMap customKeys_;
  QVariantMap userProperties_;
  QMutex mutex_;
};

}  // namespace orv
