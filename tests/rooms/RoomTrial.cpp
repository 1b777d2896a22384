// Not a test: helpers of tools/rooms-two-users, which runs two app windows as
// two users in one room (there is no rooms screen yet to create or join one).
//   ORVANE_TEST_CHILD=roomTrialSeed build/tests/test_rooms PROFILE STORE CODE admin|member
// acts as the profile's signed-in user: "admin" creates the room CODE with its
// own member document, as the creation wizard will; "member" only adds CODE to
// the user's joinedRooms, so the running app joins it by itself (the way a
// join on another device arrives), claiming a seat.
//   ORVANE_TEST_CHILD=roomTrialDump build/tests/test_rooms STORE CODE
// prints one line per member document of the room as stored.
#include <QTextStream>

#include "app/CloudInit.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "rooms/RoomRecords.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

ORV_TEST_CHILD(roomTrialSeed) {
  QTextStream err(stderr);
  if (args.size() != 4 || !isValidRoomCode(args[2])) {
    err << "usage: PROFILE STORE CODE admin|member\n";
    return 2;
  }
  AppPaths::setCurrent(AppPaths::forProfile(args[0], args[1]));
  AppPaths::current().ensureDirs();
  DeploymentSettings::setCurrent(DeploymentSettings::load(AppPaths::current().configDir).settings);
  const QString code = normalizeRoomCode(args[2]);
  try {
    initializeCloud();
    const auto user = auth::AuthService::instance()->currentUser();
    if (!user) throw AppError(QStringLiteral("the profile is not signed in"));
    cloud::DocumentStore& store = *cloud::DocumentStore::instance();
    const qint64 now = Clock::instance().nowMs();
    if (args[3] == QLatin1String("admin")) {
      cloud::WriteBatch create;
      create.set(RoomPaths::room(code),
                 cloud::Map{{"name", "Trial room"},
                            {"adminId", user->uid},
                            {"bannedUsers", cloud::Array{}},
                            {"isPrivate", false},
                            {"participantCount", 1},
                            {"createdAt", now},
                            {"category", ""},
                            {"dailyTimeGoal", 4},
                            {"capacity", 8},
                            {"description", "Two windows, two users"},
                            {"password", ""},
                            {"joinMethod", kJoinNow},
                            {"signupQuestions", cloud::Array{}},
                            {"environmentId", kDefaultRoomWorld},
                            {"chatEnabled", false},
                            {"dailyMessageLimit", 20},
                            {"chatAllowedUsers", cloud::Array{}},
                            {"showJoinLeaveMessages", true},
                            {"blockedUsers", cloud::Array{}}});
      create.set(RoomPaths::participant(code, user->uid),
                 cloud::Map{{"name", "Student"}, {"secondsElapsed", 0}, {"roomSecondsElapsed", 0},
                            {"joinedAt", now}, {"isRunning", false}, {"lastUpdated", now}});
      await(store.commit(std::move(create)));
    }
    await(store.setMerge(RoomPaths::user(user->uid),
                         cloud::Map{{"joinedRooms", cloud::Value::arrayUnion({cloud::Value(code)})}}));
    QTextStream(stdout) << user->uid << "\n";
  } catch (const std::exception& e) {
    err << "roomTrialSeed: " << errorText(e) << "\n";
    shutdownCloud();
    return 1;
  }
  shutdownCloud();
  return 0;
}

ORV_TEST_CHILD(roomTrialDump) {
  if (args.size() != 2 || !isValidRoomCode(args[1])) {
    QTextStream(stderr) << "usage: STORE CODE\n";
    return 2;
  }
  // The back end's own view of the file.
  auto opened = BackEndStores::open(args[0], Clock::instance());
  cloud::EmbeddedDocumentStore& store = *opened;
  const QString code = normalizeRoomCode(args[1]);
  QTextStream out(stdout);
  const auto room = await(store.getDocument(RoomPaths::room(code)));
  out << code << " participantCount=" << room.get(QStringLiteral("participantCount")).toInt() << "\n";
  for (const auto& doc : await(store.getQuery(cloud::Query(RoomPaths::participants(code)))).docs) {
    out << "  " << doc.get(QStringLiteral("name")).toString() << " (" << doc.id << ")"
        << " secondsElapsed=" << doc.get(QStringLiteral("secondsElapsed")).toInt()
        << " roomSecondsElapsed=" << doc.get(QStringLiteral("roomSecondsElapsed")).toInt()
        << " isRunning=" << (doc.get(QStringLiteral("isRunning")).toBool() ? "true" : "false")
        << " updated " << (Clock::instance().nowMs() - doc.get(QStringLiteral("lastUpdated")).toInt()) / 1000
        << " s ago\n";
  }
  return 0;
}

}  // namespace
}  // namespace orv::test
