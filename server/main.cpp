// orvane-server: the cloud's documents in PostgreSQL, served over WebSocket.
//
//   orvane-server --database "host=/run/postgresql dbname=orvane" --port 8765
//                 [--token-key-file FILE] [--mail-outbox FILE] [--auth-domain HOST]
//                 [--listen 0.0.0.0 --certificate cert.pem --key key.pem] [--service-key-file FILE]
//                 [--config DIR] [--setting studyPlanUrl=https://…] [--setting adminBootstrapEmail=…]
//                 [--storage-object-limit BYTES] [--storage-user-limit BYTES]
//                 [--health-port 8766]
//
// The deployment settings (DIR/orvane.conf, then each --setting) give the
// functions' region, the admin bootstrap address and the plan service's
// address; storage objects are limited in size per object and per user.
// The accounts live in the database beside the documents. ID tokens are
// signed with the key in the token key file (by default
// $XDG_DATA_HOME/orvane-server/token-key), which is made once with a random
// key, readable only by the server's user; every server process of one
// database must be given the same file. Without a certificate the server
// listens on loopback only.
#include <algorithm>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>

#include "common/Clock.h"
#include "platform/DeploymentSettings.h"
#include "platform/PrivateFiles.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/MailOutbox.h"
#include "platform/net/NetModule.h"
#include "server/DocumentServer.h"
#include "server/FunctionOps.h"
#include "server/StorageOps.h"

namespace {
void serverQuit(int) { QCoreApplication::quit(); }

// The signing key of ID tokens: read from file, or made (32 random bytes,
// base64, mode 0600) when the file does not exist. Empty on failure.
QByteArray serverTokenKey(const QString& file, QString* error) {
  QFile f(file);
  if (!f.exists()) {
    if (!orv::auth::writePrivateFile(file, orv::auth::randomBytes(32).toBase64() + '\n', error)) return {};
    std::printf("orvane-server: made a new token signing key in %s\n", qPrintable(file));
  }
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.errorString();
    return {};
  }
  const QByteArray key = QByteArray::fromBase64(f.readAll().trimmed());
  if (key.size() < 32) {
    *error = QStringLiteral("the file does not hold a key of at least 32 bytes in base64");
    return {};
  }
  orv::makeFilePrivate(file);
  return key;
}
}  // namespace

// modules/net/NetModule.cpp, compiled into this program.
extern "C" const orv::net::NetModuleApi* orvaneNetModule();

