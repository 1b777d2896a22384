/*
 * Turns the state of the timer, the mascot and the study log into the plain readings that rooms
 * mirror. Nothing is cached: a reading is put together from the providers at the moment of the
 * call, and their forwarded signals tell a listener when to read again. The providers are held by
 * reference, so they must outlive this object.
 */
#include "rooms/RoomSources.h"

#include <algorithm>

#include "progression/MascotPack.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

AppRoomSources::AppRoomSources(TimerProvider& timer, MascotProvider& mascot, StudyDataProvider& studyData)
    : timer_(timer), mascot_(mascot), studyData_(studyData) {
  // Ticks keep a signal of their own, so a listener can tell the passing of a second from a change
  // of run or day figures.
  connect(&timer, &TimerProvider::ticked, this, &RoomSources::timerTicked);
  connect(&timer, &TimerProvider::runChanged, this, &RoomSources::timerChanged);
  connect(&timer, &TimerProvider::dayFiguresChanged, this, &RoomSources::timerChanged);
  connect(&mascot, &MascotProvider::changed, this, &RoomSources::profileDataChanged);
  connect(&studyData, &StudyDataProvider::changed, this, &RoomSources::profileDataChanged);
}

RoomTimerReading AppRoomSources::timer() const {
  RoomTimerReading r;
  r.todaySeconds = timer_.todayTotal() + timer_.elapsedSeconds();
  r.isRunning = timer_.isRunning();
  r.task = timer_.currentTask();
  r.score = timer_.ledger().synapseScore();
  r.dayOffs = QStringList(timer_.dayOffs().begin(), timer_.dayOffs().end());
  // Sorting gives the same days the same list, whatever order the timer holds them in.
  std::sort(r.dayOffs.begin(), r.dayOffs.end());
  return r;
}

RoomTrackerReading AppRoomSources::trackers(const QString& dayKey) const {
  RoomTrackerReading r;
  r.mcqs = studyData_.mcqsForDay(dayKey);
  r.runningKm = studyData_.runningKmForDay(dayKey);
  r.workoutSeconds = studyData_.subjectSecondsOn(QStringLiteral("workout"), dayKey);
  return r;
}

RoomMascotReading AppRoomSources::mascot() const {
  const MascotPack pack = mascot_.currentPackOrDefault();
  RoomMascotReading r;
  r.packId = pack.id;
  r.normalImage = imageForPose(pack, OrvyPose::normal);
  for (const auto& [pose, image] : pack.poses) r.poses.insert(poseName(pose), image);
  return r;
}

}  // namespace orv
