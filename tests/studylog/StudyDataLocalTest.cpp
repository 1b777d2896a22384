// StudyDataProvider without a cloud: state, operations, preference storage,
// tolerant loading, the owner of the local data and the chain of user changes.
#include <QSignalSpy>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/Diagnostics.h"
#include "platform/telemetry/TelemetrySink.h"
#include "support/FakeAuth.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"
#include "studylog/StudyTestData.h"

using namespace orv;
using json = nlohmann::ordered_json;
using orv::test::localTime;

namespace {

// Runs StudyDataProvider on the test profile's preferences with no cloud service. Building a
// provider loads the stored data at once, so a test either works through a provider and then looks
// at its state and at the stored text, or writes JSON into the preferences first and builds the
// provider afterwards. provider_ holds the one provider alive at a time; restart() replaces it and
// shows what was really saved. Tests with a signed-in user pass a FakeAuth and wait for
// userChangesSettled(), because changes of user are handled asynchronously.
class StudyDataLocal : public orv::test::ProfileTest {
 protected:
  // The provider holds a plain pointer to the preferences, so it goes before the base class takes
  // the profile down.
  void TearDown() override {
    provider_.reset();
    ProfileTest::TearDown();
  }
  // The old provider is destroyed before the new one is built; otherwise two of them would briefly
  // work on the same preferences. A reference returned by an earlier call is dead after the next
  // one.
  StudyDataProvider& make(auth::AuthService* auth = nullptr) {
    provider_.reset();
    provider_ = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs_.get(), nullptr, auth});
    return *provider_;
  }
  // The provider is gone before the restart is simulated, and make() then takes the preferences
  // pointer afresh. References to the old provider must not be used afterwards; tests go on with
  // *provider_.
  void restart(auth::AuthService* auth = nullptr) {
    provider_.reset();
    simulateRestart();
    make(auth);
  }
  template <typename T>
  T run(QCoro::Task<T> task) {
    // Runs the event loop until the task is done, so the next line of a test sees the finished
    // operation.
    return QCoro::waitFor(std::move(task));
  }
  // Parses what is stored under the key, not what the provider holds in memory. Text that is not
  // JSON makes parse() throw, which fails the test.
  json stored(const QString& key) const {
    const QByteArray b = prefs_->stringOr(key).toUtf8();
    return json::parse(b.constData(), b.constData() + b.size());
  }
  // Stores the text unchecked, so broken JSON can be planted too. It shows only in a provider
  // built afterwards.
  void putJson(const QString& key, const char* text) { prefs_->setString(key, QString::fromUtf8(text)); }

  // The end defaults to noon on 1 March 2026, whatever day is given, and the start lies secs
  // before it. A session for another day therefore still ends on 1 March, which matters where end
  // times are compared with the time of a correction.
  static StudySession session(const QString& id, const QString& day, std::optional<QString> subject, qint64 secs,
                              QDateTime end = QDateTime()) {
    StudySession s;
    s.id = id;
    s.dateStr = day;
    s.subjectId = std::move(subject);
    s.endTime = end.isValid() ? end : localTime(2026, 3, 1, 12, 0);
    s.startTime = s.endTime.addSecs(-secs);
    s.durationSeconds = secs;
    return s;
  }

  std::unique_ptr<StudyDataProvider> provider_;
};

using orv::test::D1;
using orv::test::D2;

QStringList ids(const QList<Subject>& list) {
  QStringList out;
  for (const auto& s : list) out.append(s.id);
  return out;
}

}  // namespace

TEST_F(StudyDataLocal, FreshInstallIsEmpty) {
  auto& p = make();
  EXPECT_TRUE(p.subjects().isEmpty());
  EXPECT_TRUE(p.sessions().isEmpty());
  EXPECT_FALSE(p.activeSubjectId());
  EXPECT_FALSE(p.activeSubject());
  EXPECT_TRUE(p.selectableSubjects().isEmpty());
  EXPECT_FALSE(p.mcqsEnabled() || p.runningEnabled() || p.workoutEnabled() || p.orvaneRecallEnabled());
  EXPECT_EQ(p.totalRunningKm(), 0.0);
}

