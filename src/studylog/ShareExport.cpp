/*
 * Builds the texts, numbers and subject rows used when study results are shared, and stores the
 * finished image. Captions, durations, streak, rows and pose choice depend only on their
 * arguments. The folder override is the one piece of shared state, kept for the whole process;
 * shareImageFolder applies it, while writeShareImage uses just the folder it is given and reports
 * failure by throwing AppError.
 */
#include "studylog/ShareExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include "common/Errors.h"

namespace orv::share {

// Seconds are cut off, not rounded: 59 gives "0m", 3600 gives "1h 0m" and 7500 gives "2h 5m".
// Negative input counts as 0.
QString formatCardDuration(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  const qint64 h = seconds / 3600, m = (seconds % 3600) / 60;
  return h == 0 ? QStringLiteral("%1m").arg(m) : QStringLiteral("%1h %2m").arg(h).arg(m);
}

QString hoursAndMinutes(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString poseLabel(OrvyPose pose) {
  switch (pose) {
    case OrvyPose::normal: return QStringLiteral("Normal");
    case OrvyPose::studying: return QStringLiteral("Study");
    case OrvyPose::sleeping: return QStringLiteral("Sleep");
    case OrvyPose::fire: return QStringLiteral("Fire");
    case OrvyPose::phone: return QStringLiteral("Phone");
    case OrvyPose::exhausted: return QStringLiteral("Tired");
    case OrvyPose::achieved: return QStringLiteral("Win!");
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new pose has no label.
  return QString();
}

QString dailyCaption(qint64 focusedSeconds, QDate day, QDate today) {
  // The month name is English whatever the system language, to match the rest of the caption.
  const QString when = day == today ? QStringLiteral("today")
                                    : QStringLiteral("on ") + QLocale(QLocale::English).toString(day, QStringLiteral("MMM d"));
  return QStringLiteral("🔥 %1h %2m of focused study %3! Study with me on Orvane 📚 #OrvaneGrind #StudyWithMe")
      .arg(focusedSeconds / 3600)
      .arg((focusedSeconds % 3600) / 60)
      .arg(when);
}

QString weeklyCaption(double totalHours, qint64 mcqs, qint64 cards) {
  QString text = QStringLiteral("📅 ") + QString::number(totalHours, 'f', 1) + QStringLiteral("h studied this week on Orvane!");
  // Counts below 1 leave their sentence out, so a week without questions or cards shows the hours
  // alone.
  if (mcqs >= 1) text += QStringLiteral(" %1 MCQs practiced.").arg(mcqs);
  if (cards >= 1) text += QStringLiteral(" %1 cards reviewed.").arg(cards);
  return text + QStringLiteral(" #OrvaneGrind #WeeklyWrap");
}

QString monthlyCaption(qint64 totalSeconds, QDate month, int studyDays, int bestStreak, qint64 mcqs, qint64 cards) {
  // 45000 seconds come out as "12h 30m"; the hours are not split into days.
  QString text = QStringLiteral("🗓️ %1h %2m studied in %3! %4 study days · %5🔥 streak")
                     .arg(totalSeconds / 3600)
                     .arg((totalSeconds % 3600) / 60)
                     .arg(QLocale(QLocale::English).toString(month, QStringLiteral("MMMM")))
                     .arg(studyDays)
                     .arg(bestStreak);
  if (mcqs >= 1) text += QStringLiteral(" · %1 MCQs").arg(mcqs);
  if (cards >= 1) text += QStringLiteral(" · %1 Cards").arg(cards);
  return text + QStringLiteral(". #OrvaneGrind");
}

int dailyShareStreak(QDate day, QDate today, qint64 focusedSeconds, const std::function<qint64(QDate)>& dayTotal) {
  // The focused seconds can only make today itself count; earlier days are judged by dayTotal
  // alone.
  const bool counts = dayTotal(day) >= 3600 || (day == today && focusedSeconds >= 3600);
  if (!counts) return 0;
  int streak = 1;
  // Stops at the first day under an hour: 4000 for the day, then 3600 and 3599 going back, gives
  // 2. dayTotal must therefore fall below 3600 for some earlier day, or the loop would not end.
  for (QDate d = day.addDays(-1); dayTotal(d) >= 3600; d = d.addDays(-1)) ++streak;
  return streak;
}

QList<CardSubjectRow> topSubjects(const QList<QPair<QString, double>>& seconds, const QList<Subject>& subjects,
                                  int limit, bool dropTrackers) {
  QList<CardSubjectRow> rows;
  for (const auto& [id, secs] : seconds) {
    if (secs <= 0) continue;
    if (dropTrackers && (id == trackers::kRunning || id == trackers::kWorkout)) continue;
    // Stands in when no known subject has this id; the loop below replaces it at the first match.
    Subject s{id, id, 0xFF888888, false};
    for (const auto& known : subjects)
      if (known.id == id) {
        s = known;
        break;
      }
    rows.append({s, secs});
  }
  // Sorted before the cut, so the largest rows survive it; equal times keep their incoming order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

QList<OrvyPose> availablePoses(const MascotPack& pack) {
  QList<OrvyPose> out;
  for (OrvyPose p : kAllOrvyPoses)
    if (pack.hasPose(p)) out.append(p);
  return out;
}

OrvyPose resolvePose(const MascotPack& pack, OrvyPose selected) {
  const QList<OrvyPose> poses = availablePoses(pack);
  // The selection stays both when it is available and when there is nothing to choose from.
  if (poses.isEmpty() || poses.contains(selected)) return selected;
  return poses.first();
}

QString downloadsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

namespace {
// A function-local static is built at first use, so it does not depend on the initialization order
// of other globals.
QString& folderOverride() {
  static QString folder;
  return folder;
}
}  // namespace

QString shareImageFolder() { return folderOverride().isEmpty() ? downloadsFolder() : folderOverride(); }
void setShareImageFolder(const QString& folder) { folderOverride() = folder; }

QString writeShareImage(const QByteArray& png, const QString& folder, qint64 nowMs) {
  if (folder.isEmpty()) throw AppError(QStringLiteral("No Downloads folder is known."));
  const QDir dir(folder);
  if (!dir.exists()) throw AppError(QStringLiteral("The folder %1 does not exist.").arg(folder));
  const QString base = QStringLiteral("orvane_grind_%1").arg(nowMs);
  // Tries at most 999 names: the plain one, then "_2" up to "_999".
  for (int n = 1; n < 1000; ++n) {
    const QString path = dir.filePath(n == 1 ? base + QStringLiteral(".png") : base + QStringLiteral("_%1.png").arg(n));
    QFile file(path);
    if (file.exists()) continue;
    // NewOnly: the open fails instead of replacing a file that appeared meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // A file that exists now means the name was taken between the check and the open, so the
      // next name is tried; other failures are reported.
      if (file.exists()) continue;
      throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    // flush is checked too, because buffered data may fail only when it reaches the file.
    if (file.write(png) != png.size() || !file.flush()) {
      // Read before close and remove, which can reset the error text. Removing the file leaves no
      // partial image behind.
      const QString error = file.errorString();
      file.close();
      file.remove();
      throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, error));
    }
    file.close();
    return path;
  }
  throw AppError(QStringLiteral("Too many images named %1 in %2.").arg(base, folder));
}

}  // namespace orv::share
