// StudyDataProvider on two devices sharing one cloud: live listeners, the
// maximum merge, corrections, deletion, user switches and tolerant loading.
#include <nlohmann/json.hpp>

#include "common/Diagnostics.h"
#include "studylog/DeferredStore.h"
#include "support/FakeAuth.h"
#include "studylog/StudyDataProvider.h"
#include "support/CloudFixture.h"
#include "studylog/StudyTestData.h"

using namespace orv;
using cloud::Map;
using cloud::Query;
using cloud::Value;
using orv::test::await;
using orv::test::localTime;
using orv::test::waitUntil;

namespace {

using orv::test::D1;
using orv::test::D2;
const QString BIO = QStringLiteral("bio");

// One simulated installation. prefs is the pointer used everywhere, while ownPrefs is filled only
// when the device owns its preferences, as the phone does; the laptop borrows the fixture's. The
// provider is declared last so that it is destroyed before the auth and preferences it was given
// as raw pointers.
struct Device {
  std::unique_ptr<Preferences> ownPrefs;
  Preferences* prefs = nullptr;
  cloud::DocumentStore* store = nullptr;
  std::unique_ptr<test::FakeAuth> auth;
  std::unique_ptr<StudyDataProvider> provider;

  // Lets a test write laptop_->call() for the provider and laptop_.call() for the device itself.
  // There is no provider until start() has run.
  StudyDataProvider* operator->() { return provider.get(); }
  StudyDataProvider& operator*() { return *provider; }
  // Behaves like an app restart on the same preferences. The old provider is reset first because
  // the assignment alone would build the new one while the old one was still alive. Waiting for
  // the user changes to settle means a test sees the state after the first load.
  void start() {
    provider.reset();
    provider = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs, store, auth.get()});
    await(provider->userChangesSettled());
  }
  // Switches the user under a running provider, so start() must have come first. To choose the
  // user for a coming start, tests call auth->signIn directly instead.
  void signIn(const QString& uid, bool anonymous = false) {
    auth->signIn(uid, anonymous);
    await(provider->userChangesSettled());
  }
};

// Laptop and phone have separate preferences and separate clients. Neither gets a provider in
// SetUp, so a test can still seed stored lists or cloud documents before the first load.
class StudySync : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    laptop_.prefs = prefs_.get();
    laptop_.store = &store();
    laptop_.auth = std::make_unique<test::FakeAuth>(laptop_.store);
    phone_.ownPrefs = std::make_unique<Preferences>(path(QStringLiteral("phone/preferences.json")));
    phone_.prefs = phone_.ownPrefs.get();
    phone_.store = &secondClient();
    phone_.auth = std::make_unique<test::FakeAuth>(phone_.store);
  }
  void TearDown() override {
    // The providers hold raw pointers to preferences and stores, so they have to go before the
    // base fixture's teardown runs.
    laptop_.provider.reset();
    phone_.provider.reset();
    CloudFixture::TearDown();
  }
  // Both devices running, signed in as uid.
  void bothSignedIn(const QString& uid = QStringLiteral("alice")) {
    // The devices start one after the other: the laptop has settled before the phone begins, so
    // whatever the laptop uploaded at its start is there for the phone's first load.
    for (Device* d : {&laptop_, &phone_}) {
      d->auth->signIn(uid);
      d->start();
    }
  }
  // Looked at by the owner of users/{uid}/… (whoever the devices are signed in as).
  cloud::EmbeddedDocumentStore& owner(const QString& path) { return clientFor(path.section(QLatin1Char('/'), 1, 1)); }
  // Reads through the client of the uid in the path, not through a device, so it also works for an
  // account no device is signed in to.
  Map doc(const QString& path) { return await(owner(path).getDocument(path)).data; }
  // Counts the whole collection when no field is given, otherwise only the documents whose field
  // equals the value.
  int count(const QString& collection, const QString& field = QString(), const Value& equals = Value()) {
    Query q(collection);
    if (!field.isEmpty()) q = q.whereEqual(field, equals);
    return await(owner(collection).getQuery(q)).size();
  }
  // The start is worked back from the end: 600 seconds ending at 12:00 start at 11:50. The day
  // string is taken as given and not checked against the end, so a caller using another day should
  // pass a matching end.
  static StudySession session(const QString& id, const QString& day, const QString& subject, qint64 secs,
                              QDateTime end = localTime(2026, 3, 1, 12, 0)) {
    StudySession s;
    s.id = id;
    s.dateStr = day;
    s.subjectId = subject;
    s.endTime = end;
    s.startTime = end.addSecs(-secs);
    s.durationSeconds = secs;
    return s;
  }

  Device laptop_;
  Device phone_;
};

}  // namespace

