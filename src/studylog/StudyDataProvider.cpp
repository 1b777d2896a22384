/*
 * Keeps a user's study log in memory and in the preferences: subjects, sessions, seconds per
 * subject and day, and the tracker counts. A change usually goes to the fields first, then to the
 * preferences, and last to the cloud, so local work does not wait for the network. Loading fills
 * the fields from the stored keys and then turns to the cloud. Coroutines carry a LifeWatch across
 * their waits and stop once the provider is gone or, in most cases, its data was cleared. Local
 * data belongs to one uid, and cloudUid gives no uid until the signed-in account has claimed it.
 */
#include "studylog/StudyDataProvider.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "platform/prefs/Preferences.h"
#include "studylog/StudyCloud.h"
#include "studylog/StudyDataImpl.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

using json = nlohmann::ordered_json;
using studydetail::fromUtf8;
using studydetail::toUtf8;

namespace studydetail {

// The size is passed along so that a text with a null character inside keeps its full length.
std::string toUtf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), size_t(b.size()));
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// What out already holds wins. Merging {"a":{"x":"?","y":null},"b":3} into {"a":{"x":5}} gives
// {"a":{"x":5,"y":null},"b":3}: x stays, y and b are added. When the two kinds differ, as with a
// null leftover, out is left as it is.
void mergeLeftovers(json& out, const json& leftovers) {
  if (leftovers.is_array() && out.is_array()) {
    for (const auto& el : leftovers) out.push_back(el);
  } else if (leftovers.is_object() && out.is_object()) {
    for (auto it = leftovers.begin(); it != leftovers.end(); ++it) {
      auto cur = out.find(it.key());
      if (cur == out.end())
        out[it.key()] = it.value();
      else if (cur->is_object() && it->is_object())
        mergeLeftovers(*cur, it.value());
    }
  }
}

}  // namespace studydetail

// The later correction wins as a whole, even with fewer seconds: 3600 never corrected against 1800
// corrected at time 1000 gives 1800. With equal correction times the larger count wins, so time
// counted on either side is not lost.
SubjectDayStat SubjectDayStat::merged(const SubjectDayStat& local, const SubjectDayStat& remote) {
  if (remote.correctedAt > local.correctedAt) return remote;
  if (local.correctedAt > remote.correctedAt) return local;
  SubjectDayStat out = local;
  out.seconds = std::max(local.seconds, remote.seconds);
  return out;
}

// ---- creation -------------------------------------------------------------------

StudyDataProvider::StudyDataProvider(Services services, QObject* parent)
    : QObject(parent), services_(services), d_(std::make_unique<Impl>()), life_(std::make_shared<Life>()) {
  Q_ASSERT_X(services_.prefs, "StudyDataProvider", "a preference store is required");
  // A cloud passed in by the caller is kept; the store is wrapped only when there is none.
  if (!services_.cloud && services_.store) services_.cloud = std::make_shared<StoreStudyCloud>(*services_.store);
  // Read before the load starts, because cloudUid compares the signed-in uid with it.
  ownerUid_ = prefs().getString(studykeys::kOwnerUid);
  // A QCoro task runs at once up to its first suspension, and the local part of the load awaits
  // nothing. The fields are therefore filled before the auth subscription below is made.
  loadStudyDataLocal();  // started, not awaited
  if (services_.auth) {
    d_->authSubscription = services_.auth->subscribeAuthState(
        this, [this](const std::optional<auth::AuthUser>& user) { enqueueUserChange(user); });
  }
}

// Dropping life_ first makes every LifeWatch report dead, so a coroutine resumed later returns
// before it touches a member.
StudyDataProvider::~StudyDataProvider() {
  // Coroutines still waiting on the cloud see the provider gone and stop.
  life_.reset();
  QObject::disconnect(d_->authSubscription);
  stopLiveListeners();
}

Preferences& StudyDataProvider::prefs() const {
  return *services_.prefs;
}

// life_ is null once the destructor has begun, which counts as stale too.
bool StudyDataProvider::isStale(quint64 generation) const { return !life_ || life_->generation != generation; }

// ---- reads ----------------------------------------------------------------------

StudyDataProvider::SubjectStats StudyDataProvider::subjectDailyStats() const {
  SubjectStats out;
  for (auto s = stats_.begin(); s != stats_.end(); ++s) {
    // The entry is made before the inner loop, so a subject without days still appears, with an
    // empty map.
    DayMap& days = out[s.key()];
    for (auto d = s->begin(); d != s->end(); ++d) days.insert(d.key(), d->seconds);
  }
  return out;
}

QList<Subject> StudyDataProvider::activeSubjects() const {
  QList<Subject> out;
  for (const auto& s : subjects_)
    if (!s.isArchived) out.append(s);
  return out;
}

QList<Subject> StudyDataProvider::archivedSubjects() const {
  QList<Subject> out;
  for (const auto& s : subjects_)
    if (s.isArchived) out.append(s);
  return out;
}

namespace {
// Relies on the order of trackerSubjects(): mcqs, running, workout, recall. Reordering that list
// would offer the wrong tracker for a switch.
void appendEnabledTrackers(QList<Subject>& out, bool mcqs, bool running, bool workout, bool recall) {
  const auto& t = trackerSubjects();
  if (mcqs) out.append(t[0]);
  if (running) out.append(t[1]);
  if (workout) out.append(t[2]);
  if (recall) out.append(t[3]);
}
}  // namespace

QList<Subject> StudyDataProvider::selectableSubjects() const {
  QList<Subject> out = activeSubjects();
  appendEnabledTrackers(out, mcqsEnabled_, runningEnabled_, workoutEnabled_, recallEnabled_);
  return out;
}

// Differs from selectableSubjects in that archived subjects are included, so old time can still be
// matched to its subject.
QList<Subject> StudyDataProvider::allSubjectsWithTrackers() const {
  QList<Subject> out = subjects_;
  appendEnabledTrackers(out, mcqsEnabled_, runningEnabled_, workoutEnabled_, recallEnabled_);
  return out;
}

