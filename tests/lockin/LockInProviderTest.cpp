/*
 * Tests how the lock-in provider turns stored preferences, unlock requests and native calls into
 * its state. A test writes its preferences first and then builds the provider, which reads them
 * while loading. The fixture's clock decides whether a nightmare window is open, and a fake
 * platform stands in for the native side. Channel handlers outlive a single provider, so they are
 * reset around each test.
 */
#include <qcoro/qcorotask.h>

#include "common/Diagnostics.h"
#include "lockin/LockInProvider.h"
#include "platform/channels/MethodChannel.h"
#include "platform/channels/NativeChannels.h"
#include "platform/lockin/LockInPlatform.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace lockinkeys;

namespace {

// A runner that grants unlocks and counts the status queries.
class GrantingPlatform final : public lockin::LockInPlatform {
 public:
  bool grant = true;
  int queries = 0;
  QList<int> requests;
  // The default status carries no unlock window, so a refresh through this fake clears the one the
  // provider holds.
  QCoro::Task<lockin::LockInStatus> queryLockStatus() override {
    ++queries;
    co_return lockin::LockInStatus{};
  }
  QCoro::Task<bool> requestUnlock(int minutes) override {
    requests.append(minutes);
    co_return grant;
  }
};

template <class T>
T await(QCoro::Task<T> task) {
  // Stays empty until the task has finished, which is what the wait below looks for. The lambda is
  // kept in a named variable because its coroutine goes on using the captures after the first
  // suspension.
  std::optional<T> out;
  auto run = [&]() -> QCoro::Task<void> { out = co_await task; };
  auto t = run();
  EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
  return *out;
}

class LockInTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    channels::resetNativeChannelsForTests();
  }
  void TearDown() override {
    channels::resetNativeChannelsForTests();
    ProfileTest::TearDown();
  }
  // Without a platform the provider behaves as on the desktop. Loading finishes later than
  // construction, so fields are read only after the wait.
  std::unique_ptr<LockInProvider> make(lockin::LockInPlatform* platform = nullptr) {
    auto p = std::make_unique<LockInProvider>(LockInProvider::Services{prefs_.get(), platform});
    EXPECT_TRUE(test::waitUntil([&] { return p->loaded(); }));
    return p;
  }
  qint64 now() const { return clock_->nowMs(); }
};

}  // namespace

TEST_F(LockInTest, FreshPreferencesGiveTheDefaults) {
  auto p = make();
  EXPECT_FALSE(p->enabled);
  EXPECT_EQ(p->usageLimitMin, 10);
  EXPECT_EQ(p->baseWaitSec, 60);
  EXPECT_EQ(p->baseCards, 5);
  EXPECT_EQ(p->selectedCount, 0);
  EXPECT_TRUE(p->androidPackages.isEmpty());
  EXPECT_EQ(p->unlockWaitSeconds(), 60);
  EXPECT_EQ(p->unlockMultiplier(), 1);
  EXPECT_FALSE(p->isNightmareActive());
}

// The wait is the base times one plus the unlocks so far, as long as the window is open: 60 * (1 +
// 2) = 180. A base of 0 stays 0 however many unlocks there were.
TEST_F(LockInTest, TheWaitGrowsWithTheUnlocksOfANightmareWindow) {
  struct Case {
    qint64 untilOffsetMs;
    int unlocks;
    int baseWait;
    int wait;
  };
  const Case cases[] = {
      {60000, 0, 60, 60}, {60000, 2, 60, 180}, {-1, 2, 60, 60},  // a window that ended counts as none
      {0, 5, 60, 60},                                            // ends exactly now: over
      {60000, 3, 0, 0},
  };
  for (const Case& c : cases) {
    prefs_->setInt(kNightmareUntil, now() + c.untilOffsetMs);
    prefs_->setInt(kNightmareUnlocks, c.unlocks);
    prefs_->setInt(kBaseWaitSec, c.baseWait);
    // A new provider for each case, since the preferences are read at loading.
    auto p = make();
    EXPECT_EQ(p->unlockWaitSeconds(), c.wait) << c.untilOffsetMs << " " << c.unlocks;
  }
}

