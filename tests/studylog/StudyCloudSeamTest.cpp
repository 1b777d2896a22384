// StudyDataProvider on its cloud seam alone (no document store): what it
// reads, writes and follows goes through StudyCloud, and an unreachable cloud
// fails the step without touching the local data.
#include "studylog/FakeStudyCloud.h"
#include "studylog/StudyCloud.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyTestData.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

using namespace orv;
using cloud::Map;
using orv::test::await;
using orv::test::D1;

namespace {

class StudyCloudSeam : public orv::test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    cloud_ = std::make_shared<test::FakeStudyCloud>();
  }
  void TearDown() override {
    provider_.reset();
    ProfileTest::TearDown();
  }
  StudyDataProvider& start() {
    provider_ = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs_.get(), nullptr, &auth_, cloud_});
    await(provider_->userChangesSettled());
    return *provider_;
  }
  static Map sessionDoc(const QString& id, const QString& subject, qint64 seconds) {
    StudySession s = test::sampleSession();
    s.id = id;
    s.subjectId = subject;
    s.startTime = s.endTime.addSecs(-seconds);
    s.durationSeconds = seconds;
    return s.toMap();
  }

  std::shared_ptr<test::FakeStudyCloud> cloud_;
  test::FakeAuth auth_;
  std::unique_ptr<StudyDataProvider> provider_;
};

TEST_F(StudyCloudSeam, TheSignedInOwnerLoadsFollowsAndWritesThroughTheSeam) {
  const QString uid = QStringLiteral("alice");
  cloud_->of(uid, StudyCollection::Subjects)[QStringLiteral("chem")] =
      Subject{QStringLiteral("chem"), QStringLiteral("Chemistry"), 0xFF112233}.toMap();
  cloud_->of(uid, StudyCollection::Sessions)[QStringLiteral("s-1")] = sessionDoc(QStringLiteral("s-1"), QStringLiteral("chem"), 600);
  cloud_->users[uid] = Map{{QStringLiteral("mcqsEnabled"), true}};
  auth_.signIn(uid);
  StudyDataProvider& study = start();

  ASSERT_EQ(study.subjects().size(), 1);
  EXPECT_EQ(study.subjects().front().name, QStringLiteral("Chemistry"));
  EXPECT_EQ(study.sessions().size(), 1);
  EXPECT_TRUE(study.mcqsEnabled());
  EXPECT_EQ(study.subjectSecondsOn(QStringLiteral("chem"), D1), 600);
  // The day figure rebuilt from the sessions went back up as its subjectStats document.
  const Map stat = cloud_->of(uid, StudyCollection::SubjectStats)[QStringLiteral("chem_") + D1];
  EXPECT_EQ(stat.value(QStringLiteral("seconds")).asInt(), std::optional<qint64>(600));
  EXPECT_EQ(cloud_->listenerCount(), 3);

  // Another device's session arrives through the sessions listener.
  cloud_->deliver(uid, StudyCollection::Sessions, {{QStringLiteral("s-2"), sessionDoc(QStringLiteral("s-2"), QStringLiteral("chem"), 300)}});
  EXPECT_EQ(study.sessions().size(), 2);
  EXPECT_EQ(study.subjectSecondsOn(QStringLiteral("chem"), D1), 900);

  // A new subject takes the seam's id and is written there.
  const QString id = await(study.addSubject(QStringLiteral("Physics"), 0xFF445566));
  EXPECT_TRUE(id.startsWith(QStringLiteral("fake-")));
  EXPECT_TRUE(cloud_->of(uid, StudyCollection::Subjects).contains(id));

  // Signing out leaves nothing listening.
  auth_.signOutNow();
  await(study.userChangesSettled());
  EXPECT_EQ(cloud_->listenerCount(), 0);
}

TEST_F(StudyCloudSeam, AnUnreachableCloudFailsTheLoadAndKeepsTheLocalData) {
  auth_.signIn(QStringLiteral("alice"));
  StudyDataProvider& study = start();
  const QString id = await(study.addSubject(QStringLiteral("Biology"), 0xFF00AA00));
  cloud_->offline = true;
  const SyncOutcome outcome = await(study.loadStudyDataFromCloud());
  EXPECT_EQ(outcome.error, std::optional<QString>(QStringLiteral("Error loading subjects from cloud: cloud offline")));
  ASSERT_EQ(study.subjects().size(), 1);
  EXPECT_EQ(study.subjects().front().id, id);
}

}  // namespace
