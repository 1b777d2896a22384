#pragma once
// Commits on worker threads, each with its own database connection, so that
// the event loop does not wait for each commit's flush to disk and several
// clients' commits are in PostgreSQL at once (their flushes shared). A job
// runs on the first free worker; its result comes back on the thread of the
// context object given, in a queued call (dropped if that object is gone).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "server/PgDocumentEngine.h"

namespace orv::server {

class CommitPool {
 public:
  struct Result {
    QStringList changed;
    bool duplicate = false;
    bool contention = false;
    std::optional<cloud::CloudError> error;
  };
  using Done = std::function<void(Result)>;

  // workers connections to the database of options (0: no pool), opened
  // here; one that cannot open is tried again with its first job.
  CommitPool(int workers, PgDocumentEngine::Options options, Clock& clock);
  ~CommitPool();  // waits for the running commits; queued ones are dropped
  CommitPool(const CommitPool&) = delete;
  CommitPool& operator=(const CommitPool&) = delete;

  bool isEmpty() const { return threads_.empty(); }
  void commit(std::vector<cloud::Write> writes, cloud::Caller caller, std::optional<QHash<QString, qint64>> reads,
              QString writeId, QObject* context, Done done);
  // The database processes of the workers' connections (their notices are this process's own).
  std::vector<int> backendPids() const;

 private:
  // Runs job on a free worker with its connection's engine (nullptr: the
  // database cannot be opened).
  void post(std::function<void(PgDocumentEngine*)> job);
  void run(size_t index, std::unique_ptr<PgDocumentEngine> engine);

  PgDocumentEngine::Options options_;
  Clock* clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(PgDocumentEngine*)>> jobs_;
  std::vector<int> pids_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orv::server
