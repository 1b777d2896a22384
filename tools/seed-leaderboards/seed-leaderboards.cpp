// Fills the daily, weekly and monthly study boards of a cloud store with
// entries of several local accounts, each written through the back end as that
// user (signed in with the account service, so the store's access rules check
// every write). Accounts that exist are signed in; missing ones are created.
//
//   seed-leaderboards [--store FILE] [--users N] [--password PW] [--prefix NAME]
//
// Account i (1-based) is <prefix>NN@orvane.test with the username <prefix>NN
// and today's total 600 * i seconds + 137 * i; the week and month entries add
// earlier days. Prints one line per account: uid, name and today's total.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

using namespace orv;

namespace {

struct Options {
  int users = 12;
  QString password = QStringLiteral("seed-password");
  QString prefix = QStringLiteral("seed");
};

cloud::Map entryFields(const auth::AuthUser& user, const QString& name, const QString& keyField, const QString& key,
                       qint64 seconds) {
  cloud::Map m;
  m.set(QStringLiteral("uid"), user.uid);
  m.set(QStringLiteral("name"), name);
  m.set(QStringLiteral("photoUrl"), user.photoURL);
  m.set(keyField, key);
  m.set(QStringLiteral("totalSeconds"), seconds);
  m.set(QStringLiteral("appVersion"), QStringLiteral("seed"));
  m.set(QStringLiteral("timestamp"), cloud::Value::serverTimestamp());
  return m;
}

QCoro::Task<int> seed(cloud::DocumentStore& store, auth::AuthService& auth, Options options) {
  QTextStream out(stdout);
  const QDate today = Clock::instance().today();
  for (int i = 1; i <= options.users; ++i) {
    const QString name = options.prefix + QString::number(i).rightJustified(2, QLatin1Char('0'));
    const QString email = name + QStringLiteral("@orvane.test");
    auth::AuthUser user;
    bool exists = true;
    try {
      user = co_await auth.signInWithEmailAndPassword(email, options.password);
    } catch (const auth::AuthError&) {
      exists = false;
    }
    if (!exists) user = co_await auth.createUserWithEmailAndPassword(email, options.password);
    cloud::Map profile;
    profile.set(QStringLiteral("username"), name);
    profile.set(QStringLiteral("displayName"), name);
    co_await store.setMerge(QStringLiteral("users/") + user.uid, profile);
    const qint64 todaySeconds = 600 * i + 137 * i;
    const qint64 earlier = 1800 * ((i * 7) % 5 + 1);  // what the earlier days of the week and month add
    const QString day = dayKey(today), week = weekKey(today), month = monthKey(today);
    co_await store.setMerge(QStringLiteral("leaderboard_daily/") + day + QLatin1Char('_') + user.uid,
                            entryFields(user, name, QStringLiteral("dateStr"), day, todaySeconds));
    co_await store.setMerge(QStringLiteral("leaderboard_weekly/") + week + QLatin1Char('_') + user.uid,
                            entryFields(user, name, QStringLiteral("weekStr"), week, todaySeconds + earlier));
    co_await store.setMerge(QStringLiteral("leaderboard_monthly/") + month + QLatin1Char('_') + user.uid,
                            entryFields(user, name, QStringLiteral("monthStr"), month, todaySeconds + 2 * earlier));
    out << user.uid << ' ' << name << ' ' << todaySeconds << Qt::endl;
    co_await auth.signOut();
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("store"), QStringLiteral("The cloud store file (default: the app's)."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("users"), QStringLiteral("How many accounts (default 12)."), QStringLiteral("n")});
  parser.addOption({QStringLiteral("password"), QStringLiteral("Their password."), QStringLiteral("pw")});
  parser.addOption({QStringLiteral("prefix"), QStringLiteral("Their name prefix (default seed)."), QStringLiteral("name")});
  parser.process(app);

  Options options;
  if (parser.isSet(QStringLiteral("users"))) options.users = std::max(1, parser.value(QStringLiteral("users")).toInt());
  if (parser.isSet(QStringLiteral("password"))) options.password = parser.value(QStringLiteral("password"));
  if (parser.isSet(QStringLiteral("prefix"))) options.prefix = parser.value(QStringLiteral("prefix"));

  // A profile of its own (the seeder's session file), on the app's store.
  QTemporaryDir profile;
  AppPaths paths = AppPaths::forProfile(profile.path(), parser.value(QStringLiteral("store")));
  if (!parser.isSet(QStringLiteral("store"))) paths.storeFile = AppPaths::defaults().storeFile;
  AppPaths::setCurrent(paths);
  cloud::EmbeddedDocumentStore store(paths.storeFile);
  if (!store.isOpen()) {
    QTextStream(stderr) << "cannot open " << paths.storeFile << ": " << store.openError() << Qt::endl;
    return 1;
  }
  auto services = backend::EmbeddedServices::start(paths, DeploymentSettings::current(), store);
  int code = 1;
  QTimer::singleShot(0, &app, [&] {
    [](cloud::DocumentStore& store, auth::AuthService& auth, Options options, int& code) -> QCoro::Task<void> {
      try {
        code = co_await seed(store, auth, options);
      } catch (const std::exception& e) {
        QTextStream(stderr) << "seeding failed: " << e.what() << Qt::endl;
        code = 1;
      }
      QCoreApplication::exit(code);
    }(store, services->auth(), options, code);
  });
  app.exec();
  return code;
}
