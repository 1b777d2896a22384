// Group challenges through the members' own clients: start, progress and end
// through dotted field paths, the deadline of the day, and the admin's strict
// enforcement (the members who missed the challenge's day, nobody for a
// deadline that lay before the challenge existed, one kick per member, the
// end of a one-day challenge at its deadline).
#include "common/DayKeys.h"
#include "progression/MascotProvider.h"
#include "rooms/RoomChallenges.h"
#include "rooms/RoomsRig.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;
using cloud::Value;

namespace {

class RoomChallengesTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  void SetUp() override {
    RoomsFixture::SetUp();
    seedRoom(code, member("ana"));
    for (const char* uid : {"ben", "cy", "dee"}) ASSERT_EQ(joinError(member(uid), code), QString());
  }
  QString today() { return dayKey(clock_->today()); }
  // Starts a challenge as ana and gives its id once every member's app holds it.
  QString start(const QString& frequency, const QString& type, double target, std::optional<QString> deadline = {},
                bool strict = false, std::optional<QString> day = {}) {
    const auto before = read(RoomPaths::room(code)).get("activeChallenges").map().keys();
    EXPECT_EQ(errorOf(member("ana")->startChallenge(code, day, deadline, frequency, strict, target, type)), QString());
    QString id;
    for (const QString& k : read(RoomPaths::room(code)).get("activeChallenges").map().keys())
      if (!before.contains(k)) id = k;
    EXPECT_TRUE(waitUntil([&] {
      for (const char* uid : {"ana", "ben", "cy", "dee"})
        if (!member(uid)->room(code)->activeChallenges.contains(id)) return false;
      return true;
    }));
    return id;
  }
  Map challenge(const QString& id) { return read(RoomPaths::room(code)).get("activeChallenges." + id).map(); }
  cloud::DocumentSnapshot memberDoc(const QString& uid) { return read(RoomPaths::participant(code, uid)); }
  // The member's pass, and its progress write, which the pass does not await.
  void pass(const QString& uid) {
    await(member(uid)->syncAllJoinedRooms());
    processEvents();
  }
  // ana's app sees what the members last wrote.
  void adminSees(const std::function<bool(const RoomParticipant&)>& pred, const QString& uid) {
    ASSERT_TRUE(waitUntil([&] {
      for (const RoomParticipant& p : member("ana")->room(code)->participants)
        if (p.uid == uid) return pred(p);
      return false;
    }));
  }
  bool inRoom(const QString& uid) { return memberDoc(uid).exists; }
};

TEST_F(RoomChallengesTest, StartProgressAndEndGoThroughDottedPaths) {
  EXPECT_EQ(errorOf(member("ben")->startChallenge(code, {}, {}, "everyday", false, 5, "mcq")),
            "Only the room admin can start challenges.");
  const QString mcq = start("specific_day", "mcq", 50);
  const QString run = start("everyday", "run", 2.5, QStringLiteral("23:30"));
  const QString later = start("specific_day", "workout", 30, {}, false, QStringLiteral("2026-12-20"));
  const Map m = challenge(mcq);
  EXPECT_EQ(m.keys(), (QStringList{"id", "type", "target", "frequency", "dateStr", "title", "createdAt", "isStrict"}));
  EXPECT_EQ(m.value("id"), Value(mcq));
  EXPECT_EQ(m.value("dateStr"), Value(today()));
  EXPECT_EQ(m.value("title"), Value(s("50 MCQs • Today")));
  EXPECT_EQ(m.value("createdAt"), Value(clock_->nowMs()));
  EXPECT_EQ(challenge(run).value("title"), Value(s("2.5 km Run • Everyday")));
  EXPECT_FALSE(challenge(run).contains("dateStr"));
  EXPECT_EQ(challenge(run).value("deadline"), Value("23:30"));
  EXPECT_EQ(challenge(later).value("title"), Value(s("30 min Workout • 2026-12-20")));

  // ben's pass writes today's challenges only (not the one of a later day).
  member("ben").sources->setTrackers(today(), {.mcqs = 60, .runningKm = 1.5, .workoutSeconds = 0});
  const Map fields = member("ben")->buildChallengeProgressFields(code);
  QStringList keys = fields.keys();
  keys.sort();
  QStringList expected = {"challengeProgress." + mcq, "challengeCompleted." + mcq, "challengeProgress." + run,
                          "challengeCompleted." + run, "dailyChallengeProgress." + today() + "." + mcq,
                          "dailyChallengeCompleted." + today() + "." + mcq, "dailyChallengeProgress." + today() + "." + run,
                          "dailyChallengeCompleted." + today() + "." + run};
  expected.sort();
  EXPECT_EQ(keys, expected);
  pass("ben");
  ASSERT_TRUE(waitUntil([&] { return memberDoc("ben").get("challengeCompleted." + mcq) == Value(true); }));
  auto doc = memberDoc("ben");
  EXPECT_EQ(doc.get("challengeProgress." + mcq).toDouble(), 60.0);
  EXPECT_EQ(doc.get("challengeProgress." + run).toDouble(), 1.5);
  EXPECT_EQ(doc.get("challengeCompleted." + run), Value(false));
  EXPECT_EQ(doc.get("dailyChallengeProgress." + today() + "." + run).toDouble(), 1.5);
  EXPECT_FALSE(doc.has("challengeProgress." + later));

  // The next day: the one-day challenge is no longer written, yesterday's entries stay.
  const QString yesterday = today();
  clock_->setNow(localTime(2026, 3, 11, 9, 0, 0).toMSecsSinceEpoch());
  member("ben").sources->setTrackers(today(), {.mcqs = 0, .runningKm = 3, .workoutSeconds = 0});
  pass("ben");
  ASSERT_TRUE(waitUntil([&] { return memberDoc("ben").get("challengeCompleted." + run) == Value(true); }));
  doc = memberDoc("ben");
  EXPECT_EQ(doc.get("challengeProgress." + mcq).toDouble(), 60.0);
  EXPECT_EQ(doc.get("dailyChallengeProgress." + yesterday + "." + run).toDouble(), 1.5);
  EXPECT_EQ(doc.get("dailyChallengeProgress." + today() + "." + run).toDouble(), 3.0);

  // After the deadline of the day nothing more is written that day.
  clock_->setNow(localTime(2026, 3, 11, 23, 31, 0).toMSecsSinceEpoch());
  member("ben").sources->setTrackers(today(), {.mcqs = 0, .runningKm = 0.5, .workoutSeconds = 0});
  EXPECT_TRUE(member("ben")->buildChallengeProgressFields(code).isEmpty());

  // Ending: the admin's alone; the members' entries stay behind.
  EXPECT_EQ(errorOf(member("ben")->endChallenge(code, mcq)), "Only the room admin can end challenges.");
  EXPECT_EQ(errorOf(member("ana")->endChallenge(code, mcq)), QString());
  EXPECT_FALSE(read(RoomPaths::room(code)).has("activeChallenges." + mcq));
  EXPECT_TRUE(read(RoomPaths::room(code)).has("activeChallenges." + run));
  EXPECT_TRUE(memberDoc("ben").has("challengeProgress." + mcq));
}

