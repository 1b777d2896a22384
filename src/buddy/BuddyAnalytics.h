#pragma once
// The analytics comparison's data: the buddy's history as read once, and the
// totals of one period for the buddy and (in comparison mode) the user.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "buddy/PartnerProvider.h"
#include "studylog/StudyRecords.h"

namespace orv {

struct BuddyAnalyticsData {
  QList<Subject> subjects;
  QMap<QString, QMap<QString, qint64>> subjectSeconds;  // subject id -> date key -> seconds
  QMap<QString, qint64> mcqs;                            // date key -> count
  QMap<QString, double> runningKm;                       // date key -> km
  QMap<QString, qint64> dayTotals;                       // date key -> seconds
  QStringList dayOffs;
  int streak = 0;
};

// Fills data from the four reads in the order of the comparison's load; a
// wrongly typed value throws AppError and leaves what was stored before it.
// The streak is computed last, only when everything was read.
void applyBuddyReads(BuddyAnalyticsData& data, const PartnerProvider::BuddyDataReads& reads, QDate today);

// What the user's own numbers are for one date key.
struct BuddyUserDay {
  std::function<QMap<QString, qint64>(const QString&)> secondsBySubject;
  std::function<qint64(const QString&)> mcqs;
  std::function<double(const QString&)> runningKm;
};

struct BuddyPeriodTotals {
  qint64 buddySeconds = 0, userSeconds = 0;
  qint64 buddyMcqs = 0, userMcqs = 0;
  double buddyKm = 0, userKm = 0;
  qint64 buddyWorkout = 0, userWorkout = 0;
  QMap<QString, qint64> buddySubjects, userSubjects;
  QStringList subjectOrder;  // the breakdown's rows, largest first
};
BuddyPeriodTotals buddyPeriodTotals(const BuddyAnalyticsData& data, const QList<QDate>& dates, const BuddyUserDay& user,
                                    bool compare);

}  // namespace orv