TEST_F(StudySync, SessionLoggedOnOneDeviceAppearsOnTheOther) {
  bothSignedIn();
  // Ninety single seconds match the 90-second session logged next. The phone must therefore end at
  // 90 and not 180, and it gets there without any sync call.
  for (int i = 0; i < 90; ++i) laptop_->addSubjectSecond(BIO, D1);
  const auto notice = laptop_->logTimerSession(90, localTime(2026, 3, 1, 9, 0), localTime(2026, 3, 1, 9, 2), D1, BIO);

  // The listener delivers later, so the test polls. It has to be an ASSERT because the next line
  // indexes the list.
  ASSERT_TRUE(waitUntil([&] { return phone_->sessions().size() == 1; }));
  EXPECT_EQ(phone_->sessions()[0], notice.session);
  EXPECT_EQ(phone_->subjectSecondsOn(BIO, D1), 90);  // raised from the session sums
  EXPECT_TRUE(phone_.prefs->stringOr(studykeys::kSessions).contains(notice.session.id));
  EXPECT_EQ(doc(QStringLiteral("users/alice/study_sessions/") + notice.session.id), notice.session.toMap());

  // An edited duration is taken over; a changed subject alone is not.
  StudySession longer = notice.session;
  longer.durationSeconds = 120;
  await(laptop_->upsertStudySession(longer));
  ASSERT_TRUE(waitUntil([&] { return phone_->sessions()[0].durationSeconds == 120; }));
  StudySession moved = longer;
  moved.subjectId = QStringLiteral("chem");
  await(laptop_->upsertStudySession(moved));
  // Something that must not happen can't be waited for, so events are run for a bounded spell
  // before the subject is checked.
  test::processEvents(5);
  EXPECT_EQ(phone_->sessions()[0].subjectId, BIO);
}

TEST_F(StudySync, PerDayValuesMergeByMaximumBothWays) {
  bothSignedIn();
  // Each device holds the larger value for one shared key: the phone for the subject (300 against
  // 100), the laptop for the MCQs (55 against 40). Copying in one direction or letting the last
  // writer win would fail one of them. The D2 subject time and the two runs exist on one side only
  // and must survive.
  laptop_->addSubjectSeconds(BIO, D1, 100);
  laptop_->addMcqs(D1, 55);
  laptop_->addMcqs(D2, 10);
  await(laptop_->addRunningKm(D1, 3.0));
  phone_->addSubjectSeconds(BIO, D1, 300);
  phone_->addSubjectSeconds(BIO, D2, 50);
  phone_->addMcqs(D1, 40);
  await(phone_->addRunningKm(D2, 1.5));

  // The laptop syncs twice because its first pass may run before the phone's values are in the
  // cloud.
  await(laptop_->syncStudyData());
  await(phone_->syncStudyData());
  await(laptop_->syncStudyData());
  for (Device* d : {&laptop_, &phone_}) {
    StudyDataProvider& p = **d;
    EXPECT_EQ(p.subjectSecondsOn(BIO, D1), 300);
    EXPECT_EQ(p.subjectSecondsOn(BIO, D2), 50);
    EXPECT_EQ(p.dailyMcqs(), (QMap<QString, qint64>{{D1, 55}, {D2, 10}}));
    EXPECT_EQ(p.dailyRunningKm(), (QMap<QString, double>{{D1, 3.0}, {D2, 1.5}}));
  }
  EXPECT_EQ(doc(QStringLiteral("users/alice/subjectStats/bio_2026-03-01")).value("seconds"), Value(300));
  const Map user = doc(QStringLiteral("users/alice"));
  EXPECT_EQ(user.value("dailyMcqs"), Value(Map{{D1, 55}, {D2, 10}}));
  // The total covers the merged days of both devices: 3.0 from the laptop plus 1.5 from the phone.
  EXPECT_EQ(user.value("totalKmRun"), Value(4.5));
  EXPECT_EQ(user.value("mcqsEnabled"), Value(false));

  // Switches present in the user document apply at a cloud load, not through the listener.
  await(store().setMerge(QStringLiteral("users/alice"), Map{{"workoutEnabled", true}}));
  test::processEvents(5);
  EXPECT_FALSE(phone_->workoutEnabled());
  await(phone_->loadStudyDataFromCloud());
  EXPECT_TRUE(phone_->workoutEnabled());

  // A value stored as a real in the cloud reads as whole seconds.
  await(store().setMerge(QStringLiteral("users/alice/subjectStats/bio_2026-03-03"),
                         Map{{"subjectId", BIO}, {"dateStr", "2026-03-03"}, {"seconds", 30.0}}));
  // No device has touched this day before, so the 30 can only come from that document. Session
  // documents are stricter: StudySession::fromMap rejects a real durationSeconds.
  ASSERT_TRUE(waitUntil([&] { return phone_->subjectSecondsOn(BIO, QStringLiteral("2026-03-03")) == 30; }));
}

