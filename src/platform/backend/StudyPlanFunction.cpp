/*
 * Answers a study plan request by reading the facts out of the prompt's fixed sentences and
 * computing a day-by-day schedule locally. serveGenerateStudyPlan turns the bearer token into a
 * uid and hands studyPlanReply a callback for that user's rest days. studyPlanReply checks the
 * caller, parses the prompt, adds the rest days, checks the dates and wraps the result of
 * localStudyPlan as JSON. The sentences searched for in readStudyPlanPrompt must match the
 * prompt's wording exactly, so a change on either side has to be made on both.
 */
#include "platform/backend/StudyPlanFunction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "platform/backend/EmbeddedBackend.h"
#include "platform/cloud/EmbeddedDocumentStore.h"

namespace orv::backend {

namespace {

constexpr int kPlanMaxDays = 2000;
constexpr double kGrandTestHours = 4.0;
const quint32 kPlanPalette[] = {0xFF6C63FF, 0xFFFF6584, 0xFF43C6AC, 0xFFF7971E, 0xFF4FACFE};
// This colour and the grand test one also occur in the subject palette, so colour alone does not
// tell the kinds of item apart.
constexpr quint32 kPlanRevisionColor = 0xFF43C6AC;
constexpr quint32 kPlanGrandTestColor = 0xFFFF6584;

// The text between the first `from` and the `to` after it (to "" : the end of that line).
std::optional<QString> promptPart(const QString& prompt, const QString& from, const QString& to) {
  const qsizetype at = prompt.indexOf(from);
  if (at < 0) return std::nullopt;
  const qsizetype begin = at + from.size();
  const qsizetype end = prompt.indexOf(to.isEmpty() ? QStringLiteral("\n") : to, begin);
  // When the end marker is missing, the length -1 makes mid() take everything up to the end of the
  // prompt.
  return prompt.mid(begin, end < 0 ? -1 : end - begin);
}

QString planColorHex(quint32 color) {
  // The prefix is added outside toUpper(), which keeps its "x" in lower case.
  return QStringLiteral("0x") + QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString planHoursText(double hours) { return QString::number(hours, 'f', 1) + QStringLiteral(" h"); }

// count slices of items, in order, as even as can be: slice i is [bounds[i], bounds[i + 1]).
std::vector<int> evenBounds(int items, int slices) {
  std::vector<int> bounds(size_t(slices) + 1);
  // 7 items in 3 slices give bounds 0, 2, 4, 7. With fewer items than slices some slices are
  // empty: 2 in 5 give 0, 0, 0, 1, 1, 2. slices must be above zero because of the division;
  // callers check that first. The 64-bit product cannot overflow.
  for (int i = 0; i <= slices; ++i) bounds[size_t(i)] = int(qint64(items) * i / slices);
  return bounds;
}

bool isGrandTestDay(const QString& frequency, QDate day, int sundaysBefore) {
  const int weekday = day.dayOfWeek();  // 7 = Sunday
  if (frequency == QLatin1String("Once a week")) return weekday == 7;
  if (frequency == QLatin1String("Twice a week")) return weekday == 7 || weekday == 3;
  // An odd count picks the second, fourth and so on Sunday of the plan, so these tests are 14 days
  // apart. An unknown frequency falls through to no tests.
  if (frequency == QLatin1String("Every 15 days")) return weekday == 7 && sundaysBefore % 2 == 1;
  return false;
}

QJsonObject planItem(const QString& title, const QString& description, QDate day, bool revision, quint32 color,
                     double hours) {
  // hours is rounded to two decimals while the description shows one: 8 hours over 3 subjects is
  // 2.67 here and "2.7 h" in the text.
  return QJsonObject{{QStringLiteral("title"), title},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("date"), day.toString(Qt::ISODate)},
                     {QStringLiteral("isRevision"), revision},
                     {QStringLiteral("colorHex"), planColorHex(color)},
                     {QStringLiteral("hours"), std::round(hours * 100) / 100}};
}

HttpsReply planFailure(int status, const QString& message, const char* code) {
  const QJsonObject error{{QStringLiteral("message"), message}, {QStringLiteral("status"), QLatin1String(code)}};
  return {status, QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)};
}

}  // namespace

