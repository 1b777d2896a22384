#pragma once
// The network store's file in the profile (SQLite, mode 0600): the writes
// waiting for the server, in the order they were made, and the documents
// this client last saw. Both are kept per owner (the uid of the ID token the
// write was made under, "#server" for a back-end client), so that a write is
// only ever sent under the account that made it and one account's documents
// are never shown to another.
#include <QString>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

struct sqlite3;

namespace orv::cloud {

class OfflineFile {
 public:
  struct QueuedWrite {
    QString wid;    // the write's id, which the server remembers once committed
    QString owner;
    std::vector<Write> writes;
  };

  // Opens (or creates) the file; throws CloudError("data-loss") for a file
  // that is not one of ours, and leaves it as it is.
  explicit OfflineFile(const QString& path);
  ~OfflineFile();
  OfflineFile(const OfflineFile&) = delete;
  OfflineFile& operator=(const OfflineFile&) = delete;

  const QString& path() const { return path_; }

  // Queue: appended durably before the write is sent; removed once answered.
  void enqueue(const QueuedWrite& write);
  void dequeue(const QString& wid);
  std::vector<QueuedWrite> queued() const;  // every owner's, oldest first

  // Cache: a document as the server last showed it (exists or not).
  void remember(const QString& owner, const DocumentSnapshot& doc);
  // A query's full answer: documents the cache holds that match the query
  // but are missing from a complete (unlimited) answer are forgotten.
  void rememberAnswer(const QString& owner, const Query& query, const std::vector<DocumentSnapshot>& docs);
  void forget(const QString& owner, const QString& path);
  std::optional<DocumentSnapshot> cached(const QString& owner, const QString& path) const;
  // The existing documents of the query's collection (or collection group) in the cache.
  std::vector<DocumentSnapshot> cachedFor(const QString& owner, const Query& query) const;

 private:
  void exec(const char* sql) const;
  void put(const QString& owner, const DocumentSnapshot& doc);
  QString path_;
  sqlite3* db_ = nullptr;
};

}  // namespace orv::cloud
