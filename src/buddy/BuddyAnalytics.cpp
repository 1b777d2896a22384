/*
 * Turns a buddy's cloud documents into maps keyed by day and sums them over a period beside the
 * user's own figures. applyBuddyReads() fills BuddyAnalyticsData and must run first;
 * buddyPeriodTotals() only reads it. Both rely on days written as yyyy-MM-dd, the form
 * analyticsKey() produces, so the keys in the documents have to use it too.
 */
#include "buddy/BuddyAnalytics.h"

#include <algorithm>

#include "buddy/BuddyFormat.h"
#include "common/Errors.h"

namespace orv {

namespace {

AppError analyticsTypeError(const QString& what) {
  return AppError(what + QStringLiteral(" has the wrong type"), QStringLiteral("invalid-argument"));
}

// Null counts as 0, but any other value that is not a number raises an error naming the field.
qint64 analyticsWhole(const cloud::Value& v, const QString& what) {
  if (v.isNull()) return 0;
  if (!v.isNumber()) throw analyticsTypeError(what);
  return v.toInt(0);
}

QString analyticsKey(QDate d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

void applyBuddyReads(BuddyAnalyticsData& data, const PartnerProvider::BuddyDataReads& reads, QDate today) {
  // Subjects and their seconds are rebuilt from nothing. The maps for questions, distance and day
  // totals are merged instead: a day in the reads replaces the same key, and other days stay.
  data.subjects.clear();
  for (const cloud::DocumentSnapshot& d : reads.subjects.docs) data.subjects.append(Subject::fromMap(d.data, d.id));
  data.subjectSeconds.clear();
  for (const cloud::DocumentSnapshot& d : reads.subjectStats.docs) {
    const cloud::Value id = d.data.value(QStringLiteral("subjectId"));
    const cloud::Value day = d.data.value(QStringLiteral("dateStr"));
    // A row without a subject or day is skipped, while one with the wrong type stops the whole
    // call. If two rows share subject and day, the later one replaces the earlier.
    if (id.isNull() || day.isNull()) continue;
    if (!id.isString() || !day.isString()) throw analyticsTypeError(QStringLiteral("subjectStats"));
    data.subjectSeconds[id.toString()][day.toString()] = analyticsWhole(d.data.value(QStringLiteral("seconds")), QStringLiteral("seconds"));
  }
  if (reads.user.exists) {
    const cloud::Map& u = reads.user.data;
    // Returns a pointer into reads, without a copy, or nullptr when the field is absent or null.
    auto mapOf = [&](const QString& key) -> const cloud::Map* {
      const cloud::Value* v = u.find(key);
      if (!v || v->isNull()) return nullptr;
      if (!v->isMap()) throw analyticsTypeError(key);
      return &v->map();
    };
    if (const cloud::Map* m = mapOf(QStringLiteral("dailyMcqs")))
      for (const auto& [k, v] : *m) data.mcqs[k] = analyticsWhole(v, QStringLiteral("dailyMcqs"));
    if (const cloud::Map* m = mapOf(QStringLiteral("dailyRunningKm"))) {
      for (const auto& [k, v] : *m) {
        // Stricter than the question counts above: a null distance is an error here, not 0.
        if (!v.isNumber()) throw analyticsTypeError(QStringLiteral("dailyRunningKm"));
        data.runningKm[k] = v.toDouble(0);
      }
    }
    if (const cloud::Value* offs = u.find(QStringLiteral("dayOffs")); offs && !offs->isNull()) {
      if (!offs->isArray()) throw analyticsTypeError(QStringLiteral("dayOffs"));
      QStringList list;
      // An entry that is not text is kept in its debug form instead of raising an error.
      for (const cloud::Value& e : offs->array()) list.append(e.isString() ? e.toString() : e.debugString());
      data.dayOffs = list;
    }
  }
  for (const cloud::DocumentSnapshot& d : reads.dailyStats.docs)
    data.dayTotals[d.id] = analyticsWhole(d.data.value(QStringLiteral("totalSeconds")), QStringLiteral("totalSeconds"));
  // Comes last because it needs the day totals and days off filled in above.
  data.streak = computeBuddyStreak(data.dayTotals, data.dayOffs, today);
}

BuddyPeriodTotals buddyPeriodTotals(const BuddyAnalyticsData& data, const QList<QDate>& dates, const BuddyUserDay& user,
                                    bool compare) {
  BuddyPeriodTotals t;
  QStringList order;
  for (const QDate& date : dates) {
    const QString d = analyticsKey(date);
    qint64 day = 0;
    for (auto it = data.subjectSeconds.begin(); it != data.subjectSeconds.end(); ++it) {
      const qint64 s = it.value().value(d, 0);
      day += s;
      // Subjects without time on the day are left out, so a subject with no time in the whole
      // period gets no row from the buddy's side.
      if (s >= 1) {
        t.buddySubjects[it.key()] += s;
        if (!order.contains(it.key())) order.append(it.key());
      }
    }
    // With subjects of 1200 and 600 s and a day document of 2000, the day adds 2000; with a
    // document of 1500 it adds 1800. The total can therefore exceed the sum of buddySubjects.
    t.buddySeconds += std::max(day, data.dayTotals.value(d, 0));  // the day document may be ahead of its subjects
    t.buddyMcqs += data.mcqs.value(d, 0);
    t.buddyKm += data.runningKm.value(d, 0);
    t.buddyWorkout += data.subjectSeconds.value(QStringLiteral("workout")).value(d, 0);
    // Each of the user's functions may be empty and then counts as no data.
    const QMap<QString, qint64> mine = user.secondsBySubject ? user.secondsBySubject(d) : QMap<QString, qint64>();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
      t.userSeconds += it.value();
      if (compare) t.userSubjects[it.key()] += it.value();
    }
    t.userMcqs += user.mcqs ? user.mcqs(d) : 0;
    t.userKm += user.runningKm ? user.runningKm(d) : 0;
    t.userWorkout += mine.value(QStringLiteral("workout"), 0);
  }
  // Adds the subjects that only the user has, after those already listed for the buddy.
  if (compare)
    for (auto it = t.userSubjects.begin(); it != t.userSubjects.end(); ++it)
      if (!order.contains(it.key())) order.append(it.key());
  // Sorts by the buddy's time, then the user's, both descending. If A and B both have 600 s from
  // the buddy and the user has 0 and 300, B comes first. Full ties keep the order in which the
  // subjects were added, and without compare the user's side is 0 throughout.
  std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
    const qint64 ba = t.buddySubjects.value(a, 0), bb = t.buddySubjects.value(b, 0);
    if (ba != bb) return ba > bb;
    return t.userSubjects.value(a, 0) > t.userSubjects.value(b, 0);
  });
  t.subjectOrder = order;
  return t;
}

}  // namespace orv
