/*
 * Supplies the client for builds without an account picker, which refuses every sign-in.
 */
#include "account/GoogleSignIn.h"

namespace orv {

namespace {
class DesktopGoogleSignIn final : public GoogleSignInClient {
 public:
  QCoro::Task<std::optional<auth::OAuthCredential>> signIn() override {
    throw auth::AuthError(QStringLiteral("operation-not-allowed"),
                          QStringLiteral("Google sign-in is not available on this device."));
    // Never reached, but it makes the function a coroutine, so the error is raised when the task
    // is awaited.
    co_return std::nullopt;
  }
  QCoro::Task<void> signOut() override { co_return; }
};
}  // namespace

std::unique_ptr<GoogleSignInClient> makeDesktopGoogleSignIn() { return std::make_unique<DesktopGoogleSignIn>(); }

}  // namespace orv