TEST_F(RoomChallengesTest, DeadlinesTitlesAndAmountsReadAsTheSheetShowsThem) {
  struct Case {
    QString text;
    std::optional<std::pair<int, int>> parsed;
  };
  const std::vector<Case> cases = {{"7:5", {{7, 5}}},     {"09:05", {{9, 5}}}, {"ab:cd", {{23, 59}}},
                                   {"12:xx", {{12, 59}}}, {"0730", {}},        {"1:2:3", {}}};
  for (const Case& c : cases) {
    const auto d = parseChallengeDeadline(c.text);
    ASSERT_EQ(d.has_value(), c.parsed.has_value()) << c.text.toStdString();
    if (d) {
      EXPECT_EQ(std::make_pair(d->hour, d->minute), *c.parsed) << c.text.toStdString();
    }
  }
  EXPECT_EQ(challengeDeadlineText(9, 5), "09:05");
  EXPECT_EQ(challengeTargetText(2), "2");
  EXPECT_EQ(challengeTargetText(2.5), "2.5");
  EXPECT_EQ(challengeTitle("yoga", 3, "specific_day", QStringLiteral("2026-01-02"), "2026-03-10"), s("3 yoga • 2026-01-02"));
  EXPECT_EQ(challengeAmountText("run", 1.54), "1.5");
  EXPECT_EQ(challengeAmountText("workout", 29.9), "29");
  const RoomChallenge bare = RoomChallenge::fromMap("x", Map{});
  EXPECT_EQ(bare.kind().type, "mcq");
  EXPECT_EQ(bare.target, 1.0);
  EXPECT_EQ(bare.frequency, "specific_day");
  EXPECT_EQ(bare.title, "Challenge");
  EXPECT_FALSE(RoomChallenge::fromMap("x", Map{{"isStrict", "true"}}).isStrict);
  // The deadline test reads only today's clock.
  RoomChallenge c = RoomChallenge::fromMap("x", Map{{"deadline", "08:59"}});
  EXPECT_TRUE(isChallengeDeadlinePassed(c, *clock_));  // it is 09:00
  c.deadline = "09:00";
  EXPECT_FALSE(isChallengeDeadlinePassed(c, *clock_));
}

