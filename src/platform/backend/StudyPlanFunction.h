#pragma once
// The HTTPS function generateStudyPlan of the embedded back end. There is no
// language model on this machine, so it answers with a deterministic local
// planner, in the reply shape of the hosted function: {"result": {"text":
// <a JSON array of schedule items>}}, or {"error": {"message": …}} with a
// status other than 200.
//
// It reads what the app's prompt states (exam, start and exam dates, the
// subjects, the daily hours, the grand-test frequency, the template's subject
// order) and the caller's rest days (the user document's "dayOffs"), and plans
// from the start date up to the day before the exam:
//   - rest days get nothing at all;
//   - the last days before the exam are revision days (a tenth of the days,
//     1 to 7, when the plan has 4 days or more), each revising a share of the
//     subjects;
//   - grand tests at the chosen frequency ("Once a week": Sundays; "Twice a
//     week": Wednesdays and Sundays; "Every 15 days": every other Sunday);
//   - the other days go to the subjects in blocks of consecutive days: the
//     prompt's subjects in their order, or, when the prompt asks to follow the
//     template, the template's sequence in its order (its last line, the
//     revision cycles, is the revision days above), the days shared evenly
//     between the blocks; with more subjects than days, a day holds several
//     subjects and the daily hours are shared between them.
// It names no subject the prompt does not name, and no item plans more than
// the daily hours (each item carries its share as "hours"). Custom
// instructions and the template's own block lengths need a model and are not
// applied.
#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orv::backend {

class EmbeddedBackend;

// What the local planner reads from a prompt.
struct StudyPlanAsk {
  QString examName;
  QDate startDate;
  QDate examDate;
  QStringList subjects;
  double hoursPerDay = 0;
  QString gtFrequency = QStringLiteral("None");
  // The template's sequence when the prompt asks to follow it (else empty).
  QStringList templateOrder;
  // Days the user keeps free of study.
  QSet<QDate> restDays;
};

// The rest days of a user document's "dayOffs" (day keys; others are skipped).
QSet<QDate> restDaysOf(const QStringList& dayKeys);

// Nullopt with *why set when the prompt lacks the start date, the exam date or the hours.
std::optional<StudyPlanAsk> readStudyPlanPrompt(const QString& prompt, QString* why = nullptr);
// The schedule as the JSON array text the hosted function's model returns.
QString localStudyPlan(const StudyPlanAsk& ask);

struct HttpsReply {
  int status = 200;
  QByteArray body;
};
// One request to the function: the body {"data": {"prompt": …}} and the
// request's "Authorization" header ("Bearer <ID token>", checked as the
// hosted function checks it).
HttpsReply serveGenerateStudyPlan(const EmbeddedBackend& backend, const QByteArray& body,
                                  const QByteArray& authorization);
// The same for a caller that its host verified (nullopt: none, 401), whose
// rest days restDaysOfUser reads.
HttpsReply studyPlanReply(const QByteArray& body, const std::optional<QString>& callerUid,
                          const std::function<QSet<QDate>(const QString& uid)>& restDaysOfUser);

}  // namespace orv::backend
