#pragma once
// StudyDataProvider: the one state holder of the study log. It keeps the
// user's subjects and the active subject, the study sessions, the seconds each
// subject received per day, the daily trackers (MCQ count, running distance,
// workout time) and the four tracker switches; stores them in the preference
// store; and, for a signed-in non-anonymous user, merges them with the user's
// cloud documents (users/{uid}/study_sessions, subjects, subjectStats and the
// tracker fields of users/{uid}), following other devices through live
// listeners. Per-day values merge by maximum, except an explicit correction
// (a lowered day after editing or deleting a session), which carries the time
// it was made and replaces older values.
//
// The local study data records the account it belongs to; data of another
// account is cleared before anything is loaded or uploaded, and cloud steps run
// only for that owner.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/SyncOutcome.h"
#include "platform/auth/AuthService.h"
#include "studylog/StudyRecords.h"

namespace orv {
class Preferences;
class StudyCloud;
struct StudyDocument;
namespace cloud {
class DocumentStore;
class Map;
}  // namespace cloud

// Preference keys of the study log.
namespace studykeys {
inline const QString kSubjects = QStringLiteral("subjects_list");
inline const QString kActiveSubject = QStringLiteral("active_subject_id");
inline const QString kSubjectDailyStats = QStringLiteral("subject_daily_stats");
inline const QString kSessions = QStringLiteral("study_sessions");
inline const QString kDailyMcqs = QStringLiteral("daily_mcqs");
inline const QString kDailyRunningKm = QStringLiteral("daily_running_km");
inline const QString kMcqsEnabled = QStringLiteral("mcqs_enabled");
inline const QString kRunningEnabled = QStringLiteral("running_enabled");
inline const QString kWorkoutEnabled = QStringLiteral("workout_enabled");
inline const QString kRecallEnabled = QStringLiteral("orvane_recall_enabled");
// The uid of the account the local study data belongs to.
inline const QString kOwnerUid = QStringLiteral("study_data_owner_uid");
// Corrections of per-subject day seconds: {subject: {day: {"at": ms, "seconds": n}}}.
inline const QString kStatCorrections = QStringLiteral("subject_daily_stats_corrections");
// Suffix of the key that keeps the raw text of a key that could not be read at all.
inline const QString kUnreadableSuffix = QStringLiteral("_unreadable");
}  // namespace studykeys

// What the timer's session logger shows after a segment was logged.
struct SessionLoggedNotice {
  QString title;       // "Session Logged"
  QString lengthText;  // "45s", "1 min 0s", "62 min 5s"
  StudySession session;
};

// One subject's seconds on one day. A lowered value is a correction: it carries
// the moment it was made (correctedAt, epoch ms) and the value it was set to
// (correctedSeconds); seconds may grow past it again by later study.
struct SubjectDayStat {
  qint64 seconds = 0;
  qint64 correctedAt = 0;  // 0: never corrected
  qint64 correctedSeconds = 0;
  // The merge rule: the later correction wins outright; otherwise the larger value.
  static SubjectDayStat merged(const SubjectDayStat& local, const SubjectDayStat& remote);
  friend bool operator==(const SubjectDayStat&, const SubjectDayStat&) = default;
};

class StudyDataProvider : public QObject {
  Q_OBJECT
 public:
  using DayMap = QMap<QString, qint64>;               // day key -> seconds
  using SubjectStats = QMap<QString, DayMap>;         // subject id -> day map
  using StatCells = QMap<QString, QMap<QString, SubjectDayStat>>;

  struct Services {
    Preferences* prefs = nullptr;           // required (not owned)
    cloud::DocumentStore* store = nullptr;  // null: no cloud, unless cloud is given
    auth::AuthService* auth = nullptr;      // null: no account (the data stays local)
    // The cloud documents; null: a StoreStudyCloud on store when there is one.
    std::shared_ptr<StudyCloud> cloud;
  };

  // Starts the local load at once and subscribes to the sign-in state.
  explicit StudyDataProvider(Services services, QObject* parent = nullptr);
  ~StudyDataProvider() override;

