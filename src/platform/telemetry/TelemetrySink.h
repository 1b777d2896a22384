#pragma once
// Our stand-in for the crash reporter and the analytics service: JSON lines in
// <data>/telemetry/analytics.jsonl and crashes.jsonl, rotated into .1, .2, …
// when a file would grow past its bound, so a developer or a support person can
// read what happened. The last records are also kept in memory (recentEvents,
// recentCrashes) for tests and diagnostics screens.
//
// Nothing here throws or prints, whatever happens to the files; a sink with no
// folder keeps only the in-memory records. Safe to call from any thread (the
// crash hooks may run on another one).
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace orv {

// Ordered name/value pairs (event parameters, crash custom keys).
using TelemetryParams = QList<std::pair<QString, QVariant>>;

struct CrashRecord {
  qint64 timeMs = 0;
  bool fatal = false;
  QString error;
  QString stack;
  QString reason;
  QString userId;
  TelemetryParams keys;  // the custom keys set so far, in the order they were first set
  QStringList log;       // the log lines written before the record
};

struct AnalyticsEvent {
  qint64 timeMs = 0;
  QString name;
  TelemetryParams params;
  QString userId;
};

class TelemetrySink {
 public:
  explicit TelemetrySink(QString folder = QString());
  TelemetrySink(const TelemetrySink&) = delete;
  TelemetrySink& operator=(const TelemetrySink&) = delete;

  static TelemetrySink& instance();
  static void setInstance(TelemetrySink* sink);  // not owned; nullptr = the default (no folder)

  void setFolder(const QString& folder);
  QString folder() const;
  // Bound of each file before it rotates, and how many rotated files are kept.
  void setMaxFileBytes(qint64 bytes);
  void setMaxRotatedFiles(int count);

  // Crash reporting. A custom key takes a plain value (text, integer, real or
  // flag); anything else, or an empty key, is refused (false). Keys stay set
  // for every later report, as with the real crash reporter; past 64 keys new
  // ones are ignored.
  void setCrashCollectionEnabled(bool on);
  bool crashCollectionEnabled() const;
  bool setCustomKey(const QString& key, const QVariant& value);
  void setCrashUserId(const QString& uid);
  QString crashUserId() const;
  void recordError(const QString& error, const QString& stack, const QString& reason, bool fatal);
  // The crash reporter's log: one text line per call, kept (the last 64) and
  // attached to every later crash record.
  void logLine(const QString& text);
  QStringList recentLogLines() const;

  // Analytics. An event name must be 1 to 40 letters, digits and "_", start
  // with a letter and not use a reserved prefix ("firebase_", "google_",
  // "ga_"); parameter values must be texts, integers, reals or flags. Anything
  // else is rejected (false) and not logged.
  void setAnalyticsCollectionEnabled(bool on);
  bool analyticsCollectionEnabled() const;
  void setAnalyticsUserId(const QString& uid);
  QString analyticsUserId() const;
  void setUserProperty(const QString& name, const QString& value);
  QString userProperty(const QString& name) const;
  bool logEvent(const QString& name, const TelemetryParams& params);
  bool logEvent(const QString& name, const QVariantMap& params, const QStringList& paramOrder);
  // Logged as the event "screen_view" with "screen_name" and "screen_class".
  void logScreenView(const QString& screenName);

  QList<AnalyticsEvent> recentEvents() const;
  QList<CrashRecord> recentCrashes() const;
  void clearRecent();

  QString analyticsFile() const;
  QString crashFile() const;

 private:
  void append(const QString& file, const QByteArray& line);
  QString fileIn(const char* name) const;

  mutable QRecursiveMutex mutex_;
  QString folder_;
  qint64 maxBytes_ = 2 * 1024 * 1024;
  int maxRotated_ = 3;
  bool crashOn_ = true;
  bool analyticsOn_ = true;
  QString crashUid_;
  QString analyticsUid_;
  TelemetryParams customKeys_;
  QStringList logLines_;
  QVariantMap userProperties_;
  QList<AnalyticsEvent> events_;
  QList<CrashRecord> crashes_;
};

// A stack trace of the calling thread, one frame per line (binary, offset and
// address; symbolise with addr2line). skip drops the innermost frames.
QString currentStackTrace(int skip = 1);

}  // namespace orv