// The stored id alone does not make a subject active: a tracker that is switched off, or an id
// missing from subjects_, gives nullopt. An archived subject is still returned, as the loop does
// not look at isArchived.
std::optional<Subject> StudyDataProvider::activeSubject() const {
  if (!activeSubjectId_) return std::nullopt;
  const QString& id = *activeSubjectId_;
  if (id == trackers::kMcqs) return mcqsEnabled_ ? trackerSubject(id) : std::nullopt;
  if (id == trackers::kRunning) return runningEnabled_ ? trackerSubject(id) : std::nullopt;
  if (id == trackers::kWorkout) return workoutEnabled_ ? trackerSubject(id) : std::nullopt;
  if (id == trackers::kRecall) return recallEnabled_ ? trackerSubject(id) : std::nullopt;
  for (const auto& s : subjects_)
    if (s.id == id) return s;
  return std::nullopt;
}

// Looks up with constFind, since operator[] on a map would create empty cells that later saves
// write out.
qint64 StudyDataProvider::subjectSecondsOn(const QString& subjectId, const QString& dayKey) const {
  auto s = stats_.constFind(subjectId);
  if (s == stats_.cend()) return 0;
  auto d = s->constFind(dayKey);
  return d == s->cend() ? 0 : d->seconds;
}

// Takes the counted cells in stats_ and leaves out days at zero or below. secondsBySubjectForDay
// adds up logged sessions instead, so the two can differ, for instance while a timer is running.
QMap<QString, double> StudyDataProvider::subjectSecondsForDay(const QString& dayKey) const {
  QMap<QString, double> out;
  for (auto s = stats_.begin(); s != stats_.end(); ++s) {
    auto d = s->constFind(dayKey);
    if (d != s->cend() && d->seconds > 0) out.insert(s.key(), double(d->seconds));
  }
  return out;
}

// Sessions without a subject are skipped, so the sum over the result can be less than the day's
// logged time.
QMap<QString, qint64> StudyDataProvider::secondsBySubjectForDay(const QString& dayKey) const {
  QMap<QString, qint64> out;
  for (const auto& s : sessions_)
    if (s.dateStr == dayKey && s.subjectId) out[*s.subjectId] += s.durationSeconds;
  return out;
}

QList<StudySession> StudyDataProvider::sessionsForDay(const QString& dayKey) const {
  QList<StudySession> out;
  for (const auto& s : sessions_)
    if (s.dateStr == dayKey) out.append(s);
  return out;
}

// subjectId is optional; a session without one compares unequal to the tracker id and is not
// counted.
qint64 StudyDataProvider::totalRunningSeconds() const {
  qint64 sum = 0;
  for (const auto& s : sessions_)
    if (s.subjectId == trackers::kRunning) sum += s.durationSeconds;
  return sum;
}

qint64 StudyDataProvider::totalWorkoutSeconds() const {
  qint64 sum = 0;
  for (const auto& s : sessions_)
    if (s.subjectId == trackers::kWorkout) sum += s.durationSeconds;
  return sum;
}

double StudyDataProvider::totalRunningKm() const {
  double sum = 0.0;
  for (double v : dailyRunningKm_) sum += v;
  return sum;
}

// ---- the timer's callbacks ------------------------------------------------------

void StudyDataProvider::addSubjectSecond(const QString& subjectId, const QString& dayKey) {
  // Neither notifies nor saves, which keeps a call per second cheap. The seconds reach the
  // preferences with the next save of the stats, such as the one in logTimerSession.
  stats_[subjectId][dayKey].seconds += 1;
}

void StudyDataProvider::addSubjectSeconds(const QString& subjectId, const QString& dayKey, qint64 seconds) {
  stats_[subjectId][dayKey].seconds += seconds;
  notify();
}

// Minutes are not turned into hours: 45 gives "45s", 125 gives "2 min 5s" and 3600 gives "60 min
// 0s".
QString StudyDataProvider::sessionLengthText(qint64 seconds) {
  const qint64 m = seconds / 60, s = seconds % 60;
  if (m == 0) return QString::number(s) + QLatin1Char('s');
  return QString::number(m) + QStringLiteral(" min ") + QString::number(s) + QLatin1Char('s');
}

// Records the session but does not add countedSeconds to stats_; those seconds have to be counted
// already, through addSubjectSecond or addSubjectSeconds. The day is the caller's dayKey and is
// not derived from start or end.
SessionLoggedNotice StudyDataProvider::logTimerSession(qint64 countedSeconds, const QDateTime& start,
                                                       const QDateTime& end, const QString& dayKey,
                                                       const std::optional<QString>& subjectId) {
  StudySession session;
  session.id = uuidV4();
  session.dateStr = dayKey;
  session.subjectId = subjectId;
  session.startTime = start;
  session.endTime = end;
  session.durationSeconds = countedSeconds;
  session.isManual = false;
  upsertStudySession(session);  // started, not awaited
  // upsertStudySession stores only the session list, so the seconds counted without a save are
  // written here.
  saveSubjectStatsLocal();
  return SessionLoggedNotice{QStringLiteral("Session Logged"), sessionLengthText(countedSeconds), session};
}

// ---- writes ---------------------------------------------------------------------

void StudyDataProvider::setActiveSubject(const std::optional<QString>& id) {
  // The id is not checked against subjects_; activeSubject() resolves it at each read.
  activeSubjectId_ = id;
  notify();
  saveStudyDataLocal();
}

// The flag is a reference to one of the four switch members, so the setters share one order of
// steps: change, notify, save, sync.
void StudyDataProvider::setTracker(bool& flag, bool on, const QString& trackerId) {
  flag = on;
  // A tracker that is switched off cannot stay selected. No other subject takes its place, unlike
  // in replaceActiveAfterRemoval.
  if (!on && activeSubjectId_ == trackerId) activeSubjectId_.reset();
  notify();
  saveStudyDataLocal();
  syncMcqsToCloud();  // started
}

void StudyDataProvider::setMcqsEnabled(bool on) { setTracker(mcqsEnabled_, on, trackers::kMcqs); }
void StudyDataProvider::setRunningEnabled(bool on) { setTracker(runningEnabled_, on, trackers::kRunning); }
void StudyDataProvider::setWorkoutEnabled(bool on) { setTracker(workoutEnabled_, on, trackers::kWorkout); }
void StudyDataProvider::setRecallTrackerEnabled(bool on) { setTracker(recallEnabled_, on, trackers::kRecall); }

