/*
 * Serves the study log's cloud calls from two maps, one for user documents and one for collections
 * keyed by user and kind. Each task checks the offline switch before touching the maps, so a
 * failed call changes nothing. Writes do not notify listeners; a test does that itself through
 * deliver(). The maps are public, so tests can prepare and inspect them directly.
 */
#pragma once
// The study log's cloud seam held in memory: documents per user and
// collection, listeners a test feeds with deliver(), and a switch that makes
// every call fail as an unreachable cloud would.
#include <map>
#include <utility>

#include "studylog/StudyCloud.h"

namespace orv::test {

class FakeStudyCloud final : public StudyCloud {
 public:
  std::map<QString, cloud::Map> users;  // uid -> fields of users/{uid}
  std::map<std::pair<QString, StudyCollection>, std::map<QString, cloud::Map>> collections;
  bool offline = false;  // every call throws CloudError("unavailable")

  // Creates an empty collection on first use, so reading an unknown user gives no documents
  // instead of an error.
  std::map<QString, cloud::Map>& of(const QString& uid, StudyCollection c) { return collections[{uid, c}]; }

  // Hands changed documents to the listeners of (uid, c), as another device's write would.
  void deliver(const QString& uid, StudyCollection c, const StudyDocuments& docs) {
    // Replaces whole documents instead of merging, and works even while offline is set. Listeners
    // on the user document are passed over, as their collection is empty and matches no c.
    for (const auto& doc : docs) of(uid, c)[doc.id] = doc.data;
    const auto listeners = listeners_;  // a callback may stop listening
    for (const auto& [id, l] : listeners)
      if (l.uid == uid && l.collection == c && l.onDocs) l.onDocs(docs);
  }
  int listenerCount() const { return int(listeners_.size()); }

  // Gives fake-1, fake-2 and so on, so ids are predictable within one test. The counter is mutable
  // because the interface makes this method const.
  QString newDocumentId() const override { return QStringLiteral("fake-%1").arg(++ids_); }

  QCoro::Task<std::optional<cloud::Map>> readUserDocument(QString uid) override {
    check();
    auto it = users.find(uid);
    // An unknown user is reported as no document, which differs from a document without fields.
    if (it == users.end()) co_return std::nullopt;
    co_return it->second;
  }
  QCoro::Task<void> mergeUserDocument(QString uid, cloud::Map fields) override {
    check();
    merge(users[uid], fields);
    co_return;
  }
  // decide sees a copy of the current fields, or nothing for an unknown user, and runs exactly
  // once. If it returns nothing, no write happens and no user entry is created.
  QCoro::Task<void> transactUserDocument(QString uid, UserDecision decide) override {
    check();
    auto it = users.find(uid);
    const auto write = decide(it == users.end() ? std::nullopt : std::optional<cloud::Map>(it->second));
    if (write) merge(users[uid], *write);
    co_return;
  }
  QCoro::Task<StudyDocuments> readAll(QString uid, StudyCollection c) override {
    check();
    StudyDocuments out;
    for (const auto& [id, data] : of(uid, c)) out.append(StudyDocument{id, data});
    co_return out;
  }
  QCoro::Task<void> mergeDocuments(QString uid, StudyCollection c, StudyDocuments docs) override {
    check();
    for (const auto& doc : docs) merge(of(uid, c)[doc.id], doc.data);
    co_return;
  }
  // With {a: 1, b: 2} stored, writing {b: 3} leaves {a: 1, b: 3} when merging and just {b: 3}
  // otherwise.
  QCoro::Task<void> writeDocument(QString uid, StudyCollection c, StudyDocument doc, bool mergeIt) override {
    check();
    if (mergeIt)
      merge(of(uid, c)[doc.id], doc.data);
    else
      of(uid, c)[doc.id] = doc.data;
    co_return;
  }
  QCoro::Task<void> removeDocument(QString uid, StudyCollection c, QString id) override {
    check();
    of(uid, c).erase(id);
    co_return;
  }
  // Removes the listed sessions first, then any session or statistic that names the subject, so
  // sessions missing from the caller's list go as well.
  QCoro::Task<void> removeSubjectDocuments(QString uid, QString subjectId, QStringList sessionIds) override {
    check();
    of(uid, StudyCollection::Subjects).erase(subjectId);
    for (const auto& id : sessionIds) of(uid, StudyCollection::Sessions).erase(id);
    for (StudyCollection c : {StudyCollection::Sessions, StudyCollection::SubjectStats})
      std::erase_if(of(uid, c), [&](const auto& entry) {
        return entry.second.value(QStringLiteral("subjectId")).asString() == std::optional<QString>(subjectId);
      });
    co_return;
  }
  // Nothing is sent on registration; the first documents come with deliver(). The context object
  // and the error callback are not used.
  cloud::ListenerRegistration listenChanges(QString uid, StudyCollection c, QObject*, DocumentsCallback onNext,
                                            ErrorCallback) override {
    return listen(Listener{uid, c, std::move(onNext), {}});
  }
  cloud::ListenerRegistration listenUserDocument(QString uid, QObject*, UserDocumentCallback onNext,
                                                 ErrorCallback) override {
    return listen(Listener{uid, std::nullopt, {}, std::move(onNext)});
  }

 private:
  // An empty collection marks a listener on the user document.
  struct Listener {
    QString uid;
    std::optional<StudyCollection> collection;
    DocumentsCallback onDocs;
    UserDocumentCallback onUser;
  };
  void check() const {
    if (offline) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("cloud offline"));
  }
  static void merge(cloud::Map& into, const cloud::Map& fields) {
    for (const auto& [key, value] : fields) into.set(key, value);
  }
  // The registration removes its entry by id through this, so the fake must outlive the
  // registrations it hands out. Ids are not reused, so a late removal cannot hit another listener.
  cloud::ListenerRegistration listen(Listener l) {
    const int id = ++nextListener_;
    listeners_.emplace(id, std::move(l));
    return cloud::ListenerRegistration([this, id] { listeners_.erase(id); });
  }
  std::map<int, Listener> listeners_;
  int nextListener_ = 0;
  mutable int ids_ = 0;
};

}  // namespace orv::test
