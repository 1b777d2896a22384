#pragma once
// The root view: follows the room style (every change re-applies the dark
// theme to the whole frame; the routes above stay) and chooses what fills the
// window: the sign-in screen while nobody is signed in, the loading page until
// the user document users/{uid} has arrived, the onboarding while it has no
// `username`, and otherwise the home shell. A view stays (with its state) as
// long as its branch does.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/RootScreens.h"

namespace orv {

class AppContext;
namespace cloud {
class DocumentStore;
}

// The user document users/{uid} as the root view reads it: whether it exists
// and its `username` (missing or null read as the empty text).
struct UserDocument {
  bool exists = false;
  QString username;
};

// Subscribes to the live stream of users/{uid}: onNext for every delivery,
// onError when the stream fails. The returned function ends the subscription.
using UserDocumentStream = std::function<std::function<void()>(const QString& uid, QObject* context,
                                                               std::function<void(const UserDocument&)> onNext,
                                                               std::function<void()> onError)>;
// The stream of a cloud document store (none without a store).
UserDocumentStream cloudUserDocumentStream(cloud::DocumentStore* store);

class AppRoot : public QWidget {
  Q_OBJECT
 public:
  enum class Branch { None, SignIn, Loading, Onboarding, Home };

  // The app's screens on context, gated by the user document in the context's store.
  explicit AppRoot(AppContext& context, QWidget* parent = nullptr);
  AppRoot(AppContext& context, RootScreens screens, UserDocumentStream userDocuments, QWidget* parent = nullptr);
  ~AppRoot() override;

  Branch branch() const { return branch_; }
  QWidget* view() const { return view_; }
  const RootScreens& screens() const { return screens_; }

  // The gate again (every notification of the account state does this): a new
  // subscription to users/{uid}; the last document stays shown meanwhile.
  void rebuildGate();

  // While held, deliveries of the user document are kept but a loading page
  // on show stays: start-up holds the gate until the window's first frame is
  // out, so that frame is the cheap loading page and the home shell is built
  // after it. Releasing routes by the last delivery.
  void holdRouting();
  void releaseRouting();
  bool isRoutingHeld() const { return held_; }

 Q_SIGNALS:
  void branchChanged(orv::AppRoot::Branch branch);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyTheme();
  void closeRoutesAbove();
  void routeByUserDocument();
  void showBranch(Branch branch);
  AppContext& context_;
  RootScreens screens_;
  Branch branch_ = Branch::None;
  QPointer<QWidget> view_;
  UserDocumentStream userDocuments_;
  std::function<void()> unsubscribe_;
  std::optional<UserDocument> lastDoc_;
  QString uid_;
  bool held_ = false;
};

}  // namespace orv