void StudyDataProvider::addMcqs(const QString& dayKey, qint64 count) {
  dailyMcqs_[dayKey] += count;
  notify();
  saveStudyDataLocal();
  syncMcqsToCloud();  // started
}

QCoro::Task<void> StudyDataProvider::addRunningKm(QString dayKey, double km) {
  dailyRunningKm_[dayKey] += km;
  notify();
  saveRunningKmLocal();
  co_await syncRunningKmToCloud();
}

// Call this after the subject was archived or taken out of subjects_; before that,
// activeSubjects() could return the very subject that is going away. When no active subject
// remains, the selection becomes empty.
void StudyDataProvider::replaceActiveAfterRemoval(const QString& removedId) {
  if (activeSubjectId_ != removedId) return;
  const auto active = activeSubjects();
  activeSubjectId_ = active.isEmpty() ? std::nullopt : std::optional<QString>(active.first().id);
}

// The subject is in the list and saved before the first await, but the caller gets the id only
// after the cloud step has ended.
QCoro::Task<QString> StudyDataProvider::addSubject(QString name, qint64 colorValue) {
  Subject s;
  s.id = newSubjectId();
  s.name = name;
  s.colorValue = colorValue;
  s.isArchived = false;
  subjects_.append(s);
  // The first subject becomes the selection; an existing selection is left alone.
  if (!activeSubjectId_) activeSubjectId_ = s.id;
  notify();
  saveStudyDataLocal();
  co_await syncSubjectsToCloud();
  co_return s.id;
}

// An unknown id changes nothing and causes no save or sync.
QCoro::Task<void> StudyDataProvider::updateSubject(QString subjectId, QString name, qint64 colorValue) {
  for (auto& s : subjects_) {
    if (s.id != subjectId) continue;
    s = s.copyWith(name, colorValue);
    notify();
    saveStudyDataLocal();
    co_await syncSubjectsToCloud();
    // Leaves the loop right after the await: subjects_ may have changed meanwhile, so neither the
    // loop's iterators nor s may be used again.
    co_return;
  }
}

QCoro::Task<void> StudyDataProvider::archiveSubject(QString subjectId) {
  for (auto& s : subjects_) {
    if (s.id != subjectId) continue;
    s = s.copyWith(std::nullopt, std::nullopt, true);
    // Runs after the archived flag is set, so the replacement cannot be the same subject.
    replaceActiveAfterRemoval(subjectId);
    notify();
    saveStudyDataLocal();
    co_await syncSubjectsToCloud();
    co_return;
  }
}

// Puts the subject back among the active ones without selecting it.
QCoro::Task<void> StudyDataProvider::unarchiveSubject(QString subjectId) {
  for (auto& s : subjects_) {
    if (s.id != subjectId) continue;
    s = s.copyWith(std::nullopt, std::nullopt, false);
    notify();
    saveStudyDataLocal();
    co_await syncSubjectsToCloud();
    co_return;
  }
}

// Removes the subject, its counted days and, unless the id is a tracker's, its sessions. All local
// changes and saves come before the first await, so they stand even if the cloud steps fail or are
// dropped.
QCoro::Task<void> StudyDataProvider::deleteSubject(QString subjectId) {
  const LifeWatch w{life_, life_->generation};
  subjects_.removeIf([&](const Subject& s) { return s.id == subjectId; });
  stats_.remove(subjectId);
  auto& statLeft = d_->leftovers[studykeys::kSubjectDailyStats];
  // Unreadable days of this subject go too, or the next save would write them back under its id.
  // If operator[] has just created the entry, it is null, which mergeLeftovers ignores.
  if (statLeft.is_object()) statLeft.erase(toUtf8(subjectId));
  // The subject's logged time goes with it: its sessions, here and in the cloud.
  QStringList sessionIds;
  // Sessions of a tracker id are kept. For other subjects the ids are gathered before the removal,
  // as the cloud step needs them afterwards.
  if (!isTrackerId(subjectId)) {
    for (const auto& s : sessions_)
      if (s.subjectId == subjectId) sessionIds.append(s.id);
    if (!sessionIds.isEmpty()) {
      sessions_.removeIf([&](const StudySession& s) { return s.subjectId == subjectId; });
      reindexSessions();
    }
  }
  replaceActiveAfterRemoval(subjectId);
  notify();
  saveStudyDataLocal();
  if (!sessionIds.isEmpty()) saveSessionsLocal();
  co_await syncSubjectsToCloud();
  // The first await may have outlasted a sign-out; going on would then act for data that is no
  // longer loaded.
  if (w.stale()) co_return;
  co_await deleteSubjectFromCloud(subjectId, sessionIds);
}

// Replaces the session with the same id at its position, or appends a new one. stats_ is not
// touched, so a caller that changes a duration has to adjust the day's seconds itself, as
// updateStudySession does.
QCoro::Task<void> StudyDataProvider::upsertStudySession(StudySession session) {
  auto it = d_->sessionIndex.constFind(session.id);
  if (it != d_->sessionIndex.cend()) {
    sessions_[*it] = session;
  } else {
    // The size before the append is the position the new session gets: with 3 sessions stored, it
    // is indexed at 3.
    d_->sessionIndex.insert(session.id, sessions_.size());
    sessions_.append(session);
  }
  notify();
  saveSessionsLocal();
  co_await uploadStudySession(std::move(session));
}

void StudyDataProvider::setStatSeconds(const QString& subjectId, const QString& dayKey, qint64 seconds) {
  stats_[subjectId][dayKey].seconds = seconds;
}

// Clamps at zero and tells whether the value really fell: 50 lowered by 80 becomes 0 and gives
// true, while 0 lowered by 80 stays 0 and gives false. A missing cell is created.
bool StudyDataProvider::lowerSubjectDay(const QString& subjectId, const QString& dayKey, qint64 seconds) {
  SubjectDayStat& cell = stats_[subjectId][dayKey];
  const qint64 before = cell.seconds;
  cell.seconds = std::max<qint64>(0, cell.seconds - seconds);
  return cell.seconds < before;
}

