#pragma once
// Days and a session the study log tests share.
#include "studylog/StudyRecords.h"
#include "support/TestSupport.h"

namespace orv::test {

inline const QString D1 = QStringLiteral("2026-03-01");
inline const QString D2 = QStringLiteral("2026-03-02");

// A timed session of 45 min 7.25 s on D1 for "bio".
inline StudySession sampleSession() {
  StudySession s;
  s.id = QStringLiteral("s-1");
  s.dateStr = D1;
  s.subjectId = QStringLiteral("bio");
  s.startTime = localTime(2026, 3, 1, 9, 30, 0);
  s.endTime = localTime(2026, 3, 1, 10, 15, 7).addMSecs(250);
  s.durationSeconds = 2707;
  return s;
}

}  // namespace orv::test
