#pragma once
// The cloud side of the study log: document I/O of the user's study data and
// break log. StudyDataProvider and BreaksProvider hold every rule (what merges
// how, what is stale, what is uploaded at all) and call these only for a
// cloud user; the study log's document paths are built here and nowhere else
// (studypaths below). StoreStudyCloud works on the cloud document store;
// tests may give a fake.
//
// Documents, below users/{uid}:
//   users/{uid}                                readUserDocument / mergeUserDocument /
//                                              transactUserDocument / listenUserDocument
//   users/{uid}/subjects/{id}                  StudyCollection::Subjects
//   users/{uid}/study_sessions/{id}            StudyCollection::Sessions
//   users/{uid}/subjectStats/{subject}_{day}   StudyCollection::SubjectStats
//   users/{uid}/breaks/{id}                    StudyCollection::Breaks
//   users/{uid}/dailyStats/{day}, daily_stats/{day}   (read by computeUserStats)
// Awaitable calls throw on failure (cloud::CloudError); the callers catch and print.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/cloud/DocumentStore.h"

namespace orv {

// The users/{uid}/... paths of the study log. Segments that are not valid
// document ids throw cloud::CloudError("invalid-argument").
namespace studypaths {
QString userDocument(const QString& uid);
QString collection(const QString& uid, const char* name);
QString document(const QString& uid, const char* collection, const QString& id);
}  // namespace studypaths

enum class StudyCollection { Subjects, Sessions, SubjectStats, Breaks };

// One document of a collection: its id and fields.
struct StudyDocument {
  QString id;
  cloud::Map data;
};
using StudyDocuments = QList<StudyDocument>;

class StudyCloud {
 public:
  virtual ~StudyCloud();

  // A new random document id, made without a write.
  virtual QString newDocumentId() const = 0;

  // users/{uid}: the fields, nullopt when the document does not exist.
  virtual QCoro::Task<std::optional<cloud::Map>> readUserDocument(QString uid) = 0;
  virtual QCoro::Task<void> mergeUserDocument(QString uid, cloud::Map fields) = 0;
  // Reads users/{uid} inside a transaction and merge-writes what decide
  // returns for it (nothing for nullopt). decide may run more than once
  // (contention); what it throws abandons the transaction and reaches the caller.
  using UserDecision = std::function<std::optional<cloud::Map>(const std::optional<cloud::Map>&)>;
  virtual QCoro::Task<void> transactUserDocument(QString uid, UserDecision decide) = 0;

  // Every document of the collection.
  virtual QCoro::Task<StudyDocuments> readAll(QString uid, StudyCollection collection) = 0;
  // Merge-writes the documents (in batches of at most 450 writes).
  virtual QCoro::Task<void> mergeDocuments(QString uid, StudyCollection collection, StudyDocuments documents) = 0;
  // Writes one document whole, or merges it into the stored one.
  virtual QCoro::Task<void> writeDocument(QString uid, StudyCollection collection, StudyDocument document,
                                          bool merge) = 0;
  virtual QCoro::Task<void> removeDocument(QString uid, StudyCollection collection, QString id) = 0;
  // Removes the subject's document, the sessions named and every session and
  // subjectStats document whose subjectId is subjectId (in batches).
  virtual QCoro::Task<void> removeSubjectDocuments(QString uid, QString subjectId, QStringList sessionIds) = 0;

  // Live listeners. A collection listener delivers the documents added or
  // changed since its previous delivery (all of them the first time); removed
  // documents are not delivered. The user document listener delivers nullopt
  // while the document does not exist.
  using DocumentsCallback = std::function<void(const StudyDocuments& changed)>;
  using UserDocumentCallback = std::function<void(const std::optional<cloud::Map>& fields)>;
  using ErrorCallback = std::function<void(const cloud::CloudError& error)>;
  virtual cloud::ListenerRegistration listenChanges(QString uid, StudyCollection collection, QObject* context,
                                                    DocumentsCallback onNext, ErrorCallback onError) = 0;
  virtual cloud::ListenerRegistration listenUserDocument(QString uid, QObject* context, UserDocumentCallback onNext,
                                                         ErrorCallback onError) = 0;
};

// Reads and writes the documents above in a cloud document store (not owned).
class StoreStudyCloud final : public StudyCloud {
 public:
  explicit StoreStudyCloud(cloud::DocumentStore& store) : store_(store) {}

  QString newDocumentId() const override;
  QCoro::Task<std::optional<cloud::Map>> readUserDocument(QString uid) override;
  QCoro::Task<void> mergeUserDocument(QString uid, cloud::Map fields) override;
  QCoro::Task<void> transactUserDocument(QString uid, UserDecision decide) override;
  QCoro::Task<StudyDocuments> readAll(QString uid, StudyCollection collection) override;
  QCoro::Task<void> mergeDocuments(QString uid, StudyCollection collection, StudyDocuments documents) override;
  QCoro::Task<void> writeDocument(QString uid, StudyCollection collection, StudyDocument document, bool merge) override;
  QCoro::Task<void> removeDocument(QString uid, StudyCollection collection, QString id) override;
  QCoro::Task<void> removeSubjectDocuments(QString uid, QString subjectId, QStringList sessionIds) override;
  cloud::ListenerRegistration listenChanges(QString uid, StudyCollection collection, QObject* context,
                                            DocumentsCallback onNext, ErrorCallback onError) override;
  cloud::ListenerRegistration listenUserDocument(QString uid, QObject* context, UserDocumentCallback onNext,
                                                 ErrorCallback onError) override;

 private:
  cloud::DocumentStore& store_;
};

}  // namespace orv
