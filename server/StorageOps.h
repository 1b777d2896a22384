#pragma once
// Storage objects on orvane-server: one PostgreSQL table beside the
// documents (path, owner, content type, size, time, download token, bytes),
// served as the ops storage.put / url / get / meta / delete / fetch of the
// cloud connection (platform/storage/NetworkStorage.h is the client).
//
// The owner-only rules are the embedded storage's (backend/StorageRules.h);
// an upload is refused when it is larger than maxObjectBytes
// ("invalid-argument"), when it would take its owner's objects past
// maxUserBytes ("quota-exceeded"), or when its content type is not one the
// app uploads or is not what its bytes are ("invalid-argument"). fetch needs
// only the object's download token (a download URL works for whoever holds it).
#include <memory>

#include "common/Clock.h"
#include "server/DocumentServer.h"

namespace orv::server {

class PgConnection;

struct StorageLimits {
  qint64 maxObjectBytes = 10LL * 1024 * 1024;
  qint64 maxUserBytes = 200LL * 1024 * 1024;
};

class StorageOps {
 public:
  // The objects live in the schema of server's engine, on its connection.
  StorageOps(DocumentServer& server, StorageLimits limits, Clock& clock);
  ~StorageOps();

  // Creates the table when missing and adds the ops to the server; false with *error otherwise.
  bool open(QString* error);

 private:
  cloud::Map put(const cloud::Caller& caller, const cloud::Map& m);
  cloud::Map read(const QString& what, const cloud::Caller& caller, const cloud::Map& m);
  PgConnection& db();

  DocumentServer* server_;
  StorageLimits limits_;
  Clock* clock_;
};

}  // namespace orv::server
