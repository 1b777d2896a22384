// The AI study plan's prompt (byte for byte), its dates and subjects, and the
// parsing of the plan service's reply into planner tasks.
#include <gtest/gtest.h>

#include "common/Diagnostics.h"
#include "planner/StudyPlan.h"
#include "platform/auth/AuthFixture.h"

using namespace orv;

namespace {

// The prompt quotes the first text as the template's name and uses the second inside its
// sentences, as in "the C45 schedule".
const StudyPlanTemplate kTemplate{QStringLiteral("Core 45"), QStringLiteral("C45")};

// The end shared by both expected prompts. The P delimiter is needed because the text itself holds
// a closing bracket followed by a quote, which would end a plain raw string. The line breaks right
// after the opening are part of the value and separate it from the block before.
const char* const kClosing = R"P(

Generate a JSON response that represents a daily study schedule from the Start Date until the day before the exam.

Return ONLY a raw JSON array of objects (no markdown blocks, no extra text) with this exact structure:
[
  {
    "title": "Short Subject Name",
    "description": "Specific topics to study (e.g. CNS & CVS Drugs, or Chapter 1 & 2)",
    "date": "YYYY-MM-DD",
    "isRevision": false,
    "colorHex": "0xFF6C63FF"
  }
]

RULES:
1. "title" must be VERY short, ideally just the subject name (e.g., "Pharmacology", "Grand Test", "Surgery").
2. "description" should contain the actual detailed topics (e.g., "General Pharm, ANS, CVS").
3. Use varied colorHex values from this palette: 0xFF6C63FF, 0xFFFF6584, 0xFF43C6AC, 0xFFF7971E, 0xFF4FACFE
4. Make the schedule realistic.
)P";

// Switches on each optional block at once: template, grand tests, MCQ target and custom
// instructions. The comparison is exact, so a changed space or line break in the prompt fails it.
TEST(StudyPlanPrompt, EveryBlockAsWritten) {
  StudyPlanRequest r;
  r.examName = QStringLiteral("NEET PG");
  r.startDate = QDateTime(QDate(2027, 1, 15), QTime(10, 30));
  // 16 days are left in January and 28 follow in February, so the exam falls on 28 February and
  // the prompt must say 44 days.
  r.examDate = r.startDate.addDays(44);
  r.subjects = {QStringLiteral("Anatomy"), QStringLiteral("Physiology")};
  // The whole number is printed with one decimal, as "8.0 hours".
  r.hoursPerDay = 8;
  r.useTemplate = true;
  r.gtFrequency = QStringLiteral("Once a week");
  r.mcqTarget = 100;
  r.customInstructions = QStringLiteral("Include 2 rest days every week");
  const QString want = QString::fromUtf8(R"P(You are an expert study planner for medical and professional competitive exams (like NEET PG, INICET, CA).
The user is preparing for: NEET PG
The study schedule MUST START on: 2027-01-15
The exam is on: 2027-02-28 (which is 44 days away).
The user wants to study the following subjects: Anatomy, Physiology
The user can study approximately 8.0 hours per day.

CRITICAL: The user has requested to follow the "Core 45" as a template.
DO NOT use the exact dates from the original C45 schedule (like May 27). Instead, treat the C45 schedule as a SEQUENCE OF DURATIONS.
Map the days sequentially starting EXACTLY from the requested Start Date (2027-01-15).
If the days left until the exam (44) is less or more than 45 days, scale the durations appropriately while keeping this order:
- Surgery
- Ortho
- Radiology
- Microbiology
- Anatomy
- Medicine (CVS + Renal + Hemat + GI)
- Medicine (Neuro + Endocrine + Rheumat + Respi)
- Gen Path, Pharm, Physio, Immuno
- OBG
- Pediatrics
- PSM
- Derma
- Anesthesia
- Biochemistry
- FMT
- Psychiatry
- ENT
- Ophthalmology
- Remaining days: Revision cycles.

Include "Grand Test (GT)" as a major event based on the frequency: Once a week. Put it on Sundays or the nearest logic day.

The user has a daily MCQ target of 100. A separate MCQ task will be automatically added, so do NOT include MCQ targets in your JSON.

USER CUSTOM INSTRUCTIONS (MUST OBEY): Include 2 rest days every week
)P") + QString::fromUtf8(kClosing);
  EXPECT_EQ(studyPlanPrompt(r, kTemplate), want);
}

