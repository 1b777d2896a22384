#pragma once
// "Sync Data" of the statistics screen: the timer's day totals, the study log
// and the flash cards synchronised at the same time. Each step returns its
// outcome (the flash-card step throws its failure), and the run succeeds only
// when all three did.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "common/SyncOutcome.h"

namespace orv {
class StudyDataProvider;
class StudyTimer;
struct RecallBridge;

struct SyncStepOutcome {
  QString step;                  // "Study time", "Study log", "Flash cards"
  std::optional<QString> error;  // the failure's text, none when the step succeeded
};

struct SyncDataResult {
  QList<SyncStepOutcome> steps;
  bool succeeded() const;
  // "<step>: <error>" of the first failed step, empty when all succeeded.
  QString failureMessage() const;
};

// The three tasks of one run; tests replace them.
struct SyncDataTasks {
  std::function<QCoro::Task<SyncOutcome>()> timerStats;
  std::function<QCoro::Task<SyncOutcome>()> studyData;
  std::function<QCoro::Task<SyncOutcome>()> flashCards;  // download, then upload when it succeeded
};
// cards: the flash cards' side of the sync (the registration's bridge).
SyncDataTasks syncDataTasks(StudyTimer& timer, StudyDataProvider& study, const RecallBridge& cards);

// Starts the three tasks together and waits until all have ended.
QCoro::Task<SyncDataResult> runSyncData(SyncDataTasks tasks);

}  // namespace orv