namespace {
// Marks a lowered day as a correction made now (later than any earlier one).
void markCorrected(SubjectDayStat& cell) {
  // The time must grow with each correction, because merged() lets the later one win. If the clock
  // was set back to 1000 after a correction at 1500, the new mark is 1501.
  cell.correctedAt = std::max(Clock::instance().nowMs(), cell.correctedAt + 1);
  // Kept apart from seconds, which goes on growing; rebuildSubjectStatsFromSessions starts from
  // this value.
  cell.correctedSeconds = cell.seconds;
}
}  // namespace

// Moves the time of an edited session from its old subject and day to the new ones. A cell counts
// as corrected only if it ends lower than before. With 1000 s on a day, changing a 600 s session
// to 900 s gives 400, then 1300, and no correction; changing it to 300 s gives 700 and marks one.
QCoro::Task<void> StudyDataProvider::updateStudySession(StudySession session) {
  auto it = d_->sessionIndex.constFind(session.id);
  if (it == d_->sessionIndex.cend()) co_return;
  const LifeWatch w{life_, life_->generation};
  const qsizetype pos = *it;
  // A copy, since the entry at pos is overwritten below while the old values are still needed.
  const StudySession old = sessions_[pos];

  // Touched (subject, day) pairs with their value before the edit.
  QList<std::tuple<QString, QString, qint64>> touched;
  auto remember = [&](const QString& subject, const QString& day) {
    // A pair is remembered once, with its value before the first change. When subject and day stay
    // the same, a second entry would hold the already lowered value.
    for (const auto& t : touched)
      if (std::get<0>(t) == subject && std::get<1>(t) == day) return;
    touched.append({subject, day, subjectSecondsOn(subject, day)});
  };
  if (old.subjectId) {
    remember(*old.subjectId, old.dateStr);
    lowerSubjectDay(*old.subjectId, old.dateStr, old.durationSeconds);
  }
  if (session.subjectId) {
    remember(*session.subjectId, session.dateStr);
    stats_[*session.subjectId][session.dateStr].seconds += session.durationSeconds;
  }
  QList<std::pair<QString, QString>> corrected;
  // Compared only after both steps, so the dip between taking the old time off and adding the new
  // is not taken for a correction.
  for (const auto& [subject, day, before] : touched) {
    SubjectDayStat& cell = stats_[subject][day];
    if (cell.seconds < before) {
      markCorrected(cell);
      corrected.append({subject, day});
    }
  }
  // Done before the first await, because pos may no longer fit once other code has changed
  // sessions_. The id stays the same, so the index needs no update.
  sessions_[pos] = session;
  notify();
  saveSessionsLocal();
  // Stores the correction marks along with the seconds, so they survive a restart before the cloud
  // has them.
  saveStudyDataLocal();
  co_await syncSubjectsToCloud();
  if (w.stale()) co_return;
  co_await uploadStudySession(session);
  // Each write is an await during which the data may be cleared, hence the check before every one.
  for (const auto& [subject, day] : corrected) {
    if (w.stale()) co_return;
    co_await writeCorrectionToCloud(subject, day);
  }
}

// Takes the day, seconds and subject from the caller, not from the stored session, so they have to
// be the values the session was counted with. An id that is not in the list still has its time
// taken off and its cloud document deleted.
QCoro::Task<void> StudyDataProvider::deleteStudySession(QString sessionId, QString dayKey, qint64 seconds,
                                                        std::optional<QString> subjectId) {
  const LifeWatch w{life_, life_->generation};
  const auto removed = sessions_.removeIf([&](const StudySession& s) { return s.id == sessionId; });
  if (removed) reindexSessions();
  bool corrected = false;
  if (subjectId) {
    auto s = stats_.find(*subjectId);
    // Only an existing cell is lowered; lowerSubjectDay would otherwise create an empty one for
    // this day.
    if (s != stats_.end() && s->contains(dayKey)) {
      if (lowerSubjectDay(*subjectId, dayKey, seconds)) {
        // Without the mark, merged() would pick the larger count from the cloud and bring the
        // deleted time back.
        markCorrected(stats_[*subjectId][dayKey]);
        corrected = true;
      }
      saveStudyDataLocal();
      co_await syncSubjectsToCloud();
      if (w.stale()) co_return;
    }
  }
  notify();
  saveSessionsLocal();
  if (corrected) {
    co_await writeCorrectionToCloud(*subjectId, dayKey);
    if (w.stale()) co_return;
  }
  co_await deleteSessionFromCloud(sessionId);
}

// Needed after each removal, because the sessions behind the removed one move up and their stored
// positions no longer match.
void StudyDataProvider::reindexSessions() {
  d_->sessionIndex.clear();
  d_->sessionIndex.reserve(sessions_.size());
  for (qsizetype i = 0; i < sessions_.size(); ++i) d_->sessionIndex.insert(sessions_[i].id, i);
}

// ---- saving -----------------------------------------------------------------------

void StudyDataProvider::writeJsonKey(const QString& key, const std::string& text) {
  const QString value = fromUtf8(text);
  if (prefs().getString(key) == value) return;  // unchanged: spare the file write
  prefs().setString(key, value);
}

namespace {

void writeBool(Preferences& p, const QString& key, bool v) {
  if (p.getBool(key) != v) p.setBool(key, v);
}

}  // namespace

// Writes the subjects, selection, stats, switches and daily question counts. Sessions and running
// distance have their own saves, so a change to those needs saveSessionsLocal or
// saveRunningKmLocal as well.
void StudyDataProvider::saveStudyDataLocal() {
  json list = json::array();
  for (const auto& s : subjects_) list.push_back(s.toJson());
  // Entries the load could not read are added back, as this write replaces the whole key.
  if (auto it = d_->leftovers.find(studykeys::kSubjects); it != d_->leftovers.end())
    studydetail::mergeLeftovers(list, it->second);
  writeJsonKey(studykeys::kSubjects, list.dump());

  if (activeSubjectId_) {
    if (prefs().getString(studykeys::kActiveSubject) != *activeSubjectId_)
      prefs().setString(studykeys::kActiveSubject, *activeSubjectId_);
  } else {
    // No selection is stored as a missing key, which the load reads as nullopt.
    prefs().remove(studykeys::kActiveSubject);
  }
  saveSubjectStatsLocal();
  writeBool(prefs(), studykeys::kMcqsEnabled, mcqsEnabled_);
  writeBool(prefs(), studykeys::kRunningEnabled, runningEnabled_);
  writeBool(prefs(), studykeys::kWorkoutEnabled, workoutEnabled_);
  writeBool(prefs(), studykeys::kRecallEnabled, recallEnabled_);

  json mcqs = json::object();
  for (auto it = dailyMcqs_.begin(); it != dailyMcqs_.end(); ++it) mcqs[toUtf8(it.key())] = it.value();
  if (auto it = d_->leftovers.find(studykeys::kDailyMcqs); it != d_->leftovers.end())
    studydetail::mergeLeftovers(mcqs, it->second);
  writeJsonKey(studykeys::kDailyMcqs, mcqs.dump());
}

