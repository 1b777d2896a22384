// Local load of a year of study data: 400 sessions a month for 12 months over
// 12 subjects, with their per-day seconds, MCQ counts and distances.
#include "BenchMain.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "common/Clock.h"
#include "common/Format.h"
#include "platform/prefs/Preferences.h"
#include "studylog/StudyDataProvider.h"
#include "support/FakeClock.h"

using namespace orv;
using json = nlohmann::ordered_json;

namespace {

// Times how long a StudyDataProvider takes to build itself from preferences that already hold the
// records. The fixture writes each collection as one JSON string under its own key and installs
// its fake clock process-wide. It is made once outside the timed loop and must outlive the
// providers, which get a bare pointer to its preferences.
struct YearOfData {
  QTemporaryDir dir;
  FakeClock clock{QDateTime(QDate(2026, 12, 31), QTime(20, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                  QTimeZone("Europe/Berlin")};
  std::unique_ptr<Preferences> prefs;

  YearOfData() {
    Clock::setInstance(&clock);
    prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    json subjects = json::array();
    for (int i = 0; i < 12; ++i) {
      Subject s{QStringLiteral("subject%1abcdefghijk").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Subject %1").arg(i),
                0xFF000000 + i * 0x1111, i == 11};
      subjects.push_back(s.toJson());
    }
    json sessions = json::array();
    json stats = json::object();
    json mcqs = json::object();
    json km = json::object();
    const QDate first(2026, 1, 1);
    for (int month = 0; month < 12; ++month) {
      const QDate m = first.addMonths(month);
      for (int k = 0; k < 400; ++k) {
        // Days wrap within the month: 400 sessions over January's 31 days make 12 or 13 a day,
        // over February's 28 days 14 or 15.
        const QDate day = m.addDays(k % m.daysInMonth());
        const QString dayKey = day.toString(QStringLiteral("yyyy-MM-dd"));
        const int subject = k % 12;
        StudySession s;
        s.id = uuidV4();
        s.dateStr = dayKey;
        s.subjectId = subjects[subject]["id"].get<std::string>().c_str();
        // Starts fall from 08:00 to 19:59 and durations from 600 to 3599 seconds, so a session
        // ends before 21:00 and never crosses into another day key.
        s.startTime = QDateTime(day, QTime(8 + k % 12, (k * 7) % 60), clock.timeZone());
        s.durationSeconds = 600 + (k * 37) % 3000;
        s.endTime = s.startTime.addSecs(s.durationSeconds);
        sessions.push_back(s.toJson());
        // Indexing a missing subject or day creates a null entry, counted as 0, so repeated
        // sessions add up.
        auto& cell = stats[subjects[subject]["id"].get<std::string>()][dayKey.toStdString()];
        cell = (cell.is_null() ? 0 : cell.get<qint64>()) + s.durationSeconds;
        // Each later session of the day overwrites this: 1 January ends with k = 372, giving 40 +
        // 12 = 52.
        mcqs[dayKey.toStdString()] = 40 + k % 20;
        km[dayKey.toStdString()] = 5.5;
      }
    }
    prefs->setString(QStringLiteral("subjects_list"), QString::fromStdString(subjects.dump()));
    prefs->setString(QStringLiteral("study_sessions"), QString::fromStdString(sessions.dump()));
    prefs->setString(QStringLiteral("subject_daily_stats"), QString::fromStdString(stats.dump()));
    prefs->setString(QStringLiteral("daily_mcqs"), QString::fromStdString(mcqs.dump()));
    prefs->setString(QStringLiteral("daily_running_km"), QString::fromStdString(km.dump()));
    // Must equal the id built above for i = 3, zero padding included.
    prefs->setString(QStringLiteral("active_subject_id"), QStringLiteral("subject03abcdefghijk"));
    prefs->setBool(QStringLiteral("mcqs_enabled"), true);
  }
  ~YearOfData() { Clock::setInstance(nullptr); }
};

void BM_LoadYearOfStudyData(benchmark::State& state) {
  YearOfData data;
  for (auto _ : state) {
    StudyDataProvider provider(StudyDataProvider::Services{data.prefs.get(), nullptr, nullptr});
    // 12 months of 400 sessions make 4800; a short load must not pass as a fast one.
    if (provider.sessions().size() != 4800 || provider.subjects().size() != 12) state.SkipWithError("load incomplete");
    benchmark::DoNotOptimize(provider.sessions().data());
  }
  state.SetLabel("4800 sessions, 12 subjects");
}
BENCHMARK(BM_LoadYearOfStudyData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
