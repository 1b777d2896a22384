// Helpers of tools/rooms-two-users, which runs two app windows as
// two users in one room (there is no rooms screen yet to create or join one).
//   ORVANE_TEST_CHILD=roomTrialSeed build/tools/orvane-screens PROFILE STORE admin ROOM-NAME
//   ORVANE_TEST_CHILD=roomTrialSeed build/tools/orvane-screens PROFILE STORE member CODE
// act as the profile's signed-in user through a RoomProvider, as the creation
// wizard and the join screen will: "admin" creates a room and prints its code,
// "member" joins the room (a seat, the member document, the notice,
// joinedRooms). The apps then restore the room at their start.
//   ORVANE_TEST_CHILD=roomTrialDump build/tools/orvane-screens STORE CODE
// prints one line per member document of the room as stored (its mascot last).
//   ORVANE_TEST_CHILD=roomTrialDays build/tools/orvane-screens PROFILE STORE CODE JOINED-DAYS-AGO SECONDS...
// acts as the profile's user: dates its seat in room CODE back by that many
// days and writes its own day totals, the first SECONDS for today, the next
// for yesterday and so on (the rankings and attendance of tools/rooms-chat-trial).
//   ORVANE_TEST_CHILD=roomTrialMcqs build/tools/orvane-screens PROFILE COUNT
// sets the profile's MCQ count of today, as the MCQ tracker keeps it, before its app starts.
//   ORVANE_TEST_CHILD=roomTrialWorld build/tools/orvane-screens PROFILE STORE CODE WORLD
// acts as the profile's user: setRoomEnvironment (which does nothing for a
// member), then the same update straight to the store, which the back end
// refuses for a member. Exits 0 when the world was written, 3 when refused.
//   ORVANE_TEST_CHILD=roomTrialReact build/tools/orvane-screens PROFILE STORE CODE EMOJI
// the profile's user reacts (its member document's lastReaction).
#include <QTextStream>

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

