/*
 * Exercises the cloud form of StudySession and Subject, which toMap writes and fromMap reads back,
 * with the id passed separately because the map does not hold it.
 */
#include "platform/cloud/Value.h"
#include "studylog/StudyRecords.h"
#include "support/TestSupport.h"
#include "studylog/StudyTestData.h"

using namespace orv;
using orv::test::localTime;

namespace {

class StudyRecordsCloud : public orv::test::ProfileTest {};

using orv::test::sampleSession;

}  // namespace

TEST_F(StudyRecordsCloud, FormsRoundTripWithoutId) {
  const StudySession s = sampleSession();
  const cloud::Map m = s.toMap();
  EXPECT_EQ(m.keys(), (QStringList{"dateStr", "subjectId", "startTime", "endTime", "durationSeconds", "isManual"}));
  EXPECT_EQ(m.value("startTime"), cloud::Value("2026-03-01T09:30:00.000"));
  // The id is taken from the second argument alone, so any document id ends up in the record.
  EXPECT_EQ(StudySession::fromMap(m, QStringLiteral("doc-id")).id, QStringLiteral("doc-id"));
  EXPECT_EQ(StudySession::fromMap(m, s.id), s);

  const Subject sub{QStringLiteral("x"), QStringLiteral("Chem"), 0xFF00FF00, false};
  EXPECT_EQ(sub.toMap().keys(), (QStringList{"name", "colorValue", "isArchived"}));
  EXPECT_EQ(Subject::fromMap(sub.toMap(), QStringLiteral("x")), sub);
}

TEST_F(StudyRecordsCloud, DefaultsAndWrongTypes) {
  EXPECT_EQ(Subject::fromMap(cloud::Map{{"name", nullptr}, {"colorValue", nullptr}}, "a").name, QStringLiteral("Unnamed"));
  StudySession none = sampleSession();
  none.subjectId.reset();
  // A missing subject is written as an explicit null; in a merging write, a key left out would not
  // clear an earlier subject.
  EXPECT_TRUE(none.toMap().value("subjectId").isNull());
  EXPECT_TRUE(none.toMap().contains("subjectId"));
  // Even a whole real such as 12.0 is refused, and times must be text, not cloud timestamps.
  EXPECT_THROW(StudySession::fromMap(cloud::Map{{"durationSeconds", 12.0}}, "x"), RecordError);
  EXPECT_THROW(StudySession::fromMap(cloud::Map{{"startTime", cloud::Value(cloud::Timestamp{})}}, "x"), RecordError);
  EXPECT_THROW(Subject::fromMap(cloud::Map{{"isArchived", "no"}}, "x"), RecordError);
}