  // ---- state -----------------------------------------------------------------
  const QList<Subject>& subjects() const { return subjects_; }
  const std::optional<QString>& activeSubjectId() const { return activeSubjectId_; }
  const QList<StudySession>& sessions() const { return sessions_; }
  // Seconds per subject and day (tracker ids are keys like any subject id).
  SubjectStats subjectDailyStats() const;
  const StatCells& subjectDayStats() const { return stats_; }
  bool mcqsEnabled() const { return mcqsEnabled_; }
  bool runningEnabled() const { return runningEnabled_; }
  bool workoutEnabled() const { return workoutEnabled_; }
  bool orvaneRecallEnabled() const { return recallEnabled_; }
  const QMap<QString, qint64>& dailyMcqs() const { return dailyMcqs_; }
  const QMap<QString, double>& dailyRunningKm() const { return dailyRunningKm_; }

  // ---- reads -------------------------------------------------------------------
  QList<Subject> activeSubjects() const;    // not archived, in list order
  QList<Subject> archivedSubjects() const;  // archived, in list order
  // activeSubjects, then the pseudo-subject of each enabled tracker.
  QList<Subject> selectableSubjects() const;
  // All subjects (archived included), then the enabled pseudo-subjects.
  QList<Subject> allSubjectsWithTrackers() const;
  std::optional<Subject> activeSubject() const;
  qint64 subjectSecondsOn(const QString& subjectId, const QString& dayKey) const;
  // Subjects with more than 0 seconds that day, as real numbers.
  QMap<QString, double> subjectSecondsForDay(const QString& dayKey) const;
  // Session seconds per subject on that day (sessions without subject skipped).
  QMap<QString, qint64> secondsBySubjectForDay(const QString& dayKey) const;
  QList<StudySession> sessionsForDay(const QString& dayKey) const;
  qint64 mcqsForDay(const QString& dayKey) const { return dailyMcqs_.value(dayKey, 0); }
  double runningKmForDay(const QString& dayKey) const { return dailyRunningKm_.value(dayKey, 0.0); }
  qint64 totalRunningSeconds() const;
  qint64 totalWorkoutSeconds() const;
  double totalRunningKm() const;

  // ---- the timer's callbacks ----------------------------------------------------
  // Each counted second: +1 on the subject's day. No notify, no save.
  void addSubjectSecond(const QString& subjectId, const QString& dayKey);
  // A bulk credit (after a resume, or a manual log): + seconds; notifies, no save.
  void addSubjectSeconds(const QString& subjectId, const QString& dayKey, qint64 seconds);
  // A finished focus segment: builds the session (new UUID, isManual false),
  // starts upsertStudySession, saves the subject seconds and returns what the
  // confirmation shows.
  SessionLoggedNotice logTimerSession(qint64 countedSeconds, const QDateTime& start, const QDateTime& end,
                                      const QString& dayKey, const std::optional<QString>& subjectId);
  // "45s" below a minute, else "<m> min <s>s".
  static QString sessionLengthText(qint64 seconds);

  // ---- writes --------------------------------------------------------------------
  void setActiveSubject(const std::optional<QString>& id);
  void setMcqsEnabled(bool on);
  void setRunningEnabled(bool on);
  void setWorkoutEnabled(bool on);
  void setRecallTrackerEnabled(bool on);
  void addMcqs(const QString& dayKey, qint64 count);
  QCoro::Task<void> addRunningKm(QString dayKey, double km);
  // Returns the new subject's id.
  QCoro::Task<QString> addSubject(QString name, qint64 colorValue);
  QCoro::Task<void> updateSubject(QString subjectId, QString name, qint64 colorValue);
  QCoro::Task<void> archiveSubject(QString subjectId);
  QCoro::Task<void> unarchiveSubject(QString subjectId);
  // Removes the subject with its per-day seconds and its sessions, locally and
  // in the cloud (subject, session and subjectStats documents, batched).
  QCoro::Task<void> deleteSubject(QString subjectId);
  QCoro::Task<void> upsertStudySession(StudySession session);
  QCoro::Task<void> updateStudySession(StudySession session);
  QCoro::Task<void> deleteStudySession(QString sessionId, QString dayKey, qint64 seconds,
                                       std::optional<QString> subjectId);