TEST_F(StudySync, CorrectionStaysCorrectedAfterSync) {
  bothSignedIn();
  // Under a plain maximum merge a lowered value would lose to the old one still in the cloud or on
  // the other device. This test pins down that a correction wins over that rule.
  const StudySession s = session(QStringLiteral("s1"), D1, BIO, 600);
  laptop_->addSubjectSeconds(BIO, D1, 600);
  await(laptop_->upsertStudySession(s));
  await(laptop_->syncStudyData());
  ASSERT_TRUE(waitUntil([&] { return phone_->subjectSecondsOn(BIO, D1) == 600 && phone_->sessions().size() == 1; }));

  // The clock is moved so that each correction falls after the session it corrects: deletion at
  // 08:00 on March 2 for an end at 12:00 on March 1, and further down an edit at 09:00 for an end
  // at 07:00.
  clock_->setNow(localTime(2026, 3, 2, 8, 0));
  await(laptop_->deleteStudySession(s.id, D1, 600, BIO));
  // Checked both before and after the sync, since the sync is where the 600 seconds in the cloud
  // could come back.
  EXPECT_EQ(laptop_->subjectSecondsOn(BIO, D1), 0);
  await(laptop_->syncStudyData());
  EXPECT_EQ(laptop_->subjectSecondsOn(BIO, D1), 0);

  // The other device still holds the deleted session, yet takes the correction
  // and keeps it through its own sync.
  ASSERT_TRUE(waitUntil([&] { return phone_->subjectSecondsOn(BIO, D1) == 0; }));
  EXPECT_EQ(phone_->sessions().size(), 1);
  // The phone's leftover session still adds up to 600 seconds, so raising the day to its session
  // sum would undo the correction. Both devices sync before the zeros are checked, giving a stale
  // value the chance to spread.
  await(phone_->syncStudyData());
  await(laptop_->syncStudyData());
  EXPECT_EQ(phone_->subjectSecondsOn(BIO, D1), 0);
  EXPECT_EQ(laptop_->subjectSecondsOn(BIO, D1), 0);
  // The corrected day stays in the cloud as a document with 0 seconds rather than being removed.
  EXPECT_EQ(doc(QStringLiteral("users/alice/subjectStats/bio_2026-03-01")).value("seconds"), Value(0));

  // Study after the correction counts again, on both devices.
  laptop_->addSubjectSeconds(BIO, D1, 30);
  await(laptop_->syncStudyData());
  // The new time builds on the corrected value: 0 + 30 gives 30, not 630.
  ASSERT_TRUE(waitUntil([&] { return phone_->subjectSecondsOn(BIO, D1) == 30; }));

  // An edit that shortens a session is a correction too.
  const StudySession t = session(QStringLiteral("s2"), D2, BIO, 900, localTime(2026, 3, 2, 7, 0));
  laptop_->addSubjectSeconds(BIO, D2, 900);
  await(laptop_->upsertStudySession(t));
  await(laptop_->syncStudyData());
  ASSERT_TRUE(waitUntil([&] { return phone_->subjectSecondsOn(BIO, D2) == 900; }));
  clock_->setNow(localTime(2026, 3, 2, 9, 0));
  StudySession shorter = t;
  shorter.durationSeconds = 200;
  await(laptop_->updateStudySession(shorter));
  // The edit lowers the day from 900 to 200. The phone syncs first, so any old 900 it still holds
  // could be written back before the laptop syncs.
  await(phone_->syncStudyData());
  await(laptop_->syncStudyData());
  EXPECT_EQ(laptop_->subjectSecondsOn(BIO, D2), 200);
  EXPECT_EQ(phone_->subjectSecondsOn(BIO, D2), 200);
}

