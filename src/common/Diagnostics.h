#pragma once
// One debug line per caught failure, e.g. "NotificationService init error: " + error.
// Lines go through Qt's message handler (category "orvane.diag"), so tests can
// capture and assert the exact text with DiagnosticsCapture.
#include <QString>
#include <QStringList>
#include <exception>

namespace orv {

void debugLine(const QString& line);
// prefix + the error's text; for operations that catch and go on.
void debugError(const QString& prefix, const std::exception& e);
QString errorText(const std::exception& e);
QString errorText(std::exception_ptr e);

// Collects diagnostics lines while alive (tests). Nested captures each see every line.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture();
  ~DiagnosticsCapture();
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;
  const QStringList& lines() const { return lines_; }
  bool contains(const QString& line) const { return lines_.contains(line); }
  bool containsPrefix(const QString& prefix) const;
  void clear() { lines_.clear(); }

 private:
  friend void deliverDiagnostic(const QString&);
  QStringList lines_;
};

}  // namespace orv