  // ---- storage --------------------------------------------------------------------
  void saveStudyDataLocal();
  void saveSubjectStatsLocal();
  void saveSessionsLocal();
  void saveRunningKmLocal();
  // Reads every key (skipping only unreadable entries), notifies, then runs the cloud load.
  QCoro::Task<void> loadStudyDataLocal();
  // Empties the state and removes the study log's preference keys.
  void clearStudyData();

  // ---- cloud ------------------------------------------------------------------------
  QCoro::Task<SyncOutcome> loadStudyDataFromCloud();
  QCoro::Task<SyncOutcome> loadSessionsFromCloud();
  QCoro::Task<SyncOutcome> syncSubjectsToCloud();
  QCoro::Task<SyncOutcome> syncSubjectStatsToCloud();
  QCoro::Task<SyncOutcome> syncMcqsToCloud();
  QCoro::Task<SyncOutcome> syncRunningKmToCloud();
  QCoro::Task<void> uploadStudySession(StudySession session);
  // The full two-way sync of "Sync Data".
  QCoro::Task<SyncOutcome> syncStudyData();
  void rebuildSubjectStatsFromSessions();
  // One handling of a change of the signed-in user (chained by the holder itself).
  QCoro::Task<void> onStudyDataUserChanged(std::optional<auth::AuthUser> user);
  // Resolves when every user change delivered so far has been handled.
  QCoro::Task<void> userChangesSettled();
  bool hasLiveListeners() const;
  std::optional<QString> lastAuthUid() const { return lastAuthUid_; }

 Q_SIGNALS:
  void changed();

 public:
  struct Impl;  // internal state (StudyDataImpl.h)
  struct Life;

 private:

  Preferences& prefs() const;
  void notify() { Q_EMIT changed(); }
  // The uid whose cloud documents may be read and written now: the signed-in,
  // non-anonymous user who owns the local data. None otherwise.
  std::optional<QString> cloudUid() const;
  // Clears the local data when it belongs to another account, then records uid as its owner.
  void claimLocalData(const QString& uid);
  bool isStale(quint64 generation) const;
  QString newSubjectId() const;
  // Merges one subjectStats document into the local seconds; true when they changed.
  bool mergeStatDocument(const QString& subjectId, const QString& dayKey, const SubjectDayStat& remote);
  void onSessionsChanged(const QList<StudyDocument>& changed);
  void onUserDocChanged(const std::optional<cloud::Map>& fields);
  void onSubjectStatsChanged(const QList<StudyDocument>& changed);

  void loadSessionsLocal();
  void setStatSeconds(const QString& subjectId, const QString& dayKey, qint64 seconds);
  // Lowers a subject's day by seconds (not below 0) and records it as a correction.
  bool lowerSubjectDay(const QString& subjectId, const QString& dayKey, qint64 seconds);
  void reindexSessions();
  void replaceActiveAfterRemoval(const QString& removedId);
  void setTracker(bool& flag, bool on, const QString& trackerId);
  void writeJsonKey(const QString& key, const std::string& text);

  QCoro::Task<void> writeCorrectionToCloud(QString subjectId, QString dayKey);
  QCoro::Task<void> deleteSubjectFromCloud(QString subjectId, QStringList sessionIds);
  QCoro::Task<void> deleteSessionFromCloud(QString sessionId);
  QCoro::Task<void> runSerialized(std::function<QCoro::Task<void>()> task);
  void startLiveListeners(const QString& uid);
  void stopLiveListeners();
  void enqueueUserChange(std::optional<auth::AuthUser> user);

  Services services_;
  std::unique_ptr<Impl> d_;
  std::shared_ptr<Life> life_;

  QList<Subject> subjects_;
  std::optional<QString> activeSubjectId_;
  QList<StudySession> sessions_;
  StatCells stats_;
  bool mcqsEnabled_ = false;
  bool runningEnabled_ = false;
  bool workoutEnabled_ = false;
  bool recallEnabled_ = false;
  QMap<QString, qint64> dailyMcqs_;
  QMap<QString, double> dailyRunningKm_;
  std::optional<QString> lastAuthUid_;
  std::optional<QString> ownerUid_;
};

}  // namespace orv
