/*
 * Checks the JSON form in which study records are kept in the preferences, and the date parsing
 * beneath it. Records go out through toJson and come back through fromJson, which fills in
 * defaults for absent fields but throws RecordError for values of the wrong type. The id is
 * written as the last key, yet the caller still passes one to fromJson. Expected times come from
 * the fixture's clock and test zone, so results do not depend on the machine.
 */
#include <nlohmann/json.hpp>

#include "studylog/StudyRecords.h"
#include "support/TestSupport.h"
#include "studylog/StudyTestData.h"

using namespace orv;
using json = nlohmann::ordered_json;
using orv::test::localTime;

namespace {

class StudyRecords : public orv::test::ProfileTest {};

using orv::test::sampleSession;

}  // namespace

// The ordered_json alias matters here, since plain nlohmann::json sorts its keys. The sample runs
// from 09:30:00.000 to 10:15:07.250, which is 2707.25 seconds and stored as 2707.
TEST_F(StudyRecords, PreferenceFormsKeepFieldOrder) {
  // Stored text depends on the key order, so compare the dumped text itself.
  EXPECT_EQ(sampleSession().toJson().dump(),
            R"({"dateStr":"2026-03-01","subjectId":"bio","startTime":"2026-03-01T09:30:00.000",)"
            R"("endTime":"2026-03-01T10:15:07.250","durationSeconds":2707,"isManual":false,"id":"s-1"})");
  StudySession none = sampleSession();
  none.subjectId.reset();
  EXPECT_TRUE(none.toJson().contains("subjectId"));
  EXPECT_TRUE(none.toJson()["subjectId"].is_null());
  EXPECT_FALSE(StudySession::fromJson(none.toJson(), none.id).subjectId.has_value());

  Subject s{QStringLiteral("id1"), QStringLiteral("Biology"), 0xFF112233, true};
  // 0xFF112233 is 4279312947 in decimal, too large for a signed 32-bit integer.
  EXPECT_EQ(s.toJson().dump(), R"({"name":"Biology","colorValue":4279312947,"isArchived":true,"id":"id1"})");
  EXPECT_EQ(Subject::fromJson(s.toJson(), s.id), s);
  EXPECT_EQ(StudySession::fromJson(sampleSession().toJson(), QStringLiteral("s-1")), sampleSession());
}

TEST_F(StudyRecords, DefaultsForMissingAndNullFields) {
  const Subject onlyName = Subject::fromJson(json{{"name", "Physics"}}, QString());
  EXPECT_EQ(onlyName.colorValue, 0xFFFFFFFF);
  EXPECT_FALSE(onlyName.isArchived);
  EXPECT_EQ(Subject::fromJson(json::object(), QStringLiteral("a")).name, QStringLiteral("Unnamed"));

  // A session without times reads them as the moment of reading.
  const StudySession bare = StudySession::fromJson(json::object(), QStringLiteral("b"));
  EXPECT_EQ(bare.startTime, clock_->now());
  EXPECT_EQ(bare.endTime, clock_->now());
  EXPECT_EQ(bare.dateStr, QString());
  EXPECT_EQ(bare.durationSeconds, 0);
  // The same entry read after the clock moves gets a new time, so two readings of a session
  // without times are not equal.
  clock_->advance(5000);
  EXPECT_EQ(StudySession::fromJson(json::object(), QStringLiteral("b")).startTime, clock_->now());
}

TEST_F(StudyRecords, WrongTypesThrow) {
  const std::vector<json> badSubjects = {json{{"name", 5}}, json{{"colorValue", "red"}}, json{{"colorValue", 1.5}},
                                         json{{"isArchived", 1}}, json::array()};
  for (const auto& j : badSubjects) EXPECT_THROW(Subject::fromJson(j, "x"), RecordError) << j.dump();
  // Whole reals such as 60.0 are refused too, and so is February 30, which is well formed but no
  // real date.
  const std::vector<json> badSessions = {
      json{{"dateStr", 20260301}},        json{{"subjectId", 7}},         json{{"startTime", 0}},
      json{{"endTime", "yesterday"}},     json{{"durationSeconds", 60.0}}, json{{"durationSeconds", "60"}},
      json{{"isManual", "true"}},         json{{"startTime", "2026-02-30T10:00:00.000"}}};
  for (const auto& j : badSessions) EXPECT_THROW(StudySession::fromJson(j, "x"), RecordError) << j.dump();
}

TEST_F(StudyRecords, DateTimesReadAnyIsoForm) {
  const struct {
    const char* text;
    QDateTime want;
  } cases[] = {
      {"2026-03-01T09:30:00.000", localTime(2026, 3, 1, 9, 30)},
      {"2026-03-01T09:30:00.123456", localTime(2026, 3, 1, 9, 30).addMSecs(123)},
      {"2026-03-01T09:30:00", localTime(2026, 3, 1, 9, 30)},
      {"2026-03-01 09:30", localTime(2026, 3, 1, 9, 30)},
      {"2026-03-01", localTime(2026, 3, 1)},
      {"2026-03-01T08:30:00.000Z", localTime(2026, 3, 1, 9, 30)},  // Berlin is UTC+1 in March
  };
  // Text without a zone is local time, a bare date means midnight, and digits beyond milliseconds
  // are cut: .123456 gives 123 ms.
  for (const auto& c : cases) {
    const auto got = parseLocalDateTime(QString::fromLatin1(c.text));
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
    // Comparing two QDateTime values compares the instant only, so the zone needs its own check.
    EXPECT_EQ(got->timeZone(), orv::test::testZone()) << c.text;
  }
  // The parser reports failure as an empty result; it is fromJson that turns unreadable text into
  // a RecordError.
  EXPECT_FALSE(parseLocalDateTime(QStringLiteral("2026-13-01T00:00:00.000")));
  EXPECT_FALSE(parseLocalDateTime(QStringLiteral("")));
  EXPECT_EQ(isoLocalDateTime(localTime(2026, 12, 31, 23, 59, 59).addMSecs(7)), QStringLiteral("2026-12-31T23:59:59.007"));
}

TEST_F(StudyRecords, TrackerPseudoSubjects) {
  const auto& t = trackerSubjects();
  // An ASSERT, because the loop below indexes four entries; it also fixes their order.
  ASSERT_EQ(t.size(), 4);
  const std::tuple<const char*, const char*, qint64> want[] = {{"mcqs", "MCQs", 0xFFFFA726},
                                                              {"running", "Running", 0xFF26C6DA},
                                                              {"workout", "Workout", 0xFFAB47BC},
                                                              {"orvane_recall", "Orvane Recall", 0xFF4CAF50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].id, QLatin1String(std::get<0>(want[i])));
    EXPECT_EQ(t[i].name, QLatin1String(std::get<1>(want[i])));
    EXPECT_EQ(t[i].colorValue, std::get<2>(want[i]));
    EXPECT_TRUE(isTrackerId(t[i].id));
  }
  EXPECT_FALSE(isTrackerId(QStringLiteral("bio")));
  const Subject s{QStringLiteral("k"), QStringLiteral("N"), 1, false};
  // An argument of nullopt keeps the original field, so only the archived flag changes.
  const Subject archived = s.copyWith(std::nullopt, std::nullopt, true);
  EXPECT_EQ(archived.id, s.id);
  EXPECT_EQ(archived.name, s.name);
  EXPECT_EQ(archived.colorValue, s.colorValue);
  EXPECT_TRUE(archived.isArchived);
}
