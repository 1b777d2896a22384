// The cloud half of StudyDataProvider: loads and merges the user's cloud
// documents, writes local changes back, follows other devices through three
// live listeners. Every step runs only for the signed-in, non-anonymous owner
// of the local data (cloudUid) and stops quietly when the data was cleared or
// the provider destroyed while it waited.
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "studylog/StudyCloud.h"
#include "studylog/StudyDataImpl.h"
#include "studylog/StudyDataProvider.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {

// Thrown inside a transaction whose data was cleared meanwhile: abandons it silently.
struct StaleStep : std::exception {
  const char* what() const noexcept override { return "study data changed owner"; }
};

// A subjectStats document as a day value; nullopt when it names no subject or day.
struct StatDoc {
  QString subjectId;
  QString dateStr;
  SubjectDayStat cell;
};

// Drops any fraction, so 12.9 becomes 12. Nothing is returned for a value that is not a number,
// which lets each caller choose between a default and skipping the entry.
std::optional<qint64> numberAsInt(const Value& v) {
  if (auto n = v.asNumber()) return qint64(*n);
  return std::nullopt;
}

// Never fails: a missing or non-numeric field gets a default. A document holding only seconds 600
// gives seconds 600, correctedAt 0 and correctedSeconds 600.
SubjectDayStat statCell(const Map& data) {
  SubjectDayStat cell;
  cell.seconds = numberAsInt(data.value(QStringLiteral("seconds"))).value_or(0);
  cell.correctedAt = numberAsInt(data.value(QStringLiteral("correctedAt"))).value_or(0);
  // Falls back to cell.seconds, so it has to be read after that field is filled.
  cell.correctedSeconds = numberAsInt(data.value(QStringLiteral("correctedSeconds"))).value_or(cell.seconds);
  return cell;
}

// Subject and day come from the fields, not from splitting the document id, because a subject id
// may itself contain an underscore, as "orvane_recall" does.
std::optional<StatDoc> statDoc(const StudyDocument& doc) {
  const auto subject = doc.data.value(QStringLiteral("subjectId")).asString();
  const auto date = doc.data.value(QStringLiteral("dateStr")).asString();
  if (!subject || !date) return std::nullopt;
  return StatDoc{*subject, *date, statCell(doc.data)};
}

// The inverse of statCell. The two correction fields are written only for a corrected cell;
// without them statCell reads back correctedAt 0 and correctedSeconds equal to seconds, so an
// uncorrected cell survives the round trip.
Map statMap(const QString& subjectId, const QString& dayKey, const SubjectDayStat& cell) {
  Map m{{QStringLiteral("subjectId"), subjectId}, {QStringLiteral("dateStr"), dayKey}, {QStringLiteral("seconds"), cell.seconds}};
  if (cell.correctedAt > 0) {
    m.set(QStringLiteral("correctedAt"), cell.correctedAt);
    m.set(QStringLiteral("correctedSeconds"), cell.correctedSeconds);
  }
  return m;
}

// The full upload and the single correction both build the id here, so they address the same
// document for a given subject and day.
QString statDocId(const QString& subjectId, const QString& dayKey) { return subjectId + QLatin1Char('_') + dayKey; }

}  // namespace

// ---- the cloud load -------------------------------------------------------------------

