/*
 * Sets up the window and its services in two stages. The base builds the theme, mascot holder and
 * window, but leaves the timer to the derived fixture, because the timer needs the account service
 * that authService() supplies. A derived SetUp therefore runs the base one, has its service ready,
 * and calls makeTimer() before openDrawer(), which dereferences the timer. The scripted account
 * and cloud count the calls they get and fail on request, so tests can check both the screen and
 * what it asked for.
 */
#pragma once
// A window with the settings drawer over a root page: a scripted account
// service, the embedded cloud store (users/{uid}, the mascot catalogue), a
// timer whose cloud keeps the user document in memory, the theme and the
// mascot holder.
#include <QTest>

#include "app/MainWindow.h"
#include "common/Diagnostics.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ThemeProvider.h"
#include "platform/DeploymentSettings.h"
#include "progression/MascotProvider.h"
#include "progression/ui/MascotAssets.h"
#include "settings/SettingsModel.h"
#include "settings/ui/SettingsScreen.h"
#include "support/CloudFixture.h"
#include "support/UiProbe.h"
#include "timer/TimerTestSupport.h"

namespace orv::test {

// An account service whose answers the test sets.
class ScriptedAccount final : public auth::AuthService {
 public:
  // Empty means signed out. Assigning it directly emits nothing; signIn() and signOutNow() also
  // announce the change.
  std::optional<auth::AuthUser> user;
  QVariantMap claims;
  int signOuts = 0;
  int deletions = 0;
  QStringList namesSet;
  QString deleteFailure;  // thrown by deleteCurrentUser when set

  // Replaces the whole user, and does so before the signal, so a slot that reads currentUser()
  // already sees the new one.
  void signIn(const QString& uid, const QString& email, const QString& displayName = QString(), bool anonymous = false) {
    auth::AuthUser u;
    u.uid = uid;
    u.email = email;
    u.displayName = displayName;
    u.isAnonymous = anonymous;
    user = u;
    Q_EMIT authStateChanged();
  }
  // Ends the session without counting it in signOuts, which only signOut() raises; a successful
  // deletion comes through here too.
  void signOutNow() {
    user.reset();
    Q_EMIT authStateChanged();
  }

  std::optional<auth::AuthUser> currentUser() const override { return user; }
  // With no co_await or co_return these are plain functions, so the error leaves the call itself
  // and not the returned task.
  QCoro::Task<auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { throw unsupported(); }
  QCoro::Task<auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { throw unsupported(); }
  QCoro::Task<auth::AuthUser> signInAnonymously() override { throw unsupported(); }
  QCoro::Task<auth::AuthUser> signInWithCredential(auth::OAuthCredential) override { throw unsupported(); }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { throw unsupported(); }
  QCoro::Task<void> signOut() override {
    ++signOuts;
    signOutNow();
    co_return;
  }
  QCoro::Task<void> updateDisplayName(QString name) override {
    // Recorded before the user check, so a name set while signed out is listed as well.
    namesSet.append(name);
    if (user) user->displayName = name;
    Q_EMIT authStateChanged();
    co_return;
  }
  QCoro::Task<void> deleteCurrentUser() override {
    // Counts attempts: a deletion that fails is included, and leaves the user signed in.
    ++deletions;
    if (!deleteFailure.isEmpty()) throw failure(deleteFailure);
    signOutNow();
    co_return;
  }
  // The refresh flag is ignored: each call returns the claims as they stand, so a change to them
  // shows at the next request.
  QCoro::Task<auth::IdTokenResult> getIdTokenResult(bool) override {
    auth::IdTokenResult r;
    r.token = QStringLiteral("token");
    r.claims = claims;
    co_return r;
  }

 private:
  static auth::AuthError unsupported() { return auth::AuthError(QStringLiteral("operation-not-allowed")); }
  static auth::AuthError failure(const QString& text) { return auth::AuthError(QStringLiteral("requires-recent-login"), text); }
};

// The timer's cloud: the user document in memory, and day documents whose
// full read (the first step of the timer's full sync) works or fails.
class SyncingTimerCloud final : public TimerCloud {
 public:
  enum class Sync { Works, Fails };
  Sync sync = Sync::Works;
  int fullSyncs = 0;
  FakeTimerCloud docs;

  QCoro::Task<std::optional<QVariantMap>> readUserDocument(auth::AuthUser user) override {
    return docs.readUserDocument(std::move(user));
  }
  QCoro::Task<void> mergeUserDocument(auth::AuthUser user, QVariantMap fields) override {
    return docs.mergeUserDocument(std::move(user), std::move(fields));
  }
  QCoro::Task<QList<std::pair<QString, DayStats>>> readAllDayStats(auth::AuthUser) override {
    // Counted before the outcome is chosen, so failed syncs are included. The co_return below
    // makes this a coroutine, so the error reaches whoever awaits the task.
    ++fullSyncs;
    if (sync == Sync::Fails) throw unavailable();
    co_return QList<std::pair<QString, DayStats>>{};
  }
  // An unknown uid or a document without preferences gives an empty map.
  QVariantMap preferences(const QString& uid) const { return docs.userDocs.value(uid).value(QStringLiteral("preferences")).toMap(); }