// Follows the active subject through adding, archiving and switching trackers. Subjects come
// before trackers in the lists, and archived subjects show only in allSubjectsWithTrackers().
TEST_F(StudyDataLocal, SubjectsActiveChoiceAndTrackers) {
  auto& p = make();
  const QString a = run(p.addSubject(QStringLiteral("Anatomy"), 0xFF0000FF));
  const QString b = run(p.addSubject(QStringLiteral("Biology"), 0xFF00FF00));
  // Without a cloud the provider makes up the id itself, with 20 characters.
  EXPECT_EQ(a.size(), 20);
  EXPECT_EQ(p.activeSubjectId(), a);  // the first subject becomes active, the second does not
  run(p.updateSubject(b, QStringLiteral("Botany"), 0xFF123456));
  EXPECT_EQ(p.subjects()[1].name, QStringLiteral("Botany"));

  p.setMcqsEnabled(true);
  p.setRecallTrackerEnabled(true);
  EXPECT_EQ(ids(p.selectableSubjects()), (QStringList{a, b, "mcqs", "orvane_recall"}));

  // Archiving the active subject picks the first remaining active one, never a tracker.
  run(p.archiveSubject(a));
  EXPECT_EQ(p.activeSubjectId(), b);
  EXPECT_EQ(ids(p.selectableSubjects()), (QStringList{b, "mcqs", "orvane_recall"}));
  EXPECT_EQ(ids(p.allSubjectsWithTrackers()), (QStringList{a, b, "mcqs", "orvane_recall"}));
  // Both subjects are archived now. Two trackers are still on, yet none of them is made active.
  run(p.archiveSubject(b));
  EXPECT_FALSE(p.activeSubjectId());
  run(p.unarchiveSubject(a));
  EXPECT_EQ(ids(p.activeSubjects()), QStringList{a});

  // A tracker is active only while its switch is on.
  p.setActiveSubject(QStringLiteral("mcqs"));
  EXPECT_EQ(p.activeSubject()->name, QStringLiteral("MCQs"));
  p.setRunningEnabled(false);  // another switch: keeps the active tracker
  EXPECT_EQ(p.activeSubjectId(), QStringLiteral("mcqs"));
  p.setMcqsEnabled(false);
  EXPECT_FALSE(p.activeSubjectId());
  p.setActiveSubject(QStringLiteral("workout"));  // switch off: no pseudo-subject
  EXPECT_FALSE(p.activeSubject());

  // Unknown ids change nothing.
  QSignalSpy spy(&p, &StudyDataProvider::changed);
  run(p.updateSubject(QStringLiteral("nope"), QStringLiteral("x"), 1));
  run(p.archiveSubject(QStringLiteral("nope")));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(StudyDataLocal, PerDaySecondsAndReads) {
  auto& p = make();
  QSignalSpy spy(&p, &StudyDataProvider::changed);
  p.addSubjectSecond(QStringLiteral("bio"), D1);
  p.addSubjectSecond(QStringLiteral("bio"), D1);
  EXPECT_EQ(spy.count(), 0);  // the per-second path neither notifies nor saves
  EXPECT_FALSE(prefs_->contains(studykeys::kSubjectDailyStats));
  // Adding 0 seconds still notifies: this call and the next one make up the two signals counted
  // below.
  p.addSubjectSeconds(QStringLiteral("chem"), D1, 0);
  p.addSubjectSeconds(QStringLiteral("bio"), D2, 30);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("bio"), D1), 2);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("none"), D1), 0);
  EXPECT_EQ(p.subjectSecondsForDay(D1), (QMap<QString, double>{{"bio", 2.0}}));  // chem's 0 left out

  run(p.upsertStudySession(session("1", D1, QStringLiteral(""), 100)));
  // A session without a subject differs from one with the empty id: its 50 seconds are missing
  // from the sums per subject below, while the 100 of the empty id appear under "".
  run(p.upsertStudySession(session("2", D1, std::nullopt, 50)));
  run(p.upsertStudySession(session("3", D1, QStringLiteral("running"), 600)));
  run(p.upsertStudySession(session("4", D2, QStringLiteral("running"), 60)));
  run(p.upsertStudySession(session("5", D2, QStringLiteral("workout"), 45)));
  // Summed from the sessions, not from the counted seconds: the 2 seconds counted for bio on this
  // day do not appear.
  EXPECT_EQ(p.secondsBySubjectForDay(D1), (QMap<QString, qint64>{{"", 100}, {"running", 600}}));
  EXPECT_EQ(p.sessionsForDay(D2).size(), 2);
  // 600 on the first day and 60 on the second; the totals run over all days.
  EXPECT_EQ(p.totalRunningSeconds(), 660);
  EXPECT_EQ(p.totalWorkoutSeconds(), 45);
  // Upserting a known id replaces it in place.
  run(p.upsertStudySession(session("1", D1, QStringLiteral("bio"), 10)));
  EXPECT_EQ(p.sessions().size(), 5);
  EXPECT_EQ(p.sessions()[0].durationSeconds, 10);
}

