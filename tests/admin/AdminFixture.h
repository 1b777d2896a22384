#pragma once
// The embedded back end as the app runs it, for the admin and support code:
// store() signed in by the account service under the back end's access rules,
// the back end's functions (on its own store of the same file) and a window to
// show screens in. Users are made with the account service; an admin is a user
// whose "admin" claim the back end set. server_ is the back end's store, for
// set-up of documents only the back end writes and for reading results back.
#include <QCoreApplication>
#include <QTest>

#include "admin/ui/AdminWidgets.h"
#include "app/MainWindow.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "platform/auth/AuthFixture.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/functions/EmbeddedFunctions.h"

namespace orv::test {

class AdminFixture : public AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    server_ = &backEndStore();
    functions_ = std::make_unique<functions::EmbeddedFunctions>(backend_.get(), auth_.get(), settings_.functionsRegion);
  }
  void TearDown() override {
    window_.reset();
    flushDeletes();
    functions_.reset();
    AuthFixture::TearDown();
  }

  AdminDeps deps() { return AdminDeps{&store(), auth_.get(), functions_.get()}; }

  // Signs up (and stays signed in as) a user with a user document.
  auth::AuthUser user(const QString& name) {
    if (auth_->currentUser()) await(auth_->signOut());
    const auth::AuthUser u = signUp(name + QStringLiteral("@example.com"));
    await(store().set(QStringLiteral("users/") + u.uid, cloud::Map{{QStringLiteral("username"), name}}));
    return u;
  }
  auth::AuthUser admin(const QString& name = QStringLiteral("mod")) {
    const auth::AuthUser u = user(name);
    accounts_->setClaims(u.uid, {{QStringLiteral("admin"), true}});
    await(auth_->getIdTokenResult(true));
    return u;
  }
  void signInAs(const QString& name) {
    if (auth_->currentUser()) await(auth_->signOut());
    await(auth_->signInWithEmailAndPassword(name + QStringLiteral("@example.com"), QStringLiteral("correct horse")));
  }

  // A window whose navigator shows page on top of an empty root.
  void show(QWidget* page) {
    if (!window_) {
      window_ = std::make_unique<MainWindow>();
      window_->resize(900, 760);
      window_->setRootView(new QWidget);
      window_->show();
    }
    window_->navigator()->push(page, QStringLiteral("page"), Navigator::Transition::None);
    processEvents();
  }
  static void flushDeletes() {
    processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <class T = QWidget>
  T* find(const QString& name) const {
    return window_->findChild<T*>(name);
  }
  QList<QWidget*> findAll(const QString& name) const {
    QList<QWidget*> out;
    for (QWidget* w : window_->findChildren<QWidget*>(name))
      if (w->isVisibleTo(window_.get())) out << w;
    return out;
  }
  QString snackText() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }
  // Waits for the floating message and takes it away; "" when none came.
  QString takeSnack(int waitMs = 5000) {
    waitUntil([&] { return !snackText().isEmpty(); }, waitMs);
    const QString text = snackText();
    if (auto* host = ui::OverlayHost::find(window_.get()); host && host->snack()) {
      host->snack()->setObjectName(QString());
      delete host->snack();
    }
    return text;
  }
  ui::ModalLayer* topLayer() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host ? host->topLayer() : nullptr;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  cloud::DocumentSnapshot doc(const QString& path) { return await(server_->getDocument(path)); }
  cloud::QuerySnapshot docs(const QString& collection) { return await(server_->getQuery(cloud::Query(collection))); }

  cloud::EmbeddedDocumentStore* server_ = nullptr;
  std::unique_ptr<functions::EmbeddedFunctions> functions_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace orv::test
