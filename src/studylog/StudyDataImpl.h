#pragma once
// Internal state of StudyDataProvider shared by its local and cloud halves.
#include <QHash>
#include <coroutine>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/cloud/DocumentStore.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

// Runs awaited steps strictly one after the other: a step waits for its turn,
// and done() hands the turn to the next ticket (also after a failure).
class SerialQueue {
 public:
  struct Turn {
    SerialQueue* queue;
    quint64 ticket;
    bool await_ready() const noexcept { return queue->serving_ == ticket; }
    void await_suspend(std::coroutine_handle<> h) { queue->waiting_.emplace(ticket, h); }
    void await_resume() const noexcept {}
  };
  quint64 take() { return next_++; }
  Turn turn(quint64 ticket) { return Turn{this, ticket}; }
  void done() {
    ++serving_;
    auto it = waiting_.find(serving_);
    if (it == waiting_.end()) return;
    auto h = it->second;
    waiting_.erase(it);
    h.resume();
  }

 private:
  quint64 next_ = 0;
  quint64 serving_ = 0;
  std::map<quint64, std::coroutine_handle<>> waiting_;
};

// Lives as long as the provider; a coroutine keeps a weak reference across its
// waits and stops when the provider is gone or its data was cleared since.
struct StudyDataProvider::Life {
  quint64 generation = 0;
};

struct LifeWatch {
  std::weak_ptr<StudyDataProvider::Life> life;
  quint64 generation = 0;
  bool dead() const { return life.expired(); }
  bool stale() const {
    auto p = life.lock();
    return !p || p->generation != generation;
  }
};

struct StudyDataProvider::Impl {
  // Entries of a stored key that could not be read, written back at every save
  // of that key so a save never drops what a load could not understand.
  std::map<QString, nlohmann::ordered_json> leftovers;
  QHash<QString, qsizetype> sessionIndex;  // session id -> position in sessions_

  cloud::ListenerRegistration sessionsSubscription;
  cloud::ListenerRegistration userDocSubscription;
  cloud::ListenerRegistration subjectStatsSubscription;
  std::optional<QString> liveListenerUid;

  SerialQueue syncQueue;  // tracker transactions
  SerialQueue authChain;  // changes of the signed-in user
  QMetaObject::Connection authSubscription;
};

namespace studydetail {
// The JSON of the per-day maps and of the subject list, shared by save and tests.
std::string toUtf8(const QString& s);
QString fromUtf8(const std::string& s);
// Adds the entries of leftovers that out does not hold (arrays: appended;
// objects: missing members added, nested objects merged).
void mergeLeftovers(nlohmann::ordered_json& out, const nlohmann::ordered_json& leftovers);
}  // namespace studydetail

}  // namespace orv
