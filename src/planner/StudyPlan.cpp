/*
 * Turns a study plan request into prompt text and turns the service's JSON answer back into
 * planner tasks grouped by day. requestStudyPlan drives both halves: it checks the dates, builds
 * the prompt, awaits the client and parses the reply. The two halves are tied together by the
 * field names in the closing lines of the prompt, which the parser looks up again. Failures leave
 * as exceptions, and one bad item rejects the whole reply, so a caller gets a complete plan or
 * none.
 */
#include "planner/StudyPlan.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "platform/functions/StudyPlanClient.h"

namespace orv {

namespace {

// Opaque orange in ARGB order, the same value as one palette entry offered to the service in rule
// 3 of the closing lines.
constexpr quint32 kDailyMcqColor = 0xFFF7971E;

// Zero-padded year-month-day, the same form the prompt demands for each item's "date"; the time of
// day is dropped.
QString planDateText(const QDateTime& t) {
  const QDate d = t.date();
  return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

// The order of this list matters: the prompt asks the service to keep it while scaling the
// durations. It is sent only when useTemplate is set.
const char* const kTemplateOrder[] = {
    "- Surgery",
    "- Ortho",
    "- Radiology",
    "- Microbiology",
    "- Anatomy",
    "- Medicine (CVS + Renal + Hemat + GI)",
    "- Medicine (Neuro + Endocrine + Rheumat + Respi)",
    "- Gen Path, Pharm, Physio, Immuno",
    "- OBG",
    "- Pediatrics",
    "- PSM",
    "- Derma",
    "- Anesthesia",
    "- Biochemistry",
    "- FMT",
    "- Psychiatry",
    "- ENT",
    "- Ophthalmology",
    "- Remaining days: Revision cycles.",
};

// The contract with parseStudyPlanReply. Renaming a key here means renaming it there, and the
// "Grand Test" title suggested in rule 1 is what the parser looks for when it decides whether an
// item gets an MCQ task.
const char* const kClosingLines[] = {
    "Generate a JSON response that represents a daily study schedule from the Start Date until the day before the exam.",
    "",
    "Return ONLY a raw JSON array of objects (no markdown blocks, no extra text) with this exact structure:",
    "[",
    "  {",
    "    \"title\": \"Short Subject Name\",",
    "    \"description\": \"Specific topics to study (e.g. CNS & CVS Drugs, or Chapter 1 & 2)\",",
    "    \"date\": \"YYYY-MM-DD\",",
    "    \"isRevision\": false,",
    "    \"colorHex\": \"0xFF6C63FF\"",
    "  }",
    "]",
    "",
    "RULES:",
    "1. \"title\" must be VERY short, ideally just the subject name (e.g., \"Pharmacology\", \"Grand Test\", \"Surgery\").",
    "2. \"description\" should contain the actual detailed topics (e.g., \"General Pharm, ANS, CVS\").",
    "3. Use varied colorHex values from this palette: 0xFF6C63FF, 0xFFFF6584, 0xFF43C6AC, 0xFFF7971E, 0xFF4FACFE",
    "4. Make the schedule realistic.",
};

// The prefix is part of the text the user reads, because the dialog shows a PlanReplyError without
// adding a prefix of its own.
PlanReplyError replyError(const QString& what) { return PlanReplyError(QStringLiteral("FormatException: ") + what); }

QDate planItemDate(const QJsonValue& v, int index) {
  if (!v.isString()) throw replyError(QStringLiteral("item %1 has no \"date\" text").arg(index));
  const QString s = v.toString();
  QDate d = QDate::fromString(s, Qt::ISODate);
  // Text the plain date parse rejects gets a second try as a date with a time, of which only the
  // date is kept.
  if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate).date();
  if (!d.isValid()) throw replyError(QStringLiteral("Invalid date format: ") + s);
  return d;
}

// Reads "0xFFF7971E" by cutting out the first "0x" and parsing "FFF7971E" as hex. The prefix is
// optional but must have a small x. Up to 16 digits fit the 64-bit value, and the mask then keeps
// the low 32 bits, so "6C63FF" becomes 0x006C63FF, with an alpha of zero.
quint32 planItemColor(const QJsonValue& v, int index) {
  if (!v.isString()) throw replyError(QStringLiteral("item %1 has no \"colorHex\" text").arg(index));
  QString hex = v.toString();
  const qsizetype prefix = hex.indexOf(QLatin1String("0x"));
  if (prefix >= 0) hex.remove(prefix, 2);
  bool ok = !hex.isEmpty() && hex.size() <= 16;
  // Each character is checked here because toULongLong on its own would also let through things
  // like surrounding spaces.
  for (QChar c : hex) ok = ok && ((c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f'));
  const quint64 value = ok ? hex.toULongLong(&ok, 16) : 0;
  if (!ok) throw replyError(QStringLiteral("Invalid radix-16 number: ") + v.toString());
  return quint32(value & 0xFFFFFFFFu);
}

}  // namespace

int studyPlanDays(const QDateTime& startDate, const QDateTime& examDate) {
  // Whole days as the calendar counts them: a clock change between the two
  // dates (a 23-hour day) must not take a day away, or an exam picked for the
  // day after a spring-forward night would count as 0 days away.
  qint64 days = startDate.date().daysTo(examDate.date());
  // Drops the unfinished last day, rounding towards zero in both directions. From the 1st at 10:00
  // to the 3rd at 09:00 is 2 dates apart but gives 1; from the 3rd at 08:00 back to the 1st at
  // 09:00 gives -1, not -2.
  if (days > 0 && examDate.time() < startDate.time()) --days;
  else if (days < 0 && examDate.time() > startDate.time()) ++days;
  return int(days);
}

QStringList splitSubjects(const QString& text) {
  QStringList out;
  // The comma is the only separator: a line break inside an entry stays, while one at its ends is
  // trimmed away.
  for (const QString& entry : text.split(QLatin1Char(','))) {
    const QString s = entry.trimmed();
    if (!s.isEmpty()) out.append(s);
  }
  return out;
}

QString studyPlanPrompt(const StudyPlanRequest& r, const StudyPlanTemplate& tmpl) {
  const int days = studyPlanDays(r.startDate, r.examDate);
  const QString start = planDateText(r.startDate);
  QString p;
  p += QStringLiteral(
      "You are an expert study planner for medical and professional competitive exams (like NEET PG, INICET, CA).\n"
      "The user is preparing for: ");
  p += r.examName;
  p += QStringLiteral("\nThe study schedule MUST START on: ");
  p += start;
  p += QStringLiteral("\nThe exam is on: ");
  p += planDateText(r.examDate);
  p += QStringLiteral(" (which is ");
  p += QString::number(days);
  p += QStringLiteral(" days away).\nThe user wants to study the following subjects: ");
  p += r.subjects.join(QStringLiteral(", "));
  p += QStringLiteral("\nThe user can study approximately ");
  // One decimal place, so 8 hours reads "8.0".
  p += QString::number(r.hoursPerDay, 'f', 1);
  p += QStringLiteral(" hours per day.\n\n");
  if (r.useTemplate) {
    p += QStringLiteral("CRITICAL: The user has requested to follow the \"") + tmpl.name + QStringLiteral("\" as a template.\n");
    p += QStringLiteral("DO NOT use the exact dates from the original ") + tmpl.shortName +
         QStringLiteral(" schedule (like May 27). Instead, treat the ") + tmpl.shortName +
         QStringLiteral(" schedule as a SEQUENCE OF DURATIONS.\n");
    p += QStringLiteral("Map the days sequentially starting EXACTLY from the requested Start Date (") + start +
         QStringLiteral(").\n");
    p += QStringLiteral("If the days left until the exam (") + QString::number(days) +
         QStringLiteral(") is less or more than 45 days, scale the durations appropriately while keeping this order:\n");
    for (const char* line : kTemplateOrder) p += QString::fromUtf8(line) + QLatin1Char('\n');
  }
  p += QLatin1Char('\n');
  // "None" is the value that means no grand tests; any other text is passed on as the frequency.
  // The line breaks around these optional parts are added even when a part is left out.
  if (r.gtFrequency != QLatin1String("None"))
    p += QStringLiteral("Include \"Grand Test (GT)\" as a major event based on the frequency: ") + r.gtFrequency +
         QStringLiteral(". Put it on Sundays or the nearest logic day.\n");
  p += QLatin1Char('\n');
  if (r.mcqTarget >= 1)
    p += QStringLiteral("The user has a daily MCQ target of ") + QString::number(r.mcqTarget) +
         QStringLiteral(". A separate MCQ task will be automatically added, so do NOT include MCQ targets in your JSON.\n");
  p += QLatin1Char('\n');
  if (!r.customInstructions.isEmpty())
    p += QStringLiteral("USER CUSTOM INSTRUCTIONS (MUST OBEY): ") + r.customInstructions + QLatin1Char('\n');
  p += QStringLiteral("\n\n");
  for (const char* line : kClosingLines) p += QString::fromUtf8(line) + QLatin1Char('\n');
  return p;
}

PlanTasks parseStudyPlanReply(const QString& replyText, int mcqTarget, qint64 nowMs) {
  QString text = replyText.trimmed();
  const QString fence = QStringLiteral("```json");
  if (text.startsWith(fence)) {
    // The closing fence is looked for only once the opening one was found, and the later trim
    // removes the line breaks left inside the fences.
    text.remove(text.indexOf(fence), fence.size());
    if (text.endsWith(QLatin1String("```"))) text.chop(3);
  }
  text = text.trimmed();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError)
    throw replyError(parseError.errorString() + QStringLiteral(" at offset %1").arg(parseError.offset));
  if (!doc.isArray()) throw replyError(QStringLiteral("the plan is not a JSON array"));

  PlanTasks plan;
  const QString stamp = QString::number(nowMs);
  const QJsonArray items = doc.array();
  for (int i = 0; i < items.size(); ++i) {
    if (!items[i].isObject()) throw replyError(QStringLiteral("item %1 is not an object").arg(i));
    const QJsonObject item = items[i].toObject();
    const QString key = dayKey(planItemDate(item.value(QStringLiteral("date")), i));

    PlannerTask task;
    // With nowMs 5000, item 3 gets the id "50003" and its MCQ task "5000mcq3"; the infix keeps the
    // pair apart.
    task.id = stamp + QString::number(i);
    // Title, description and isRevision may be absent or null and then take a default, but a value
    // of the wrong type is an error. Date and colorHex have no default.
    const QJsonValue title = item.value(QStringLiteral("title"));
    if (!title.isUndefined() && !title.isNull() && !title.isString())
      throw replyError(QStringLiteral("item %1 has a \"title\" that is not a text").arg(i));
    task.title = title.isString() ? title.toString() : QStringLiteral("Study");
    const QJsonValue description = item.value(QStringLiteral("description"));
    if (!description.isUndefined() && !description.isNull() && !description.isString())
      throw replyError(QStringLiteral("item %1 has a \"description\" that is not a text").arg(i));
    if (description.isString() && !description.toString().isEmpty()) task.description = description.toString();
    task.color = planItemColor(item.value(QStringLiteral("colorHex")), i);
    const QJsonValue revision = item.value(QStringLiteral("isRevision"));
    if (!revision.isUndefined() && !revision.isNull() && !revision.isBool())
      throw replyError(QStringLiteral("item %1 has an \"isRevision\" that is not a boolean").arg(i));
    task.isRevision = revision.toBool(false);
    task.aiGenerated = true;

    // Days stay in the order in which the reply first mentions them, and items with an equal date
    // share one entry. The iterator is fetched again after the append, which may move the list's
    // storage.
    auto day = std::find_if(plan.begin(), plan.end(), [&](const auto& entry) { return entry.first == key; });
    if (day == plan.end()) {
      plan.append({key, {}});
      day = plan.end() - 1;
    }
    day->second.append(task);
    // Decided per item, not per date: two ordinary items on one date bring two MCQ tasks.
    if (mcqTarget >= 1 && !task.title.toLower().contains(QLatin1String("grand test"))) {
      PlannerTask mcq;
      mcq.id = stamp + QStringLiteral("mcq") + QString::number(i);
      mcq.title = QStringLiteral("Daily MCQs");
      mcq.description = QStringLiteral("Practice ") + QString::number(mcqTarget) + QStringLiteral(" MCQs based on today's topics.");
      mcq.color = kDailyMcqColor;
      mcq.aiGenerated = true;
      mcq.mcqTarget = mcqTarget;
      day->second.append(mcq);
    }
  }
  return plan;
}

// The request and template are taken by value so that the coroutine keeps its own copies while it
// waits for the service. Both checks come before the call, so bad dates or a null client send
// nothing.
QCoro::Task<PlanTasks> requestStudyPlan(StudyPlanRequest request, StudyPlanTemplate tmpl,
                                        functions::StudyPlanClient* client) {
  if (studyPlanDays(request.startDate, request.examDate) < 1)
    throw AppError(QStringLiteral("Exam date must be in the future."));
  const QString prompt = studyPlanPrompt(request, tmpl);
  if (!client) throw AppError(QStringLiteral("Failed to reach plan service: no plan service"));
  const QString reply = co_await client->generate(prompt);
  // The clock is read after the reply has arrived, so the ids carry the time of parsing, not of
  // the request.
  co_return parseStudyPlanReply(reply, request.mcqTarget, Clock::instance().nowMs());
}

}  // namespace orv
