#pragma once
// The welcome and sign-in screen, shown by the root view while nobody is
// signed in: e-mail and password, "Forgot password?", Google, and the line
// that opens the sign-up page. It never navigates after a sign-in: the root
// view replaces it when AuthProvider reports the user.
#include "account/ui/AuthWidgets.h"

namespace orv {

class AuthProvider;

class LoginScreen : public CredentialPage {
  Q_OBJECT
 public:
  LoginScreen(AuthProvider& auth, ThemeProvider& theme, QWidget* parent = nullptr);

  QCoro::Task<void> submitEmailSignIn();
  QCoro::Task<void> submitGoogleSignIn();
  void showPasswordResetDialog();
  void openSignUp();

 protected:
  void submit() override { submitEmailSignIn(); }

 private:
  QCoro::Task<void> sendResetLink(QString email);
  AuthProvider& auth_;
  ThemeProvider& theme_;
};

}  // namespace orv