QCoro::Task<SyncOutcome> StudyDataProvider::loadStudyDataFromCloud() {
  // Merges every remote collection into memory before anything is uploaded, so syncSubjectsToCloud
  // and syncSubjectStatsToCloud send the combined state and not just what this device knew. Local
  // saving and notify come last, once all parts fit together.
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  // Taken before the first wait, because the generation has to be the one the load began with.
  // After each co_await, w is asked before any member is touched again.
  const LifeWatch w{life_, life_->generation};
  // A copy of the shared pointer keeps the cloud object alive across the waits, even if the
  // provider is destroyed meanwhile.
  const std::shared_ptr<StudyCloud> cloud = services_.cloud;
  static const QString prefix = QStringLiteral("Error loading subjects from cloud: ");
  try {
    const StudyDocuments subjects = co_await cloud->readAll(*uid, StudyCollection::Subjects);
    if (w.stale()) co_return SyncOutcome{};
    for (const auto& doc : subjects) {
      try {
        Subject s = Subject::fromMap(doc.data, doc.id);
        // The cloud version replaces a subject with the same id in place, so the list order holds.
        // Unknown ids go to the end, and subjects known only locally stay.
        auto it = std::find_if(subjects_.begin(), subjects_.end(), [&](const Subject& x) { return x.id == s.id; });
        if (it != subjects_.end())
          *it = std::move(s);
        else
          subjects_.append(std::move(s));
      } catch (const RecordError& e) {
        debugError(prefix + doc.id + QStringLiteral(": "), e);  // this document only
      }
    }

    // A failed session load comes back as an outcome and not as an exception, so the stats and the
    // user document are still loaded.
    SyncOutcome outcome = co_await loadSessionsFromCloud();
    if (w.stale()) co_return outcome;

    const StudyDocuments stats = co_await cloud->readAll(*uid, StudyCollection::SubjectStats);
    if (w.stale()) co_return SyncOutcome{};
    for (const auto& doc : stats)
      if (auto st = statDoc(doc)) mergeStatDocument(st->subjectId, st->dateStr, st->cell);

    // Runs after the subjects were merged, so a device that had none can start with one from the
    // cloud. An existing choice is kept.
    if (!activeSubjectId_) {
      const auto active = activeSubjects();
      if (!active.isEmpty()) activeSubjectId_ = active.first().id;
    }

    const std::optional<Map> user = co_await cloud->readUserDocument(*uid);
    if (w.stale()) co_return SyncOutcome{};
    if (user) {
      // Each field name is paired with the address of its member, so the loop sets the switches
      // directly. A present bool from the cloud overrides the local switch; a missing or null
      // field leaves it alone, and another type is logged and ignored.
      const std::pair<const char*, bool*> switches[] = {{"mcqsEnabled", &mcqsEnabled_},
                                                        {"runningEnabled", &runningEnabled_},
                                                        {"workoutEnabled", &workoutEnabled_},
                                                        {"orvaneRecallEnabled", &recallEnabled_}};
      for (const auto& [field, flag] : switches) {
        const Value* v = user->find(QString::fromLatin1(field));
        if (!v || v->isNull()) continue;
        if (auto b = v->asBool())
          *flag = *b;
        else
          debugLine(prefix + QStringLiteral("field \"%1\" is not a bool").arg(QLatin1String(field)));
      }
      // Counters only grow here: local 30 against cloud 45 becomes 45, while local 50 stays 50. An
      // unknown day counts as 0, so a cloud value of 0 creates no entry.
      for (const auto& [day, value] : user->value(QStringLiteral("dailyMcqs")).map())
        if (auto n = numberAsInt(value); n && *n > dailyMcqs_.value(day, 0)) dailyMcqs_[day] = *n;
      for (const auto& [day, value] : user->value(QStringLiteral("dailyRunningKm")).map())
        if (auto n = value.asNumber(); n && *n > dailyRunningKm_.value(day, 0.0)) dailyRunningKm_[day] = *n;
    }

    // No wait lies between the last stale check and this call, so the listeners are attached for
    // the owner who was just confirmed.
    startLiveListeners(*uid);
    // Needs the merged sessions, and has to come before syncSubjectStatsToCloud walks stats_.
    rebuildSubjectStatsFromSessions();
    outcome = outcome.andThen(co_await syncSubjectsToCloud());
    if (w.stale()) co_return outcome;
    outcome = outcome.andThen(co_await syncSubjectStatsToCloud());
    if (w.stale()) co_return outcome;
    // Reached even when an upload failed, since both uploads return their failure instead of
    // throwing. What was merged is therefore kept locally.
    saveStudyDataLocal();
    saveRunningKmLocal();
    notify();
    co_return outcome;
  } catch (const std::exception& e) {
    // Only the log line depends on the provider still existing; the caller gets the failed outcome
    // either way.
    if (!w.dead()) debugError(prefix, e);
    co_return SyncOutcome::failed(prefix + errorText(e));
  }
}

