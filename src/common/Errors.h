#pragma once
// Errors thrown by operations. AppError carries a code (for service errors, the
// service's code such as "permission-denied") and the user-facing text; a
// validation failure is an AppError whose text is the message the screen shows.
#include <QString>
#include <stdexcept>

namespace orv {

class AppError : public std::runtime_error {
 public:
  explicit AppError(QString message, QString code = QString())
      : std::runtime_error(message.toStdString()), message_(std::move(message)), code_(std::move(code)) {}
  const QString& message() const { return message_; }
  const QString& code() const { return code_; }
  // What a screen shows: the message, or the code when there is no message.
  QString text() const { return message_.isEmpty() ? code_ : message_; }

 private:
  QString message_;
  QString code_;
};

}  // namespace orv
