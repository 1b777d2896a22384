/*
 * Puts the user's timer and study data behind the small interface of the room's timer bar.
 * Readings are taken afresh on each call, and commands go straight to the timer; no state is kept
 * here besides the two references, whose objects must outlive this one.
 */
#include "rooms/RoomTimerControl.h"

#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

AppRoomTimerControl::AppRoomTimerControl(TimerProvider& timer, StudyDataProvider& studyData, QObject* parent)
    : RoomTimerControl(parent), timer_(timer), studyData_(studyData) {
  // One loop can connect all three because the signals share one member function type. Ticks are
  // included, so changed() also fires as the seconds pass.
  for (auto signal : {&TimerProvider::ticked, &TimerProvider::runChanged, &TimerProvider::dayFiguresChanged})
    connect(&timer, signal, this, &RoomTimerControl::changed);
  connect(&studyData, &StudyDataProvider::changed, this, &RoomTimerControl::changed);
}

RoomTimerBarReading AppRoomTimerControl::reading() const {
  RoomTimerBarReading r;
  r.running = timer_.isRunning();
  r.elapsedSeconds = timer_.elapsedSeconds();
  r.todayTotal = timer_.todayTotal();
  r.subjectId = timer_.selectedSubjectId();
  return r;
}

QList<RoomSubjectChoice> AppRoomTimerControl::selectableSubjects() const {
  QList<RoomSubjectChoice> out;
  for (const Subject& s : studyData_.selectableSubjects()) out.push_back({s.id, s.name, s.colorValue});
  return out;
}

// The commands emit nothing themselves: changed() follows only when the timer signals.
void AppRoomTimerControl::startTimer() { timer_.startTimer(); }
void AppRoomTimerControl::stopTimer() { timer_.stopTimer(); }
void AppRoomTimerControl::setSelectedSubject(const QString& subjectId) { timer_.setSelectedSubject(subjectId); }

}  // namespace orv