TEST_F(StudyDataLocal, TrackersAndStoredText) {
  auto& p = make();
  // Each call adds to the day's count: 20 and 5 give 25.
  p.addMcqs(D1, 20);
  p.addMcqs(D1, 5);
  run(p.addRunningKm(D1, 2.5));
  run(p.addRunningKm(D2, 5.0));
  EXPECT_EQ(p.mcqsForDay(D1), 25);
  EXPECT_EQ(p.mcqsForDay(D2), 0);
  EXPECT_DOUBLE_EQ(p.totalRunningKm(), 7.5);
  EXPECT_EQ(prefs_->stringOr(studykeys::kDailyMcqs), QStringLiteral(R"({"2026-03-01":25})"));
  // Kilometres are stored as decimals, so a whole number keeps its ".0".
  EXPECT_EQ(prefs_->stringOr(studykeys::kDailyRunningKm), QStringLiteral(R"({"2026-03-01":2.5,"2026-03-02":5.0})"));

  const QString id = run(p.addSubject(QStringLiteral("Bio"), 0xFF010203));
  p.setWorkoutEnabled(true);
  // Compares the exact text, so the order of the fields counts as well. 4278256131 is 0xFF010203
  // in decimal.
  EXPECT_EQ(prefs_->stringOr(studykeys::kSubjects),
            QStringLiteral(R"([{"name":"Bio","colorValue":4278256131,"isArchived":false,"id":"%1"}])").arg(id));
  EXPECT_EQ(prefs_->stringOr(studykeys::kActiveSubject), id);
  EXPECT_EQ(prefs_->getBool(studykeys::kWorkoutEnabled), true);
  EXPECT_EQ(prefs_->getBool(studykeys::kMcqsEnabled), false);
  p.setActiveSubject(std::nullopt);
  // Having no active subject is stored by removing the key, not by an empty text.
  EXPECT_FALSE(prefs_->contains(studykeys::kActiveSubject));
}

TEST_F(StudyDataLocal, EverythingSurvivesARestart) {
  auto& p = make();
  const QString a = run(p.addSubject(QStringLiteral("A"), 1));
  run(p.addSubject(QStringLiteral("B"), 2));
  run(p.archiveSubject(a));
  p.setRunningEnabled(true);
  p.setActiveSubject(QStringLiteral("running"));
  p.addSubjectSeconds(a, D1, 90);
  run(p.upsertStudySession(session("s1", D1, a, 90)));
  p.addMcqs(D1, 3);
  run(p.addRunningKm(D1, 1.25));
  // Copies, because the restart destroys the provider they come from.
  const auto subjects = p.subjects();
  const auto sessions = p.sessions();

  restart();
  // p refers to the destroyed provider from here on, so the checks use the new one.
  auto& q = *provider_;
  EXPECT_EQ(q.subjects(), subjects);
  EXPECT_EQ(q.sessions(), sessions);
  EXPECT_EQ(q.subjectSecondsOn(a, D1), 90);
  EXPECT_EQ(q.mcqsForDay(D1), 3);
  EXPECT_DOUBLE_EQ(q.runningKmForDay(D1), 1.25);
  // An enabled tracker stays the active subject across a restart.
  EXPECT_EQ(q.activeSubjectId(), QStringLiteral("running"));
}

