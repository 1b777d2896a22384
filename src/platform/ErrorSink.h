#pragma once
// Where the platform layers report failures worth a crash report (a preference
// file that cannot be read or written, a cloud store that cannot be opened).
// The layers below telemetry cannot call it, so the app installs a sink that
// forwards to the crash reporter at start-up; without a sink a report is
// dropped (the layer still prints its own diagnostic line).
#include <QList>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <utility>

namespace orv {

// Custom keys in their order; values are plain (text, integer, real, flag).
using ErrorKeys = QList<std::pair<QString, QVariant>>;
using PlatformErrorSink = std::function<void(const std::exception& error, const QString& reason, const ErrorKeys& keys)>;

// Installs the process-wide sink; an empty function removes it.
void setPlatformErrorSink(PlatformErrorSink sink);
// Passes a failure to the sink. Never throws.
void reportPlatformError(const std::exception& error, const QString& reason, const ErrorKeys& keys = {});

}  // namespace orv
