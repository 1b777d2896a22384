// Not a test: helpers of tools/rooms-two-users and tools/room-scene-trial, which
// run two app windows as two users in one room.
//   ORVANE_TEST_CHILD=roomTrialSeed build/tests/test_rooms PROFILE STORE admin ROOM-NAME
//   ORVANE_TEST_CHILD=roomTrialSeed build/tests/test_rooms PROFILE STORE member CODE
// act as the profile's signed-in user through a RoomProvider, as the creation
// wizard and the join screen will: "admin" creates a room and prints its code,
// "member" joins the room (a seat, the member document, the notice,
// joinedRooms). The apps then restore the room at their start.
//   ORVANE_TEST_CHILD=roomTrialDump build/tests/test_rooms STORE CODE
// prints one line per member document of the room as stored.
//   ORVANE_TEST_CHILD=roomTrialReact build/tests/test_rooms PROFILE STORE CODE EMOJI
// the profile's user reacts (its member document's lastReaction);
//   ORVANE_TEST_CHILD=roomTrialWorld build/tests/test_rooms PROFILE STORE CODE WORLD-ID
// the room's admin changes its world.
#include <QTextStream>
#include <functional>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "platform/prefs/Preferences.h"
#include "rooms/RoomRecords.h"
#include "rooms/RoomsRig.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

// Runs act with a RoomProvider acting as the profile's signed-in user, with the
// profile's own client and account service, as the app builds them (nothing
// process-wide is installed). Closing it at the end leaves the rooms in place,
// as closing the app does.
int withProfileRooms(const QString& profile, const QString& storeFile, const char* what,
                     const std::function<void(RoomProvider&, cloud::DocumentStore&)>& act) {
  const AppPaths paths = AppPaths::forProfile(profile, storeFile);
  paths.ensureDirs();
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  try {
    cloud::EmbeddedDocumentStore store(paths.storeFile);
    if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
    auto services = backend::EmbeddedServices::start(paths, settings, store);
    auth::AuthService& auth = services->auth();
    if (!auth.currentUser()) throw AppError(QStringLiteral("the profile is not signed in"));
    Preferences prefs(paths.dataDir + QStringLiteral("/preferences.json"));
    RoomServices roomServices{&store, &auth, &prefs, &Clock::instance(), settings.roomPasswordPrefix};
    RoomProvider rooms(roomServices, std::make_unique<FakeRoomSources>());
    await(rooms.ready());
    act(rooms, store);
  } catch (const std::exception& e) {
    QTextStream(stderr) << what << ": " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

ORV_TEST_CHILD(roomTrialSeed) {
  if (args.size() != 4 || (args[2] != QLatin1String("admin") && args[2] != QLatin1String("member"))) {
    QTextStream(stderr) << "usage: PROFILE STORE admin ROOM-NAME | PROFILE STORE member CODE\n";
    return 2;
  }
  return withProfileRooms(args[0], args[1], "roomTrialSeed", [&](RoomProvider& rooms, cloud::DocumentStore&) {
    if (args[2] == QLatin1String("admin")) {
      NewRoom room;
      room.name = args[3];
      room.capacity = 8;
      room.dailyTimeGoal = 4;
      room.description = QStringLiteral("Two windows, two users");
      QTextStream(stdout) << await(rooms.createRoom(room)) << "\n";
    } else {
      await(rooms.joinRoom(args[3]));
    }
  });
}

// The member reacts: its own member document gets lastReaction {timestamp: now, emoji}.
ORV_TEST_CHILD(roomTrialReact) {
  if (args.size() != 4 || !isValidRoomCode(args[2])) {
    QTextStream(stderr) << "usage: PROFILE STORE CODE EMOJI\n";
    return 2;
  }
  return withProfileRooms(args[0], args[1], "roomTrialReact", [&](RoomProvider& rooms, cloud::DocumentStore& store) {
    const cloud::Map reaction{{QStringLiteral("timestamp"), Clock::instance().nowMs()}, {QStringLiteral("emoji"), args[3]}};
    await(store.setMerge(RoomPaths::participant(normalizeRoomCode(args[2]), rooms.roomUserId()),
                         cloud::Map{{QStringLiteral("lastReaction"), reaction}}));
  });
}

// The admin changes the room's world.
ORV_TEST_CHILD(roomTrialWorld) {
  if (args.size() != 4 || !isValidRoomCode(args[2])) {
    QTextStream(stderr) << "usage: PROFILE STORE CODE WORLD-ID\n";
    return 2;
  }
  return withProfileRooms(args[0], args[1], "roomTrialWorld", [&](RoomProvider& rooms, cloud::DocumentStore&) {
    const QString code = normalizeRoomCode(args[2]);
    // The saved room is restored and its listener delivers before the admin is known.
    if (!waitUntil([&] { return rooms.isRoomAdmin(code); }, 5000)) throw AppError(QStringLiteral("not the room's admin"));
    await(rooms.setRoomEnvironment(code, args[3]));
  });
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
