/*
 * Turns caught errors into one line of text and hands it first to the live captures, then to Qt's
 * logging. Captures register their own address on construction and remove it on destruction, which
 * is why they cannot be copied.
 */
#include "common/Diagnostics.h"

#include <QDebug>
#include <QLoggingCategory>
#include <vector>

#include "common/Errors.h"

Q_LOGGING_CATEGORY(orvDiag, "orvane.diag")

namespace orv {

namespace {
std::vector<DiagnosticsCapture*>& captures() {
  static std::vector<DiagnosticsCapture*> list;
  return list;
}
}  // namespace

void deliverDiagnostic(const QString& line) {
  for (auto* c : captures()) c->lines_.append(line);
}

void debugLine(const QString& line) {
  // Delivered directly, so captures record the line even when the logging category is disabled.
  deliverDiagnostic(line);
  qCDebug(orvDiag).noquote() << line;
}

QString errorText(const std::exception& e) {
  // what() holds only the message; text() falls back to the code, so an AppError with an empty
  // message still yields "permission-denied".
  if (auto* ae = dynamic_cast<const AppError*>(&e)) return ae->text();
  return QString::fromUtf8(e.what());
}

QString errorText(std::exception_ptr e) {
  if (!e) return QString();
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return errorText(ex);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void debugError(const QString& prefix, const std::exception& e) { debugLine(prefix + errorText(e)); }

DiagnosticsCapture::DiagnosticsCapture() { captures().push_back(this); }
DiagnosticsCapture::~DiagnosticsCapture() { std::erase(captures(), this); }

bool DiagnosticsCapture::containsPrefix(const QString& prefix) const {
  for (const auto& l : lines_)
    if (l.startsWith(prefix)) return true;
  return false;
}

}  // namespace orv