// Merges the session documents into sessions_ by id. Unlike onSessionsChanged, it replaces a known
// session whatever its duration, and it saves once after the loop, not per document.
QCoro::Task<SyncOutcome> StudyDataProvider::loadSessionsFromCloud() {
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  const LifeWatch w{life_, life_->generation};
  static const QString prefix = QStringLiteral("Error loading study sessions from cloud: ");
  try {
    const std::shared_ptr<StudyCloud> cloud = services_.cloud;
    const StudyDocuments docs = co_await cloud->readAll(*uid, StudyCollection::Sessions);
    if (w.stale()) co_return SyncOutcome{};
    for (const auto& doc : docs) {
      try {
        StudySession s = StudySession::fromMap(doc.data, doc.id);
        // sessionIndex maps a session id to its position in sessions_. It replaces a search
        // through the list and is right only while both are changed together.
        auto it = d_->sessionIndex.constFind(s.id);
        if (it != d_->sessionIndex.cend()) {
          sessions_[*it] = std::move(s);
        } else {
          // size() is read before the append: with three sessions stored, the new id maps to 3,
          // the slot the append then fills. The insert also needs s.id, so it has to come before s
          // is moved.
          d_->sessionIndex.insert(s.id, sessions_.size());
          sessions_.append(std::move(s));
        }
      } catch (const RecordError& e) {
        debugError(prefix + doc.id + QStringLiteral(": "), e);  // this document only
      }
    }
    saveSessionsLocal();
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(prefix, e);
    co_return SyncOutcome::failed(prefix + errorText(e));
  }
  co_return SyncOutcome{};
}

// ---- uploads ------------------------------------------------------------------------

QCoro::Task<SyncOutcome> StudyDataProvider::syncSubjectsToCloud() {
  // Sends the whole subject list each time, not only what changed.
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  const LifeWatch w{life_, life_->generation};
  try {
    StudyDocuments docs;
    for (const auto& s : subjects_) {
      // A subject whose id cannot name a document is left out, and the others are still sent.
      if (!cloud::isValidDocumentId(s.id)) continue;
      docs.append(StudyDocument{s.id, s.toMap()});
    }
    if (docs.isEmpty()) co_return SyncOutcome{};
    const std::shared_ptr<StudyCloud> cloud = services_.cloud;
    co_await cloud->mergeDocuments(*uid, StudyCollection::Subjects, std::move(docs));
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing subjects to cloud: "), e);
    co_return SyncOutcome::failed(QStringLiteral("Error syncing subjects to cloud: ") + errorText(e));
  }
  co_return SyncOutcome{};
}

// Reads the collection again, merges it into stats_, then writes one document for each subject and
// day whose id is usable. Reading first lets values that other devices stored since the last load
// take part in the merge.
QCoro::Task<SyncOutcome> StudyDataProvider::syncSubjectStatsToCloud() {
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  const LifeWatch w{life_, life_->generation};
  const std::shared_ptr<StudyCloud> cloud = services_.cloud;
  try {
    const StudyDocuments remoteDocs = co_await cloud->readAll(*uid, StudyCollection::SubjectStats);
    if (w.stale()) co_return SyncOutcome{};
    // Keyed by document id, so a document that statDoc rejects for missing fields still takes part
    // below when its id matches a local cell.
    QHash<QString, SubjectDayStat> cloudById;
    cloudById.reserve(remoteDocs.size());
    for (const auto& doc : remoteDocs) {
      cloudById.insert(doc.id, statCell(doc.data));
      if (auto st = statDoc(doc)) mergeStatDocument(st->subjectId, st->dateStr, st->cell);
    }

    StudyDocuments docs;
    for (auto s = stats_.begin(); s != stats_.end(); ++s) {
      for (auto d = s->begin(); d != s->end(); ++d) {
        const QString id = statDocId(s.key(), d.key());
        // The subject id is tested for a slash by itself, in addition to the check of the joined
        // id.
        if (!cloud::isValidDocumentId(id) || s.key().contains(QLatin1Char('/'))) continue;
        auto remote = cloudById.constFind(id);
        // A cell the cloud does not have goes up unchanged; otherwise the stored and the local
        // cell are merged first, so the upload does not simply overwrite the remote one.
        const SubjectDayStat value = remote == cloudById.cend() ? d.value() : SubjectDayStat::merged(d.value(), *remote);
        docs.append(StudyDocument{id, statMap(s.key(), d.key(), value)});
      }
    }
    co_await cloud->mergeDocuments(*uid, StudyCollection::SubjectStats, std::move(docs));
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing subject stats to cloud: "), e);
    co_return SyncOutcome::failed(QStringLiteral("Error syncing subject stats to cloud: ") + errorText(e));
  }
  co_return SyncOutcome{};
}