int main(int argc, char** argv) {
  // Thousands of sockets: Qt's own event dispatcher keeps their notifiers in
  // a hash, glib's walks a list for each one that is switched on or off.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  // Qt Network is linked here anyway: the study plan function posts through it directly.
  orv::net::useNetModule(orvaneNetModule());
  QCoreApplication::setApplicationName(QStringLiteral("orvane-server"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Orvane cloud server."));
  parser.addHelpOption();
  const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("libpq connection string (default: the PG* environment)."),
                                    QStringLiteral("conninfo"));
  const QCommandLineOption schema(QStringLiteral("schema"), QStringLiteral("Schema of the documents (default public)."),
                                  QStringLiteral("name"), QStringLiteral("public"));
  const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 8765)."), QStringLiteral("port"),
                                QStringLiteral("8765"));
  const QCommandLineOption cert(QStringLiteral("certificate"), QStringLiteral("TLS certificate (PEM)."), QStringLiteral("file"));
  const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("file"));
  const QCommandLineOption tokenKey(QStringLiteral("token-key-file"),
                                    QStringLiteral("File with the key that signs ID tokens (made once when missing)."),
                                    QStringLiteral("file"));
  const QCommandLineOption outbox(QStringLiteral("mail-outbox"),
                                  QStringLiteral("File the password-reset and address-check mails are appended to."),
                                  QStringLiteral("file"));
  const QCommandLineOption authDomain(QStringLiteral("auth-domain"), QStringLiteral("Host of the links in mails."),
                                      QStringLiteral("host"), QStringLiteral("auth.orvane.app"));
  const QCommandLineOption serviceKey(QStringLiteral("service-key-file"),
                                      QStringLiteral("File with the key that lets a client act as the back end."),
                                      QStringLiteral("file"));
  const QCommandLineOption health(QStringLiteral("health-port"),
                                  QStringLiteral("Port of the plain HTTP \"GET /health\" for a load balancer (default: none)."),
                                  QStringLiteral("port"));
  const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Folder of the deployment settings (orvane.conf)."),
                                  QStringLiteral("dir"));
  const QCommandLineOption objectLimit(QStringLiteral("storage-object-limit"), QStringLiteral("Largest storage object (bytes)."),
                                       QStringLiteral("bytes"));
  const QCommandLineOption userLimit(QStringLiteral("storage-user-limit"), QStringLiteral("Storage per user (bytes)."),
                                     QStringLiteral("bytes"));
  const QCommandLineOption commitConnections(QStringLiteral("commit-connections"),
                                             QStringLiteral("Database connections committing on worker threads (default 4; 0: none)."),
                                             QStringLiteral("n"), QStringLiteral("4"));
  parser.addOption(commitConnections);
  parser.addOptions({database, schema, listen, port, cert, key, tokenKey, outbox, authDomain, serviceKey, config, objectLimit, userLimit, health});
  orv::DeploymentSettings::addCommandLineOptions(parser);
  parser.process(app);

  orv::server::ServerOptions options;
  options.database.conninfo = parser.value(database).toUtf8();
  options.database.schema = parser.value(schema);
  options.address = QHostAddress(parser.value(listen));
  bool portOk = false;
  options.port = quint16(parser.value(port).toUInt(&portOk));
  if (!portOk || options.address.isNull()) {
    std::fprintf(stderr, "orvane-server: invalid --listen or --port\n");
    return 2;
  }
  options.commitConnections = std::clamp(parser.value(commitConnections).toInt(), 0, 64);
  if (parser.isSet(health)) {
    bool healthOk = false;
    options.healthPort = int(parser.value(health).toUShort(&healthOk));
    if (!healthOk) {
      std::fprintf(stderr, "orvane-server: invalid --health-port\n");
      return 2;
    }
  }
  options.certificateFile = parser.value(cert);
  options.keyFile = parser.value(key);
  const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvane-server");
  const QString keyFile = parser.isSet(tokenKey) ? parser.value(tokenKey) : dataDir + QStringLiteral("/token-key");
  QString keyError;
  options.tokenSecret = serverTokenKey(keyFile, &keyError);
  if (options.tokenSecret.isEmpty()) {
    std::fprintf(stderr, "orvane-server: cannot use the token key file %s: %s\n", qPrintable(keyFile), qPrintable(keyError));
    return 2;
  }
  options.mailOutboxFile = parser.isSet(outbox) ? parser.value(outbox) : dataDir + QStringLiteral("/mail-outbox.txt");
  options.authDomain = parser.value(authDomain);
  if (parser.isSet(serviceKey)) {
    QFile f(parser.value(serviceKey));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "orvane-server: cannot read the service key file\n");
      return 2;
    }
    options.serviceKey = f.readAll().trimmed();
  }

  QString configDir = parser.value(config);
  if (configDir.isEmpty()) configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const auto loaded = orv::DeploymentSettings::load(configDir, orv::DeploymentSettings::overridesFrom(parser));
  for (const QString& problem : loaded.problems) std::fprintf(stderr, "orvane-server: %s\n", qPrintable(problem));
  orv::server::StorageLimits limits;
  for (const auto& [option, limit] : {std::pair{&objectLimit, &limits.maxObjectBytes}, std::pair{&userLimit, &limits.maxUserBytes}}) {
    if (!parser.isSet(*option)) continue;
    bool ok = false;
    *limit = parser.value(*option).toLongLong(&ok);
    if (!ok || *limit < 0) {
      std::fprintf(stderr, "orvane-server: invalid --%s\n", qPrintable(option->names().constFirst()));
      return 2;
    }
  }

  orv::server::DocumentServer server(options, orv::Clock::instance());
  QString error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "orvane-server: %s\n", qPrintable(error));
    return 1;
  }
  orv::server::StorageOps storage(server, limits, orv::Clock::instance());
  if (!storage.open(&error)) {
    std::fprintf(stderr, "orvane-server: storage: %s\n", qPrintable(error));
    return 1;
  }
  orv::server::FunctionOps functions(server, loaded.settings, server.accountStore());
  std::signal(SIGTERM, serverQuit);
  std::signal(SIGINT, serverQuit);
  std::printf("orvane-server listening on %s\n", qPrintable(server.url().toString()));
  std::fflush(stdout);
  return app.exec();
}
