#pragma once
// The sign-up page, pushed over the sign-in screen: e-mail and password, then
// "Create Account". It closes itself once the account exists; by then the root
// view below shows the onboarding.
#include "account/ui/AuthWidgets.h"

namespace orv {

class AuthProvider;

class SignUpScreen : public CredentialPage {
  Q_OBJECT
 public:
  SignUpScreen(AuthProvider& auth, ThemeProvider& theme, QWidget* parent = nullptr);

  QCoro::Task<void> submitSignUp();
  // The back arrow and the "Login" line (also while the spinner shows).
  void close();

 protected:
  void submit() override { submitSignUp(); }

 private:
  AuthProvider& auth_;
};

}  // namespace orv
