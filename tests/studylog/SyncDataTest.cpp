// "Sync Data": the three steps run together, the run waits for all of them,
// and it succeeds only when every step did, by the outcome each step returns.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "studylog/RecallBridge.h"
#include "studylog/SyncData.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace std::chrono_literals;

namespace {

std::function<QCoro::Task<SyncOutcome>()> succeeds(QStringList* log, QString name, std::chrono::milliseconds wait = 0ms) {
  return [log, name, wait]() -> QCoro::Task<SyncOutcome> {
    log->append(name + QStringLiteral(" started"));
    if (wait.count()) co_await QCoro::sleepFor(wait);
    log->append(name + QStringLiteral(" ended"));
    co_return SyncOutcome{};
  };
}

// A step that ends only once another step's end is in the log, so the order of
// the ends does not depend on how late a loaded machine fires timers.
std::function<QCoro::Task<SyncOutcome>()> endsAfter(QStringList* log, QString name, QString other) {
  return [log, name, other]() -> QCoro::Task<SyncOutcome> {
    log->append(name + QStringLiteral(" started"));
    while (!log->contains(other + QStringLiteral(" ended"))) co_await QCoro::sleepFor(1ms);
    log->append(name + QStringLiteral(" ended"));
    co_return SyncOutcome{};
  };
}

}  // namespace

TEST(SyncData, AllStepsRunTogetherAndSucceed) {
  QStringList log;
  const SyncDataResult r = QCoro::waitFor(runSyncData(
      {endsAfter(&log, QStringLiteral("timer"), QStringLiteral("study")), succeeds(&log, QStringLiteral("study"), 10ms),
       succeeds(&log, QStringLiteral("cards"))}));
  EXPECT_TRUE(r.succeeded());
  EXPECT_TRUE(r.failureMessage().isEmpty());
  ASSERT_EQ(r.steps.size(), 3);
  // All three started before the first one ended, and the run waited for the slowest.
  EXPECT_EQ(log.mid(0, 3), (QStringList{QStringLiteral("timer started"), QStringLiteral("study started"),
                                        QStringLiteral("cards started")}));
  EXPECT_EQ(log.last(), QStringLiteral("timer ended"));
}

TEST(SyncData, AFailedStepIsReportedWithItsMessageAfterAllEnded) {
  QStringList log;
  // The flash-card step throws; the study step returns its failure.
  const SyncDataResult r = QCoro::waitFor(runSyncData(
      {succeeds(&log, QStringLiteral("timer"), 20ms),
       []() -> QCoro::Task<SyncOutcome> {
         co_return SyncOutcome::failed(QStringLiteral("Error syncing subjects to cloud: permission-denied"));
       },
       []() -> QCoro::Task<SyncOutcome> {
         co_await QCoro::sleepFor(5ms);
         throw AppError(QStringLiteral("User not logged in."));
       }}));
  EXPECT_FALSE(r.succeeded());
  EXPECT_EQ(log.last(), QStringLiteral("timer ended"));
  EXPECT_FALSE(r.steps[0].error.has_value());
  EXPECT_EQ(r.steps[1].error.value_or(QString()), QStringLiteral("Error syncing subjects to cloud: permission-denied"));
  EXPECT_EQ(r.steps[2].error.value_or(QString()), QStringLiteral("User not logged in."));
  EXPECT_EQ(r.failureMessage(), QStringLiteral("Study log: Error syncing subjects to cloud: permission-denied"));
}

TEST(SyncData, PrintedFailureLinesDecideNothing) {
  // Only outcomes count: a failure line printed meanwhile (another holder's) does not fail the run.
  const SyncDataResult r = QCoro::waitFor(runSyncData({[]() -> QCoro::Task<SyncOutcome> {
                                                         debugLine(QStringLiteral("Error syncing subjects to cloud: x"));
                                                         co_return SyncOutcome{};
                                                       },
                                                       nullptr, nullptr}));
  EXPECT_TRUE(r.succeeded());
}

TEST(SyncData, WithoutAFlashCardHolderTheCardSyncIsRefused) {
  const SyncDataResult r = QCoro::waitFor(runSyncData({nullptr, nullptr, []() -> QCoro::Task<SyncOutcome> {
    co_await noCardsRecallBridge().uploadToCloud();
    co_return SyncOutcome{};
  }}));
  EXPECT_EQ(r.failureMessage(), QStringLiteral("Flash cards: User not logged in."));
}
