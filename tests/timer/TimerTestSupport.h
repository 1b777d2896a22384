#pragma once
// Fixture for the timer: a fake account service, a cloud that keeps the user
// document in memory, recording notifications, and a TimerProvider whose four
// callback slots record what the home shell would receive.
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>
#include <vector>

#include "common/DayKeys.h"
#include "platform/auth/AuthService.h"
#include "support/FakeAuth.h"
#include "support/TestSupport.h"
#include "support/TimerRig.h"
#include "timer/TimerCloud.h"
#include "notifications/TimerNotifications.h"
#include "timer/TimerProvider.h"

namespace orv::test {

// Keeps users/{uid} per uid in memory; merges nested maps key by key.
class FakeTimerCloud final : public TimerCloud {
 public:
  QMap<QString, QVariantMap> userDocs;
  std::vector<QVariantMap> merges;  // every mergeUserDocument call, in order
  bool failWrites = false;

  QCoro::Task<std::optional<QVariantMap>> readUserDocument(auth::AuthUser user) override {
    if (!userDocs.contains(user.uid)) co_return std::nullopt;
    co_return userDocs.value(user.uid);
  }
  QCoro::Task<void> mergeUserDocument(auth::AuthUser user, QVariantMap fields) override {
    if (failWrites) throw AppError(QStringLiteral("offline"), QStringLiteral("unavailable"));
    merges.push_back(fields);
    QVariantMap doc = userDocs.value(user.uid);
    merge(doc, fields);
    userDocs[user.uid] = doc;
    co_return;
  }
  static void merge(QVariantMap& into, const QVariantMap& fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.value().typeId() == QMetaType::QVariantMap && into.value(it.key()).typeId() == QMetaType::QVariantMap) {
        QVariantMap inner = into.value(it.key()).toMap();
        merge(inner, it.value().toMap());
        into[it.key()] = inner;
      } else {
        into[it.key()] = it.value();
      }
    }
  }
};

class RecordingNotifications final : public TimerNotifications {
 public:
  int scheduled = 0, cancelled = 0, breakOver = 0;
  std::vector<int> hourly, pomodoroComplete;
  void scheduleStreakReminder() override { ++scheduled; }
  void cancelStreakReminder() override { ++cancelled; }
  void showHourlyMotivation(int hours) override { hourly.push_back(hours); }
  void showPomodoroComplete(int ended) override { pomodoroComplete.push_back(ended); }
  void showBreakOver() override { ++breakOver; }
};

struct LoggedSession {
  qint64 seconds;
  QDateTime start, end;
};

inline QStringList paramNames(const AnalyticsEvent& e) {
  QStringList out;
  for (const auto& [k, v] : e.params) out.append(k);
  return out;
}
inline QVariant param(const AnalyticsEvent& e, const QString& name) {
  for (const auto& [k, v] : e.params)
    if (k == name) return v;
  return {};
}

class TimerTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    auth_ = std::make_unique<FakeAuth>();
    cloud_ = std::make_shared<FakeTimerCloud>();
    notes_ = std::make_shared<RecordingNotifications>();
  }
  void TearDown() override {
    rig_.reset();
    auth_.reset();
    ProfileTest::TearDown();
  }

  // Creates the provider, fills the callback slots as the home shell does, and
  // lets the load (queued at creation) run.
  TimerProvider& makeTimer() {
    TimerServices services;
    services.cloud = cloud_;
    services.notifications = notes_.get();
    services.auth = auth_.get();
    rig_.make(*prefs_, services);
    attachSlots(*timer_);
    processEvents();
    return *timer_;
  }
  void attachSlots(TimerProvider& t) {
    TimerHooks hooks;
    hooks.onSessionComplete = [this](qint64 s, const QDateTime& a, const QDateTime& b) { sessions_.push_back({s, a, b}); };
    hooks.onSubjectSecond = [this](const QString& id, const QString& day) { subjectSeconds_[id + '@' + day] += 1; ++subjectSecondCalls_; };
    hooks.onSubjectSeconds = [this](const QString& id, const QString& day, qint64 s) {
      subjectSeconds_[id + '@' + day] += s;
      bulkCredits_.push_back(s);
    };
    hooks.onBreakDetected = [this](qint64 gap) { breaks_.push_back(gap); };
    t.setHooks(std::move(hooks));
  }

  void setNow(const QDateTime& t) { clock_->setNow(t); }
  // Lets `seconds` pass with every timer firing on time.
  void run(qint64 seconds) { clock_->advance(seconds * 1000); }

  std::vector<AnalyticsEvent> analyticsEvents(const QString& name) const {
    std::vector<AnalyticsEvent> out;
    for (const auto& e : sink_->recentEvents())
      if (e.name == name) out.push_back(e);
    return out;
  }

  std::unique_ptr<FakeAuth> auth_;
  std::shared_ptr<FakeTimerCloud> cloud_;
  std::shared_ptr<RecordingNotifications> notes_;
  TimerRig rig_;
  std::unique_ptr<TimerProvider>& timer_ = rig_.timer;
  // The display settings the timer was made with.
  DisplaySettings& display() { return *rig_.display; }
  std::vector<LoggedSession> sessions_;
  QMap<QString, qint64> subjectSeconds_;
  int subjectSecondCalls_ = 0;
  std::vector<qint64> bulkCredits_;
  std::vector<qint64> breaks_;
};

}  // namespace orv::test
