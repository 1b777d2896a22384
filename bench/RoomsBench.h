#pragma once
// A signed-in user's RoomProvider on a fresh embedded store holding one room,
// "BENCH1", with nine seated members (user0, the user, among them; five of
// them running their timers, the others idle), for the rooms' benchmarks.
#include "BenchAwait.h"
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "common/Clock.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"
#include "support/FakeClock.h"

namespace orv::test {
// The back end's own store (writes past the access rules), as the tests open it.
struct BackEndStores {
  static std::unique_ptr<cloud::EmbeddedDocumentStore> open(const QString& storeFile, Clock& clock) {
    return cloud::EmbeddedDocumentStore::openForBackEnd(storeFile, clock, cloud::BackEndKey());
  }
};
}  // namespace orv::test

namespace orv::bench {

using orv::cloud::Map;

// A signed-in account that does nothing else.
class BenchRoomsAuth final : public orv::auth::AuthService {
 public:
  std::optional<orv::auth::AuthUser> currentUser() const override {
    orv::auth::AuthUser u;
    u.uid = QStringLiteral("user0");
    u.email = QStringLiteral("user0@example.com");
    return u;
  }
  QCoro::Task<orv::auth::AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return refuse(); }
  QCoro::Task<orv::auth::AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return refuse(); }
  QCoro::Task<orv::auth::AuthUser> signInAnonymously() override { co_return refuse(); }
  QCoro::Task<orv::auth::AuthUser> signInWithCredential(orv::auth::OAuthCredential) override { co_return refuse(); }
  QCoro::Task<void> signOut() override { co_return; }
  QCoro::Task<void> sendPasswordResetEmail(QString) override { co_return; }
  QCoro::Task<void> updateDisplayName(QString) override { co_return; }
  QCoro::Task<void> deleteCurrentUser() override { co_return; }
  QCoro::Task<orv::auth::IdTokenResult> getIdTokenResult(bool) override { co_return {}; }

 private:
  static orv::auth::AuthUser refuse() { throw std::runtime_error("not in the benchmark"); }
};

class BenchRoomSources final : public orv::RoomSources {
 public:
  orv::RoomTimerReading timer() const override { return {}; }
  orv::RoomMascotReading mascot() const override { return {}; }
};

template <class T>
T benchRun(QCoro::Task<T> task) {
  return orv::bench::awaitTask(std::move(task));
}

struct RoomsBenchFixture {
  QTemporaryDir dir;
  orv::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(),
                       QTimeZone("Europe/Berlin")};
  orv::TelemetrySink sink{QString()};
  std::unique_ptr<orv::Preferences> prefs;
  std::unique_ptr<orv::cloud::EmbeddedDocumentStore> backEnd;
  BenchRoomsAuth auth;
  std::unique_ptr<orv::RoomProvider> rooms;

  RoomsBenchFixture() {
    orv::Clock::setInstance(&clock);
    orv::TelemetrySink::setInstance(&sink);
    prefs = std::make_unique<orv::Preferences>(dir.path() + QStringLiteral("/preferences.json"));
    backEnd = orv::test::BackEndStores::open(dir.path() + QStringLiteral("/store.sqlite"), clock);
    // Nine members, user0 among them, five of them live.
    Map room{{QStringLiteral("name"), QStringLiteral("Bench room")},
             {QStringLiteral("adminId"), QStringLiteral("user0")},
             {QStringLiteral("participantCount"), 9},
             {QStringLiteral("capacity"), 50},
             {QStringLiteral("joinMethod"), QStringLiteral("Join Now")}};
    benchRun(backEnd->set(QStringLiteral("rooms/BENCH1"), room));
    for (int i = 0; i < 9; ++i) {
      Map p{{QStringLiteral("name"), QStringLiteral("Member %1").arg(i)},
            {QStringLiteral("secondsElapsed"), qint64(600 * (i + 1))},
            {QStringLiteral("isRunning"), i % 2 == 0},
            {QStringLiteral("lastUpdated"), clock.nowMs() - 1000 * i},
            {QStringLiteral("roomSecondsElapsed"), qint64(20000 * i)},
            {QStringLiteral("orvy"), QStringLiteral("assets/images/orvy_free.png")}};
      benchRun(backEnd->set(QStringLiteral("rooms/BENCH1/participants/user%1").arg(i), p));
    }
    orv::RoomServices services{backEnd.get(), &auth, prefs.get(), &clock, QStringLiteral("bench"), {}};
    rooms = std::make_unique<orv::RoomProvider>(services, std::make_unique<BenchRoomSources>());
    benchRun(rooms->ready());
    orv::JoinOptions rejoin;
    rejoin.rejoin = true;
    benchRun(rooms->joinRoom(QStringLiteral("BENCH1"), rejoin));
    while (!rooms->room(QStringLiteral("BENCH1")) || rooms->room(QStringLiteral("BENCH1"))->participants.size() < 9)
      QCoreApplication::processEvents();
  }
  // The room's world, as the admin's Change Atmosphere writes it; returns once
  // the room listener has delivered it.
  void setWorld(const QString& world) {
    benchRun(backEnd->update(QStringLiteral("rooms/BENCH1"), Map{{QStringLiteral("environmentId"), world}}));
    while (rooms->room(QStringLiteral("BENCH1"))->environmentId != world) QCoreApplication::processEvents();
  }
  // Every member's document written again at the clock's now, as members'
  // apps mirror their timers (once a minute while running), so they stay live.
  void mirrorMembers() {
    for (int i = 0; i < 9; ++i)
      benchRun(backEnd->update(QStringLiteral("rooms/BENCH1/participants/user%1").arg(i),
                               Map{{QStringLiteral("lastUpdated"), clock.nowMs() - 1000 * i}}));
  }
  ~RoomsBenchFixture() {
    rooms.reset();
    orv::TelemetrySink::setInstance(nullptr);
    orv::Clock::setInstance(nullptr);
  }
};

}  // namespace orv::bench
