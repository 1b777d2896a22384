/*
 * Runs document commits on worker threads, each with its own PgDocumentEngine and so its own
 * database connection. commit packs the request into a job, post queues it, and run takes jobs
 * from the front; the result goes back through the event loop of the context object's thread.
 * mutex_ guards the queue, the stop flag and, once the workers run, the process ids.
 */
#include "server/CommitPool.h"

#include "common/Diagnostics.h"
#include "server/PgConnection.h"

namespace orv::server {

using namespace orv::cloud;

CommitPool::CommitPool(int workers, PgDocumentEngine::Options options, Clock& clock)
    : options_(std::move(options)), clock_(&clock) {
  options_.listen = false;
  // Sized before any thread starts and never resized, so each worker can write its own slot by
  // index. A negative count gives no slots and no threads.
  pids_.assign(size_t(std::max(workers, 0)), 0);
  for (int i = 0; i < workers; ++i) {
    auto engine = std::make_unique<PgDocumentEngine>(options_, *clock_);
    QString why;
    if (!engine->open(&why)) {
      debugLine(QStringLiteral("orvane-server: a worker's database connection could not open: ") + why);
      engine.reset();
    } else {
      pids_[size_t(i)] = engine->backendPid();
    }
    threads_.emplace_back([this, i, e = std::move(engine)]() mutable { run(size_t(i), std::move(e)); });
  }
}

// A job already running is finished and waited for; queued ones are dropped, and their done is not
// called.
CommitPool::~CommitPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::vector<int> CommitPool::backendPids() const {
  std::lock_guard lock(mutex_);
  return pids_;
}

void CommitPool::commit(std::vector<Write> writes, Caller caller, std::optional<QHash<QString, qint64>> reads, QString writeId,
                        QObject* context, Done done) {
  QPointer<QObject> target(context);
  auto job = [writes = std::move(writes), caller = std::move(caller), reads = std::move(reads), writeId = std::move(writeId),
              target, done = std::move(done)](PgDocumentEngine* engine) mutable {
    Result r;
    try {
      // A worker without a connection passes null, which the caller sees as an unavailable error
      // in the result.
      if (!engine) throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The database is not available."));
      r.changed = engine->commit(writes, caller, reads ? &*reads : nullptr, &r.contention, writeId, &r.duplicate);
    } catch (const CloudError& e) {
      r.error = e;
    } catch (const std::exception& e) {
      r.error = CloudError(QStringLiteral("internal"), errorText(e));
    }
    if (target)
      QMetaObject::invokeMethod(target.data(), [done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); },
                                Qt::QueuedConnection);
  };
  post(std::move(job));
}

void CommitPool::post(std::function<void(PgDocumentEngine*)> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommitPool::run(size_t index, std::unique_ptr<PgDocumentEngine> engine) {
  for (;;) {
    std::function<void(PgDocumentEngine*)> job;
    {
      // The lock covers only the taking of a job, so the other workers can go on while this one
      // commits.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (!engine) {
      // Opened again with the next job after a failed open (that job fails as unavailable).
      engine = std::make_unique<PgDocumentEngine>(options_, *clock_);
      QString why;
      if (!engine->open(&why)) {
        debugLine(QStringLiteral("orvane-server: a worker's database connection could not open: ") + why);
        engine.reset();
      }
    }
    if (engine) {
      try {
        // A failure is ignored here because the job runs next and reports its own error.
        engine->connection();  // reconnected now if it was lost, so that its process is known before it commits
      } catch (const CloudError&) {
      }
      std::lock_guard lock(mutex_);
      pids_[index] = engine->backendPid();
    }
    job(engine.get());
  }
}

}  // namespace orv::server