// Switches the optional blocks off through a false flag, the word "None", a zero target and
// instructions left unset. The expected text keeps four empty lines after the hours line, before
// the shared closing adds its own.
TEST(StudyPlanPrompt, EmptyBlocksLeaveOnlyTheirSeparators) {
  StudyPlanRequest r;
  r.examName = QString();  // "Other" with an empty name
  r.startDate = QDateTime(QDate(2026, 12, 31), QTime(23, 0));
  // Only complete days count: one minute short of two days is given as 1, although the calendar
  // dates are two apart.
  r.examDate = QDateTime(QDate(2027, 1, 2), QTime(22, 59));  // 1 day and 23:59 later
  r.hoursPerDay = 6;
  r.useTemplate = false;
  r.gtFrequency = QStringLiteral("None");
  r.mcqTarget = 0;
  // The lines for the exam name and the subjects end in a space once their values are empty. An
  // editor that strips trailing spaces would break this comparison.
  const QString want = QString::fromUtf8(R"P(You are an expert study planner for medical and professional competitive exams (like NEET PG, INICET, CA).
The user is preparing for: 
The study schedule MUST START on: 2026-12-31
The exam is on: 2027-01-02 (which is 1 days away).
The user wants to study the following subjects: 
The user can study approximately 6.0 hours per day.




)P") + QString::fromUtf8(kClosing);
  EXPECT_EQ(studyPlanPrompt(r, kTemplate), want);
}

TEST(StudyPlanRequestTest, DaysSubjectsAndTheDateCheck) {
  const QDateTime now(QDate(2027, 3, 1), QTime(9, 15));
  // The count is the difference between the two moments given, 45 - 1 = 44, and does not depend on
  // the current time.
  EXPECT_EQ(studyPlanDays(now.addDays(1), now.addDays(45)), 44);
  EXPECT_EQ(studyPlanDays(now, now.addSecs(23 * 3600)), 0);
  // An exam before the start gives a negative count, which the date check further down relies on.
  EXPECT_EQ(studyPlanDays(now, now.addDays(-3)), -3);
  // A night with a clock change in between (whatever the zone) still counts whole days.
  EXPECT_EQ(studyPlanDays(QDateTime(QDate(2026, 3, 29), QTime(0, 0)), QDateTime(QDate(2026, 3, 30), QTime(0, 0))), 1);
  // Where clocks go forward between these dates, an hour less than 30 times 24 passes. Dividing
  // elapsed time by 24 hours would give 29, so the count has to follow local dates and times.
  EXPECT_EQ(studyPlanDays(QDateTime(QDate(2026, 3, 8), QTime(0, 0)), QDateTime(QDate(2026, 4, 7), QTime(0, 0))), 30);
  // The dates differ by one, but the time of day has not been reached again, so the day is not
  // complete and the count is 0.
  EXPECT_EQ(studyPlanDays(QDateTime(QDate(2026, 10, 25), QTime(12, 0)), QDateTime(QDate(2026, 10, 26), QTime(11, 59))), 0);
  // Each part between commas is trimmed and dropped if nothing remains, so stray commas and blanks
  // leave no empty subject.
  EXPECT_EQ(splitSubjects(QStringLiteral(" , ,Anatomy , ,")), QStringList{QStringLiteral("Anatomy")});
  EXPECT_EQ(splitSubjects(QString()), QStringList());
  EXPECT_EQ(splitSubjects(QStringLiteral("ENT,  Derma ,OBG")),
            (QStringList{QStringLiteral("ENT"), QStringLiteral("Derma"), QStringLiteral("OBG")}));

  // Same day or the exam first: refused before anything is sent (no client is needed to see it).
  for (const QDateTime& exam : {now.addSecs(3600), now.addDays(-2)}) {
    StudyPlanRequest r;
    r.startDate = now;
    r.examDate = exam;
    // The null client shows the order of steps: the date check has to fail before the client is
    // used. An exam one hour later counts as 0 days, so zero is refused just as a negative count
    // is.
    EXPECT_EQ(test::failureText(requestStudyPlan(r, kTemplate, nullptr)), QStringLiteral("Exam date must be in the future."));
  }
}

// Reduces tasks to their titles in list order, so one comparison checks both which tasks a day has
// and how they are arranged.
QStringList titles(const QList<PlannerTask>& tasks) {
  QStringList out;
  for (const auto& t : tasks) out.append(t.title);
  return out;
}