TEST_F(StudySync, AUserSwitchNeverLeaksData) {
  bothSignedIn();
  const QString aliceSubject = await(laptop_->addSubject(QStringLiteral("Alice Bio"), 1));
  laptop_->addSubjectSeconds(aliceSubject, D1, 500);
  await(laptop_->upsertStudySession(session(QStringLiteral("a1"), D1, aliceSubject, 500)));
  laptop_->addMcqs(D1, 12);
  await(laptop_->syncStudyData());
  auto& bobPhone = secondClient(QStringLiteral("bob"));
  await(bobPhone.setMerge(QStringLiteral("users/bob/subjects/chem"), Map{{"name", "Bob Chem"}}));

  // Sign-in as bob without a sign-out in between: alice's data goes first.
  laptop_.signIn(QStringLiteral("bob"));
  // Exactly one subject proves two things at once: alice's is gone and bob's was loaded. The
  // counts below then check the cloud side, where alice's leftovers could have been uploaded.
  ASSERT_EQ(laptop_->subjects().size(), 1);
  EXPECT_EQ(laptop_->subjects()[0].name, QStringLiteral("Bob Chem"));
  EXPECT_TRUE(laptop_->sessions().isEmpty());
  EXPECT_TRUE(laptop_->dailyMcqs().isEmpty());
  EXPECT_EQ(count(QStringLiteral("users/bob/subjects")), 1);
  EXPECT_EQ(count(QStringLiteral("users/bob/study_sessions")), 0);
  EXPECT_EQ(count(QStringLiteral("users/bob/subjectStats")), 0);
  EXPECT_FALSE(doc(QStringLiteral("users/bob")).contains("dailyMcqs"));

  // A sync still waiting for the cloud when the user changes writes nothing
  // into the new account, and brings nothing of the old one into it.
  test::DeferredStore slow(store());
  Device tablet;
  tablet.prefs = laptop_.prefs;
  tablet.store = &slow;
  tablet.auth = std::make_unique<test::FakeAuth>(&slow);
  // The tablet works on the laptop's preferences, so the laptop's provider must be gone before the
  // tablet starts; two providers would otherwise write the same stored lists.
  laptop_.provider.reset();
  tablet.auth->signIn(QStringLiteral("bob"));
  tablet.start();
  ASSERT_EQ(tablet->subjects().size(), 1);
  tablet->addMcqs(D2, 3);
  // Deliberately not awaited: the sync has to be still under way when carol signs in. The 3 MCQs
  // on D2 are the trace that would show up in her account if it leaked.
  tablet->syncStudyData();
  test::processEvents(1);
  tablet.signIn(QStringLiteral("carol"));
  ASSERT_TRUE(waitUntil([&] { return tablet->hasLiveListeners(); }));
  // Carol's listeners are up by now; the extra rounds give late answers to bob's sync time to
  // arrive before the checks.
  test::processEvents(20);
  EXPECT_TRUE(tablet->subjects().isEmpty());
  EXPECT_TRUE(tablet->dailyMcqs().isEmpty());
  EXPECT_EQ(count(QStringLiteral("users/carol/subjects")), 0);
  EXPECT_EQ(count(QStringLiteral("users/carol/subjectStats")), 0);
  EXPECT_FALSE(doc(QStringLiteral("users/carol")).contains("dailyMcqs"));
  // A change of user queued behind a load still under way: until it is handled
  // the local data is still carol's, so nothing may go to dave's documents.
  tablet.auth->signIn(QStringLiteral("erin"));
  tablet.auth->signIn(QStringLiteral("dave"));
  // Neither sign-in was awaited, so the auth already names dave while the provider has not caught
  // up. The 9 MCQs must reach neither his document nor the local data he ends up with.
  tablet->addMcqs(D1, 9);
  await(tablet->userChangesSettled());
  test::processEvents(20);
  EXPECT_FALSE(doc(QStringLiteral("users/dave")).contains("dailyMcqs"));
  EXPECT_TRUE(tablet->dailyMcqs().isEmpty());
  tablet.provider.reset();
  laptop_.auth->signIn(QStringLiteral("carol"));
  laptop_.start();

  // Carol's data on disk, next start with dave signed in (carol never signed out here).
  await(laptop_->addSubject(QStringLiteral("Carol Art"), 2));
  // The provider is gone before the user changes, so nothing running can notice the switch. The
  // next start has to find out that the data on disk is not dave's.
  laptop_.provider.reset();
  laptop_.auth->signIn(QStringLiteral("dave"));
  laptop_.start();
  EXPECT_TRUE(laptop_->subjects().isEmpty());
  EXPECT_EQ(count(QStringLiteral("users/dave/subjects")), 0);
  EXPECT_EQ(count(QStringLiteral("users/carol/subjects")), 1);  // carol's own copy stays hers
}