TEST_F(StudyDataLocal, StaleActiveIdFallsBackToFirstActiveSubject) {
  putJson(studykeys::kSubjects,
          R"([{"name":"A","colorValue":1,"isArchived":true,"id":"a"},{"name":"B","colorValue":2,"isArchived":false,"id":"b"}])");
  // An id that no subject has. "a" comes first in the list but is archived, so the choice falls on
  // "b".
  prefs_->setString(studykeys::kActiveSubject, QStringLiteral("gone"));
  EXPECT_EQ(make().activeSubjectId(), QStringLiteral("b"));
  prefs_->setString(studykeys::kActiveSubject, QStringLiteral("mcqs"));  // tracker whose switch is off
  EXPECT_EQ(make().activeSubjectId(), QStringLiteral("b"));
}

// The later entry replaces the content and the earlier one keeps the place: x with 1 second, y
// with 2 and x with 3 load as x with 3, then y with 2.
TEST_F(StudyDataLocal, DuplicateSessionIdsLoadAsOneAtTheFirstPosition) {
  putJson(studykeys::kSessions,
          R"([{"id":"x","dateStr":"2026-03-01","durationSeconds":1},{"id":"y","dateStr":"2026-03-01","durationSeconds":2},)"
          R"({"id":"x","dateStr":"2026-03-02","durationSeconds":3}])");
  auto& p = make();
  ASSERT_EQ(p.sessions().size(), 2);
  EXPECT_EQ(p.sessions()[0].id, QStringLiteral("x"));
  EXPECT_EQ(p.sessions()[0].durationSeconds, 3);
  EXPECT_EQ(p.sessions()[0].dateStr, D2);
}

// A single bad entry must cost neither its neighbours nor itself: the good ones load, and the bad
// ones are carried along and written back with each save, so that no stored data is lost.
TEST_F(StudyDataLocal, MalformedEntriesAreSkippedAlone_AndKeptOnSave) {
  // Two of the four are unusable: "bad" has a text as its duration, and the third has no id. The
  // missing subjectId of good2 is allowed.
  putJson(studykeys::kSessions,
          R"([{"id":"good1","dateStr":"2026-03-01","subjectId":"bio","durationSeconds":60},)"
          R"({"id":"bad","dateStr":"2026-03-01","durationSeconds":"sixty"},)"
          R"({"dateStr":"2026-03-01","durationSeconds":5},)"
          R"({"id":"good2","dateStr":"2026-03-02","durationSeconds":30}])");
  // The second subject is rejected for its numeric name. The third has no id and is still
  // accepted.
  putJson(studykeys::kSubjects, R"([{"name":"Bio","id":"bio"},{"name":42,"id":"broken"},{"name":"NoId"}])");
  // The skipping goes down to the single day: "x" is dropped while the two other days of bio load,
  // 12.0 as 12. The whole of "odd" is dropped because it is not a map of days.
  putJson(studykeys::kSubjectDailyStats, R"({"bio":{"2026-03-01":60,"2026-03-02":"x","2026-03-03":12.0},"odd":7})");
  putJson(studykeys::kDailyMcqs, R"({"2026-03-01":10,"2026-03-02":true})");
  // Has to exist before make(), since the messages are written while the provider loads.
  DiagnosticsCapture diag;
  auto& p = make();

  ASSERT_EQ(p.sessions().size(), 2);
  EXPECT_EQ(p.sessions()[0].id, QStringLiteral("good1"));
  EXPECT_EQ(p.sessions()[1].id, QStringLiteral("good2"));
  EXPECT_EQ(ids(p.subjects()), (QStringList{"bio", ""}));  // a subject without "id" reads with the empty id
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("bio"), D1), 60);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("bio"), QStringLiteral("2026-03-03")), 12);
  EXPECT_EQ(p.mcqsForDay(D1), 10);
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Error loading study sessions locally: ")));
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Failed to load local subjects: ")));
  EXPECT_TRUE(diag.containsPrefix(QStringLiteral("Failed to load local subject stats: ")));

  // The next saves write the good entries plus the unreadable ones untouched.
  run(p.upsertStudySession(session("new", D2, std::nullopt, 1)));
  run(p.addSubject(QStringLiteral("Chem"), 3));
  p.addMcqs(D1, 1);
  const json sessions = stored(studykeys::kSessions);
  // Three readable sessions, good1, good2 and new, followed by the two unreadable ones; kept
  // entries go to the end, so "bad" is at index 3.
  ASSERT_EQ(sessions.size(), 5u);
  EXPECT_EQ(sessions[3]["id"], "bad");
  EXPECT_EQ(sessions[3]["durationSeconds"], "sixty");
  EXPECT_FALSE(sessions[4].contains("id"));
  const json subjects = stored(studykeys::kSubjects);
  // Bio, the subject without an id and Chem come first, then the one with the name 42.
  ASSERT_EQ(subjects.size(), 4u);
  EXPECT_EQ(subjects[3]["name"], 42);
  const json stats = stored(studykeys::kSubjectDailyStats);
  EXPECT_EQ(stats["bio"]["2026-03-02"], "x");
  EXPECT_EQ(stats["odd"], 7);
  EXPECT_EQ(stored(studykeys::kDailyMcqs)["2026-03-02"], true);

  // A restart still finds every good entry.
  restart();
  // good1, good2 and new; the entries written back unread are skipped again.
  EXPECT_EQ(provider_->sessions().size(), 3);
  EXPECT_EQ(provider_->subjects().size(), 3);
}

