/*
 * Synchronises the timer, the study log and the flash cards side by side and gathers one outcome
 * for each. syncDataTasks binds the three sides into callables; runSyncData starts them through
 * outcomeOf, which turns a returned or thrown failure into text, so one failing step does not stop
 * the others. The Step values index both the names and the errors, so their orders must match.
 */
#include "studylog/SyncData.h"

#include <QPointer>

#include "common/Diagnostics.h"
#include "studylog/RecallBridge.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyTimer.h"

namespace orv {

namespace {

enum Step { kTimer = 0, kStudy = 1, kCards = 2 };

const QString& stepName(int step) {
  static const QString names[] = {QStringLiteral("Study time"), QStringLiteral("Study log"),
                                  QStringLiteral("Flash cards")};
  return names[step];
}

// Runs one step to its end: its outcome, or a thrown failure's text.
QCoro::Task<std::optional<QString>> outcomeOf(std::function<QCoro::Task<SyncOutcome>()> task) {
  try {
    // An empty task counts as a step that succeeded.
    if (!task) co_return std::nullopt;
    const SyncOutcome outcome = co_await task();
    co_return outcome.error;
  } catch (const std::exception& e) {
    co_return errorText(e);
  } catch (...) {
    co_return QStringLiteral("unknown error");
  }
}

}  // namespace

bool SyncDataResult::succeeded() const {
  for (const auto& s : steps)
    if (s.error) return false;
  return true;
}

QString SyncDataResult::failureMessage() const {
  // The first failure is the first in step order, not the earliest in time.
  for (const auto& s : steps)
    if (s.error) return s.step + QStringLiteral(": ") + *s.error;
  return QString();
}

SyncDataTasks syncDataTasks(StudyTimer& timer, StudyDataProvider& study, const RecallBridge& cards) {
  QPointer<StudyTimer> t(&timer);
  QPointer<StudyDataProvider> s(&study);
  SyncDataTasks tasks;
  tasks.timerStats = [t]() -> QCoro::Task<SyncOutcome> {
    // Covers a timer destroyed between building the tasks and running them; the step then returns
    // a default outcome.
    if (!t) co_return SyncOutcome{};
    co_return co_await t->syncTimerStats();
  };
  tasks.studyData = [s]() -> QCoro::Task<SyncOutcome> {
    if (!s) co_return SyncOutcome{};
    co_return co_await s->syncStudyData();
  };
  tasks.flashCards = [cards]() -> QCoro::Task<SyncOutcome> {
    // Download first: another device's new cards arrive before this
    // device's upload cleans up the cloud.
    const RecallBridge bridge = cards;
    // A throw here skips the upload and reaches outcomeOf as the step's error.
    co_await bridge.downloadFromCloud();
    co_await bridge.uploadToCloud();
    co_return SyncOutcome{};
  };
  return tasks;
}

QCoro::Task<SyncDataResult> runSyncData(SyncDataTasks tasks) {
  // All three start now; each runs until its first wait before the next starts.
  auto timer = outcomeOf(std::move(tasks.timerStats));
  auto study = outcomeOf(std::move(tasks.studyData));
  auto cards = outcomeOf(std::move(tasks.flashCards));
  std::optional<QString> errors[3];
  // Waiting in turn only collects results: all three are already started, and one that ends early
  // keeps its outcome in its task.
  errors[kTimer] = co_await timer;
  errors[kStudy] = co_await study;
  errors[kCards] = co_await cards;
  SyncDataResult result;
  for (int i = 0; i < 3; ++i) result.steps.append({stepName(i), errors[i]});
  co_return result;
}

}  // namespace orv