// Splits each cell over two keys. The stats key holds plain numbers, as in {"s1":{"d1":1800}}, and
// the corrections key holds {"s1":{"d1":{"at":1000,"seconds":1800}}} for corrected days alone.
// Both are written together, because the load attaches a correction only to a cell it found under
// the stats key.
void StudyDataProvider::saveSubjectStatsLocal() {
  json stats = json::object();
  json corrections = json::object();
  for (auto s = stats_.begin(); s != stats_.end(); ++s) {
    json days = json::object();
    json fixes = json::object();
    for (auto d = s->begin(); d != s->end(); ++d) {
      days[toUtf8(d.key())] = d->seconds;
      if (d->correctedAt > 0) fixes[toUtf8(d.key())] = json{{"at", d->correctedAt}, {"seconds", d->correctedSeconds}};
    }
    stats[toUtf8(s.key())] = std::move(days);
    if (!fixes.empty()) corrections[toUtf8(s.key())] = std::move(fixes);
  }
  if (auto it = d_->leftovers.find(studykeys::kSubjectDailyStats); it != d_->leftovers.end())
    studydetail::mergeLeftovers(stats, it->second);
  writeJsonKey(studykeys::kSubjectDailyStats, stats.dump());
  // With no correction left the key is removed, so that a later load does not bring an old one
  // back.
  if (corrections.empty())
    prefs().remove(studykeys::kStatCorrections);
  else
    writeJsonKey(studykeys::kStatCorrections, corrections.dump());
}

void StudyDataProvider::saveSessionsLocal() {
  json list = json::array();
  for (const auto& s : sessions_) list.push_back(s.toJson());
  if (auto it = d_->leftovers.find(studykeys::kSessions); it != d_->leftovers.end())
    studydetail::mergeLeftovers(list, it->second);
  writeJsonKey(studykeys::kSessions, list.dump());
}

void StudyDataProvider::saveRunningKmLocal() {
  json km = json::object();
  for (auto it = dailyRunningKm_.begin(); it != dailyRunningKm_.end(); ++it) km[toUtf8(it.key())] = double(it.value());
  if (auto it = d_->leftovers.find(studykeys::kDailyRunningKm); it != d_->leftovers.end())
    studydetail::mergeLeftovers(km, it->second);
  writeJsonKey(studykeys::kDailyRunningKm, km.dump());
}

// ---- loading ----------------------------------------------------------------------

namespace {

// A key whose text is no JSON of the expected shape: its raw text is kept under
// key + "_unreadable" (never replacing an earlier, different backup) and reported.
void keepUnreadableKey(Preferences& prefs, const QString& key, const QString& raw, const QString& prefix,
                       const QString& error) {
  debugLine(prefix + error);
  const QString backup = key + studykeys::kUnreadableSuffix;
  const auto existing = prefs.getString(backup);
  // There are three cases: without a backup the raw text is stored, the same text is left alone,
  // and a different text goes under a further key ending in the current time in milliseconds.
  // Loading the same broken key again therefore adds no more copies.
  if (!existing)
    prefs.setString(backup, raw);
  else if (*existing != raw)
    prefs.setString(backup + QLatin1Char('_') + QString::number(Clock::instance().nowMs()), raw);
  reportError(std::runtime_error(error.toStdString()), QString(), QStringLiteral("study data key unreadable"),
              {{QStringLiteral("key"), key}});
}

void reportSkipped(const QString& key, int count) {
  if (count == 0) return;
  reportError(std::runtime_error("unreadable entries kept aside"), QString(),
              QStringLiteral("study data entries skipped"), {{QStringLiteral("key"), key}, {QStringLiteral("count"), count}});
}

// Parses a key's JSON text; nullopt (after keeping the raw text) when it is not
// JSON of the wanted kind.
std::optional<json> parseKey(Preferences& prefs, const QString& key, bool wantArray, const QString& prefix) {
  const auto raw = prefs.getString(key);
  // A key that was never written is normal on a first start and is not reported.
  if (!raw) return std::nullopt;
  const QByteArray bytes = raw->toUtf8();
  // The last argument turns exceptions off; text that cannot be parsed comes back as a discarded
  // value instead.
  json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (parsed.is_discarded()) {
    keepUnreadableKey(prefs, key, *raw, prefix, QStringLiteral("invalid JSON"));
    return std::nullopt;
  }
  if (wantArray ? !parsed.is_array() : !parsed.is_object()) {
    keepUnreadableKey(prefs, key, *raw, prefix,
                      wantArray ? QStringLiteral("not a JSON array") : QStringLiteral("not a JSON object"));
    return std::nullopt;
  }
  return parsed;
}

// Fractions are cut off towards zero, so 12.9 gives 12. Text, booleans and null give nullopt, and
// the callers then keep the entry as a leftover.
std::optional<qint64> jsonInt(const json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) return qint64(v.get<double>());
  return std::nullopt;
}

}  // namespace