// When the text as a whole cannot be read, there are no single entries to keep. The raw text is
// copied to a backup key, so the next save can overwrite the original key without losing it.
TEST_F(StudyDataLocal, UnreadableKeyKeepsItsRawText) {
  // The text breaks off in the second entry. The complete first one is not rescued either: the
  // list loads empty.
  const char* raw = R"([{"id":"a","dateStr":"2026-03-01"}, {"id": tru)";
  putJson(studykeys::kSessions, raw);
  // Valid JSON, but a list where a map of days is expected; it is handled like broken text.
  putJson(studykeys::kDailyRunningKm, R"([1,2])");
  DiagnosticsCapture diag;
  auto& p = make();
  EXPECT_TRUE(p.sessions().isEmpty());
  EXPECT_TRUE(diag.contains(QStringLiteral("Error loading study sessions locally: invalid JSON")));
  EXPECT_TRUE(diag.contains(QStringLiteral("Failed to load daily running km: not a JSON object")));
  EXPECT_EQ(prefs_->stringOr(studykeys::kSessions + studykeys::kUnreadableSuffix), QString::fromUtf8(raw));
  EXPECT_EQ(prefs_->stringOr(studykeys::kDailyRunningKm + studykeys::kUnreadableSuffix), QStringLiteral("[1,2]"));

  // New data is saved as usual; the raw text stays, and a later, different
  // unreadable text does not replace the first backup.
  run(p.upsertStudySession(session("n", D1, std::nullopt, 5)));
  // Just the new session: nothing of the unreadable text is mixed into the saved list.
  EXPECT_EQ(stored(studykeys::kSessions).size(), 1u);
  putJson(studykeys::kSessions, "{oops");
  make();
  EXPECT_EQ(prefs_->stringOr(studykeys::kSessions + studykeys::kUnreadableSuffix), QString::fromUtf8(raw));
  int backups = 0;
  // Adds 1 for each key that starts with the backup name. The second unreadable text went under a
  // longer key, so there are two.
  for (const auto& k : prefs_->keys()) backups += k.startsWith(studykeys::kSessions + studykeys::kUnreadableSuffix);
  EXPECT_EQ(backups, 2);
}