TEST_F(RoomChallengesTest, StrictEnforcementRemovesExactlyTheMembersWhoMissedTheDay) {
  const QString id = start("everyday", "mcq", 10, QStringLiteral("12:00"), /*strict=*/true);
  const QString yesterday = dayKey(clock_->today().addDays(-1));
  // ben reaches the target today; cy is on a day off; dee has not synced
  // today and holds only a flag of yesterday's.
  member("ben").sources->setTrackers(today(), {.mcqs = 12});
  member("cy").sources->setTimer({0, false, "General Study", 0, {today()}});
  pass("ben");
  pass("cy");
  await(member("dee").store().update(RoomPaths::participant(code, "dee"),
                                     Map{{"challengeCompleted." + id, true},
                                         {"dailyChallengeCompleted." + yesterday + "." + id, true}}));
  adminSees([&](const RoomParticipant& p) { return p.dailyChallengeCompleted.value(today()).value(id); }, "ben");
  adminSees([&](const RoomParticipant& p) { return p.dayOffs.contains(today()); }, "cy");
  adminSees([&](const RoomParticipant& p) { return p.challengeCompleted.value(id); }, "dee");

  pass("ana");  // before the deadline: nothing happens
  EXPECT_EQ(count(code), 4);
  clock_->setNow(localTime(2026, 3, 10, 12, 1, 0).toMSecsSinceEpoch());
  pass("ana");
  ASSERT_TRUE(waitUntil([&] { return !inRoom("dee"); }));
  EXPECT_TRUE(inRoom("ana"));
  EXPECT_TRUE(inRoom("ben"));
  EXPECT_TRUE(inRoom("cy"));
  EXPECT_EQ(count(code), 3);
  // Later passes kick nobody twice; an everyday challenge is never ended.
  pass("ana");
  pass("ana");
  processEvents();
  EXPECT_EQ(count(code), 3);
  EXPECT_TRUE(read(RoomPaths::room(code)).has("activeChallenges." + id));
}

TEST_F(RoomChallengesTest, ADeadlineBeforeTheChallengeExistedRemovesNobodyAndEndsAOneDayChallenge) {
  // It is 09:00: both deadlines of today have passed when they are created.
  const QString once = start("specific_day", "mcq", 10, QStringLiteral("08:00"), /*strict=*/true);
  const QString daily = start("everyday", "mcq", 10, QStringLiteral("08:30"), /*strict=*/true);
  adminSees([](const RoomParticipant&) { return true; }, "dee");
  EXPECT_TRUE(member("ben")->buildChallengeProgressFields(code).isEmpty());
  // The admin's next pass ends the one-day challenge, whose deadline is over,
  // and removes nobody for either.
  pass("ana");
  ASSERT_TRUE(waitUntil([&] { return !read(RoomPaths::room(code)).has("activeChallenges." + once); }));
  pass("ana");
  processEvents();
  EXPECT_EQ(count(code), 4);
  EXPECT_TRUE(read(RoomPaths::room(code)).has("activeChallenges." + daily));
  // The next morning the everyday one holds: who has not reached it by 08:30 is out.
  clock_->setNow(localTime(2026, 3, 11, 8, 0, 0).toMSecsSinceEpoch());
  for (const char* uid : {"ben", "cy"}) member(uid).sources->setTrackers(today(), {.mcqs = 10});
  pass("ben");
  pass("cy");
  adminSees([&](const RoomParticipant& p) { return p.dailyChallengeCompleted.value(today()).value(daily); }, "cy");
  clock_->setNow(localTime(2026, 3, 11, 8, 31, 0).toMSecsSinceEpoch());
  pass("ana");
  ASSERT_TRUE(waitUntil([&] { return !inRoom("dee"); }));
  EXPECT_EQ(count(code), 3);
  EXPECT_TRUE(inRoom("ben") && inRoom("cy"));
}

TEST_F(RoomChallengesTest, AOneDayStrictChallengeIsJudgedByItsDayAndEndedAtTheNextPass) {
  const QString id = start("specific_day", "run", 2, QStringLiteral("12:00"), /*strict=*/true);
  const QString day = today();
  for (const char* uid : {"ben", "cy"}) member(uid).sources->setTrackers(day, {.runningKm = 2});
  pass("ben");
  pass("cy");
  adminSees([&](const RoomParticipant& p) { return p.dailyChallengeCompleted.value(day).value(id); }, "cy");
  // The admin's app was closed past the deadline; it syncs the next afternoon.
  clock_->setNow(localTime(2026, 3, 11, 13, 0, 0).toMSecsSinceEpoch());
  pass("ana");
  ASSERT_TRUE(waitUntil([&] { return !inRoom("dee") && !read(RoomPaths::room(code)).has("activeChallenges." + id); }));
  EXPECT_EQ(count(code), 3);
  EXPECT_TRUE(inRoom("ben") && inRoom("cy"));
}

// The app's sources: the workout minutes come from the study log, which on
// the device that runs the timer already holds each running second.
TEST_F(RoomChallengesTest, WorkoutSecondsOfARunningTimerCountOnce) {
  TimerServices timerServices;
  timerServices.followAppState = false;
  TimerProvider timer(*prefs_, timerServices);
  StudyDataProvider study(StudyDataProvider::Services{prefs_.get(), nullptr, nullptr});
  MascotProvider mascots;
  timer.setHooks({.onSubjectSecond = [&](const QString& id, const QString& dayKey) { study.addSubjectSecond(id, dayKey); }});
  ASSERT_TRUE(waitUntil([&] { return !timer.currentDayKey().isEmpty(); }));
  AppRoomSources sources(timer, mascots, study);
  timer.setSelectedSubject(QStringLiteral("workout"));
  timer.startTimer();
  clock_->advance(10 * 60 * 1000);
  processEvents();
  ASSERT_TRUE(timer.isRunning());
  EXPECT_EQ(sources.trackers(dayKey(clock_->today())).workoutSeconds, 600);
  timer.stopTimer();
}

}  // namespace