ORV_TEST_CHILD(roomTrialSeed) {
  QTextStream err(stderr);
  if (args.size() != 4 || (args[2] != QLatin1String("admin") && args[2] != QLatin1String("member"))) {
    err << "usage: PROFILE STORE admin ROOM-NAME | PROFILE STORE member CODE\n";
    return 2;
  }
  const AppPaths paths = AppPaths::forProfile(args[0], args[1]);
  paths.ensureDirs();
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  try {
    // The profile's own client and account service, as the app builds them,
    // passed to the provider (nothing process-wide is installed).
    cloud::EmbeddedDocumentStore store(paths.storeFile);
    if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
    auto services = backend::EmbeddedServices::start(paths, settings, store);
    auth::AuthService& auth = services->auth();
    if (!auth.currentUser()) throw AppError(QStringLiteral("the profile is not signed in"));
    Preferences prefs(paths.dataDir + QStringLiteral("/preferences.json"));
    RoomServices roomServices{&store, &auth, &prefs, &Clock::instance(), settings.roomPasswordPrefix};
    // Closing it at the end leaves the room in place, as closing the app does.
    RoomProvider rooms(roomServices, std::make_unique<FakeRoomSources>());
    await(rooms.ready());
    // The name the app root hands the provider: the user document's username.
    const auto userDoc = await(store.getDocument(RoomPaths::user(auth.currentUser()->uid)));
    if (const QString name = userDoc.get(QStringLiteral("username")).toString(); !name.isEmpty())
      await(rooms.setUserName(name));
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
  } catch (const std::exception& e) {
    err << "roomTrialSeed: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

ORV_TEST_CHILD(roomTrialDays) {
  QTextStream err(stderr);
  bool daysOk = false;
  const int joinedDaysAgo = args.size() >= 4 ? args[3].toInt(&daysOk) : 0;
  if (args.size() < 5 || !isValidRoomCode(args[2]) || !daysOk || joinedDaysAgo < 0) {
    err << "usage: PROFILE STORE CODE JOINED-DAYS-AGO SECONDS...\n";
    return 2;
  }
  const AppPaths paths = AppPaths::forProfile(args[0], args[1]);
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  try {
    cloud::EmbeddedDocumentStore store(paths.storeFile);
    if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
    auto services = backend::EmbeddedServices::start(paths, settings, store);
    const auto user = services->auth().currentUser();
    if (!user) throw AppError(QStringLiteral("the profile is not signed in"));
    const Clock& clock = Clock::instance();
    const QString code = normalizeRoomCode(args[2]);
    const qint64 joinedAt = clock.nowMs() - qint64(joinedDaysAgo) * 86'400'000;
    // A join time days back is no client's to write (it is set once, at the join): the back end's store writes it.
    auto backEnd = BackEndStores::open(paths.storeFile, Clock::instance());
    await(backEnd->setMerge(RoomPaths::participant(code, user->uid), cloud::Map{{QStringLiteral("joinedAt"), joinedAt}}));
    const QDate today = clock.now().date();
    for (int i = 4; i < args.size(); ++i) {
      const QString day = today.addDays(-(i - 4)).toString(QStringLiteral("yyyy-MM-dd"));
      await(store.setMerge(RoomPaths::dayTotals(user->uid) + QLatin1Char('/') + day,
                           cloud::Map{{QStringLiteral("totalSeconds"), args[i].toInt()}}));
    }
  } catch (const std::exception& e) {
    err << "roomTrialDays: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

ORV_TEST_CHILD(roomTrialMcqs) {
  bool ok = false;
  const int count = args.size() == 2 ? args[1].toInt(&ok) : 0;
  if (!ok || count < 0) {
    QTextStream(stderr) << "usage: PROFILE COUNT\n";
    return 2;
  }
  const AppPaths paths = AppPaths::forProfile(args[0], QString());
  Preferences prefs(paths.dataDir + QStringLiteral("/preferences.json"));
  const QString today = Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd"));
  prefs.setString(QStringLiteral("daily_mcqs"), QStringLiteral("{\"%1\":%2}").arg(today).arg(count));
  return 0;
}

ORV_TEST_CHILD(roomTrialWorld) {
  QTextStream err(stderr);
  if (args.size() != 4 || !isValidRoomCode(args[2])) {
    err << "usage: PROFILE STORE CODE WORLD\n";
    return 2;
  }
  const AppPaths paths = AppPaths::forProfile(args[0], args[1]);
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  const QString code = normalizeRoomCode(args[2]);
  try {
    cloud::EmbeddedDocumentStore store(paths.storeFile);
    if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
    auto services = backend::EmbeddedServices::start(paths, settings, store);
    Preferences prefs(paths.dataDir + QStringLiteral("/preferences.json"));
    RoomServices roomServices{&store, &services->auth(), &prefs, &Clock::instance(), settings.roomPasswordPrefix};
    RoomProvider rooms(roomServices, std::make_unique<FakeRoomSources>());
    await(rooms.ready());
    await(rooms.setRoomEnvironment(code, args[3]));
    try {
      await(store.update(RoomPaths::room(code), cloud::Map{{QStringLiteral("environmentId"), args[3]}}));
    } catch (const std::exception& e) {
      err << "refused by the back end: " << errorText(e) << "\n";
      return 3;
    }
  } catch (const std::exception& e) {
    err << "roomTrialWorld: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

// The profile's user reacts: its member document in room CODE gets
// lastReaction {timestamp: now, emoji} (tools/room-scene-trial).
ORV_TEST_CHILD(roomTrialReact) {
  QTextStream err(stderr);
  if (args.size() != 4 || !isValidRoomCode(args[2])) {
    err << "usage: PROFILE STORE CODE EMOJI\n";
    return 2;
  }
  const AppPaths paths = AppPaths::forProfile(args[0], args[1]);
  const DeploymentSettings settings = DeploymentSettings::load(paths.configDir).settings;
  try {
    cloud::EmbeddedDocumentStore store(paths.storeFile);
    if (!store.isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + store.openError());
    auto services = backend::EmbeddedServices::start(paths, settings, store);
    const auto user = services->auth().currentUser();
    if (!user) throw AppError(QStringLiteral("the profile is not signed in"));
    const cloud::Map reaction{{QStringLiteral("timestamp"), Clock::instance().nowMs()}, {QStringLiteral("emoji"), args[3]}};
    await(store.setMerge(RoomPaths::participant(normalizeRoomCode(args[2]), user->uid),
                         cloud::Map{{QStringLiteral("lastReaction"), reaction}}));
  } catch (const std::exception& e) {
    err << "roomTrialReact: " << errorText(e) << "\n";
    return 1;
  }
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
        << " s ago orvy=" << doc.get(QStringLiteral("orvy")).toString() << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace orv::test