// Fills the ask field by field and stops at the first required one that fails, with the reason in
// why if given. Dates and hours are required; exam name, subjects, template order and test
// frequency are not. restDays is not set here, since the prompt is not its source.
std::optional<StudyPlanAsk> readStudyPlanPrompt(const QString& prompt, QString* why) {
  auto refuse = [why](const QString& text) -> std::optional<StudyPlanAsk> {
    if (why) *why = text;
    return std::nullopt;
  };
  StudyPlanAsk ask;
  ask.examName = promptPart(prompt, QStringLiteral("The user is preparing for: "),
                            QStringLiteral("\nThe study schedule MUST START on: "))
                     .value_or(QString())
                     .trimmed();
  const auto start = promptPart(prompt, QStringLiteral("The study schedule MUST START on: "), QString());
  ask.startDate = QDate::fromString(start.value_or(QString()).trimmed(), Qt::ISODate);
  // A missing sentence becomes an empty string, which parses to an invalid date, so absent and
  // malformed dates are refused alike.
  if (!ask.startDate.isValid()) return refuse(QStringLiteral("The prompt does not give the start date."));
  const auto exam = promptPart(prompt, QStringLiteral("The exam is on: "), QStringLiteral(" (which is "));
  ask.examDate = QDate::fromString(exam.value_or(QString()).trimmed(), Qt::ISODate);
  if (!ask.examDate.isValid()) return refuse(QStringLiteral("The prompt does not give the exam date."));
  const auto subjects = promptPart(prompt, QStringLiteral("The user wants to study the following subjects: "),
                                   QStringLiteral("\nThe user can study approximately "));
  for (const QString& entry : subjects.value_or(QString()).split(QLatin1Char(','))) {
    // Blank entries, as from a trailing comma, are dropped; repeated subjects are kept and
    // scheduled separately.
    const QString s = entry.simplified();
    if (!s.isEmpty()) ask.subjects.append(s);
  }
  const auto hours = promptPart(prompt, QStringLiteral("The user can study approximately "), QStringLiteral(" hours per day."));
  bool ok = false;
  ask.hoursPerDay = hours.value_or(QString()).toDouble(&ok);
  if (!ok || !(ask.hoursPerDay > 0) || ask.hoursPerDay > 24)
    return refuse(QStringLiteral("The prompt does not give the daily study hours."));
  // "… keeping this order:\n- Surgery\n- Ortho\n…": the template's sequence, without its revision line.
  const qsizetype order = prompt.indexOf(QStringLiteral("scale the durations appropriately while keeping this order:"));
  if (order >= 0) {
    const QStringList lines = prompt.mid(order).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size() && lines[i].startsWith(QLatin1String("- ")); ++i) {
      const QString entry = lines[i].mid(2).trimmed();
      if (entry.startsWith(QLatin1String("Remaining days"), Qt::CaseInsensitive)) continue;
      if (!entry.isEmpty()) ask.templateOrder.append(entry);
    }
  }
  if (const auto gt = promptPart(prompt, QStringLiteral("\"Grand Test (GT)\" as a major event based on the frequency: "),
                                 QStringLiteral(". Put it on Sundays")))
    ask.gtFrequency = gt->trimmed();
  return ask;
}

QSet<QDate> restDaysOf(const QStringList& dayKeys) {
  QSet<QDate> days;
  for (const QString& key : dayKeys) {
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 3) continue;
    // Splitting by hand also accepts unpadded keys such as "2025-3-7". A part that is not a number
    // becomes 0, which makes the date invalid, and the key is skipped.
    const QDate d(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (d.isValid()) days.insert(d);
  }
  return days;
}

