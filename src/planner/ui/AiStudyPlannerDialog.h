#pragma once
// The AI study plan dialog: the form (exam, subjects, template, grand tests,
// daily MCQs, dates, hours, custom instructions), the progress view while the
// request runs, and the error box. It stores nothing: a generated plan goes to
// onPlanGenerated once, then the dialog closes itself.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "planner/StudyPlan.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QStackedLayout;

namespace orv::ui {

class FlatButton;
class TextBlock;
class ToggleSwitch;

inline const QStringList kPlanExamChoices = {QStringLiteral("NEET PG"), QStringLiteral("INICET"), QStringLiteral("FMGE"),
                                             QStringLiteral("Other")};
inline const QStringList kPlanGtFrequencies = {QStringLiteral("None"), QStringLiteral("Once a week"),
                                               QStringLiteral("Every 15 days"), QStringLiteral("Twice a week")};
inline const QString kPlanDefaultSubjects = QStringLiteral(
    "Anatomy, Physiology, Biochemistry, Pharmacology, Pathology, Microbiology, Forensic Medicine, SPM, ENT, "
    "Ophthalmology, Medicine, Surgery, OBG, Pediatrics, Derma, Anesthesia, Psychiatry, Radiology, Orthopedics");

// The form's values (one set per opening).
struct AiPlanForm {
  QString examChoice = QStringLiteral("NEET PG");
  QString otherExamName;
  QString subjectsText = kPlanDefaultSubjects;
  bool useTemplate = true;
  QString gtFrequency = QStringLiteral("Once a week");
  bool mcqGoalOn = true;
  double mcqGoal = 100;
  QDateTime startDate;  // now + 1 day when the dialog opens
  QDateTime examDate;   // now + 45 days
  double hoursPerDay = 8;
  QString customInstructions;

  // The request parameters the form gives.
  StudyPlanRequest request() const;
};

// "15/1/2027".
QString planDateButtonText(const QDateTime& date);

class AiStudyPlannerDialog : public QWidget {
  Q_OBJECT
 public:
  using OnPlanGenerated = std::function<void(const PlanTasks&)>;
  AiStudyPlannerDialog(functions::StudyPlanClient* client, StudyPlanTemplate tmpl, OnPlanGenerated onPlanGenerated,
                       QWidget* parent = nullptr);
  ~AiStudyPlannerDialog() override;

  const AiPlanForm& form() const { return form_; }
  bool generating() const { return generating_; }
  const std::optional<QString>& errorText() const { return error_; }
  // Sets a date as the picker would (tests).
  void setStartDate(const QDateTime& date);
  void setExamDate(const QDateTime& date);
  // "Generate Plan".
  void onGeneratePlan();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void pickDate(bool exam);
  QWidget* buildForm();

  QPointer<functions::StudyPlanClient> client_;
  StudyPlanTemplate template_;
  OnPlanGenerated onPlanGenerated_;
  AiPlanForm form_;
  bool generating_ = false;
  std::optional<QString> error_;
  std::shared_ptr<bool> alive_;

  QStackedLayout* views_;
  QWidget* formView_;
  TextBlock* errorBox_;
  QComboBox* exam_;
  QLineEdit* otherName_;
  QPlainTextEdit* subjects_;
  QWidget* templateRow_;
  ToggleSwitch* templateSwitch_;
  QComboBox* gt_;
  ToggleSwitch* mcqSwitch_;
  QWidget* mcqRow_;
  QSlider* mcqSlider_;
  TextBlock* mcqValue_;
  FlatButton* startButton_;
  FlatButton* examButton_;
  QSlider* hoursSlider_;
  TextBlock* hoursValue_;
  QPlainTextEdit* custom_;
};

// Opens the dialog over the window of context.
void showAiStudyPlannerDialog(QWidget* context, functions::StudyPlanClient* client, const StudyPlanTemplate& tmpl,
                              AiStudyPlannerDialog::OnPlanGenerated onPlanGenerated);

// A dark date picker: the days from first to last; onPicked runs only when the user confirms.
void pickPlanDate(QWidget* context, QDate initial, QDate first, QDate last, std::function<void(QDate)> onPicked);

}  // namespace orv::ui