 private:
  static AppError unavailable() { return AppError(QStringLiteral("the store is unreachable"), QStringLiteral("unavailable")); }
};

// Shared by fixtures that differ in their account service. The members here refer to one another
// by reference or raw pointer, so the order in SetUp and TearDown matters.
class SettingsFixtureBase : public CloudFixture {
 protected:
  void SetUp() override {
    // Comes first because the theme and the mascot holder are built on prefs_ and store().
    CloudFixture::SetUp();
    ensureImageResources();
    cloud_ = std::make_shared<SyncingTimerCloud>();
    theme_ = std::make_unique<ThemeProvider>(*prefs_);
    mascot_ = std::make_unique<MascotProvider>(&store(), *prefs_);
    window_ = std::make_unique<MainWindow>();
    window_->resize(900, 760);
    root_ = new QWidget;
    window_->setRootView(root_);
    window_->show();
    processEvents();
  }
  void TearDown() override {
    // The window goes first: an open drawer in it holds references to the timer, the display
    // settings and the theme, and a pointer to the mascot holder.
    window_.reset();
    mascot_.reset();
    rig_.reset();
    theme_.reset();
    // The current settings are shared beyond the fixture, so defaults are put back to keep one
    // test's settings out of the next.
    DeploymentSettings::setCurrent(DeploymentSettings());
    CloudFixture::TearDown();
  }

  // Called by makeTimer() and openDrawer(), so the service must exist by then and outlive the
  // timer and the drawer.
  virtual auth::AuthService* authService() = 0;

  TimerProvider& makeTimer() {
    TimerServices services;
    services.cloud = cloud_;
    services.notifications = &notes_;
    services.auth = authService();
    rig_.make(*prefs_, services);
    processEvents();
    return *timer_;
  }

  // Opens the drawer as the timer page does and lets its loads run; app: the
  // registration whose store, profile and buddy screens it opens.
  SettingsScreen* openDrawer(AppContext* app = nullptr) {
    // Clears out an earlier drawer first, so that a lookup by name does not meet its leftover
    // widgets.
    flushDeletes();
    auto* screen = new SettingsScreen(*timer_, display(), *theme_, mascot_.get(), authService(), &store(), app);
    ui::LayerOptions options;
    options.drawerWidth = SettingsScreen::kDrawerWidth;
    // No opening animation, so tests need not wait for the drawer to slide in.
    options.durationMs = 0;
    ui::openDrawer(root_, screen, false, options);
    processEvents();
    return screen;
  }
  // Deletes what closed layers and popped routes left for later (processEvents does not).
  static void flushDeletes() {
    processEvents();
    // A null receiver means the pending deletions of all objects, not of one. The events processed
    // just before may have queued some of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Looks at the topmost layer only: with a dialog above the drawer this is false.
  bool drawerOpen() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->topLayer() && host->topLayer()->kind() == ui::LayerKind::DrawerLeft;
  }
  ui::ModalLayer* topLayer() const { return test::topLayer(window_.get()); }
  QString snackText() const { return test::snackText(window_.get()); }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return test::findNamed<T>(window_.get(), name);
  }
  // The first widget named name whose property has the value.
  QWidget* findWith(const QString& name, const char* property, const QVariant& value) const {
    for (QWidget* w : window_->findChildren<QWidget*>(name))
      if (w->property(property) == value) return w;
    // Null when no widget has both the name and the value; callers must check before use.
    return nullptr;
  }
  // The widget must not be null, since its rectangle gives the click position.
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  cloud::DocumentSnapshot userDoc(const QString& uid) { return await(store().getDocument(QStringLiteral("users/") + uid)); }

  std::shared_ptr<SyncingTimerCloud> cloud_;
  RecordingNotifications notes_;
  TimerRig rig_;
  // An alias, not a second owner: timer_.reset() in a derived fixture destroys the rig's own
  // timer. It is declared after rig_, which it binds to.
  std::unique_ptr<TimerProvider>& timer_ = rig_.timer;
  DisplaySettings& display() { return *rig_.display; }
  std::unique_ptr<ThemeProvider> theme_;
  std::unique_ptr<MascotProvider> mascot_;
  std::unique_ptr<MainWindow> window_;
  QWidget* root_ = nullptr;
};

// With the scripted account.
class SettingsFixture : public SettingsFixtureBase {
 protected:
  void SetUp() override {
    SettingsFixtureBase::SetUp();
    // Possible right away, as account_ is a plain member and exists before SetUp runs.
    makeTimer();
  }
  auth::AuthService* authService() override { return &account_; }

  void signIn(const QString& uid, const QString& displayName = QStringLiteral("Ana"), bool anonymous = false) {
    account_.signIn(uid, uid + QStringLiteral("@example.com"), displayName, anonymous);
    CloudFixture::signIn(uid, anonymous);
    mascot_->bindMascotUser(account_.user);
    processEvents();
  }

  ScriptedAccount account_;
};

}  // namespace orv::test
