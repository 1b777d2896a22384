#pragma once
// Rooms tests with several members: each member is a TestUser (own client,
// account, preferences) with its own RoomProvider fed by a FakeRoomSources
// whose timer and mascot the test sets.
//
//   Member& ana = member("ana");
//   seedRoom("ABC123", ana);                 // ana creates and administers it
//   Member& ben = member("ben");
//   EXPECT_EQ(joinError(ben, "ABC123"), ""); // ben takes a seat
//   ben.sources->setTimer({.todaySeconds = 60, .isRunning = true});
#include <memory>

#include "common/Errors.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSources.h"
#include "support/UsersFixture.h"

namespace orv::test {

class FakeRoomSources final : public RoomSources {
 public:
  RoomTimerReading timer() const override {
    ++timerReads;
    return timer_;
  }
  mutable int timerReads = 0;  // reads of the timer by the provider
  RoomMascotReading mascot() const override { return mascot_; }
  RoomTrackerReading trackers(const QString& dayKey) const override { return trackers_.value(dayKey); }
  // The trackers of one day (no notification: the next pass reads them).
  void setTrackers(const QString& dayKey, RoomTrackerReading t) { trackers_.insert(dayKey, t); }
  // Sets the timer and notifies as the timer does.
  void setTimer(RoomTimerReading t) {
    timer_ = std::move(t);
    Q_EMIT timerChanged();
  }
  // A second of the running timer, as its ticks notify.
  void tick(RoomTimerReading t) {
    timer_ = std::move(t);
    Q_EMIT timerTicked();
  }
  void setMascot(RoomMascotReading m) {
    mascot_ = std::move(m);
    Q_EMIT profileDataChanged();
  }

 private:
  RoomTimerReading timer_;
  QMap<QString, RoomTrackerReading> trackers_;
  RoomMascotReading mascot_{QStringLiteral("headphone_boy"), QStringLiteral("assets/images/boy_normal.png"),
                            {{QStringLiteral("normal"), QStringLiteral("assets/images/boy_normal.png")}}};
};

struct Member {
  TestUser* user = nullptr;
  FakeRoomSources* sources = nullptr;  // owned by rooms
  std::unique_ptr<RoomProvider> rooms;
  RoomProvider& operator*() { return *rooms; }
  RoomProvider* operator->() { return rooms.get(); }
  const QString& uid() const { return user->uid(); }
  cloud::EmbeddedDocumentStore& store() { return user->store(); }
};

inline const QString kTestPasswordPrefix = QStringLiteral("orvane.rooms.passcode.v1.2026");

class RoomsFixture : public UsersFixture {
 protected:
  void TearDown() override {
    members_.clear();
    UsersFixture::TearDown();
  }

  // The member uid with a started RoomProvider (preferences loaded, sign-in handled).
  Member& member(const QString& uid) {
    auto found = members_.find(uid);
    if (found != members_.end() && found->second->rooms) return *found->second;
    auto m = std::make_unique<Member>();
    m->user = &user(uid);
    start(*m);
    return *members_.insert_or_assign(uid, std::move(m)).first->second;
  }

  // The member's app closes (the provider is destroyed, as at exit) and starts
  // again on the same profile; the saved rooms are restored.
  void restartMember(Member& m) {
    const RoomTimerReading timer = m.sources->timer();
    m.rooms.reset();
    restart(*m.user);
    start(m);
    m.sources->setTimer(timer);
  }

  // What a member's provider is built from: the user's own client, account,
  // preferences and clock (a test may swap the store for a StallingStore) and
  // the fixture's room-code source when set.
  RoomServices servicesOf(TestUser& u) {
    return RoomServices{&u.store(), &u.auth(), &u.prefs(), &u.clock(), kTestPasswordPrefix, drawRoomCode_};
  }

