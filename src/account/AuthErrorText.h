#pragma once
// What the sign-in and sign-up screens say about a failure: a title and a
// message, from the account service's error code, another cloud service's
// code, or the error's text.
#include <QString>
#include <exception>

namespace orv {

struct AuthErrorText {
  QString title;
  QString message;
};

// fallback: the message when nothing better is known (default "An unexpected
// error occurred. Please try again.").
AuthErrorText authErrorText(std::exception_ptr error, const QString& fallback = QString());
// A plain text as the error (e.g. "Please fill all fields"): shown as it is
// under "Oops!", or as a connection error when it speaks of one.
AuthErrorText authErrorText(const QString& plainError, const QString& fallback = QString());

}  // namespace orv
