#pragma once
// The Google account picker. It hands over the chosen account's tokens as a
// credential for the account service, or nothing when the user closes it.
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/auth/AuthService.h"

namespace orv {

class GoogleSignInClient {
 public:
  virtual ~GoogleSignInClient() = default;
  // Opens the account picker: the account's credential, or none when cancelled.
  virtual QCoro::Task<std::optional<auth::OAuthCredential>> signIn() = 0;
  virtual QCoro::Task<void> signOut() = 0;
};

// The desktop build has no Google account picker: signIn fails with the
// account service's "operation-not-allowed", signOut does nothing.
std::unique_ptr<GoogleSignInClient> makeDesktopGoogleSignIn();

}  // namespace orv
