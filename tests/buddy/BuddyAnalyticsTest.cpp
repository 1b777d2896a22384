// The analytics comparison's data: reading the buddy's history (a wrong type
// stops the load there) and the totals and subject rows of a period.
#include <gtest/gtest.h>

#include "buddy/BuddyAnalytics.h"
#include "common/Errors.h"

namespace orv {
namespace {

cloud::DocumentSnapshot analyticsDoc(const QString& id, cloud::Map data) {
  cloud::DocumentSnapshot d;
  d.id = id;
  d.exists = true;
  d.data = std::move(data);
  return d;
}

const QDate kToday(2026, 5, 20);
QString dayKeyOf(int back) { return kToday.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")); }

TEST(BuddyAnalyticsTest, ReadsTheHistoryAndStopsAtAWrongType) {
  PartnerProvider::BuddyDataReads reads;
  reads.subjects.docs = {analyticsDoc("bio", {{"name", "Biology"}})};
  reads.subjectStats.docs = {analyticsDoc("a", {{"subjectId", "bio"}, {"dateStr", dayKeyOf(0)}, {"seconds", 1200.9}}),
                             analyticsDoc("b", {{"dateStr", dayKeyOf(0)}, {"seconds", 99}})};  // no subject: ignored
  reads.user = analyticsDoc("bob", {{"dailyMcqs", cloud::Map{{dayKeyOf(0), 40}}}, {"dayOffs", cloud::Array{dayKeyOf(1)}}});
  reads.dailyStats.docs = {analyticsDoc(dayKeyOf(0), {{"totalSeconds", 3600}}), analyticsDoc(dayKeyOf(2), {{"totalSeconds", 4000}})};
  BuddyAnalyticsData data;
  applyBuddyReads(data, reads, kToday);
  EXPECT_EQ(data.subjects.size(), 1);
  EXPECT_EQ(data.subjectSeconds.value("bio").value(dayKeyOf(0)), 1200);
  EXPECT_EQ(data.subjectSeconds.size(), 1);
  EXPECT_EQ(data.mcqs.value(dayKeyOf(0)), 40);
  EXPECT_EQ(data.streak, 2);  // today, the day off skipped, the day before

  reads.user = analyticsDoc("bob", {{"dailyMcqs", "lots"}});
  BuddyAnalyticsData broken;
  EXPECT_THROW(applyBuddyReads(broken, reads, kToday), AppError);
  EXPECT_EQ(broken.subjectSeconds.value("bio").value(dayKeyOf(0)), 1200);  // read before the fault, kept
  EXPECT_TRUE(broken.dayTotals.isEmpty());
  EXPECT_EQ(broken.streak, 0);
}

TEST(BuddyAnalyticsTest, PeriodTotalsAndSubjectRows) {
  BuddyAnalyticsData data;
  data.subjectSeconds["bio"][dayKeyOf(0)] = 1800;
  data.subjectSeconds["chem"][dayKeyOf(0)] = 600;
  data.subjectSeconds["workout"][dayKeyOf(1)] = 0;
  data.dayTotals[dayKeyOf(1)] = 5400;  // per-subject records sum to 0: the day total counts
  data.runningKm[dayKeyOf(0)] = 2.5;
  BuddyUserDay me;
  me.secondsBySubject = [](const QString& d) {
    return d == dayKeyOf(0) ? QMap<QString, qint64>{{"chem", 3000}, {"math", 100}} : QMap<QString, qint64>{};
  };
  me.mcqs = [](const QString&) { return qint64(5); };
  me.runningKm = [](const QString&) { return 0.0; };
  const QList<QDate> twoDays{kToday.addDays(-1), kToday};
  const BuddyPeriodTotals t = buddyPeriodTotals(data, twoDays, me, true);
  EXPECT_EQ(t.buddySeconds, 2400 + 5400);
  EXPECT_EQ(t.userSeconds, 3100);
  EXPECT_EQ(t.userMcqs, 10);
  EXPECT_DOUBLE_EQ(t.buddyKm, 2.5);
  EXPECT_EQ(t.subjectOrder, (QStringList{"bio", "chem", "math"}));  // by the buddy's seconds, then the user's
  const BuddyPeriodTotals alone = buddyPeriodTotals(data, {kToday.addDays(-1)}, me, false);
  EXPECT_EQ(alone.buddySeconds, 5400);
  EXPECT_TRUE(alone.subjectOrder.isEmpty());  // no subject breakdown for that day
}

}  // namespace
}  // namespace orv