// Sends one day's cell without reading the remote one first. The parameters are taken by value
// because the coroutine can outlive the caller's strings while it waits. A failure is only logged,
// as there is no outcome to return.
QCoro::Task<void> StudyDataProvider::writeCorrectionToCloud(QString subjectId, QString dayKey) {
  const auto uid = cloudUid();
  if (!uid) co_return;
  const LifeWatch w{life_, life_->generation};
  const QString id = statDocId(subjectId, dayKey);
  if (!cloud::isValidDocumentId(id) || subjectId.contains(QLatin1Char('/'))) co_return;
  // Copied before the wait, so later changes to stats_ do not alter what is sent. An unknown
  // subject or day yields a default cell.
  const SubjectDayStat cell = stats_.value(subjectId).value(dayKey);
  try {
    // A plain merge write, not the maximum: the lowered value is the new truth.
    // Named first: GCC 12 destroys an aggregate temporary built inside co_await twice.
    StudyDocument doc{id, statMap(subjectId, dayKey, cell)};
    const std::shared_ptr<StudyCloud> cloud = services_.cloud;
    co_await cloud->writeDocument(*uid, StudyCollection::SubjectStats, std::move(doc), true);
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing subject stats to cloud: "), e);
  }
}

// The session is passed by value, so the upload does not depend on the caller's copy or on its
// place in sessions_. The document id is the session id, so sending a session again addresses the
// same document.
QCoro::Task<void> StudyDataProvider::uploadStudySession(StudySession session) {
  const auto uid = cloudUid();
  if (!uid) co_return;
  const LifeWatch w{life_, life_->generation};
  try {
    StudyDocument doc{session.id, session.toMap()};  // named: see writeCorrectionToCloud
    const std::shared_ptr<StudyCloud> cloud = services_.cloud;
    co_await cloud->writeDocument(*uid, StudyCollection::Sessions, std::move(doc), true);
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing study session to cloud: "), e);
  }
}

// Touches only the cloud document; sessions_ and its index are not changed here.
QCoro::Task<void> StudyDataProvider::deleteSessionFromCloud(QString sessionId) {
  const auto uid = cloudUid();
  if (!uid) co_return;
  const LifeWatch w{life_, life_->generation};
  try {
    const std::shared_ptr<StudyCloud> cloud = services_.cloud;
    co_await cloud->removeDocument(*uid, StudyCollection::Sessions, sessionId);
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error deleting study session from cloud: "), e);
  }
}

// The caller supplies the session ids, so this step does not rely on sessions_, which may no
// longer hold them by the time it runs.
QCoro::Task<void> StudyDataProvider::deleteSubjectFromCloud(QString subjectId, QStringList sessionIds) {
  const auto uid = cloudUid();
  if (!uid) co_return;
  const LifeWatch w{life_, life_->generation};
  const std::shared_ptr<StudyCloud> cloud = services_.cloud;
  try {
    co_await cloud->removeSubjectDocuments(*uid, subjectId, sessionIds);
  } catch (const std::exception& e) {
    // Unlike the other uploads, a failure here goes to reportError together with the subject id,
    // not just to the debug log.
    if (!w.dead())
      reportError(e, QString(), QStringLiteral("deleteSubject cloud delete failed"), {{QStringLiteral("subjectId"), subjectId}});
  }
}

// ---- tracker transactions ------------------------------------------------------------