QString localStudyPlan(const StudyPlanAsk& ask) {
  // The exam day itself is not planned: from 1 March to an exam on 11 March is 10 days, the 1st to
  // the 10th. An exam on or before the start gives an empty plan.
  const int days = std::clamp(int(ask.startDate.daysTo(ask.examDate)), 0, kPlanMaxDays);
  // Rest days stay free; the revision days are the last working days.
  int workDays = 0;
  for (int i = 0; i < days; ++i) workDays += ask.restDays.contains(ask.startDate.addDays(i)) ? 0 : 1;
  // One working day in ten: 35 give 3 revision days, 4 to 19 give 1, and 70 or more give 7. Under
  // 4 there are none.
  const int revisionDays = workDays >= 4 ? std::clamp(workDays / 10, 1, 7) : 0;

  enum class Kind { Study, Revision, GrandTest, Rest };
  std::vector<Kind> kinds(size_t(days), Kind::Study);
  int sundays = 0;
  // Walks back from the last day, and rest days do not use up the quota, so revision moves earlier
  // around them.
  for (int i = 0, fromEnd = 0; i < days; ++i) {
    const QDate day = ask.startDate.addDays(days - 1 - i);
    if (ask.restDays.contains(day)) continue;
    if (fromEnd++ < revisionDays) kinds[size_t(days - 1 - i)] = Kind::Revision;
  }
  // Runs after the revision pass and overrides it: a rest day beats a grand test, and a grand test
  // beats revision. Fewer revision days than reserved may therefore remain, which is why they are
  // collected again below.
  for (int i = 0; i < days; ++i) {
    const QDate day = ask.startDate.addDays(i);
    if (ask.restDays.contains(day)) kinds[size_t(i)] = Kind::Rest;
    else if (isGrandTestDay(ask.gtFrequency, day, sundays)) kinds[size_t(i)] = Kind::GrandTest;
    // Counted after the test above, so it holds only earlier Sundays. Rest Sundays count too,
    // which keeps the fortnightly rhythm unchanged by time off.
    if (day.dayOfWeek() == 7) ++sundays;
  }
  // Following the template: its sequence takes the place of the subject list.
  const QStringList& subjects = ask.templateOrder.isEmpty() ? ask.subjects : ask.templateOrder;
  std::vector<int> studyDays, revision;
  for (int i = 0; i < days; ++i) {
    if (kinds[size_t(i)] == Kind::Study) studyDays.push_back(i);
    if (kinds[size_t(i)] == Kind::Revision) revision.push_back(i);
  }

  // Each study day's subjects (indices into subjects) and, for blocks of
  // several days per subject, which day of the block it is.
  struct StudySlot {
    int subject;
    int part;
    int parts;
  };
  // Indexed by day offset from the start date, like kinds, and not by position in studyDays.
  std::vector<std::vector<StudySlot>> daySubjects(static_cast<size_t>(days));
  const int subjectCount = int(subjects.size());
  const int studyCount = int(studyDays.size());
  if (subjectCount > 0 && studyCount > 0) {
    // With enough days each subject gets a block of consecutive study days: 3 subjects over 7 days
    // take 2, 2 and 3. Otherwise each day gets several subjects: 7 over 3 days are 2, 2 and 3 a
    // day.
    if (subjectCount <= studyCount) {
      const std::vector<int> b = evenBounds(studyCount, subjectCount);
      for (int s = 0; s < subjectCount; ++s)
        for (int d = b[size_t(s)]; d < b[size_t(s) + 1]; ++d)
          daySubjects[size_t(studyDays[size_t(d)])].push_back({s, d - b[size_t(s)] + 1, b[size_t(s) + 1] - b[size_t(s)]});
    } else {
      const std::vector<int> b = evenBounds(subjectCount, studyCount);
      for (int d = 0; d < studyCount; ++d)
        for (int s = b[size_t(d)]; s < b[size_t(d) + 1]; ++s) daySubjects[size_t(studyDays[size_t(d)])].push_back({s, 1, 1});
    }
  }
  // Spreads the subjects over the revision days that are left; the empty case is kept away from
  // evenBounds, which would divide by zero.
  const std::vector<int> revisionBounds =
      revision.empty() ? std::vector<int>{} : evenBounds(subjectCount, int(revision.size()));

  QJsonArray items;
  int revisionIndex = 0;
  for (int i = 0; i < days; ++i) {
    const QDate day = ask.startDate.addDays(i);
    switch (kinds[size_t(i)]) {
      case Kind::GrandTest: {
        // A full 6-hour day is cut to 4 for the test, while a 3-hour day stays at 3.
        const double h = std::min(ask.hoursPerDay, kGrandTestHours);
        items.append(planItem(QStringLiteral("Grand Test"),
                              QStringLiteral("Full-length mock test") +
                                  (ask.examName.isEmpty() ? QString() : QStringLiteral(" for ") + ask.examName) +
                                  QStringLiteral(" under exam conditions, then review every wrong answer (") +
                                  planHoursText(h) + QStringLiteral(")"),
                              day, false, kPlanGrandTestColor, h));
        break;
      }
      case Kind::Revision: {
        QStringList revised;
        // revisionIndex advances once per revision day, in the order they were collected, so it
        // stays within the bounds. An empty slice, when subjects are fewer than revision days,
        // gets the general text.
        for (int s = revisionBounds[size_t(revisionIndex)]; s < revisionBounds[size_t(revisionIndex) + 1]; ++s)
          revised.append(subjects[s]);
        ++revisionIndex;
        const QString what = revised.isEmpty() ? QStringLiteral("Revise your notes and weak topics")
                                               : QStringLiteral("Revise ") + revised.join(QStringLiteral(", "));
        items.append(planItem(QStringLiteral("Revision"), what + QStringLiteral(" (") + planHoursText(ask.hoursPerDay) +
                                                              QStringLiteral(")"),
                              day, true, kPlanRevisionColor, ask.hoursPerDay));
        break;
      }
      case Kind::Rest:
        break;
      case Kind::Study: {
        const auto& daySlots = daySubjects[size_t(i)];
        // The day's hours are split equally among its subjects. Without subjects the list is empty
        // and the study day yields no item.
        const double share = daySlots.empty() ? 0 : ask.hoursPerDay / double(daySlots.size());
        for (const StudySlot& slot : daySlots) {
          const QString& subject = subjects[slot.subject];
          QString description = subject;
          if (slot.parts > 1)
            description += QStringLiteral(", day %1 of %2").arg(slot.part).arg(slot.parts);
          description += QStringLiteral(" (") + planHoursText(share) + QStringLiteral(")");
          // Coloured by subject index, so a subject keeps its colour through its whole block; the
          // sixth subject starts the palette again.
          items.append(planItem(subject, description, day, false,
                                kPlanPalette[size_t(slot.subject) % std::size(kPlanPalette)], share));
        }
        break;
      }
    }
  }
  return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

HttpsReply serveGenerateStudyPlan(const EmbeddedBackend& backend, const QByteArray& body,
                                  const QByteArray& authorization) {
  // A header without the "Bearer " prefix leaves caller empty, which studyPlanReply answers with
  // 401.
  const auto caller = authorization.startsWith("Bearer ")
                          ? backend.verifyIdToken(QString::fromLatin1(authorization.mid(7)).trimmed())
                          : std::nullopt;
  // The lambda holds backend by reference, which is enough because studyPlanReply calls it before
  // returning and does not keep it.
  return studyPlanReply(body, caller ? std::optional<QString>(caller->uid) : std::nullopt, [&backend](const QString& uid) {
    // The caller's rest days, as its app keeps them in its user document.
    try {
      const cloud::DocumentSnapshot user = backend.store().getDocumentNow(QStringLiteral("users/") + uid);
      return restDaysOf(user.get(QStringLiteral("dayOffs")).toStringList());
    } catch (const std::exception&) {
      return QSet<QDate>();  // no readable user document: no rest days known
    }
  });
}

HttpsReply studyPlanReply(const QByteArray& body, const std::optional<QString>& callerUid,
                          const std::function<QSet<QDate>(const QString& uid)>& restDaysOfUser) {
  if (!callerUid) return planFailure(401, QStringLiteral("Unauthenticated"), "UNAUTHENTICATED");
  // Malformed JSON or a missing level yields empty objects down the chain and finally a value that
  // is not a string, so one check covers every bad body.
  const QJsonValue prompt =
      QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("prompt"));
  if (!prompt.isString()) return planFailure(400, QStringLiteral("The request has no prompt."), "INVALID_ARGUMENT");
  QString why;
  auto ask = readStudyPlanPrompt(prompt.toString(), &why);
  if (!ask) return planFailure(400, why, "INVALID_ARGUMENT");
  // Looked up only once the prompt has parsed, so a refused request costs no document read.
  ask->restDays = restDaysOfUser(*callerUid);
  if (ask->startDate.daysTo(ask->examDate) < 1)
    return planFailure(400, QStringLiteral("The exam date must be after the start date."), "INVALID_ARGUMENT");
  // The plan goes in as a string of JSON inside the JSON reply, so the receiver has to parse
  // "text" a second time.
  const QJsonObject result{{QStringLiteral("text"), localStudyPlan(*ask)}};
  return {200, QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson(QJsonDocument::Compact)};
}

}  // namespace orv::backend