TEST_F(StudySync, MalformedStoredListLosesOnlyTheBadElement) {
  laptop_.prefs->setString(studykeys::kSubjects,
                           QStringLiteral(R"([{"name":"Good","id":"g1"},{"name":false,"id":"bad"},{"name":"Fine","id":"g2"}])"));
  laptop_.prefs->setString(
      studykeys::kSessions,
      QStringLiteral(R"([{"id":"ok","dateStr":"2026-03-01","subjectId":"g1","durationSeconds":60},{"id":"x","isManual":"no"}])"));
  // A wrongly typed document in the cloud is skipped alone as well.
  auto& web = secondClient(QStringLiteral("alice"));
  await(web.setMerge(QStringLiteral("users/alice/study_sessions/broken"), Map{{"durationSeconds", "long"}}));
  await(web.setMerge(QStringLiteral("users/alice/study_sessions/cloud1"), Map{{"dateStr", D2}, {"durationSeconds", 5}}));
  await(web.setMerge(QStringLiteral("users/alice/subjects/g3"), Map{{"name", "Cloud"}}));

  bothSignedIn();
  // The entry with id bad is not uploaded, otherwise there would be four.
  EXPECT_EQ(count(QStringLiteral("users/alice/subjects")), 3);  // g1, g2 uploaded beside g3
  QStringList names;
  for (const auto& s : phone_->subjects()) names << s.name;
  names.sort();
  EXPECT_EQ(names, (QStringList{"Cloud", "Fine", "Good"}));
  QStringList sessionIds;
  for (const auto& s : laptop_->sessions()) sessionIds << s.id;
  // Not sorted, unlike the names above: the stored session has to come before the one from the
  // cloud. Both x and broken are left out.
  EXPECT_EQ(sessionIds, (QStringList{"ok", "cloud1"}));
  // The stored lists still hold the unreadable entries.
  EXPECT_TRUE(laptop_.prefs->stringOr(studykeys::kSubjects).contains(QStringLiteral(R"("id":"bad")")));
  EXPECT_TRUE(laptop_.prefs->stringOr(studykeys::kSessions).contains(QStringLiteral(R"("isManual":"no")")));
}

