#include "app/AppRoot.h"

#include <QPointer>
#include <QTimer>

#include "account/AuthProvider.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/ThemeProvider.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "rooms/RoomProvider.h"

namespace orv {

UserDocumentStream cloudUserDocumentStream(cloud::DocumentStore* store) {
  QPointer<cloud::DocumentStore> guard(store);
  return [guard](const QString& uid, QObject* context, std::function<void(const UserDocument&)> onNext,
                 std::function<void()> onError) -> std::function<void()> {
    cloud::DocumentStore* store = guard.data();
    if (!store) return {};  // no back end: no delivery, the loading page stays
    auto reg = std::make_shared<cloud::ListenerRegistration>(store->listenDocument(
        cloud::userDocPath(uid), context,
        [onNext](const cloud::DocumentSnapshot& doc) {
          onNext(UserDocument{doc.exists, doc.get(QStringLiteral("username")).toString()});
        },
        [onError](const cloud::CloudError&) { onError(); }));
    return [reg] { reg->remove(); };
  };
}

AppRoot::AppRoot(AppContext& context, QWidget* parent)
    : AppRoot(context, RootScreens::defaults(context), cloudUserDocumentStream(context.services().store), parent) {}

AppRoot::AppRoot(AppContext& context, RootScreens screens, UserDocumentStream userDocuments, QWidget* parent)
    : QWidget(parent), context_(context), screens_(std::move(screens)), userDocuments_(std::move(userDocuments)) {
  setObjectName(QStringLiteral("appRoot"));
  setAutoFillBackground(true);
  // The root view is the first reader of ThemeProvider and AuthProvider.
  ThemeProvider& theme = context_.theme();
  connect(&theme, &ThemeProvider::changed, this, &AppRoot::applyTheme);
  applyTheme();
  connect(&context_.auth(), &AuthProvider::changed, this, &AppRoot::rebuildGate);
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
  const auto user = context_.auth().currentUser();
  if (auto stop = std::exchange(unsubscribe_, {})) stop();
  if (!user) {
    lastDoc_.reset();
    uid_.clear();
    if (branch_ != Branch::SignIn && branch_ != Branch::None) closeRoutesAbove();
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

// Signing out (or deleting the account) leaves nothing of the signed-in
// screens: the pages pushed above the root and the open dialogs, sheets and
// drawers close, so the sign-in screen is what shows.
void AppRoot::closeRoutesAbove() {
  if (auto* nav = Navigator::of(this)) nav->popToRoot();
  if (auto* host = ui::OverlayHost::find(this))
    for (ui::ModalLayer* layer : host->layers()) layer->close();
}

void AppRoot::holdRouting() { held_ = true; }

void AppRoot::releaseRouting() {
  if (!std::exchange(held_, false)) return;
  if (branch_ == Branch::Loading) routeByUserDocument();
}

void AppRoot::routeByUserDocument() {
  const bool waiting = branch_ == Branch::None || branch_ == Branch::Loading;
  if (!lastDoc_ || (held_ && waiting)) {
    showBranch(Branch::Loading);
    return;
  }
  const QString username = lastDoc_->exists ? lastDoc_->username : QString();
  if (username.isEmpty()) {
    showBranch(Branch::Onboarding);
    return;
  }
  // The home branch brings the rooms (and with them the timer, the mascot and
  // the study data); after the frame, the rooms take the user's name when it differs.
  RoomProvider& rooms = context_.rooms();
  QPointer<RoomProvider> roomsGuard(&rooms);
  QTimer::singleShot(0, this, [roomsGuard, username] {
    if (roomsGuard && !username.isEmpty() && username != roomsGuard->roomUserName())
      RoomProvider::reportOnError(roomsGuard->setUserName(username), QStringLiteral("setUserName failed"));
  });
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
    case Branch::SignIn:
      make = screens_.signIn;
      break;
    case Branch::Loading:
      make = screens_.loading;
      break;
    case Branch::Onboarding:
      make = screens_.onboarding;
      break;
    case Branch::Home:
      make = screens_.home;
      break;
    case Branch::None:
      break;
  }
  view_ = make ? make() : nullptr;
  if (view_) {
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
    ui::focusFirstField(view_);  // the sign-in form, the onboarding's username
  }
  Q_EMIT branchChanged(branch);
}

void AppRoot::resizeEvent(QResizeEvent*) {
  if (view_) view_->setGeometry(rect());
}

}  // namespace orv