// An edit takes the old seconds from the old subject and day and adds the new ones to the new
// subject and day. A day that gets lower is marked with the time of the change, a day that gets
// higher is not; the mark is what later keeps a rebuild from raising the day again.
TEST_F(StudyDataLocal, EditAndDeleteLowerDaysAsCorrections) {
  auto& p = make();
  const QString A = QStringLiteral("A"), B = QStringLiteral("B");
  p.addSubjectSeconds(A, D1, 400);  // less than the session: the edit floors at 0
  run(p.upsertStudySession(session("s", D1, A, 600)));

  // Sets a known time, since correctedAt is compared with the clock below.
  clock_->setNow(localTime(2026, 3, 5, 10, 0));
  StudySession moved = session("s", D2, B, 600);
  run(p.updateStudySession(moved));
  // 400 - 600 would be negative, so the day stops at 0.
  EXPECT_EQ(p.subjectSecondsOn(A, D1), 0);
  EXPECT_EQ(p.subjectSecondsOn(B, D2), 600);
  EXPECT_EQ(p.subjectDayStats()[A][D1].correctedAt, clock_->nowMs());
  EXPECT_EQ(p.subjectDayStats()[B][D2].correctedAt, 0);  // raised, not corrected
  EXPECT_EQ(p.sessions()[0], moved);

  // Unknown session: nothing at all.
  run(p.updateStudySession(session("nope", D1, A, 5)));
  EXPECT_EQ(p.sessions().size(), 1);

  // Deleting lowers the given subject's day by the given seconds.
  run(p.deleteStudySession(QStringLiteral("s"), D2, 250, B));
  EXPECT_TRUE(p.sessions().isEmpty());
  // 600 - 250: the seconds passed to the call are taken off, not the 600 that the session lasted.
  EXPECT_EQ(p.subjectSecondsOn(B, D2), 350);
  EXPECT_GT(p.subjectDayStats()[B][D2].correctedAt, 0);
  // A subject or day the stats do not hold: no change, no new entry.
  run(p.deleteStudySession(QStringLiteral("x"), D1, 10, QStringLiteral("C")));
  EXPECT_FALSE(p.subjectDayStats().contains(QStringLiteral("C")));

  // Corrections survive a restart (they may not have reached the cloud yet).
  restart();
  // Together with the time, the value that the day was lowered to is stored, here 350.
  EXPECT_EQ(provider_->subjectDayStats()[B][D2].correctedSeconds, 350);
  EXPECT_EQ(provider_->subjectDayStats()[A][D1].correctedAt, localTime(2026, 3, 5, 10, 0).toMSecsSinceEpoch());
}

// The rebuild sums the sessions for each subject and day and raises the counted seconds to that
// sum where they are lower. Sessions of mcqs, workout and the empty id are left out. On a
// corrected day the corrected value is the base, and only sessions that ended after the correction
// are added to it.
TEST_F(StudyDataLocal, RebuildFromSessions) {
  auto& p = make();
  const QString R = QStringLiteral("orvane_recall");
  run(p.upsertStudySession(session("r1", D1, R, 300)));
  run(p.upsertStudySession(session("r2", D1, R, 200)));
  run(p.upsertStudySession(session("m", D1, QStringLiteral("mcqs"), 900)));
  run(p.upsertStudySession(session("w", D1, QStringLiteral("workout"), 900)));
  run(p.upsertStudySession(session("e", D1, QStringLiteral(""), 900)));
  p.addSubjectSeconds(QStringLiteral("bio"), D1, 1000);
  run(p.upsertStudySession(session("b", D1, QStringLiteral("bio"), 100)));
  p.rebuildSubjectStatsFromSessions();
  // 300 + 200 from the two sessions; no seconds were counted for this subject before.
  EXPECT_EQ(p.subjectSecondsOn(R, D1), 500);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("mcqs"), D1), 0);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("workout"), D1), 0);
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral(""), D1), 0);
  // The only session of bio has 100 seconds, but 1000 were counted, and the higher value stays.
  EXPECT_EQ(p.subjectSecondsOn(QStringLiteral("bio"), D1), 1000);  // never lowered

  // After a correction only sessions that ended later count, on top of it.
  clock_->setNow(localTime(2026, 3, 1, 13, 0));
  // 500 - 300 leaves 200, marked as corrected at 13:00.
  run(p.deleteStudySession(QStringLiteral("r1"), D1, 300, R));
  EXPECT_EQ(p.subjectSecondsOn(R, D1), 200);
  // r2 again (still held by another device, say): no resurrection.
  run(p.upsertStudySession(session("r1", D1, R, 300)));
  p.rebuildSubjectStatsFromSessions();
  EXPECT_EQ(p.subjectSecondsOn(R, D1), 200);
  // Ends at 14:00, after the correction, so its 50 seconds are added to the 200.
  run(p.upsertStudySession(session("r3", D1, R, 50, localTime(2026, 3, 1, 14, 0))));
  p.rebuildSubjectStatsFromSessions();
  EXPECT_EQ(p.subjectSecondsOn(R, D1), 250);
}

