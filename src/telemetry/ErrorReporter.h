#pragma once
// Crash reporting: reportError records a non-fatal report (reason, custom keys,
// stack); it never throws and prints nothing. The sink behind it is a bounded
// JSON-lines file in the data folder (platform/telemetry).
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
void setCrashUserId(const QString& uid);  // empty clears it
void setCrashCollectionEnabled(bool enabled);

}  // namespace orv
