#pragma once
// Force-included (-include) into test binaries that run tests written for
// CloudFixture against an orvane-server instead of the embedded store: every
// client the fixture makes (and every EmbeddedDocumentStore the tests make
// on the fixture's store file) becomes a NetworkDocumentStore of the test's
// server on PostgreSQL, signed in with the same ID tokens, so the access
// rules are checked in the server.
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/ServerHarness.h"

namespace orv::cloud {

class NetworkFixtureStore : public NetworkDocumentStore {
 public:
  NetworkFixtureStore(const QString& storeFile, Clock& clock)
      : NetworkDocumentStore(serverOf(storeFile, clock), clock) {}
  static std::unique_ptr<NetworkFixtureStore> openForBackEnd(const QString& storeFile, Clock& clock, BackEndKey) {
    return std::unique_ptr<NetworkFixtureStore>(new NetworkFixtureStore(storeFile, clock, test::TestServer::kServiceKey));
  }

 private:
  NetworkFixtureStore(const QString& storeFile, Clock& clock, QByteArray key)
      : NetworkDocumentStore(serverOf(storeFile, clock), std::move(key), clock) {}
  static QUrl serverOf(const QString& storeFile, Clock& clock) {
    test::TestServer* server = test::NetworkStores::serverFor(storeFile, clock);
    if (!server) {
      ADD_FAILURE() << "no PostgreSQL for the server (run under pg_virtualenv, as scripts/test does)";
      return QUrl(QStringLiteral("ws://127.0.0.1:1"));
    }
    return server->url();
  }
};

}  // namespace orv::cloud

#define EmbeddedDocumentStore NetworkFixtureStore
#include "support/CloudFixture.h"