TEST_F(StudyDataLocal, LogTimerSession) {
  auto& p = make();
  // Below a minute only seconds are shown. Minutes never turn into hours: 3725 is 62 * 60 + 5 and
  // reads "62 min 5s".
  const std::pair<qint64, const char*> texts[] = {{45, "45s"}, {59, "59s"}, {60, "1 min 0s"}, {61, "1 min 1s"},
                                                  {3600, "60 min 0s"}, {3725, "62 min 5s"}};
  for (auto [secs, want] : texts) EXPECT_EQ(StudyDataProvider::sessionLengthText(secs), QLatin1String(want));

  // The timer counts its seconds one by one while it runs, and this path does not save them.
  for (int i = 0; i < 45; ++i) p.addSubjectSecond(QStringLiteral("bio"), D1);
  // The two times lie 60 seconds apart, yet the length shown is the 45 passed in.
  const auto notice = p.logTimerSession(45, localTime(2026, 3, 1, 9, 0), localTime(2026, 3, 1, 9, 1), D1,
                                        QStringLiteral("bio"));
  EXPECT_EQ(notice.title, QStringLiteral("Session Logged"));
  EXPECT_EQ(notice.lengthText, QStringLiteral("45s"));
  ASSERT_EQ(p.sessions().size(), 1);
  const StudySession& s = p.sessions()[0];
  EXPECT_EQ(s.id.size(), 36);
  EXPECT_EQ(s.dateStr, D1);
  EXPECT_FALSE(s.isManual);
  EXPECT_EQ(s, notice.session);
  // Still 45 and not 90: logging a session does not count its seconds again, but it does save
  // those counted so far.
  EXPECT_EQ(stored(studykeys::kSubjectDailyStats), json::parse(R"({"bio":{"2026-03-01":45}})"));
  EXPECT_EQ(stored(studykeys::kSessions).size(), 1u);
}

// Deleting a subject also removes its sessions and its counted seconds, while those of the other
// subject stay. The active choice moves on to the remaining subject. The restart shows that the
// stored data is gone too, and not just the lists in memory.
TEST_F(StudyDataLocal, DeleteSubjectTakesItsTimeWithIt) {
  auto& p = make();
  const QString a = run(p.addSubject(QStringLiteral("A"), 1));
  const QString b = run(p.addSubject(QStringLiteral("B"), 2));
  p.addSubjectSeconds(a, D1, 100);
  p.addSubjectSeconds(b, D1, 50);
  run(p.upsertStudySession(session("sa", D1, a, 100)));
  run(p.upsertStudySession(session("sb", D1, b, 50)));
  run(p.deleteSubject(a));
  EXPECT_EQ(ids(p.subjects()), QStringList{b});
  EXPECT_EQ(p.activeSubjectId(), b);
  ASSERT_EQ(p.sessions().size(), 1);
  EXPECT_EQ(p.sessions()[0].id, QStringLiteral("sb"));
  EXPECT_FALSE(p.subjectDayStats().contains(a));
  restart();
  EXPECT_EQ(provider_->sessions().size(), 1);
  EXPECT_FALSE(provider_->subjectDayStats().contains(a));
}

