#pragma once
// A year of study for the profile screenshots and the seeding tool: day
// totals with weekday rhythms, a few rest days and long exam-season days.
#include <QDate>
#include <QMap>
#include <QString>

#include "platform/cloud/DocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {

// Deterministic seconds for each of the 365 days up to today.
inline QMap<QDate, qint64> seededYear(const QDate& today, quint32 seed) {
  QMap<QDate, qint64> days;
  quint32 state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % 1000;
  };
  for (int back = 364; back >= 0; --back) {
    const QDate d = today.addDays(-back);
    const int r = int(next());
    if (r < 120) continue;  // a rest day
    qint64 minutes = 30 + (r % 240);
    if (d.dayOfWeek() >= 6) minutes /= 2;
    if (d.month() == 3 || d.month() == 4) minutes += 180;  // exam season
    if (r > 960) minutes = 9 * 60 + r % 90;                 // a marathon day
    days.insert(d, minutes * 60 + r % 60);
  }
  return days;
}

// Writes the day documents users/{uid}/dailyStats/{day} through the store.
inline void writeDailyStats(cloud::DocumentStore& store, const QString& uid, const QMap<QDate, qint64>& days) {
  cloud::WriteBatch batch;
  for (auto it = days.begin(); it != days.end(); ++it) {
    const QString key = it.key().toString(QStringLiteral("yyyy-MM-dd"));
    batch.set(QStringLiteral("users/%1/dailyStats/%2").arg(uid, key),
              cloud::Map{{QStringLiteral("totalSeconds"), it.value()}, {QStringLiteral("date"), key}});
    if (batch.size() >= 400) {
      await(store.commit(batch));
      batch = cloud::WriteBatch();
    }
  }
  if (!batch.isEmpty()) await(store.commit(batch));
}

// The user document of the seeded study buddy "Kiran".
inline cloud::Map seededOtherUser() {
  cloud::Map poses;
  for (const char* pose : {"normal", "studying", "sleeping", "fire", "phone", "exhausted", "achieved"}) {
    poses.set(QString::fromLatin1(pose), QStringLiteral("assets/images/orvies/headphone_girl/%1.png").arg(QLatin1String(pose)));
  }
  return cloud::Map{{"displayName", "Kiran Rao"},
                    {"username", "kiran.studies"},
                    {"bio", "NEET PG 2025. Pathology first, coffee second. Ask me about mnemonics."},
                    {"category", "NEET PG aspirant"},
                    {"orvy", "assets/images/orvies/headphone_girl/normal.png"},
                    {"orvyPackId", "headphone_girl"},
                    {"orvyPoses", poses},
                    {"currentStreak", 23},
                    {"topStreak", 61},
                    {"synapseScore", 4210},
                    {"synapseBalance", 57},
                    {"totalKmRun", 84.5},
                    {"totalRunningSeconds", 41400},
                    {"totalWorkoutSeconds", 19800},
                    {"longestSessionSeconds", 14520},
                    {"dailyMcqs", cloud::Map{{"2024-02-10", cloud::Map{{"total", 120}, {"score", 96}}}, {"2024-02-12", 80}}}};
}

}  // namespace orv::test
