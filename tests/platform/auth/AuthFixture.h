#pragma once
// A temporary profile and cloud store with the accounts file, mail outbox and
// session file of the embedded account service beside it.
#include <QFile>
#include <memory>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedBackend.h"
#include "support/CloudFixture.h"

namespace orv::test {

// The code of the AppError the task fails with (its text when it has no
// code); "" when it succeeds.
template <class T>
QString failureCode(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const AppError& e) {
    return e.code().isEmpty() ? e.text() : e.code();
  }
  return QString();
}

template <class T>
QString failureText(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const AppError& e) {
    return e.text();
  }
  return QString();
}

class AuthFixture : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // Argon2id at its minimum cost: the interactive cost is measured by bench_auth_signin.
    auth::setMinimumHashCostForTests(true);
    openAuth();
  }
  void TearDown() override {
    auth_.reset();
    backend_.reset();
    accounts_.reset();
    auth::setMinimumHashCostForTests(false);
    CloudFixture::TearDown();
  }

  // (Re)opens the service on the same files, as an app start would. It sets
  // the caller of store().
  void openAuth() {
    auth_.reset();
    if (!accounts_) accounts_ = std::make_shared<auth::AccountStore>(accountsFile());
    if (!backend_) backend_ = std::make_unique<backend::EmbeddedBackend>(accounts_, paths_.storeFile, settings_, *clock_);
    auth_ = std::make_unique<auth::EmbeddedAuthService>(accounts_, options(), &store());
    auth_->setBackEndStore(&backend_->store());
  }
  QString accountsFile() const { return auth::AccountStore::pathBesideStore(paths_.storeFile); }
  auth::EmbeddedAuthService::Options options() const {
    return auth::EmbeddedAuthService::optionsFor(paths_, settings_);
  }
  QString outbox() const {
    QFile f(options().outboxFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  auth::AuthUser signUp(const QString& email = QStringLiteral("ada@example.com"),
                        const QString& password = QStringLiteral("correct horse")) {
    return await(auth_->createUserWithEmailAndPassword(email, password));
  }

  DeploymentSettings settings_;
  std::shared_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<backend::EmbeddedBackend> backend_;
  std::unique_ptr<auth::EmbeddedAuthService> auth_;
};

}  // namespace orv::test