// Reads the list entry by entry, so one bad session does not cost the others. If the key is
// missing or is no array, sessions_ and its index stay as they are.
void StudyDataProvider::loadSessionsLocal() {
  static const QString prefix = QStringLiteral("Error loading study sessions locally: ");
  auto parsed = parseKey(prefs(), studykeys::kSessions, true, prefix);
  if (!parsed) return;
  QList<StudySession> list;
  QHash<QString, qsizetype> index;
  list.reserve(qsizetype(parsed->size()));
  index.reserve(qsizetype(parsed->size()));
  json bad = json::array();
  for (auto& el : *parsed) {
    try {
      if (!el.is_object()) throw RecordError(QStringLiteral("session entry is not an object"));
      auto id = el.find("id");
      if (id == el.end() || !id->is_string()) throw RecordError(QStringLiteral("session entry has no text \"id\""));
      StudySession s = StudySession::fromJson(el, fromUtf8(id->get_ref<const std::string&>()));
      auto at = index.constFind(s.id);
      // For a repeated id the later entry wins but takes the earlier one's position: ids a, b, a
      // give the second a, then b. This keeps one index position per id.
      if (at != index.cend()) {
        list[*at] = std::move(s);
      } else {
        index.insert(s.id, list.size());
        list.append(std::move(s));
      }
    } catch (const std::exception& e) {
      debugError(prefix, e);
      // The entry is kept as it was read; saveSessionsLocal appends it again at each save.
      bad.push_back(std::move(el));
    }
  }
  // List and index are replaced together, since each position in the index refers to this very
  // list.
  sessions_ = std::move(list);
  d_->sessionIndex = std::move(index);
  if (bad.empty()) {
    // A load without bad entries drops those of an earlier load, which would otherwise be written
    // back.
    d_->leftovers.erase(studykeys::kSessions);
  } else {
    reportSkipped(studykeys::kSessions, int(bad.size()));
    d_->leftovers[studykeys::kSessions] = std::move(bad);
  }
}

QCoro::Task<void> StudyDataProvider::loadStudyDataLocal() {
  if (services_.auth) {
    const auto user = services_.auth->currentUser();
    // Comes before any key is read: if the data belongs to another uid, it is cleared first and
    // the steps below find nothing of it. An anonymous user claims the data as well, since only
    // the uid is checked here.
    if (user && !user->uid.isEmpty()) claimLocalData(user->uid);
  }
  Preferences& p = prefs();

  loadSessionsLocal();

  {
    static const QString prefix = QStringLiteral("Failed to load local subjects: ");
    if (auto parsed = parseKey(p, studykeys::kSubjects, true, prefix)) {
      QList<Subject> list;
      json bad = json::array();
      for (auto& el : *parsed) {
        try {
          if (!el.is_object()) throw RecordError(QStringLiteral("subject entry is not an object"));
          QString id;
          // A missing or null id is passed on as an empty text for fromJson to deal with, while an
          // id of another type makes the entry a leftover.
          if (auto it = el.find("id"); it != el.end() && !it->is_null()) {
            if (!it->is_string()) throw RecordError(QStringLiteral("field \"id\" is not text"));
            id = fromUtf8(it->get_ref<const std::string&>());
          }
          list.append(Subject::fromJson(el, id));
        } catch (const std::exception& e) {
          debugError(prefix, e);
          bad.push_back(std::move(el));
        }
      }
      subjects_ = std::move(list);
      if (bad.empty()) {
        d_->leftovers.erase(studykeys::kSubjects);
      } else {
        reportSkipped(studykeys::kSubjects, int(bad.size()));
        d_->leftovers[studykeys::kSubjects] = std::move(bad);
      }
    }
  }

  // The switches first: an enabled tracker stays the active subject across a restart.
  mcqsEnabled_ = p.boolOr(studykeys::kMcqsEnabled, false);
  runningEnabled_ = p.boolOr(studykeys::kRunningEnabled, false);
  workoutEnabled_ = p.boolOr(studykeys::kWorkoutEnabled, false);
  recallEnabled_ = p.boolOr(studykeys::kRecallEnabled, false);

  activeSubjectId_ = p.getString(studykeys::kActiveSubject);
  if (activeSubjectId_) {
    const QString id = *activeSubjectId_;
    const bool enabledTracker = (id == trackers::kMcqs && mcqsEnabled_) || (id == trackers::kRunning && runningEnabled_) ||
                                (id == trackers::kWorkout && workoutEnabled_) || (id == trackers::kRecall && recallEnabled_);
    // Archived subjects count as known, so a selected one stays selected. Any other id falls back
    // to the first active subject, or to none.
    const bool known = std::any_of(subjects_.begin(), subjects_.end(), [&](const Subject& s) { return s.id == id; });
    if (!known && !enabledTracker) {
      const auto active = activeSubjects();
      activeSubjectId_ = active.isEmpty() ? std::nullopt : std::optional<QString>(active.first().id);
    }
  }

  {
    static const QString prefix = QStringLiteral("Failed to load local subject stats: ");
    if (auto parsed = parseKey(p, studykeys::kSubjectDailyStats, false, prefix)) {
      // Cells are collected aside and replace stats_ in one step, after the corrections have been
      // attached.
      StatCells cells;
      json bad = json::object();
      for (auto s = parsed->begin(); s != parsed->end(); ++s) {
        const QString subject = fromUtf8(s.key());
        if (!s->is_object()) {
          debugLine(prefix + QStringLiteral("entry \"%1\" is not an object").arg(subject));
          bad[s.key()] = s.value();
          continue;
        }
        auto& days = cells[subject];
        for (auto d = s->begin(); d != s->end(); ++d) {
          if (auto v = jsonInt(d.value())) {
            days[fromUtf8(d.key())].seconds = *v;
          } else {
            debugLine(prefix + QStringLiteral("\"%1\" of \"%2\" is not a number").arg(fromUtf8(d.key()), subject));
            // Kept under the subject's key, so that mergeLeftovers puts the day back beside the
            // readable days of that subject.
            bad[s.key()][d.key()] = d.value();
          }
        }
      }
      // Corrections made on this device that may not have reached the cloud yet.
      const QByteArray fixText = p.stringOr(studykeys::kStatCorrections).toUtf8();
      const json fixes = json::parse(fixText.constData(), fixText.constData() + fixText.size(), nullptr, false);
      // Corrections are optional: if their text cannot be read as an object, the seconds load
      // without them and nothing is reported.
      if (fixes.is_object()) {
        for (auto s = fixes.begin(); s != fixes.end(); ++s) {
          auto subject = cells.find(fromUtf8(s.key()));
          // A correction without a matching cell is skipped, as it only qualifies seconds that
          // were loaded.
          if (subject == cells.end() || !s->is_object()) continue;
          for (auto d = s->begin(); d != s->end(); ++d) {
            auto cell = subject->find(fromUtf8(d.key()));
            if (cell == subject->end() || !d->is_object()) continue;
            // A missing member reads as null, which jsonInt turns into nullopt. The correction is
            // taken only when both numbers are there.
            const auto at = jsonInt(d->value("at", json()));
            const auto secs = jsonInt(d->value("seconds", json()));
            if (at && secs) {
              cell->correctedAt = *at;
              cell->correctedSeconds = *secs;
            }
          }
        }
      }
      stats_ = std::move(cells);
      if (bad.empty()) {
        d_->leftovers.erase(studykeys::kSubjectDailyStats);
      } else {
        reportSkipped(studykeys::kSubjectDailyStats, int(bad.size()));
        d_->leftovers[studykeys::kSubjectDailyStats] = std::move(bad);
      }
    }
  }

  {
    static const QString prefix = QStringLiteral("Failed to load daily mcqs: ");
    if (auto parsed = parseKey(p, studykeys::kDailyMcqs, false, prefix)) {
      json bad = json::object();
      for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (auto v = jsonInt(it.value())) {
          // Written into the existing map: a stored day replaces the value in memory, and days
          // that are not stored stay.
          dailyMcqs_[fromUtf8(it.key())] = *v;
        } else {
          debugLine(prefix + QStringLiteral("\"%1\" is not a number").arg(fromUtf8(it.key())));
          bad[it.key()] = it.value();
        }
      }
      if (bad.empty()) d_->leftovers.erase(studykeys::kDailyMcqs);
      else d_->leftovers[studykeys::kDailyMcqs] = std::move(bad);
    }
  }

  {
    static const QString prefix = QStringLiteral("Failed to load daily running km: ");
    if (auto parsed = parseKey(p, studykeys::kDailyRunningKm, false, prefix)) {
      json bad = json::object();
      for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // Whole numbers are accepted too, so a stored 5 loads as 5.0.
        if (it->is_number()) {
          dailyRunningKm_[fromUtf8(it.key())] = it->get<double>();
        } else {
          debugLine(prefix + QStringLiteral("\"%1\" is not a number").arg(fromUtf8(it.key())));
          bad[it.key()] = it.value();
        }
      }
      if (bad.empty()) d_->leftovers.erase(studykeys::kDailyRunningKm);
      else d_->leftovers[studykeys::kDailyRunningKm] = std::move(bad);
    }
  }

  // Listeners see the local data before the cloud is asked, so a slow or failing connection does
  // not delay it.
  notify();
  co_await loadStudyDataFromCloud();
}

