#pragma once
// One signed-in user's PartnerProvider on the embedded store, with a timer the
// test sets, local study data, the mascot catalogue, and a notification
// service whose deliveries are recorded. Other users are written to directly
// through peer(uid), a second client of the same store.
#include <memory>

#include "buddy/BuddyTimer.h"
#include "buddy/PartnerProvider.h"
#include "common/Diagnostics.h"
#include "platform/cloud/AccessPolicy.h"
#include "notifications/FakeNotifier.h"
#include "notifications/NotificationService.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "support/CloudFixture.h"
#include "studylog/DeferredStore.h"
#include "support/FakeAuth.h"

namespace orv::test {

class FakeBuddyTimer final : public BuddyTimerSource {
 public:
  BuddyTimerReading reading;
  BuddyTimerReading read() const override { return reading; }
  void set(qint64 todayTotal, qint64 segment, bool running, const QString& subject = QString()) {
    reading = {todayTotal, segment, running, subject};
    Q_EMIT changed();
  }
};

// Refuses the writes a test chooses (a lost connection, a rule).
class SwitchablePolicy final : public cloud::AccessPolicy {
 public:
  std::function<bool(const cloud::AccessRequest&)> refuse;
  cloud::AccessDecision decide(const cloud::AccessRequest& r) const override {
    if (refuse && refuse(r)) return cloud::AccessDecision::deny(QStringLiteral("refused by the test"));
    return cloud::AccessDecision::allow();
  }
};

class BuddyTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    policy_ = std::make_shared<SwitchablePolicy>();
    store().addRestriction(policy_);
    auth_ = std::make_unique<FakeAuth>(&store());
    notifications_ = std::make_unique<NotificationService>(*prefs_, &notifier_);
    mascots_ = std::make_unique<MascotProvider>(&store(), *prefs_);
    studyData_ = std::make_unique<StudyDataProvider>(StudyDataProvider::Services{prefs_.get(), nullptr, nullptr});
    resetNudgeCooldown();
  }
  void TearDown() override {
    provider_.reset();
    studyData_.reset();
    mascots_.reset();
    notifications_.reset();
    auth_.reset();
    CloudFixture::TearDown();
  }

  // The provider, created on first use.
  PartnerProvider& partner() {
    if (!provider_) {
      auto timer = std::make_unique<FakeBuddyTimer>();
      timer_ = timer.get();
      provider_ = std::make_unique<PartnerProvider>(
          std::move(timer), *mascots_, *studyData_,
          PartnerServices{providerStore_ ? providerStore_ : &store(), auth_.get(), clock_.get(), notifications_.get()});
    }
    return *provider_;
  }
  FakeBuddyTimer& timer() {
    partner();
    return *timer_;
  }

  // Signs uid in with a user document (merged with extra) and waits for it.
  void signInWithDoc(const QString& uid, const cloud::Map& extra = {}) {
    cloud::Map doc{{"username", uid}};
    for (const auto& [k, v] : extra) doc.set(k, v);
    await(peer(uid).setMerge("users/" + uid, doc));
    auth_->signIn(uid);
    PartnerProvider& p = partner();
    ASSERT_TRUE(waitUntil(
        [&] { return p.uid() == uid && p.studyPartnerEnabled() == doc.value("studyPartnerEnabled").toBool(true); }));
  }

  // Another client signed in as uid.
  cloud::DocumentStore& peer(const QString& uid) {
    for (auto& [id, client] : peers_)
      if (id == uid) return *client;
    peers_.emplace_back(uid, &secondClient(uid));
    return *peers_.back().second;
  }

  // Writes both users' studyPartnerId as an accepted request would.
  void pairWith(const QString& me, const QString& buddy, const QString& buddyName = QString()) {
    await(peer(buddy).setMerge("users/" + buddy,
                               {{"studyPartnerId", me}, {"username", buddyName.isEmpty() ? buddy : buddyName}}));
    await(peer(me).setMerge("users/" + me, {{"studyPartnerId", buddy}}));
    ASSERT_TRUE(waitUntil(
        [&] { return partner().hasBuddy() && partner().partnerName() == (buddyName.isEmpty() ? buddy : buddyName); }));
  }

  // The text an operation fails with ("" when it succeeds).
  template <typename T>
  QString failure(QCoro::Task<T> task) {
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }

  QStringList shownTitles() const {
    QStringList out;
    for (const auto& n : notifier_.shown) out.append(n.title);
    return out;
  }

  std::shared_ptr<SwitchablePolicy> policy_;
  std::unique_ptr<FakeAuth> auth_;
  FakeNotifier notifier_;
  std::unique_ptr<NotificationService> notifications_;
  std::unique_ptr<MascotProvider> mascots_;
  std::unique_ptr<StudyDataProvider> studyData_;
  std::unique_ptr<PartnerProvider> provider_;
  FakeBuddyTimer* timer_ = nullptr;
  cloud::DocumentStore* providerStore_ = nullptr;  // the provider's store, when not store()
  std::vector<std::pair<QString, cloud::DocumentStore*>> peers_;
};

}  // namespace orv::test
