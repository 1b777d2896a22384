/*
 * Builds the sign-up form on top of the shared credential page and runs the account creation. The
 * constructor adds a password hint, a gradient button and a login link to the layout that the base
 * class supplies, and puts a back arrow in the top strip. The button and the inherited submit()
 * both lead to submitSignUp(), which reads the credentials, runs the auth call through runBusy and
 * then shows an error dialog or closes the page.
 */
#include "account/ui/SignUpScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "account/AuthProvider.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv {

namespace {

class BackArrow : public QAbstractButton {
 public:
  explicit BackArrow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Back"));
    setFixedSize(44, 44);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 20));
      p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
    ui::paintIcon(p, ui::Icon::ArrowBack, QRectF(rect()).adjusted(11, 11, -11, -11), Qt::white);
  }
};

// The strip holding the back arrow: at most 440 wide, left padding 24 (8 below 500).
class BackStrip : public QWidget {
 public:
  // The arrow is created with the page as its parent and moves into the strip here, so that move()
  // in resizeEvent works in the strip's coordinates.
  BackStrip(AuthPage* page, QWidget* arrow) : QWidget(page), page_(page), arrow_(arrow) { arrow->setParent(this); }
  QSize sizeHint() const override { return {AuthPage::kContentMaxWidth, 56}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int strip = std::min(width(), AuthPage::kContentMaxWidth);
    // Centres the strip, then adds the padding. With the limit of 440, a width of 1000 gives 280 +
    // 24 = 304 and a width of 400 gives 0 + 8. The step at 500 looks at the page's width, not the
    // strip's.
    const int left = (width() - strip) / 2 + (page_->width() >= 500 ? 24 : 8);
    arrow_->move(left, 8);
  }

 private:
  AuthPage* page_;
  QWidget* arrow_;
};

}  // namespace

SignUpScreen::SignUpScreen(AuthProvider& auth, ThemeProvider& theme, QWidget* parent)
    : CredentialPage(theme, QStringLiteral("Create your account and\nstart your study journey."),
                     {false, QStringLiteral("Create account"), QStringLiteral("Join Orvane Timer and sync your Study Rooms")},
                     parent),
      auth_(auth) {
  setObjectName(QStringLiteral("signUpScreen"));
  form()->setObjectName(QStringLiteral("signUpForm"));
  auto* back = new BackArrow(this);
  back->setObjectName(QStringLiteral("signUpBack"));
  connect(back, &QAbstractButton::clicked, this, &SignUpScreen::close);
  setTopStrip(new BackStrip(this, back));

  QVBoxLayout* v = formLayout();
  v->addSpacing(10);
  auto* advice = new QLabel(QStringLiteral("Use at least 6 characters for your password."), form());
  advice->setObjectName(QStringLiteral("passwordAdvice"));
  advice->setTextFormat(Qt::PlainText);
  advice->setStyleSheet(QStringLiteral("color: rgba(255,255,255,102); font-size: 12px; padding-left: 4px;"));
  v->addWidget(advice);
  v->addSpacing(14);
  auto* create = new AuthGradientButton(QStringLiteral("Create Account"), form());
  create->setObjectName(QStringLiteral("createAccountButton"));
  v->addWidget(create);
  v->addSpacing(12);
  auto* login = new AuthLinkLine(QStringLiteral("Already have an account? "), QStringLiteral("Login"), form());
  login->setObjectName(QStringLiteral("loginLink"));
  v->addWidget(login);

  connect(create, &QAbstractButton::clicked, this, [this] { submitSignUp(); });
  connect(login, &QAbstractButton::clicked, this, &SignUpScreen::close);
  auto recolour = [=, this] {
    create->setColor(accent());
    login->setColor(accent());
  };
  connect(this, &AuthPage::accentChanged, this, recolour);
  // The signal reports later changes, so the first colours are set by hand.
  recolour();
}

void SignUpScreen::close() {
  if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
}

QCoro::Task<void> SignUpScreen::submitSignUp() {
  // A second press or submit during a running request ends here, before the fields are read.
  if (isLoading()) co_return;
  const auto given = credentials();
  if (!given) {
    showAuthErrorDialog(this, QStringLiteral("Please fill all fields"));
    co_return;
  }
  // No length check here: the service refuses a short password ("weak-password").
  std::function<QCoro::Task<void>()> op = [this, given]() -> QCoro::Task<void> {
    co_await auth_.signUpWithEmail(given->first, given->second);
  };
  // The captures of a coroutine lambda live in the function object, not in the coroutine's frame,
  // so op must outlive the call; it is handed over to runBusy.
  const BusyResult r = co_await runBusy(std::move(op));
  if (!r.shown) co_return;  // closed meanwhile: the account is still created
  if (r.failure)
    showAuthErrorDialog(this, r.failure, QStringLiteral("Failed to sign up."));
  else
    close();
}

}  // namespace orv
