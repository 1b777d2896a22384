#pragma once
// What the share flows compute outside the cards: the card durations, the
// captions, the daily share's streak, the mascot pose choice, and the PNG
// written to the Downloads folder.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "progression/MascotPack.h"
#include "studylog/StudyRecords.h"

namespace orv {
class TimerProvider;

namespace share {

// "45m", "2h 5m".
QString formatCardDuration(qint64 seconds);
// "0h 40m": always with the hours.
QString hoursAndMinutes(qint64 seconds);
// "Normal", "Study", "Sleep", "Fire", "Phone", "Tired", "Win!".
QString poseLabel(OrvyPose pose);

QString dailyCaption(qint64 focusedSeconds, QDate day, QDate today);
QString weeklyCaption(double totalHours, qint64 mcqs, qint64 cards);
QString monthlyCaption(qint64 totalSeconds, QDate month, int studyDays, int bestStreak, qint64 mcqs, qint64 cards);

// The daily share's streak: the day counts when its timer total reaches an
// hour (for today also when the focused seconds, manual logs included, do);
// then each earlier day with an hour adds one.
int dailyShareStreak(QDate day, QDate today, qint64 focusedSeconds, const std::function<qint64(QDate)>& dayTotal);

// The subject rows of a card: entries above 0 seconds, largest first, at most
// limit; an id the subjects list does not hold is named by the id itself, in grey.
struct CardSubjectRow {
  Subject subject;
  double seconds = 0;
};
QList<CardSubjectRow> topSubjects(const QList<QPair<QString, double>>& seconds, const QList<Subject>& subjects,
                                  int limit, bool dropTrackers);

// The poses the pack has an image for, in the fixed order.
QList<OrvyPose> availablePoses(const MascotPack& pack);
// The selected pose when available, else the pack's first; a pack without any
// pose image keeps the selection (its image falls back to the free mascot).
OrvyPose resolvePose(const MascotPack& pack, OrvyPose selected);

// The user's Downloads folder (the XDG download directory on Linux).
QString downloadsFolder();
// Where share images go: the Downloads folder unless another folder was set
// (an empty text returns to the Downloads folder).
QString shareImageFolder();
void setShareImageFolder(const QString& folder);
// Writes png into folder as "orvane_grind_<ms>.png", or with "_2", "_3" … added
// when that name is taken: an existing file is never replaced. The folder is
// not created. Returns the path; throws AppError when nothing could be written.
QString writeShareImage(const QByteArray& png, const QString& folder, qint64 nowMs);

}  // namespace share
}  // namespace orv
