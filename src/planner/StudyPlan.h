#pragma once
// The AI study plan: the prompt sent to the plan service, the parsing of its
// reply into planner tasks, and requestStudyPlan, which runs both around the
// service's client. The dialog (planner/ui/AiStudyPlannerDialog) only collects
// the choices and shows the outcome.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"
#include "planner/PlannerStore.h"

namespace orv {

namespace functions {
class StudyPlanClient;
}

// The outside 45-day core revision schedule the template block follows
// (deployment settings: the names the prompt and the switch show).
struct StudyPlanTemplate {
  QString name;
  QString shortName;
};

struct StudyPlanRequest {
  QString examName;
  QDateTime startDate;
  QDateTime examDate;
  QStringList subjects;
  double hoursPerDay = 8;
  bool useTemplate = false;
  QString gtFrequency = QStringLiteral("Once a week");
  int mcqTarget = 0;  // 0: no daily MCQ task
  QString customInstructions;
};

// A reply that is not the expected JSON; shown by its own text (the other
// failures of requestStudyPlan are shown as "Exception: " + message).
class PlanReplyError : public AppError {
 public:
  using AppError::AppError;
};

// Whole days from start to exam (the difference of the two times, truncated),
// counted on the calendar so that a clock change in between changes nothing.
int studyPlanDays(const QDateTime& startDate, const QDateTime& examDate);
// "Anatomy, , Physiology " -> {"Anatomy", "Physiology"}: trimmed, empty entries dropped.
QStringList splitSubjects(const QString& text);
// The prompt exactly as the service expects it.
QString studyPlanPrompt(const StudyPlanRequest& request, const StudyPlanTemplate& tmpl);
// The tasks of a reply text (already trimmed): the "```json" fence stripped,
// a JSON array of items, each an AI task, plus its "Daily MCQs" task when
// mcqTarget >= 1 and it is no grand test. Ids are nowMs followed by the
// item's index. Throws PlanReplyError for anything else.
PlanTasks parseStudyPlanReply(const QString& replyText, int mcqTarget, qint64 nowMs);

// Checks the dates ("Exam date must be in the future."), sends the prompt
// through client (null: "Failed to reach plan service: no plan service") and
// parses the reply.
QCoro::Task<PlanTasks> requestStudyPlan(StudyPlanRequest request, StudyPlanTemplate tmpl,
                                        functions::StudyPlanClient* client);

}  // namespace orv
