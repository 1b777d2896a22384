/*
 * Builds the sign-in form below the e-mail and password card and runs its three account
 * operations: e-mail sign-in, Google sign-in and sending a password reset link. Each operation is
 * a coroutine that wraps one call on the shared auth_ object in a closure and hands it to runBusy,
 * which swaps the form for the spinner and returns the outcome instead of throwing. The result is
 * reported only if the page is still shown. The reset address comes from a small dialog that
 * closes itself before the request starts.
 */
#include "account/ui/LoginScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/AuthProvider.h"
#include "account/ui/SignUpScreen.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv {

namespace {

// "Reset Password": one e-mail field, "Cancel" and "Send Link".
class ResetPasswordDialog : public QWidget {
 public:
  // Takes the address to start with and the callback that receives the trimmed address. The
  // callback runs at most once per successful submit, and not at all on Cancel.
  ResetPasswordDialog(const QString& email, std::function<void(QString)> send) : send_(std::move(send)) {
    setObjectName(QStringLiteral("resetPasswordDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(400);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 16);
    v->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Reset Password"), this);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    v->addWidget(title);
    field_ = new QLineEdit(email, this);
    field_->setObjectName(QStringLiteral("resetEmailField"));
    field_->setPlaceholderText(QStringLiteral("Enter your email"));
    field_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Border plus padding stays at 13px in both states (1 + 12 normally, 2 + 11 with focus), so
    // the text does not shift when the thicker focus border appears.
    field_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; color: white; border: 1px solid rgba(255,255,255,90);"
        " border-radius: 8px; padding: 12px; font-size: 15px; }"
        "QLineEdit:focus { border: 2px solid palette(highlight); padding: 11px; }"));
    connect(field_, &QLineEdit::returnPressed, this, &ResetPasswordDialog::sendLink);
    v->addWidget(field_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("resetCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: palette(highlight);"
                                         " border: none; padding: 10px 14px; font-weight: 600; }"));
    connect(cancel, &QPushButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
    auto* sendButton = new QPushButton(QStringLiteral("Send Link"), this);
    sendButton->setObjectName(QStringLiteral("resetSendLink"));
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: black; border: none;"
                                       " border-radius: 18px; padding: 10px 20px; font-weight: 600; }"));
    connect(sendButton, &QPushButton::clicked, this, &ResetPasswordDialog::sendLink);
    actions->addWidget(cancel);
    actions->addWidget(sendButton);
    v->addLayout(actions);
  }
  QLineEdit* field() const { return field_; }

 protected:
  // The widget background is translucent, so this rounded rectangle is the whole visible surface
  // and the corners outside it stay clear. QColor built from a plain RGB number is opaque.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x161622));
    p.drawRoundedRect(rect(), 16, 16);
  }

 private:
  // Shared by Enter and the button. An address of spaces only counts as empty after trimming.
  void sendLink() {
    const QString email = field_->text().trimmed();
    if (email.isEmpty()) return;  // the dialog stays open
    // The callback and the address are copied to locals first, so the call after closing does not
    // touch members of a dialog that may be going away.
    auto send = send_;
    ui::closeEnclosingLayer(this);
    send(email);
  }
  std::function<void(QString)> send_;
  QLineEdit* field_;
};

}  // namespace

// The true in the header picks the logo rather than the account tile. Everything added here is a
// child of form(), so it disappears together with the card while an operation runs.
LoginScreen::LoginScreen(AuthProvider& auth, ThemeProvider& theme, QWidget* parent)
    : CredentialPage(theme, QStringLiteral("Track your focus, challenge your study\nbuddy, and build streaks that last."),
                     {true, QStringLiteral("Welcome back"), QStringLiteral("Sign in to your Orvane Timer account")},
                     parent),
      auth_(auth),
      theme_(theme) {
  setObjectName(QStringLiteral("loginScreen"));
  form()->setObjectName(QStringLiteral("loginForm"));
  QVBoxLayout* v = formLayout();
  auto* forgotRow = new QHBoxLayout;
  forgotRow->addStretch(1);
  auto* forgot = new QPushButton(QStringLiteral("Forgot password?"), form());
  forgot->setObjectName(QStringLiteral("forgotPassword"));
  forgot->setCursor(Qt::PointingHandCursor);
  forgotRow->addWidget(forgot);
  v->addSpacing(6);
  v->addLayout(forgotRow);
  v->addSpacing(10);
  auto* login = new AuthGradientButton(QStringLiteral("Login"), form());
  login->setObjectName(QStringLiteral("loginButton"));
  v->addWidget(login);
  v->addSpacing(10);
  v->addWidget(new OrDivider(form()));
  v->addSpacing(18);
  auto* google = new GoogleSignInButton(form());
  google->setObjectName(QStringLiteral("googleButton"));
  v->addWidget(google);
  v->addSpacing(18);
  auto* signUp = new AuthLinkLine(QStringLiteral("Don't have an account? "), QStringLiteral("Sign Up"), form());
  signUp->setObjectName(QStringLiteral("signUpLink"));
  v->addWidget(signUp);

  connect(forgot, &QPushButton::clicked, this, &LoginScreen::showPasswordResetDialog);
  // The returned task is dropped on purpose: a QCoro task starts at once and keeps running without
  // its handle. Failures therefore have to be reported inside the coroutine, since no caller
  // awaits them.
  connect(login, &QAbstractButton::clicked, this, [this] { submitEmailSignIn(); });
  connect(google, &QAbstractButton::clicked, this, [this] { submitGoogleSignIn(); });
  connect(signUp, &QAbstractButton::clicked, this, &LoginScreen::openSignUp);
  // Captures the widget pointers by value because the closure outlives the constructor. The
  // link-style button has no colour setter, so its whole style sheet is rebuilt with the accent as
  // #rrggbb.
  auto recolour = [=, this] {
    login->setColor(accent());
    signUp->setColor(accent());
    forgot->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                         " font-size: 13px; font-weight: 600; padding: 6px 2px; }")
                              .arg(accent().name()));
  };
  connect(this, &AuthPage::accentChanged, this, recolour);
  // The signal covers later accent changes only; this call sets the first colours.
  recolour();
}

