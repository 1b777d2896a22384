#pragma once
// Crash reporting: reportError sets its custom keys, in order, on the crash
// reporter and then records a non-fatal report (error, stack, reason). When a
// key cannot be set, nothing is recorded. It never throws and prints nothing.
// The sink behind it is a bounded JSON-lines file in the data folder
// (platform/telemetry). Without a stack the caller's own stack is recorded.
#include <QList>
#include <QString>
#include <QVariant>
#include <exception>
#include <utility>

namespace orv {

// Custom keys in their order; values are plain (text, integer, real, flag).
using CustomKeys = QList<std::pair<QString, QVariant>>;

void reportError(const std::exception& error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys = {});
void reportError(std::exception_ptr error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys = {});
void reportError(const QString& error, const QString& stack, const QString& reason,
                 const CustomKeys& customKeys = {});
// A fatal record (the crash hooks use it).
void recordFatal(const QString& error, const QString& stack, const QString& reason);
void setCrashUserId(const QString& uid);  // empty clears it
// Makes the platform layers' failures (platform/ErrorSink.h) non-fatal reports.
void reportPlatformErrorsAsCrashes();
void setCrashCollectionEnabled(bool enabled);

}  // namespace orv
