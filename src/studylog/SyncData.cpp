#include "studylog/SyncData.h"

#include <QPointer>

#include "common/Diagnostics.h"
#include "studylog/RecallBridge.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

namespace {

enum Step { kTimer = 0, kStudy = 1, kCards = 2 };

const QString& stepName(int step) {
  static const QString names[] = {QStringLiteral("Study time"), QStringLiteral("Study log"),
                                  QStringLiteral("Flash cards")};
  return names[step];
}

// The failure lines of each step's operations (their printed prefixes).
const QList<QPair<QString, int>>& linePrefixes() {
  static const QList<QPair<QString, int>> list = {
      {QStringLiteral("Error syncing stats to cloud: "), kTimer},
      {QStringLiteral("Error fetching cloud stats"), kTimer},
      {QStringLiteral("Error syncing daily totals"), kTimer},
      {QStringLiteral("Error syncing day"), kTimer},
      {QStringLiteral("Error syncing leaderboard"), kTimer},
      {QStringLiteral("Error syncing subjects to cloud: "), kStudy},
      {QStringLiteral("Error syncing subject stats to cloud: "), kStudy},
      {QStringLiteral("Error syncing MCQs to cloud: "), kStudy},
      {QStringLiteral("Error syncing km to cloud: "), kStudy},
      {QStringLiteral("Error loading subjects from cloud: "), kStudy},
      {QStringLiteral("Error loading study sessions from cloud: "), kStudy},
  };
  return list;
}

// Runs one task to its end and turns a thrown failure into its text.
QCoro::Task<std::optional<QString>> outcomeOf(std::function<QCoro::Task<void>()> task) {
  try {
    if (task) co_await task();
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return errorText(e);
  } catch (...) {
    co_return QStringLiteral("unknown error");
  }
}

}  // namespace

std::optional<int> syncStepOfLine(const QString& line) {
  for (const auto& [prefix, step] : linePrefixes())
    if (line.startsWith(prefix)) return step;
  return std::nullopt;
}

bool SyncDataResult::succeeded() const {
  for (const auto& s : steps)
    if (s.error) return false;
  return true;
}

QString SyncDataResult::failureMessage() const {
  for (const auto& s : steps)
    if (s.error) return s.step + QStringLiteral(": ") + *s.error;
  return QString();
}

SyncDataTasks syncDataTasks(TimerProvider& timer, StudyDataProvider& study) {
  QPointer<TimerProvider> t(&timer);
  QPointer<StudyDataProvider> s(&study);
  SyncDataTasks tasks;
  tasks.timerStats = [t]() -> QCoro::Task<void> {
    if (t) co_await t->syncTimerStats();
  };
  tasks.studyData = [s]() -> QCoro::Task<void> {
    if (s) co_await s->syncStudyData();
  };
  tasks.flashCards = []() -> QCoro::Task<void> {
    // Download first: another device's new cards arrive before this
    // device's upload cleans up the cloud.
    const RecallBridge bridge = recallBridge();
    co_await bridge.downloadFromCloud();
    co_await bridge.uploadToCloud();
  };
  return tasks;
}

QCoro::Task<SyncDataResult> runSyncData(SyncDataTasks tasks) {
  DiagnosticsCapture printed;
  // All three start now; each runs until its first wait before the next starts.
  auto timer = outcomeOf(std::move(tasks.timerStats));
  auto study = outcomeOf(std::move(tasks.studyData));
  auto cards = outcomeOf(std::move(tasks.flashCards));
  std::optional<QString> errors[3];
  errors[kTimer] = co_await timer;
  errors[kStudy] = co_await study;
  errors[kCards] = co_await cards;
  for (const QString& line : printed.lines()) {
    const auto step = syncStepOfLine(line);
    if (step && !errors[*step]) errors[*step] = line;
  }
  SyncDataResult result;
  for (int i = 0; i < 3; ++i) result.steps.append({stepName(i), errors[i]});
  co_return result;
}

}  // namespace orv