QCoro::Task<SyncOutcome> StudyDataProvider::syncMcqsToCloud() {
  // Combines the daily counts with the user document inside a transaction. With cloud counts A 10
  // and B 5, and local counts A 7 and C 3, both sides end up with A 10, B 5 and C 3.
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  const LifeWatch w{life_, life_->generation};
  try {
    // Named functions, not lambda temporaries: GCC 12 destroys a temporary
    // converted to std::function inside a co_await expression twice.
    std::function<QCoro::Task<void>()> task = [this, uid = *uid, w]() -> QCoro::Task<void> {
      // The task may start some time after it was handed to runSerialized, and it holds a plain
      // this pointer, so w is asked before any member is used.
      if (w.stale()) co_return;
      // Taking the maximum makes this repeatable: a second run on the same document gives the same
      // counts.
      StudyCloud::UserDecision decide = [this, w](const std::optional<Map>& doc) -> std::optional<Map> {
        // Throwing leaves the transaction without returning anything to write. The StaleStep
        // handler below has to stand before the std::exception one, its base class, or this would
        // be reported as a failure.
        if (w.stale()) throw StaleStep();
        QMap<QString, qint64> merged;
        if (doc)
          for (const auto& [day, value] : doc->value(QStringLiteral("dailyMcqs")).map())
            if (auto n = numberAsInt(value)) merged[day] = *n;
        for (auto it = dailyMcqs_.begin(); it != dailyMcqs_.end(); ++it)
          merged[it.key()] = std::max(merged.value(it.key(), 0), it.value());
        Map mcqs;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
          // Days known only to the cloud enter memory here, before the write has finished. The
          // loop walks merged, so inserting into dailyMcqs_ does not disturb the iteration.
          dailyMcqs_[it.key()] = it.value();
          mcqs.set(it.key(), it.value());
        }
        // The four switches are sent as they stand on this device, without comparing them to the
        // document; only the daily counts are merged.
        return Map{{QStringLiteral("mcqsEnabled"), mcqsEnabled_},
                   {QStringLiteral("runningEnabled"), runningEnabled_},
                   {QStringLiteral("workoutEnabled"), workoutEnabled_},
                   {QStringLiteral("orvaneRecallEnabled"), recallEnabled_},
                   {QStringLiteral("dailyMcqs"), std::move(mcqs)}};
      };
      const std::shared_ptr<StudyCloud> cloud = services_.cloud;
      co_await cloud->transactUserDocument(uid, std::move(decide));
    };
    co_await runSerialized(std::move(task));
  } catch (const StaleStep&) {
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing MCQs to cloud: "), e);
    co_return SyncOutcome::failed(QStringLiteral("Error syncing MCQs to cloud: ") + errorText(e));
  }
  co_return SyncOutcome{};
}

// Follows the same scheme as syncMcqsToCloud for the running distances, and adds the totals
// derived from them.
QCoro::Task<SyncOutcome> StudyDataProvider::syncRunningKmToCloud() {
  const auto uid = cloudUid();
  if (!uid) co_return SyncOutcome{};
  const LifeWatch w{life_, life_->generation};
  try {
    // Named functions, not lambda temporaries: GCC 12 destroys a temporary
    // converted to std::function inside a co_await expression twice.
    std::function<QCoro::Task<void>()> task = [this, uid = *uid, w]() -> QCoro::Task<void> {
      if (w.stale()) co_return;
      StudyCloud::UserDecision decide = [this, w](const std::optional<Map>& doc) -> std::optional<Map> {
        if (w.stale()) throw StaleStep();
        QMap<QString, double> merged;
        if (doc)
          for (const auto& [day, value] : doc->value(QStringLiteral("dailyRunningKm")).map())
            if (auto n = value.asNumber()) merged[day] = *n;
        for (auto it = dailyRunningKm_.begin(); it != dailyRunningKm_.end(); ++it)
          merged[it.key()] = std::max(merged.value(it.key(), 0.0), it.value());
        Map km;
        // Summed from the merged days, so it agrees with the map written beside it. Cloud A 5.0
        // with local A 3.0 and B 2.5 gives A 5.0, B 2.5 and a total of 7.5.
        double total = 0.0;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
          dailyRunningKm_[it.key()] = it.value();
          km.set(it.key(), it.value());
          total += it.value();
        }
        return Map{{QStringLiteral("totalKmRun"), total},
                   {QStringLiteral("totalRunningSeconds"), totalRunningSeconds()},
                   {QStringLiteral("totalWorkoutSeconds"), totalWorkoutSeconds()},
                   {QStringLiteral("dailyRunningKm"), std::move(km)}};
      };
      const std::shared_ptr<StudyCloud> cloud = services_.cloud;
      co_await cloud->transactUserDocument(uid, std::move(decide));
    };
    co_await runSerialized(std::move(task));
  } catch (const StaleStep&) {
  } catch (const std::exception& e) {
    if (!w.dead()) debugError(QStringLiteral("Error syncing km to cloud: "), e);
    co_return SyncOutcome::failed(QStringLiteral("Error syncing km to cloud: ") + errorText(e));
  }
  co_return SyncOutcome{};
}