// ---- owner and clearing -------------------------------------------------------------

void StudyDataProvider::claimLocalData(const QString& uid) {
  const auto owner = prefs().getString(studykeys::kOwnerUid);
  // Data without an owner is taken over as it is; only a different stored uid leads to clearing.
  if (owner && *owner != uid) {
    // Data of another account must never be shown to, or uploaded for, this one.
    debugLine(QStringLiteral("Cleared local study data of another account"));
    clearStudyData();
  }
  // owner still holds the value read at the start. After a clear, which removes the key, it
  // differs from uid, so the new owner is written.
  if (owner != uid) prefs().setString(studykeys::kOwnerUid, uid);
  ownerUid_ = uid;
}

void StudyDataProvider::clearStudyData() {
  ++life_->generation;  // cloud steps started before this point drop their results
  // Stopped before the fields are emptied, so that a listener of the old account does not fill
  // them again.
  stopLiveListeners();
  subjects_.clear();
  sessions_.clear();
  d_->sessionIndex.clear();
  activeSubjectId_.reset();
  stats_.clear();
  dailyMcqs_.clear();
  dailyRunningKm_.clear();
  mcqsEnabled_ = runningEnabled_ = workoutEnabled_ = recallEnabled_ = false;
  // Must go with the rest, or the next save would write the old entries into the new account's
  // keys.
  d_->leftovers.clear();
  // From here cloudUid gives nullopt until claimLocalData sets an owner again.
  ownerUid_.reset();
  prefs().removeKeys({studykeys::kSubjects, studykeys::kActiveSubject, studykeys::kSubjectDailyStats,
                      studykeys::kSessions, studykeys::kDailyMcqs, studykeys::kDailyRunningKm,
                      studykeys::kMcqsEnabled, studykeys::kRunningEnabled, studykeys::kWorkoutEnabled,
                      studykeys::kRecallEnabled, studykeys::kOwnerUid, studykeys::kStatCorrections});
  notify();
}

// ---- helpers --------------------------------------------------------------------

std::optional<QString> StudyDataProvider::cloudUid() const {
  // Gives a uid only if there is a cloud and a signed-in, non-anonymous user who owns the local
  // data. In all other cases the result is nullopt.
  if (!services_.cloud || !services_.auth) return std::nullopt;
  const auto user = services_.auth->currentUser();
  if (!user || user->uid.isEmpty() || user->isAnonymous) return std::nullopt;
  if (ownerUid_ != user->uid) return std::nullopt;  // the local data is not this account's (yet)
  return user->uid;
}

QString StudyDataProvider::newSubjectId() const {
  if (services_.cloud) return services_.cloud->newDocumentId();
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  // bounded(62) gives 0 to 61, which covers the 62 letters and digits and leaves out the closing
  // null of the array.
  for (int i = 0; i < 20; ++i) id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
  return id;
}

// Creates the cell if it is missing, so a day known only to the remote side is taken over. The
// result tells whether the local cell changed.
bool StudyDataProvider::mergeStatDocument(const QString& subjectId, const QString& dayKey, const SubjectDayStat& remote) {
  SubjectDayStat& local = stats_[subjectId][dayKey];
  const SubjectDayStat merged = SubjectDayStat::merged(local, remote);
  if (merged == local) return false;
  local = merged;
  return true;
}

