// The cloud half of StudyDataProvider. Until the document store is part of the
// build every cloud step does nothing, as it does for a signed-out user; the
// local storage and every local operation work in full.
#include "studylog/StudyDataImpl.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

cloud::DocumentStore* defaultStudyStore() { return nullptr; }

QCoro::Task<void> StudyDataProvider::loadStudyDataFromCloud() { co_return; }
QCoro::Task<void> StudyDataProvider::loadSessionsFromCloud() { co_return; }
QCoro::Task<void> StudyDataProvider::syncSubjectsToCloud() { co_return; }
QCoro::Task<void> StudyDataProvider::syncSubjectStatsToCloud() { co_return; }
QCoro::Task<void> StudyDataProvider::writeCorrectionToCloud(QString, QString) { co_return; }
QCoro::Task<void> StudyDataProvider::uploadStudySession(StudySession) { co_return; }
QCoro::Task<void> StudyDataProvider::deleteSessionFromCloud(QString) { co_return; }
QCoro::Task<void> StudyDataProvider::deleteSubjectFromCloud(QString, QStringList) { co_return; }
QCoro::Task<void> StudyDataProvider::syncMcqsToCloud() { co_return; }
QCoro::Task<void> StudyDataProvider::syncRunningKmToCloud() { co_return; }
void StudyDataProvider::startLiveListeners(const QString&) {}
void StudyDataProvider::onSessionsSnapshot(const cloud::QuerySnapshot&) {}
void StudyDataProvider::onUserDocSnapshot(const cloud::DocumentSnapshot&) {}
void StudyDataProvider::onSubjectStatsSnapshot(const cloud::QuerySnapshot&) {}

}  // namespace orv