QCoro::Task<void> LoginScreen::submitEmailSignIn() {
  // Ignores a second click or Enter while an operation is already running.
  if (isLoading()) co_return;
  // Empty when either row is blank after trimming, so an address with a password of spaces only
  // ends in the snack and no request is made.
  const auto given = credentials();
  if (!given) {
    ui::showSnack(this, QStringLiteral("Please enter email and password"));
    co_return;
  }
  // The closure owns a copy of the credentials, so edits to the rows cannot change a running
  // request. A coroutine lambda reads its captures through the closure object, which must stay
  // alive until the coroutine ends; moving it into runBusy's by-value parameter hands over that
  // job.
  std::function<QCoro::Task<void>()> op = [this, given]() -> QCoro::Task<void> {
    co_await auth_.signInWithEmail(given->first, given->second);
  };
  const BusyResult r = co_await runBusy(std::move(op));
  // Test shown before using this: the user may have left the page during the wait.
  if (r.shown && r.failure) showAuthErrorDialog(this, r.failure, QStringLiteral("Failed to login."));
}

// Follows the same steps as the e-mail sign-in, but needs nothing from the rows.
QCoro::Task<void> LoginScreen::submitGoogleSignIn() {
  if (isLoading()) co_return;
  // A closed account picker ends without a message.
  std::function<QCoro::Task<void>()> op = [this]() -> QCoro::Task<void> { co_await auth_.signInWithGoogle(); };
  const BusyResult r = co_await runBusy(std::move(op));
  if (r.shown && r.failure) showAuthErrorDialog(this, r.failure, QStringLiteral("Failed to sign in with Google."));
}

// Starts the dialog with whatever is in the e-mail row, so a typed address need not be entered
// again; with an empty row the placeholder shows.
void LoginScreen::showPasswordResetDialog() {
  auto* dialog = new ResetPasswordDialog(emailEdit()->text().trimmed(),
                                         [guard = ui::ScreenGuard(this), this](QString email) {
                                           // The dialog calls back later, when this screen may no
                                           // longer exist, so the guard is tested before any
                                           // member is used.
                                           if (guard) sendResetLink(email);
                                         });
  ui::LayerOptions options;
  options.maxWidth = 400;
  // The field gets focus only once the dialog has really been put on screen; otherwise the pointer
  // is not touched.
  if (ui::showDialog(this, dialog, options)) {
    dialog->field()->setFocus();
  }
}

// Takes the address by value so that the coroutine keeps its own copy after the dialog's callback
// has returned.
QCoro::Task<void> LoginScreen::sendResetLink(QString email) {
  std::function<QCoro::Task<void>()> op = [this, email]() -> QCoro::Task<void> {
    co_await auth_.sendPasswordReset(email);
  };
  const BusyResult r = co_await runBusy(std::move(op));
  // Leaves before either message, as both need this page as their context.
  if (!r.shown) co_return;
  if (r.failure)
    showAuthErrorDialog(this, r.failure);
  else
    ui::showSnack(this, QStringLiteral("Password reset email sent! Check your inbox."));
}

// Passes on the same auth and theme objects, so both screens work on one account state. Without an
// enclosing navigator nothing is created.
void LoginScreen::openSignUp() {
  if (auto* nav = Navigator::of(this))
    nav->push(new SignUpScreen(auth_, theme_), QStringLiteral("SignUpScreen"));
}

}  // namespace orv
