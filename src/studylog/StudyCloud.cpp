/*
 * Turns requests about a user's study data into reads, writes, queries and listeners on the cloud
 * document store. A call names its user and, where one is needed, a collection; the path helpers
 * turn these into document paths, and the store's snapshots come back as plain id-and-fields
 * records or optional maps. Bulk writes and removals are split into batches that stay under the
 * store's limit. The class keeps no state besides the reference to the store, which therefore has
 * to outlive it and its pending calls.
 */
#include "studylog/StudyCloud.h"

#include <QSet>
#include <utility>
#include <vector>

#include "platform/cloud/CloudPaths.h"

namespace orv {

using cloud::DocumentSnapshot;
using cloud::Map;
using cloud::Query;
using cloud::QuerySnapshot;
using cloud::SetOptions;
using cloud::WriteBatch;

namespace studypaths {
QString userDocument(const QString& uid) { return cloud::userDocPath(uid); }
QString collection(const QString& uid, const char* name) {
  return cloud::userSubPath(uid, {QString::fromLatin1(name)});
}
QString document(const QString& uid, const char* collection, const QString& id) {
  return cloud::userSubPath(uid, {QString::fromLatin1(collection), id});
}
}  // namespace studypaths

namespace {

// Writes per batch, below the store's limit of 500.
constexpr int kStudyCloudBatchLimit = 450;

// The names are part of the stored paths, so changing one makes the app look in a different
// collection. removeSubjectDocuments spells three of them out as literals and has to change along
// with this table.
const char* studyCollectionName(StudyCollection collection) {
  switch (collection) {
    case StudyCollection::Subjects: return "subjects";
    case StudyCollection::Sessions: return "study_sessions";
    case StudyCollection::SubjectStats: return "subjectStats";
    case StudyCollection::Breaks: return "breaks";
  }
  return "subjects";
}

QString studyCollectionPath(const QString& uid, StudyCollection collection) {
  return studypaths::collection(uid, studyCollectionName(collection));
}

StudyDocuments studyDocumentsOf(const std::vector<DocumentSnapshot>& docs) {
  StudyDocuments out;
  out.reserve(qsizetype(docs.size()));
  for (const auto& doc : docs) out.append(StudyDocument{doc.id, doc.data});
  return out;
}

// Commits the batches one after another (each may hold up to the limit).
QCoro::Task<void> commitStudyBatches(cloud::DocumentStore& store, std::vector<WriteBatch> batches) {
  // The commits are all requested first, in batch order, and awaited afterwards. They are separate
  // commits: when one throws, what another batch wrote stays written.
  std::vector<QCoro::Task<void>> commits;
  commits.reserve(batches.size());
  // mergeDocuments starts with one batch, which stays empty when it gets no documents; skipping it
  // spares an empty commit.
  for (auto& batch : batches)
    if (!batch.isEmpty()) commits.push_back(store.commit(std::move(batch)));
  for (auto& commit : commits) co_await commit;
}

}  // namespace

StudyCloud::~StudyCloud() = default;

QString StoreStudyCloud::newDocumentId() const { return store_.newDocId(); }

QCoro::Task<std::optional<Map>> StoreStudyCloud::readUserDocument(QString uid) {
  const DocumentSnapshot doc = co_await store_.getDocument(studypaths::userDocument(uid));
  // A missing document gives nullopt, so the caller can tell it from one that exists without
  // fields.
  if (!doc.exists) co_return std::nullopt;
  co_return doc.data;
}

QCoro::Task<void> StoreStudyCloud::mergeUserDocument(QString uid, Map fields) {
  co_await store_.setMerge(studypaths::userDocument(uid), std::move(fields));
}

QCoro::Task<void> StoreStudyCloud::transactUserDocument(QString uid, UserDecision decide) {
  const QString path = studypaths::userDocument(uid);
  // Named, not a temporary: GCC 12 destroys a temporary converted to
  // std::function inside a co_await expression twice.
  std::function<QCoro::Task<void>(cloud::Transaction&)> body = [path, decide](cloud::Transaction& tx) -> QCoro::Task<void> {
    // Reading through tx ties the decision to this attempt; when the store runs the body again,
    // the fields are read and decided on anew.
    const DocumentSnapshot doc = co_await tx.get(path);
    std::optional<Map> write = decide(doc.exists ? std::optional<Map>(doc.data) : std::nullopt);
    if (write) tx.set(path, std::move(*write), SetOptions::Merge());
  };
  co_await store_.runTransaction(std::move(body));
}

QCoro::Task<StudyDocuments> StoreStudyCloud::readAll(QString uid, StudyCollection collection) {
  const QuerySnapshot snap = co_await store_.getQuery(Query(studyCollectionPath(uid, collection)));
  co_return studyDocumentsOf(snap.docs);
}

QCoro::Task<void> StoreStudyCloud::mergeDocuments(QString uid, StudyCollection collection, StudyDocuments documents) {
  std::vector<WriteBatch> batches(1);
  for (auto& doc : documents) {
    // The list starts with one batch so that back() is valid. 1000 documents make batches of 450,
    // 450 and 100.
    if (batches.back().size() >= kStudyCloudBatchLimit) batches.emplace_back();
    batches.back().set(studypaths::document(uid, studyCollectionName(collection), doc.id), std::move(doc.data),
                       SetOptions::Merge());
  }
  co_await commitStudyBatches(store_, std::move(batches));
}

QCoro::Task<void> StoreStudyCloud::writeDocument(QString uid, StudyCollection collection, StudyDocument document,
                                                 bool merge) {
  // Named first: GCC 12 destroys a conditional temporary inside co_await twice.
  const QString path = studypaths::document(uid, studyCollectionName(collection), document.id);
  // Without merge the stored document is replaced, so fields missing from document.data are lost.
  SetOptions options = merge ? SetOptions::Merge() : SetOptions();
  co_await store_.set(path, std::move(document.data), std::move(options));
}

QCoro::Task<void> StoreStudyCloud::removeDocument(QString uid, StudyCollection collection, QString id) {
  co_await store_.remove(studypaths::document(uid, studyCollectionName(collection), id));
}

QCoro::Task<void> StoreStudyCloud::removeSubjectDocuments(QString uid, QString subjectId, QStringList sessionIds) {
  // The subject document, every session logged under it (known to the caller
  // or only in the cloud) and its per-day documents.
  QStringList paths{studypaths::document(uid, "subjects", subjectId)};
  // Paths are compared as text, so each document is removed once: with sessions a and b named and
  // b and c found by the query, the list is the subject, a, b, c.
  QSet<QString> seen(paths.begin(), paths.end());
  auto add = [&](const QString& path) {
    if (!seen.contains(path)) {
      seen.insert(path);
      paths.append(path);
    }
  };
  for (const auto& id : sessionIds) add(studypaths::document(uid, "study_sessions", id));
  // Both queries finish before the first removal is requested, so a query that throws leaves the
  // documents untouched.
  const QuerySnapshot sessions = co_await store_.getQuery(
      Query(studypaths::collection(uid, "study_sessions")).whereEqual(QStringLiteral("subjectId"), subjectId));
  for (const auto& doc : sessions.docs) add(doc.path);
  const QuerySnapshot stats = co_await store_.getQuery(
      Query(studypaths::collection(uid, "subjectStats")).whereEqual(QStringLiteral("subjectId"), subjectId));
  for (const auto& doc : stats.docs) add(doc.path);

  std::vector<WriteBatch> batches(1);
  for (const auto& path : paths) {
    if (batches.back().size() >= kStudyCloudBatchLimit) batches.emplace_back();
    batches.back().remove(path);
  }
  co_await commitStudyBatches(store_, std::move(batches));
}

cloud::ListenerRegistration StoreStudyCloud::listenChanges(QString uid, StudyCollection collection, QObject* context,
                                                           DocumentsCallback onNext, ErrorCallback onError) {
  return store_.listenQuery(
      Query(studyCollectionPath(uid, collection)), context,
      [onNext = std::move(onNext)](const QuerySnapshot& snapshot) {
        StudyDocuments changed;
        for (const auto& change : snapshot.changes) {
          // Removals are left out, yet onNext still runs: a snapshot holding nothing but removals
          // delivers an empty list.
          if (change.type == cloud::DocumentChange::Type::Removed) continue;
          changed.append(StudyDocument{change.doc.id, change.doc.data});
        }
        onNext(changed);
      },
      std::move(onError));
}

cloud::ListenerRegistration StoreStudyCloud::listenUserDocument(QString uid, QObject* context,
                                                                UserDocumentCallback onNext, ErrorCallback onError) {
  return store_.listenDocument(
      studypaths::userDocument(uid), context,
      [onNext = std::move(onNext)](const DocumentSnapshot& doc) {
        onNext(doc.exists ? std::optional<Map>(doc.data) : std::nullopt);
      },
      std::move(onError));
}

}  // namespace orv