// ---- live listeners -------------------------------------------------------------------

void StudyDataProvider::startLiveListeners(const QString& uid) {
  // Makes repeated loads cheap: listeners already running for this user stay. For another user the
  // old ones are stopped before new ones are attached.
  if (d_->liveListenerUid == uid && hasLiveListeners()) return;
  stopLiveListeners();
  d_->liveListenerUid = uid;
  StudyCloud& cloud = *services_.cloud;
  // The change handlers go to the three on...Changed methods. The error handlers capture nothing
  // and only log, so they never touch the provider.
  d_->sessionsSubscription = cloud.listenChanges(
      uid, StudyCollection::Sessions, this, [this](const StudyDocuments& docs) { onSessionsChanged(docs); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("sessions live listener error: "), e); });
  d_->userDocSubscription = cloud.listenUserDocument(
      uid, this, [this](const std::optional<Map>& doc) { onUserDocChanged(doc); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("user doc live listener error: "), e); });
  d_->subjectStatsSubscription = cloud.listenChanges(
      uid, StudyCollection::SubjectStats, this, [this](const StudyDocuments& docs) { onSubjectStatsChanged(docs); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("subjectStats live listener error: "), e); });
}

void StudyDataProvider::onSessionsChanged(const StudyDocuments& changedDocs) {
  // New ids are appended, a known id is replaced only when its duration
  // differs; a removal in the cloud never removes a session here. Only the
  // documents that changed since the last delivery are looked at, so a session
  // deleted here a moment ago is not brought back by an unrelated delivery.
  bool changed = false;
  for (const auto& doc : changedDocs) {
    try {
      StudySession s = StudySession::fromMap(doc.data, doc.id);
      auto it = d_->sessionIndex.constFind(s.id);
      if (it == d_->sessionIndex.cend()) {
        d_->sessionIndex.insert(s.id, sessions_.size());
        sessions_.append(std::move(s));
        changed = true;
      } else if (sessions_[*it].durationSeconds != s.durationSeconds) {
        // Replaced in its slot, so the positions held in sessionIndex stay right.
        sessions_[*it] = std::move(s);
        changed = true;
      }
    } catch (const RecordError& e) {
      debugError(QStringLiteral("sessions live listener error: ") + doc.id + QStringLiteral(": "), e);
    }
  }
  // A delivery that only repeats known sessions with equal durations ends here, without a save or
  // a notification.
  if (!changed) return;
  // Comes before notify, so that whoever reacts does not see new sessions beside old per-subject
  // seconds.
  rebuildSubjectStatsFromSessions();
  saveSessionsLocal();
  notify();
}

// Raises daily counts and distances to higher remote values and ignores lower ones. The switches
// are not read here; loadStudyDataFromCloud takes those over.
void StudyDataProvider::onUserDocChanged(const std::optional<Map>& doc) {
  if (!doc) return;
  bool changed = false;
  const Value& mcqs = doc->value(QStringLiteral("dailyMcqs"));
  if (mcqs.isMap())
    for (const auto& [day, value] : mcqs.map())
      if (auto n = numberAsInt(value); n && *n > dailyMcqs_.value(day, 0)) {
        dailyMcqs_[day] = *n;
        changed = true;
      }
  const Value& km = doc->value(QStringLiteral("dailyRunningKm"));
  if (km.isMap())
    for (const auto& [day, value] : km.map())
      if (auto n = value.asNumber(); n && *n > dailyRunningKm_.value(day, 0.0)) {
        dailyRunningKm_[day] = *n;
        changed = true;
      }
  // The sync methods put the merged values into memory before writing, so the echo of such a write
  // is not greater than what is held and stops here.
  if (!changed) return;
  saveStudyDataLocal();
  saveRunningKmLocal();
  notify();
}

void StudyDataProvider::onSubjectStatsChanged(const StudyDocuments& changedDocs) {
  bool changed = false;
  for (const auto& doc : changedDocs) {
    // mergeStatDocument has to stand left of the "or": with changed first, short-circuiting would
    // skip the merge of every document after the first change.
    if (auto st = statDoc(doc)) changed = mergeStatDocument(st->subjectId, st->dateStr, st->cell) || changed;
  }
  if (!changed) return;
  saveSubjectStatsLocal();
  notify();
}

}  // namespace orv
