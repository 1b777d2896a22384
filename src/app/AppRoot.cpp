#include "app/AppRoot.h"

#include "app/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/ScreenGuard.h"
#include "platform/auth/AuthService.h"
#include "settings/ThemeProvider.h"

namespace orv {

UserDocumentStream cloudUserDocumentStream() {
  // CLOUD: subscribe through DocumentStore::instance()->listenDocument("users/" + uid)
  // once the store implementation is on main; until then there is no stream and
  // a signed-in user sees the loading page.
  return {};
}

AppRoot::AppRoot(AppContext& context, RootScreens screens, UserDocumentStream userDocuments, QWidget* parent)
    : QWidget(parent), context_(context), screens_(std::move(screens)), userDocuments_(std::move(userDocuments)) {
  setObjectName(QStringLiteral("appRoot"));
  setAutoFillBackground(true);
  // The root view is the first reader of ThemeProvider (and of AuthProvider).
  ThemeProvider& theme = context_.theme();
  connect(&theme, &ThemeProvider::changed, this, &AppRoot::applyTheme);
  applyTheme();
  // ACCOUNT: follow AuthProvider's notifications here once it is registered
  // (context_.auth()); until then the gate follows the account service's
  // state stream directly.
  if (auto* auth = auth::AuthService::instance())
    connect(auth, &auth::AuthService::authStateChanged, this, &AppRoot::rebuildGate);
  rebuildGate();
}

AppRoot::~AppRoot() {
  if (auto stop = std::exchange(unsubscribe_, {})) stop();
}

void AppRoot::applyTheme() {
  const ThemeProvider& theme = context_.theme();
  ui::applyAppTheme(theme.selectedStyle(), theme.currentAccent());
  update();
}

void AppRoot::rebuildGate() {
  auto* auth = auth::AuthService::instance();
  const auto user = auth ? auth->currentUser() : std::nullopt;
  if (auto stop = std::exchange(unsubscribe_, {})) stop();
  if (!user) {
    lastDoc_.reset();
    uid_.clear();
    showBranch(Branch::SignIn);
    return;
  }
  if (user->uid != uid_) lastDoc_.reset();  // another user's document is no answer for this one
  uid_ = user->uid;
  // Until the first delivery of the new subscription the last document stays shown.
  routeByUserDocument();
  if (userDocuments_) {
    unsubscribe_ = userDocuments_(
        uid_, this,
        [this](const UserDocument& doc) {
          lastDoc_ = doc;
          routeByUserDocument();
        },
        [this] {
          // A failed stream holds no document: the loading page stays until the gate is rebuilt.
          lastDoc_.reset();
          routeByUserDocument();
        });
  }
}

void AppRoot::routeByUserDocument() {
  if (!lastDoc_) {
    showBranch(Branch::Loading);
    return;
  }
  const QString username = lastDoc_->exists ? lastDoc_->username : QString();
  if (username.isEmpty()) {
    showBranch(Branch::Onboarding);
    return;
  }
  // ROOMS: read RoomProvider here (context_.rooms(), which brings TimerProvider,
  // MascotProvider and StudyDataProvider with it) and, after the next frame,
  // call its setUserName(username) when the name is not empty and differs from
  // the one it holds. Scheduled again at every rebuild of this branch.
  showBranch(Branch::Home);
}

void AppRoot::showBranch(Branch branch) {
  if (branch == branch_ && view_) return;
  if (view_) {
    ui::markDisposed(view_);
    view_->hide();
    view_->deleteLater();
  }
  branch_ = branch;
  std::function<QWidget*()> make;
  switch (branch) {
    case Branch::SignIn: make = screens_.signIn; break;
    case Branch::Loading: make = screens_.loading; break;
    case Branch::Onboarding: make = screens_.onboarding; break;
    case Branch::Home: make = screens_.home; break;
    case Branch::None: break;
  }
  view_ = make ? make() : nullptr;
  if (view_) {
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
  }
  Q_EMIT branchChanged(branch);
}

void AppRoot::resizeEvent(QResizeEvent*) {
  if (view_) view_->setGeometry(rect());
}

}  // namespace orv