TEST_F(StudyDataLocal, ClearRemovesExactlyTheStudyKeys) {
  auto& p = make();
  run(p.addSubject(QStringLiteral("A"), 1));
  p.addMcqs(D1, 1);
  run(p.addRunningKm(D1, 1));
  p.setMcqsEnabled(true);
  run(p.upsertStudySession(session("s", D1, std::nullopt, 1)));
  // These two keys do not belong to the study data. Afterwards they must be the only ones left,
  // which checks both that nothing of the study data remains and that foreign keys are spared.
  prefs_->setString(QStringLiteral("subjects_list_extra"), QStringLiteral("keep"));
  prefs_->setInt(QStringLiteral("total_2026-03-01"), 5);
  QSignalSpy spy(&p, &StudyDataProvider::changed);
  p.clearStudyData();
  // One signal for the whole clearing, not one for each list.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(prefs_->keys(), (QStringList{"subjects_list_extra", "total_2026-03-01"}));
  EXPECT_TRUE(p.subjects().isEmpty() && p.sessions().isEmpty() && p.dailyMcqs().isEmpty() && p.dailyRunningKm().isEmpty());
  EXPECT_FALSE(p.mcqsEnabled());
}

TEST_F(StudyDataLocal, LocalDataOfAnotherAccountIsClearedAtLoad) {
  test::FakeAuth auth;
  auth.signIn(QStringLiteral("alice"));
  auto& p = make(&auth);
  // Lets the sign-in be handled first, so that the subject is added as Alice's data.
  run(p.userChangesSettled());
  run(p.addSubject(QStringLiteral("Alice's"), 1));
  EXPECT_EQ(prefs_->stringOr(studykeys::kOwnerUid), QStringLiteral("alice"));

  // Next start: bob is signed in (alice's sign-out never ran here).
  provider_.reset();
  auth.signIn(QStringLiteral("bob"));
  restart(&auth);
  run(provider_->userChangesSettled());
  EXPECT_TRUE(provider_->subjects().isEmpty());
  EXPECT_FALSE(prefs_->contains(studykeys::kSubjects));
  EXPECT_EQ(prefs_->stringOr(studykeys::kOwnerUid), QStringLiteral("bob"));

  // Data without an owner (written before owners were recorded) is adopted.
  provider_.reset();
  // Without a stored owner the provider cannot tell whose data it is; it keeps the data and
  // records the current user as the owner.
  prefs_->remove(studykeys::kOwnerUid);
  putJson(studykeys::kSubjects, R"([{"name":"Old","id":"o"}])");
  restart(&auth);
  // Checked without waiting for the user change: the data is loaded as soon as the provider is
  // built.
  EXPECT_EQ(provider_->subjects().size(), 1);
  EXPECT_EQ(prefs_->stringOr(studykeys::kOwnerUid), QStringLiteral("bob"));
}

// Each change of user is queued behind the one before it. What happens to the local data depends
// on the user who was there before, so leaving out a step or swapping two would keep data that has
// to go.
TEST_F(StudyDataLocal, UserChangesAreHandledInOrder) {
  test::FakeAuth auth;
  auto& p = make(&auth);
  run(p.userChangesSettled());
  EXPECT_FALSE(p.lastAuthUid());

  auth.signIn(QStringLiteral("anon"), true);
  // The change must be handled before the next line adds data, or that data could be cleared along
  // with it.
  run(p.userChangesSettled());
  EXPECT_EQ(p.lastAuthUid(), QStringLiteral("anon"));
  p.addMcqs(D1, 4);  // an anonymous user works locally

  auth.signIn(QStringLiteral("alice"));
  run(p.userChangesSettled());
  EXPECT_TRUE(p.dailyMcqs().isEmpty());  // the change after an anonymous user cleared its data
  p.addMcqs(D1, 7);

  // Two changes in a row: each handled after the previous, the last one wins.
  auth.signOutNow();
  auth.signIn(QStringLiteral("alice"));
  run(p.userChangesSettled());
  EXPECT_EQ(p.lastAuthUid(), QStringLiteral("alice"));
  EXPECT_TRUE(p.dailyMcqs().isEmpty());  // the sign-out in between cleared the keys
  EXPECT_FALSE(prefs_->contains(studykeys::kDailyMcqs));
}
