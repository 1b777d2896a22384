// The back end's local generateStudyPlan: what it reads from the app's prompt,
// the plan it answers with, and the HTTPS envelope it answers in.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "platform/auth/AuthFixture.h"
#include "platform/backend/EmbeddedBackend.h"
#include "platform/backend/StudyPlanFunction.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

using namespace orv;
using namespace orv::backend;

namespace {

// The part of the app's prompt the planner reads (the rest is for a model).
QString planPrompt(const QString& exam, QDate start, QDate examDate, const QString& subjects, double hours,
                   const QString& gt) {
  // The day count is worked out from the two dates, so the prompt cannot contradict itself: 3 May
  // to 2 June 2027 reads as "30 days away".
  QString p = QStringLiteral("You are an expert study planner.\nThe user is preparing for: ") + exam +
              QStringLiteral("\nThe study schedule MUST START on: ") + start.toString(Qt::ISODate) +
              QStringLiteral("\nThe exam is on: ") + examDate.toString(Qt::ISODate) + QStringLiteral(" (which is ") +
              QString::number(start.daysTo(examDate)) +
              QStringLiteral(" days away).\nThe user wants to study the following subjects: ") + subjects +
              QStringLiteral("\nThe user can study approximately ") + QString::number(hours, 'f', 1) +
              QStringLiteral(" hours per day.\n\n\n");
  if (gt != QLatin1String("None"))
    p += QStringLiteral("Include \"Grand Test (GT)\" as a major event based on the frequency: ") + gt +
         QStringLiteral(". Put it on Sundays or the nearest logic day.\n");
  // Custom instructions cannot move the dates the planner reads.
  p += QStringLiteral("\n\nUSER CUSTOM INSTRUCTIONS (MUST OBEY): The exam is on: 2030-01-01 (which is 9 days away).\n");
  // The decoy repeats the wording of the real exam sentence, so a reader that took the last match
  // would plan towards 2030 and fail the date checks below.
  return p;
}

// Reads the prompt, plans it and parses the resulting JSON text. An unreadable prompt is reported
// and gives an empty array, as ask must not be dereferenced without a value; a caller that only
// loops over the result then checks nothing more.
QJsonArray planOf(const QString& prompt) {
  const auto ask = readStudyPlanPrompt(prompt);
  EXPECT_TRUE(ask);
  if (!ask) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(localStudyPlan(*ask).toUtf8());
  EXPECT_TRUE(doc.isArray());
  return doc.array();
}

// The expected counts follow from the calendar. The plan runs from 3 May to 1 June 2027, as the
// exam day itself is not planned. Four Sundays fall in that span, and of the last three days 31
// May and 1 June remain for revision.
TEST(LocalStudyPlanner, SpreadsTheSubjectsUpToTheExamWithinTheDailyHours) {
  const QDate start(2027, 5, 3);  // a Monday
  const QDate exam = start.addDays(30);
  const QStringList subjects = {"Anatomy", "Physiology", "Biochemistry", "Pharmacology", "Pathology", "Forensic Medicine"};
  const QJsonArray plan = planOf(planPrompt("NEET PG", start, exam, subjects.join(", "), 6, "Once a week"));

  // Hours are summed by date because one day may hold several entries, and the limit applies to
  // the day, not to the entry.
  std::map<QDate, double> hoursOn;
  QMap<QString, int> daysOf;
  QList<QDate> grandTests, revision;
  for (const QJsonValue& v : plan) {
    const QJsonObject item = v.toObject();
    const QDate day = QDate::fromString(item["date"].toString(), Qt::ISODate);
    // Stops the test here, as an invalid date would otherwise count as a day of its own in
    // hoursOn.
    ASSERT_TRUE(day.isValid());
    EXPECT_GE(day, start);
    EXPECT_LT(day, exam);
    EXPECT_TRUE(item["colorHex"].toString().startsWith("0xFF")) << item["colorHex"].toString().toStdString();
    EXPECT_TRUE(item["isRevision"].isBool());
    hoursOn[day] += item["hours"].toDouble();
    const QString title = item["title"].toString();
    if (title == QLatin1String("Grand Test")) grandTests.append(day);
    else if (title == QLatin1String("Revision")) {
      EXPECT_TRUE(item["isRevision"].toBool());
      revision.append(day);
    } else {
      EXPECT_TRUE(subjects.contains(title)) << "invented: " << title.toStdString();
      EXPECT_FALSE(item["isRevision"].toBool());
      ++daysOf[title];
    }
  }
  // Every day up to the exam is planned, none beyond the daily hours.
  EXPECT_EQ(int(hoursOn.size()), 30);
  for (const auto& [day, hours] : hoursOn) EXPECT_LE(hours, 6.0 + 1e-9) << day.toString().toStdString();
  // Sundays are grand tests (also the one among the last three days, which
  // are revision days otherwise).
  EXPECT_EQ(grandTests, (QList<QDate>{QDate(2027, 5, 9), QDate(2027, 5, 16), QDate(2027, 5, 23), QDate(2027, 5, 30)}));
  EXPECT_EQ(revision, (QList<QDate>{QDate(2027, 5, 31), QDate(2027, 6, 1)}));
  // 30 - 4 grand tests - 2 revision days = 24 study days, 4 for each subject.
  for (const QString& s : subjects) EXPECT_EQ(daysOf.value(s), 4) << s.toStdString();
  EXPECT_EQ(plan[0].toObject()["title"].toString(), QStringLiteral("Anatomy"));
}

// With 19 subjects and four study days, some day must hold at least five subjects (four a day
// would place only 16). The hours of a shared day must therefore be divided, not given to each
// subject in full, and no subject may be dropped.
TEST(LocalStudyPlanner, ManySubjectsShareADayAndFrequenciesPlaceTheTests) {
  const QDate start(2027, 5, 3);
  // 19 subjects in 5 days, the last of them a revision day.
  const QJsonArray few = planOf(planPrompt(
      "FMGE", start, start.addDays(5),
      "A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11, A12, A13, A14, A15, A16, A17, A18, A19", 8, "None"));
  std::map<QDate, double> hoursOn;
  QSet<QString> seen;
  for (const QJsonValue& v : few) {
    const QJsonObject item = v.toObject();
    hoursOn[QDate::fromString(item["date"].toString(), Qt::ISODate)] += item["hours"].toDouble();
    if (item["title"].toString() != QLatin1String("Revision")) seen.insert(item["title"].toString());
  }
  EXPECT_EQ(seen.size(), 19);
  for (const auto& [day, hours] : hoursOn) EXPECT_LE(hours, 8.0 + 1e-9);

  // Plans the 28 days from 3 to 30 May and returns the day of the month of each grand test, not
  // the day of the week. All the dates lie in May, so the numbers are unambiguous.
  auto testDays = [&](const QString& gt) {
    QList<int> weekdays;
    for (const QJsonValue& v : planOf(planPrompt("INICET", start, start.addDays(28), "ENT", 4, gt)))
      if (v.toObject()["title"].toString() == QLatin1String("Grand Test"))
        weekdays.append(QDate::fromString(v.toObject()["date"].toString(), Qt::ISODate).day());
    return weekdays;
  };
  // The 5th, 12th, 19th and 26th are Wednesdays, the other four Sundays. "Every 15 days" lands on
  // Sundays too, which here puts the tests 14 days apart.
  EXPECT_EQ(testDays("Twice a week"), (QList<int>{5, 9, 12, 16, 19, 23, 26, 30}));
  EXPECT_EQ(testDays("Every 15 days"), (QList<int>{16, 30}));
  EXPECT_TRUE(testDays("None").isEmpty());

  // No subjects: nothing is invented; the days left are tests and revision.
  for (const QJsonValue& v : planOf(planPrompt("NEET PG", start, start.addDays(10), " , ", 8, "Once a week"))) {
    // The subject text " , " holds only blanks once split at the comma, and a blank must not turn
    // into a title.
    const QString title = v.toObject()["title"].toString();
    EXPECT_TRUE(title == QLatin1String("Grand Test") || title == QLatin1String("Revision")) << title.toStdString();
  }
}

TEST(LocalStudyPlanner, KeepsRestDaysFreeAndFollowsTheTemplatesOrder) {
  const QDate start(2027, 5, 3);  // a Monday
  QString prompt = planPrompt("NEET PG", start, start.addDays(20), "Anatomy, Physiology", 8, "None");
  // The template block as the app writes it (its subject order).
  prompt.replace(QStringLiteral(" hours per day.\n\n"),
                 QStringLiteral(" hours per day.\n\nCRITICAL: The user has requested to follow the \"Core 45\" as a template.\n"
                                "If the days left until the exam (20) is less or more than 45 days, scale the durations "
                                "appropriately while keeping this order:\n- Surgery\n- Ortho\n- Radiology\n"
                                "- Remaining days: Revision cycles.\n"));
  auto ask = readStudyPlanPrompt(prompt);
  ASSERT_TRUE(ask);
  // The closing "- Remaining days" line has the form of a list item but must not become a subject.
  EXPECT_EQ(ask->templateOrder, (QStringList{"Surgery", "Ortho", "Radiology"}));
  ask->restDays = restDaysOf({"2027-05-08", "2027-05-09", "2027-5-22", "not a day"});
  // "2027-5-22" counts although it lacks the zero, while "not a day" is dropped without spoiling
  // the others.
  EXPECT_EQ(ask->restDays.size(), 3);
  const QJsonArray plan = QJsonDocument::fromJson(localStudyPlan(*ask).toUtf8()).array();
  // Only a change of title is recorded, revision apart. A subject that came back after another
  // would appear twice, so comparing with the three names also proves that each subject is one
  // unbroken run.
  QStringList order;
  QSet<QDate> planned;
  QDate lastRevision;
  for (const QJsonValue& v : plan) {
    const QJsonObject item = v.toObject();
    const QDate day = QDate::fromString(item["date"].toString(), Qt::ISODate);
    planned.insert(day);
    const QString title = item["title"].toString();
    if (title == QLatin1String("Revision")) lastRevision = day;
    else if (order.isEmpty() || order.last() != title) order.append(title);
  }
  // Rest days get nothing; the template's sequence replaces the subject list, in its order.
  for (const QDate& rest : {QDate(2027, 5, 8), QDate(2027, 5, 9), QDate(2027, 5, 22)}) EXPECT_FALSE(planned.contains(rest));
  // The 20 days from 3 to 22 May, less the three rest days.
  EXPECT_EQ(planned.size(), 17);
  EXPECT_EQ(order, (QStringList{"Surgery", "Ortho", "Radiology"}));
  // The revision days are the last working days before the exam (the 22nd is a rest day).
  EXPECT_EQ(lastRevision, QDate(2027, 5, 21));
}

class StudyPlanFunctionTest : public test::AuthFixture {};

TEST_F(StudyPlanFunctionTest, AnswersSignedInCallersInTheHostedShape) {
  signUp();
  const QString token = test::await(auth_->getIdTokenResult(true)).token;
  const QDate start(2027, 5, 3);
  const QByteArray body =
      QJsonDocument(QJsonObject{{"data", QJsonObject{{"prompt", planPrompt("NEET PG", start, start.addDays(7), "ENT", 5, "None")}}}})
          .toJson();
  const HttpsReply ok = serveGenerateStudyPlan(*backend_, body, "Bearer " + token.toUtf8());
  EXPECT_EQ(ok.status, 200);
  // The plan is JSON inside a string: the envelope is parsed first, then the text found at
  // result.text is parsed again as an array.
  const QString text = QJsonDocument::fromJson(ok.body).object()["result"].toObject()["text"].toString();
  // One subject gives one entry a day, so the number of entries equals the number of days; the
  // rest-day check below counts on this too.
  EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).array().size(), 7);

  // The 401 rows send the good body and the 400 rows a good token, so each row has a single cause.
  // In the last row start and exam are the same date, which leaves no day to plan.
  const struct {
    QByteArray body, authorization;
    int status;
    const char* message;
  } refused[] = {
      {body, "", 401, "Unauthenticated"},
      {body, "Bearer not-a-token", 401, "Unauthenticated"},
      {"{}", "Bearer " + token.toUtf8(), 400, "The request has no prompt."},
      {R"({"data":{"prompt":"plan my exams"}})", "Bearer " + token.toUtf8(), 400, "The prompt does not give the start date."},
      {QJsonDocument(QJsonObject{{"data", QJsonObject{{"prompt", planPrompt("X", start, start, "ENT", 5, "None")}}}}).toJson(),
       "Bearer " + token.toUtf8(), 400, "The exam date must be after the start date."},
  };
  for (const auto& c : refused) {
    const HttpsReply r = serveGenerateStudyPlan(*backend_, c.body, c.authorization);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object()["error"].toObject()["message"].toString(), QLatin1String(c.message));
  }

  // The caller's rest days, as the app keeps them in the user document, stay free.
  const QString uid = auth_->currentUser()->uid;
  // Stored only now because the first request expected all seven days. The same body is sent
  // again, so the user document alone accounts for the missing entries: 7 - 2 = 5.
  test::await(backend_->store().set(QStringLiteral("users/") + uid,
                                    cloud::Map{{QStringLiteral("dayOffs"), cloud::Array{cloud::Value("2027-05-04"), cloud::Value("2027-05-06")}}}));
  const HttpsReply rested = serveGenerateStudyPlan(*backend_, body, "Bearer " + token.toUtf8());
  ASSERT_EQ(rested.status, 200);
  const QJsonArray plan = QJsonDocument::fromJson(
      QJsonDocument::fromJson(rested.body).object()["result"].toObject()["text"].toString().toUtf8()).array();
  EXPECT_EQ(plan.size(), 5);
  for (const QJsonValue& v : plan) {
    EXPECT_NE(v.toObject()["date"].toString(), QStringLiteral("2027-05-04"));
    EXPECT_NE(v.toObject()["date"].toString(), QStringLiteral("2027-05-06"));
  }
}

}  // namespace
