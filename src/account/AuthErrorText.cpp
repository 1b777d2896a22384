/*
 * Turns a failed account action into the title and message a screen shows. The exception overload
 * rethrows the error to learn its type. Errors with a code go to one of two code lookups, which
 * fall back on the error's own message and then on the caller's fallback; the rest go to the
 * plain-text overload, which judges by wording.
 */
#include "account/AuthErrorText.h"

#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

namespace {

const QString kAuthTitle = QStringLiteral("Authentication Error");
const QString kConnectionTitle = QStringLiteral("Connection Error");
const QString kServerTitle = QStringLiteral("Server Error");
const QString kIncorrect = QStringLiteral("The email or password you entered is incorrect.");

QString startMessage(const QString& fallback) {
  return fallback.isEmpty() ? QStringLiteral("An unexpected error occurred. Please try again.") : fallback;
}

// A code in the table or the network code gets fixed wording, even when the error carries its own
// message. "weak-password" always gives the table's text; an unlisted code shows own, or start
// when own is empty.
AuthErrorText forAuthCode(const QString& code, const QString& own, const QString& start) {
  struct Row {
    const char* code;
    const char* message;
  };
  static const Row rows[] = {
      {"invalid-credential", "The email or password you entered is incorrect."},
      {"wrong-password", "The email or password you entered is incorrect."},
      {"user-not-found", "No account found with this email."},
      {"user-disabled", "This user account has been disabled."},
      {"too-many-requests", "Too many attempts. Please try again later."},
      {"operation-not-allowed", "This operation is not allowed. Please contact support."},
      {"email-already-in-use", "An account already exists for that email."},
      {"weak-password", "The password provided is too weak. Please use a stronger password."},
      {"invalid-email", "The email address is not valid."},
  };
  for (const Row& r : rows)
    if (code == QLatin1String(r.code)) return {kAuthTitle, QString::fromUtf8(r.message)};
  if (code == QLatin1String("network-request-failed"))
    return {kConnectionTitle, QStringLiteral("Network error. Please check your internet connection.")};
  return {kAuthTitle, own.isEmpty() ? start : own};
}

AuthErrorText forServiceCode(const QString& code, const QString& own, const QString& start) {
  if (code == QLatin1String("permission-denied"))
    return {kServerTitle, QStringLiteral("You do not have permission to perform this action.")};
  if (code == QLatin1String("unavailable"))
    return {kConnectionTitle, QStringLiteral("The service is currently unavailable. Please check your connection.")};
  return {kServerTitle, own.isEmpty() ? start : own};
}

}  // namespace

AuthErrorText authErrorText(const QString& plainError, const QString& fallback) {
  Q_UNUSED(fallback);
  // Tested before the prefix is stripped, and anywhere in the text: "Exception: network down"
  // becomes a connection error and its own wording is not shown.
  if (plainError.contains(QLatin1String("network")) || plainError.contains(QLatin1String("connection")))
    return {kConnectionTitle, QStringLiteral("Please check your internet connection and try again.")};
  QString message = plainError;
  // The prefix is 11 characters with its space, so "Exception: Please fill all fields" shows as
  // "Please fill all fields".
  if (message.startsWith(QLatin1String("Exception: "))) message.remove(0, 11);
  return {QStringLiteral("Oops!"), message};
}

AuthErrorText authErrorText(std::exception_ptr error, const QString& fallback) {
  const QString start = startMessage(fallback);
  // Rethrowing a null exception_ptr is undefined behaviour, so the empty case must return first.
  if (!error) return {QStringLiteral("Oops!"), start};
  try {
    // Handlers are tried from top to bottom, so specific error types must stay above more general
    // ones.
    std::rethrow_exception(error);
  } catch (const auth::AuthError& e) {
    return forAuthCode(e.code(), e.message(), start);
  } catch (const cloud::CloudError& e) {
    return forServiceCode(e.code(), e.message(), start);
  } catch (const AppError& e) {
    // Other services' errors carry a code too (functions, storage).
    if (!e.code().isEmpty()) return forServiceCode(e.code(), e.message(), start);
    // Without a code only the wording is left to judge by.
    return authErrorText(e.message(), fallback);
  } catch (const std::exception& e) {
    return authErrorText(errorText(e), fallback);
  } catch (...) {
    return {QStringLiteral("Oops!"), start};
  }
}

}  // namespace orv