TEST(StudyPlanReply, ItemsBecomeAiTasksWithTheirDailyMcqs) {
  // The four items differ on purpose: they leave out the title, the description or the revision
  // flag, give a null description, and write colours with "0x", without it and in lower case. All
  // of these must be accepted.
  const QString text = QStringLiteral(R"P(```json
[
 {"title":"Pharmacology","description":"ANS, CVS","date":"2027-03-05","isRevision":false,"colorHex":"0xFF43C6AC"},
 {"title":"Pathology","date":"2027-03-05","colorHex":"FF43C6AC","isRevision":true},
 {"title":"GRAND TEST 3","date":"2027-03-07","colorHex":"0xFFFF6584","description":null},
 {"date":"2027-03-06","colorHex":"ff4facfe"}
]
```)P");
  const PlanTasks plan = parseStudyPlanReply(text, 50, 1700000000000);
  // Four items give three days, because the two for 5 March share one. Days keep the order in
  // which the reply first names them, so 7 March stands before 6 March.
  ASSERT_EQ(plan.size(), 3);
  EXPECT_EQ(plan[0].first, QStringLiteral("2027-03-05"));
  // Each study item is followed by its own MCQ task, so a day with two items gets two of them.
  EXPECT_EQ(titles(plan[0].second), (QStringList{"Pharmacology", "Daily MCQs", "Pathology", "Daily MCQs"}));
  EXPECT_EQ(plan[1].first, QStringLiteral("2027-03-07"));
  EXPECT_EQ(titles(plan[1].second), QStringList{"GRAND TEST 3"});  // no MCQs beside a grand test
  EXPECT_EQ(plan[2].first, QStringLiteral("2027-03-06"));
  EXPECT_EQ(titles(plan[2].second), (QStringList{"Study", "Daily MCQs"}));

  const PlannerTask& pharm = plan[0].second[0];
  // The id is the given time in milliseconds with the item's index written after it: 1700000000000
  // and 0. The MCQ task puts "mcq" between the two, which keeps it apart from its item.
  EXPECT_EQ(pharm.id, QStringLiteral("17000000000000"));
  EXPECT_EQ(pharm.description, QStringLiteral("ANS, CVS"));
  EXPECT_EQ(pharm.color, 0xFF43C6AC);
  EXPECT_TRUE(pharm.aiGenerated);
  EXPECT_FALSE(pharm.isRevision || pharm.isDone || pharm.isExam);
  // The target of 50 sits on the companion MCQ task alone; the study item keeps 0, so a day's
  // target is not counted twice.
  EXPECT_EQ(pharm.mcqTarget, 0);
  EXPECT_FALSE(pharm.startTime || pharm.endTime);
  EXPECT_EQ(plan[0].second[2].color, 0xFF43C6AC);  // with or without "0x"
  EXPECT_TRUE(plan[0].second[2].isRevision);
  EXPECT_EQ(plan[2].second[0].color, 0xFF4FACFE);

  const PlannerTask& mcq = plan[0].second[1];
  EXPECT_EQ(mcq.id, QStringLiteral("1700000000000mcq0"));
  EXPECT_EQ(mcq.description, QStringLiteral("Practice 50 MCQs based on today's topics."));
  EXPECT_EQ(mcq.color, 0xFFF7971E);
  EXPECT_EQ(mcq.mcqTarget, 50);
  EXPECT_TRUE(mcq.aiGenerated);

  // The set merges equal ids, so a size of 7 proves that the four items and their three MCQ tasks
  // all differ.
  QSet<QString> ids;
  for (const auto& [key, list] : plan)
    for (const auto& t : list) ids.insert(t.id);
  EXPECT_EQ(ids.size(), 7);

  // Without an MCQ target: the items alone; unfenced text parses too.
  const PlanTasks plain = parseStudyPlanReply(QStringLiteral(R"P([{"title":"ENT","date":"2027-03-05","colorHex":"0xFF6C63FF"}])P"), 0, 1);
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(titles(plain[0].second), QStringList{"ENT"});
}

// The parser gives all or nothing: one unusable item throws PlanReplyError, and the caller gets no
// partial plan.
TEST(StudyPlanReply, AnythingElseDropsThePlan) {
  const char* const bad[] = {
      "```\n[{\"date\":\"2027-03-05\",\"colorHex\":\"FF000000\"}]\n```",        // fence without json
      "Here you go: ```json\n[]\n```",                                            // text before the fence
      "[{\"date\":\"2027-03-05\",\"colorHex\":\"FF000000\"",                      // cut short
      "{\"date\":\"2027-03-05\"}",                                                // not an array
      "[42]",                                                                     // an item that is no object
      "[{\"date\":\"2027-03-05\"}]",                                              // no colour
      "[{\"date\":\"2027-03-05\",\"colorHex\":\"0xGG000000\"}]",                  // not hexadecimal
      "[{\"date\":\"5 March\",\"colorHex\":\"FF000000\"}]",                       // no ISO date
      "[{\"colorHex\":\"FF000000\"}]",                                            // no date
      "[{\"date\":\"2027-03-05\",\"colorHex\":\"FF000000\",\"title\":7}]",        // wrong type
      "[{\"date\":\"2027-03-05\",\"colorHex\":\"FF000000\",\"isRevision\":\"no\"}]",
      "",
  };
  for (const char* text : bad) {
    try {
      parseStudyPlanReply(QString::fromUtf8(text), 100, 1);
      // Reached only when the parser returned normally. The text is added to the failure because
      // the loop would not otherwise show which sample got through.
      ADD_FAILURE() << "parsed: " << text;
    } catch (const PlanReplyError& e) {
      EXPECT_TRUE(e.text().startsWith(QLatin1String("FormatException: "))) << text;
    }
  }
}

}  // namespace