TEST_F(StudySync, DeletingASubjectRemovesItsTimeEverywhere) {
  bothSignedIn();
  const QString x = await(laptop_->addSubject(QStringLiteral("X"), 1));
  const QString y = await(laptop_->addSubject(QStringLiteral("Y"), 2));
  const QDate first(2025, 1, 1);
  // One stats document per day, from 2025-01-01 to 2026-05-15. D1 lies in that range with the same
  // 60 seconds as session x1, so the count below is 500 and not 501.
  for (int i = 0; i < 500; ++i) laptop_->addSubjectSeconds(x, first.addDays(i).toString(Qt::ISODate), 60);
  laptop_->addSubjectSeconds(y, D1, 60);
  await(laptop_->upsertStudySession(session(QStringLiteral("x1"), D1, x, 60)));
  await(laptop_->upsertStudySession(session(QStringLiteral("y1"), D1, y, 60)));
  await(laptop_->syncStudyData());
  // Written straight to the store, so the deletion must also cover a session that this provider
  // did not log.
  await(store().setMerge(QStringLiteral("users/alice/study_sessions/x-web"), Map{{"subjectId", x}, {"durationSeconds", 9}}));
  ASSERT_EQ(count(QStringLiteral("users/alice/subjectStats"), QStringLiteral("subjectId"), x), 500);

  await(laptop_->deleteSubject(x));
  EXPECT_EQ(count(QStringLiteral("users/alice/subjects")), 1);
  EXPECT_EQ(count(QStringLiteral("users/alice/subjectStats"), QStringLiteral("subjectId"), x), 0);
  EXPECT_EQ(count(QStringLiteral("users/alice/study_sessions"), QStringLiteral("subjectId"), x), 0);
  EXPECT_EQ(count(QStringLiteral("users/alice/study_sessions"), QStringLiteral("subjectId"), y), 1);
  EXPECT_EQ(count(QStringLiteral("users/alice/subjectStats")), 1);
  // Nothing comes back at the next sync of this device.
  await(laptop_->syncStudyData());
  EXPECT_FALSE(laptop_->subjectDayStats().contains(x));
  EXPECT_EQ(laptop_->sessions().size(), 1);
}

TEST_F(StudySync, AnonymousOrSignedOutTouchesNoCloud) {
  laptop_.auth->signIn(QStringLiteral("anon"), true);
  laptop_.start();
  // Created after the start, so it captures only what the calls below report. Skipping the cloud
  // for an anonymous user is normal and must leave no diagnostics.
  DiagnosticsCapture diag;
  await(laptop_->addSubject(QStringLiteral("A"), 1));
  await(laptop_->upsertStudySession(session(QStringLiteral("s"), D1, BIO, 5)));
  laptop_->addMcqs(D1, 2);
  await(laptop_->addRunningKm(D1, 1.0));
  await(laptop_->syncStudyData());
  EXPECT_EQ(laptop_->subjects().size(), 1);
  EXPECT_FALSE(await(store().getDocument(QStringLiteral("users/anon"))).exists);
  EXPECT_EQ(count(QStringLiteral("users/anon/subjects")), 0);
  EXPECT_TRUE(diag.lines().isEmpty()) << diag.lines().join('\n').toStdString();
  EXPECT_FALSE(laptop_->hasLiveListeners());

  // Sign-out clears everything; signing in again reloads from the cloud.
  laptop_.signIn(QStringLiteral("alice"));
  EXPECT_TRUE(laptop_->hasLiveListeners());
  const QString id = await(laptop_->addSubject(QStringLiteral("Kept"), 1));
  laptop_.auth->signOutNow();
  // signOutNow bypasses the device's signIn helper, so the wait has to be spelled out here.
  await(laptop_->userChangesSettled());
  EXPECT_TRUE(laptop_->subjects().isEmpty());
  EXPECT_FALSE(laptop_->hasLiveListeners());
  laptop_.signIn(QStringLiteral("alice"));
  ASSERT_EQ(laptop_->subjects().size(), 1);
  // The local list was empty after the sign-out, so the same id shows that the subject came back
  // from the cloud and was not created anew.
  EXPECT_EQ(laptop_->subjects()[0].id, id);
}