// Raises days whose logged sessions add up to more than was counted, and never lowers one. Say a
// day was corrected to 1200 s at time 1000: a 600 s session that ended at 900 is skipped, a 300 s
// one that ended at 1500 counts, and the target is 1500 s.
void StudyDataProvider::rebuildSubjectStatsFromSessions() {
  if (sessions_.isEmpty()) return;
  // Sums per (subject, day). For a corrected day only the sessions that ended
  // after the correction count, on top of the corrected value.
  QHash<QString, QHash<QString, qint64>> sums;
  for (const auto& s : sessions_) {
    if (!s.subjectId || s.subjectId->isEmpty()) continue;
    const QString& subject = *s.subjectId;
    // Running, workout and question sessions do not rebuild stats; recall sessions are not
    // excluded here.
    if (subject == trackers::kRunning || subject == trackers::kWorkout || subject == trackers::kMcqs) continue;
    qint64 correctedAt = 0;
    if (auto st = stats_.constFind(subject); st != stats_.cend())
      if (auto cell = st->constFind(s.dateStr); cell != st->cend()) correctedAt = cell->correctedAt;
    // A session that ended at or before the correction is already part of the corrected value and
    // would be counted twice.
    if (correctedAt > 0 && s.endTime.toMSecsSinceEpoch() <= correctedAt) continue;
    sums[subject][s.dateStr] += s.durationSeconds;
  }
  for (auto s = sums.begin(); s != sums.end(); ++s) {
    for (auto d = s->begin(); d != s->end(); ++d) {
      SubjectDayStat& cell = stats_[s.key()][d.key()];
      const qint64 target = (cell.correctedAt > 0 ? cell.correctedSeconds : 0) + d.value();
      // Seconds counted without a session yet make the cell larger than the target, and they are
      // kept.
      if (target > cell.seconds) cell.seconds = target;
    }
  }
}

// Runs the task when all tasks queued earlier have finished. A failure of the task reaches this
// caller alone, after the turn was passed on.
QCoro::Task<void> StudyDataProvider::runSerialized(std::function<QCoro::Task<void>()> task) {
  const LifeWatch w{life_, life_->generation};
  SerialQueue& queue = d_->syncQueue;
  const quint64 ticket = queue.take();
  co_await queue.turn(ticket);
  // Checks for dead and not for stale: a step whose data was cleared still holds the turn and has
  // to reach done(), or all later steps would wait for good.
  if (w.dead()) co_return;
  std::exception_ptr failure;
  try {
    co_await task();
  } catch (...) {
    // Kept for later, so that done() runs before the exception leaves the coroutine.
    failure = std::current_exception();
  }
  // The queue is a member of the provider, so it must not be touched once the provider is gone.
  if (w.dead()) co_return;
  d_->syncQueue.done();
  if (failure) std::rethrow_exception(failure);
}

// Runs the uploads one at a time and loads from the cloud last, when the local state has been
// sent. If the data is cleared in between, the outcome collected so far is returned.
QCoro::Task<SyncOutcome> StudyDataProvider::syncStudyData() {
  const LifeWatch w{life_, life_->generation};
  saveStudyDataLocal();
  SyncOutcome outcome = co_await syncSubjectsToCloud();
  if (w.stale()) co_return outcome;
  outcome = outcome.andThen(co_await syncSubjectStatsToCloud());
  if (w.stale()) co_return outcome;
  outcome = outcome.andThen(co_await syncMcqsToCloud());
  if (w.stale()) co_return outcome;
  outcome = outcome.andThen(co_await syncRunningKmToCloud());
  if (w.stale()) co_return outcome;
  saveSessionsLocal();
  co_return outcome.andThen(co_await loadStudyDataFromCloud());
}

// True only if all three listeners are active; a partly started set counts as not live.
bool StudyDataProvider::hasLiveListeners() const {
  return d_->sessionsSubscription.isActive() && d_->userDocSubscription.isActive() &&
         d_->subjectStatsSubscription.isActive();
}

void StudyDataProvider::stopLiveListeners() {
  d_->sessionsSubscription.remove();
  d_->userDocSubscription.remove();
  d_->subjectStatsSubscription.remove();
  d_->liveListenerUid.reset();
}

// ---- change of user ---------------------------------------------------------------

void StudyDataProvider::enqueueUserChange(std::optional<auth::AuthUser> user) {
  // Fire and forget: each handling waits for the previous one to finish.
  [](StudyDataProvider* self, std::optional<auth::AuthUser> u) -> QCoro::Task<void> {
    // self and u are parameters and not captures: parameters are copied into the coroutine's
    // frame, while captures would vanish with the temporary lambda at its first suspension.
    const LifeWatch w{self->life_, self->life_->generation};
    SerialQueue& chain = self->d_->authChain;
    // Taken before the first wait, so changes are handled in the order in which they were
    // reported.
    const quint64 ticket = chain.take();
    co_await chain.turn(ticket);
    if (w.dead()) co_return;
    // A failed change is only logged, so the chain still moves on to the next one.
    try {
      co_await self->onStudyDataUserChanged(std::move(u));
    } catch (const std::exception& e) {
      if (!w.dead()) debugError(QStringLiteral("Error handling study data user change: "), e);
    }
    // Must not test stale(): handling a change can clear the data and so raise the generation
    // itself, and the turn would then never be passed on.
    if (w.dead()) co_return;
    self->d_->authChain.done();
  }(this, std::move(user));
}

// Queues behind the changes reported so far and passes the turn on at once when it comes. Changes
// reported after this call are not waited for.
QCoro::Task<void> StudyDataProvider::userChangesSettled() {
  const LifeWatch w{life_, life_->generation};
  SerialQueue& chain = d_->authChain;
  const quint64 ticket = chain.take();
  co_await chain.turn(ticket);
  if (w.dead()) co_return;
  d_->authChain.done();
}

QCoro::Task<void> StudyDataProvider::onStudyDataUserChanged(std::optional<auth::AuthUser> user) {
  const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
  // A repeated report of the same user is ignored, which keeps a refresh of the sign-in from
  // clearing or reloading anything.
  if (uid == lastAuthUid_) co_return;
  // The first user reported after a start does not clear the data here; claimLocalData decides by
  // the stored owner whether it may stay.
  if (lastAuthUid_) clearStudyData();
  // Set before the await, so that the new uid is on record even if the load fails.
  lastAuthUid_ = uid;
  // After a sign-out, or for an anonymous user, nothing is loaded at this point.
  if (user && !user->isAnonymous) co_await loadStudyDataLocal();
}

}  // namespace orv
