/*
 * Defines the figures each card shows and the widgets that draw them. ShareCard fixes the frame,
 * the proportions and the shared drawing steps; its three subclasses supply the colours and the
 * column. A card keeps its own copy of the data struct, filled in before construction, and does no
 * loading itself. The daily card alone accepts new data later, because its hours arrive after it
 * is first shown.
 */
#pragma once
// The portrait (9:16) progress cards of the share sheets. A card draws only
// what it is given: its content is laid out 340 wide and scaled down (never
// up) to the card's width.
#include <QColor>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include "studylog/StudyRecords.h"
#include "studylog/StudyReports.h"

class QPainter;

namespace orv::ui {

struct DailyCardData {
  QString name;
  QDate day;
  bool isToday = false;
  qint64 focusedSeconds = 0;
  qint64 longestSeconds = 0;
  int streak = 0;
  qint64 mcqs = 0;
  int cards = 0;
  // Pairs of subject id and seconds; the ids are resolved against subjects when the rows are
  // built.
  QList<QPair<QString, double>> subjectSeconds;
  QList<Subject> subjects;
  QColor accent;
  QString mascot;
  // Focused seconds per hour of the day, midnight first; 3600 fills a bar.
  QList<qint64> hourly = QList<qint64>(24, 0);
  // While true, an arc takes the place of the hourly chart, so whoever fills in hourly must also
  // clear this.
  bool loading = true;
};

struct WeeklyCardData {
  QString name;
  // days, hours and mcqsPerDay run in parallel: index i is the same day in each, and the first
  // seven are drawn.
  QList<QDate> days;
  QList<double> hours;
  double totalHours = 0;
  double averageHours = 0;
  qint64 mcqs = 0;
  QList<qint64> mcqsPerDay;
  qint64 cards = 0;
  QList<QPair<QString, double>> subjectSeconds;
  QList<Subject> subjects;
  QColor accent;
  QString mascot;
};

struct MonthlyCardData {
  QString name;
  QDate month;
  qint64 totalSeconds = 0;
  int studyDays = 0;
  int bestStreak = 0;
  qint64 mcqs = 0;
  qint64 cards = 0;
  // Must be consecutive days from the first of the month, since the calendar places them by index;
  // a gap would shift the days after it.
  QList<reports::MonthDay> days;
  // The seconds at which a calendar cell reaches full colour.
  qint64 heatScale = 3600;
  QList<QPair<QString, double>> subjectSeconds;
  QList<Subject> subjects;
  QColor accent;
  QString mascot;
};

class ShareCard : public QWidget {
  Q_OBJECT
 public:
  // Width over height, 9 / 16. Heights derived from it are truncated: a width of 340 gives 604.
  static constexpr double kRatio = 0.5625;
  static constexpr double kLayoutWidth = 340;
  explicit ShareCard(QWidget* parent = nullptr);
  // Lets a layout ask for the height that fits a given width, so the card keeps its proportions.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(width / kRatio); }
  QSize sizeHint() const override { return {360, int(360 / kRatio)}; }
  // The scale the content was last drawn at (≤ 1).
  double contentScale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the column at width 340 from y = 0; returns the height used.
  virtual double paintContent(QPainter& p) = 0;
  // Read again on each paint, so a colour changed through new data takes effect on the next
  // repaint.
  virtual QColor accent() const = 0;
  // Must hold at least three colours, since the frame's gradient indexes the first three.
  virtual QList<QColor> backgroundStops() const = 0;
  virtual double glowOpacity() const { return 0.10; }

  // Shared drawing steps, each returning the y after it.
  double paintHeader(QPainter& p, double y, const QString& rightLabel) const;
  double paintMascot(QPainter& p, double x, double y, double size, const QString& source, double glow) const;
  double paintName(QPainter& p, double x, double y, double width, const QString& name, Qt::Alignment align) const;
  // style is 0 for daily, 1 for weekly and 2 for monthly; total matters for style 0 alone.
  double paintSubjects(QPainter& p, double y, const QList<QPair<QString, double>>& seconds,
                       const QList<Subject>& subjects, int limit, int style, double total) const;
  double paintFooter(QPainter& p, double y) const;
  double paintChips(QPainter& p, double x, double y, double width, const QList<QPair<QString, QColor>>& chips,
                    double fill, double gap) const;

 private:
  // Written by paintEvent; stays 1 until the first paint.
  double scale_ = 1;
};

class DailyShareCard : public ShareCard {
  Q_OBJECT
 public:
  explicit DailyShareCard(DailyCardData data, QWidget* parent = nullptr);
  void setData(DailyCardData data);
  const DailyCardData& data() const { return d_; }

 protected:
  double paintContent(QPainter& p) override;
  QColor accent() const override { return d_.accent; }
  QList<QColor> backgroundStops() const override;
  double glowOpacity() const override { return 0.12; }

 private:
  DailyCardData d_;
};

class WeeklyShareCard : public ShareCard {
  Q_OBJECT
 public:
  explicit WeeklyShareCard(WeeklyCardData data, QWidget* parent = nullptr);
  const WeeklyCardData& data() const { return d_; }

 protected:
  double paintContent(QPainter& p) override;
  QColor accent() const override { return d_.accent; }
  QList<QColor> backgroundStops() const override;

 private:
  WeeklyCardData d_;
};

class MonthlyShareCard : public ShareCard {
  Q_OBJECT
 public:
  explicit MonthlyShareCard(MonthlyCardData data, QWidget* parent = nullptr);
  const MonthlyCardData& data() const { return d_; }

 protected:
  double paintContent(QPainter& p) override;
  QColor accent() const override { return d_.accent; }
  QList<QColor> backgroundStops() const override;

 private:
  MonthlyCardData d_;
};

}  // namespace orv::ui
