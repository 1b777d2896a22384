#pragma once
// "UPCOMING EXAMS": a horizontal row of countdown cards (140 high), one per
// open exam dated today or later, earliest first. Hidden when there is none.
#include <QList>
#include <QWidget>

#include "planner/PlannerViews.h"

class QScrollArea;

namespace orv::ui {

class ExamCountdownCard : public QWidget {
  Q_OBJECT
 public:
  ExamCountdownCard(const UpcomingExam& exam, QWidget* parent = nullptr);
  const UpcomingExam& exam() const { return exam_; }
  // "D-Day", or the number of days.
  QString countdownText() const;
  QSize sizeHint() const override { return QSize(116, 140); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UpcomingExam exam_;
};

class ExamStrip : public QWidget {
  Q_OBJECT
 public:
  explicit ExamStrip(QWidget* parent = nullptr);
  // Rebuilds the cards when the exams changed.
  void setExams(const QList<UpcomingExam>& exams);
  QList<ExamCountdownCard*> cards() const;

 private:
  QList<UpcomingExam> shown_;
  QScrollArea* scroll_;
  QWidget* row_;
};

}  // namespace orv::ui