  // The member's second device: another client, profile and RoomProvider
  // signed in as the same uid (sources, when given, receives its timer).
  std::unique_ptr<RoomProvider> secondDevice(const QString& uid, FakeRoomSources** sources = nullptr) {
    TestUser& device = user(uid + QStringLiteral("-device2"));
    device.auth().signIn(uid);
    auto own = std::make_unique<FakeRoomSources>();
    if (sources) *sources = own.get();
    auto rooms = std::make_unique<RoomProvider>(servicesOf(device), std::move(own));
    await(rooms->ready());
    return rooms;
  }

  // A room as createRoom leaves it: the room document, the admin's member
  // document and the admin's joinedRooms, written through the admin's client
  // (so the access rules see it). extra fields replace the defaults.
  void seedRoom(const QString& code, Member& admin, const cloud::Map& extra = {}) {
    cloud::Map room{{QStringLiteral("name"), QStringLiteral("Room ") + code},
                    {QStringLiteral("adminId"), admin.uid()},
                    {QStringLiteral("bannedUsers"), cloud::Array{}},
                    {QStringLiteral("participantCount"), 1},
                    {QStringLiteral("capacity"), 8},
                    {QStringLiteral("joinMethod"), QStringLiteral("Join Now")},
                    {QStringLiteral("showJoinLeaveMessages"), true},
                    {QStringLiteral("blockedUsers"), cloud::Array{}}};
    cloud::WriteBatch create;
    create.set(RoomPaths::room(code), room);
    create.set(RoomPaths::participant(code, admin.uid()),
               cloud::Map{{QStringLiteral("name"), admin.uid()},
                          {QStringLiteral("secondsElapsed"), 0},
                          {QStringLiteral("roomSecondsElapsed"), 0},
                          {QStringLiteral("joinedAt"), clock_->nowMs()},
                          {QStringLiteral("isRunning"), false},
                          {QStringLiteral("lastUpdated"), clock_->nowMs()}});
    await(admin.store().commit(std::move(create)));
    if (!extra.isEmpty()) asServer([&](cloud::DocumentStore& s) { await(s.setMerge(RoomPaths::room(code), extra)); });
    JoinOptions asCreator;
    asCreator.rejoin = true;
    await(admin->joinRoom(code, asCreator));
  }

  // The refusal text of an operation ("" when it succeeds).
  template <typename Task>
  static QString errorOf(Task task) {
    try {
      await(std::move(task));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }

  // The refusal text of a join ("" when it succeeds).
  static QString joinError(Member& m, const QString& code, JoinOptions options = {}) {
    try {
      await(m->joinRoom(code, options));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }

  // Reads of the test itself, as the back end sees the store.
  cloud::DocumentSnapshot read(const QString& path) { return await(backEndStore().getDocument(path)); }
  qint64 count(const QString& code) { return read(RoomPaths::room(code)).get(QStringLiteral("participantCount")).toInt(); }
  QStringList systemNotices(const QString& code) {
    QStringList out;
    for (const auto& doc : await(backEndStore().getQuery(cloud::Query(RoomPaths::messages(code)).orderBy(QStringLiteral("timestamp")))).docs)
      out.append(doc.get(QStringLiteral("text")).toString());
    return out;
  }

 protected:
  // The codes new rooms get, in turn, for members started after it is set (then random).
  void drawCodes(QStringList codes) {
    auto queue = std::make_shared<QStringList>(std::move(codes));
    drawRoomCode_ = [queue] { return queue->isEmpty() ? generateRoomCode() : queue->takeFirst(); };
  }

 private:
  void start(Member& m) {
    auto sources = std::make_unique<FakeRoomSources>();
    m.sources = sources.get();
    m.rooms = std::make_unique<RoomProvider>(servicesOf(*m.user), std::move(sources));
    await(m.rooms->ready());
  }

  std::map<QString, std::unique_ptr<Member>> members_;
  std::function<QString()> drawRoomCode_;
};

}  // namespace orv::test