TEST_F(LockInTest, OnTheDesktopEveryUnlockIsRefusedAndTheStatusStillRefreshed) {
  prefs_->setInt(kNightmareUntil, now() + 3600000);
  prefs_->setInt(kNightmareUnlocks, 2);
  auto p = make();
  int changes = 0;
  QObject::connect(p.get(), &LockInProvider::changed, [&] { ++changes; });
  EXPECT_FALSE(await(p->grantUnlock()));
  EXPECT_EQ(p->nightmareUnlocks, 2);
  EXPECT_EQ(prefs_->intOr(kNightmareUnlocks), 2);
  EXPECT_EQ(p->unlockUntil, 0);
  // At least one, because the number of notifications per refresh is not fixed here.
  EXPECT_GE(changes, 1) << "the refresh notifies";
}

TEST_F(LockInTest, AGrantedUnlockInsideTheWindowCountsAndWritesAllEightKeys) {
  prefs_->setInt(kNightmareUntil, now() + 3600000);
  prefs_->setInt(kNightmareUnlocks, 2);
  prefs_->setStringList(kAndroidPackages, {QStringLiteral("a.b")});
  // 2000 minutes are 120000 seconds, above the 86400 of a day.
  prefs_->setInt(kUsageLimitMin, 2000);  // a window of more than a day
  GrantingPlatform runner;
  auto p = make(&runner);
  EXPECT_EQ(p->unlockWaitSeconds(), 180);
  int shownRemaining = -1;
  // The window can be seen only while the signal fires; the refresh has cleared it by the time
  // grantUnlock returns.
  QObject::connect(p.get(), &LockInProvider::changed, [&] {
    if (p->unlockUntil > 0) shownRemaining = p->remainingUnlockSeconds;
  });
  EXPECT_TRUE(await(p->grantUnlock()));
  // The platform is asked for the full 2000 minutes; the cap applies only to the seconds shown.
  EXPECT_EQ(runner.requests, QList<int>{2000});
  EXPECT_EQ(shownRemaining, 86400) << "the window is shown capped at a day";
  EXPECT_EQ(p->nightmareUnlocks, 3);
  // Four of these keys were never set above, so finding them shows that the provider writes the
  // whole set.
  for (const QString& key : {kEnabled, kUsageLimitMin, kBaseWaitSec, kBaseCards, kSelectedCount, kAndroidPackages,
                             kNightmareUntil, kNightmareUnlocks})
    EXPECT_TRUE(prefs_->contains(key)) << key.toStdString();
  EXPECT_EQ(prefs_->intOr(kNightmareUnlocks), 3);
  EXPECT_EQ(prefs_->stringListOr(kAndroidPackages), QStringList{QStringLiteral("a.b")});
  // The refresh that follows every request clears the window: the status carries none.
  EXPECT_EQ(p->unlockUntil, 0);
  EXPECT_EQ(p->remainingUnlockSeconds, 0);
  EXPECT_FALSE(p->countdownRunning());
}

TEST_F(LockInTest, TheLockAppliedCallRefreshesAndUnknownCallsChangeNothing) {
  // Declared before the provider so that it outlives it and can still be counted after the reset.
  GrantingPlatform runner;
  auto p = make(&runner);
  // Loading may already have queried the status, so calls are counted from here.
  const int before = runner.queries;
  const QString channel = QString::fromLatin1(channels::kLockInChannel);
  EXPECT_FALSE(channels::MethodChannel::dispatch(channel, {QStringLiteral("onLockApplied"), {}}).isValid());
  EXPECT_EQ(runner.queries, before + 1);
  // "openUnlock" before any home shell set its hook, and unknown names: empty answers.
  EXPECT_FALSE(channels::MethodChannel::dispatch(channel, {QStringLiteral("openUnlock"), {}}).isValid());
  EXPECT_FALSE(channels::MethodChannel::dispatch(channel, {QStringLiteral("somethingElse"), {}}).isValid());
  EXPECT_EQ(runner.queries, before + 1);
  // A provider that is gone leaves a hook that does nothing.
  p.reset();
  EXPECT_FALSE(channels::MethodChannel::dispatch(channel, {QStringLiteral("onLockApplied"), {}}).isValid());
  EXPECT_EQ(runner.queries, before + 1);
}
