#pragma once
// The reading side of the three public study-time boards (daily, weekly,
// monthly): the period key of a board relative to now, the labels the Hall of
// Fame shows, and one board read with the reader's own rank. Entries are the
// stored maps as they are; `rank` is added to the copy of the own entry only.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/cloud/Value.h"

namespace orv {
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}

// The scope texts.
inline const QString kScopeDaily = QStringLiteral("daily");
inline const QString kScopeWeekly = QStringLiteral("weekly");
inline const QString kScopeMonthly = QStringLiteral("monthly");

inline constexpr int kLeaderboardLimit = 100;

struct LeaderboardPeriod {
  QString collection;  // "leaderboard_daily" …
  QString keyField;    // "dateStr" / "weekStr" / "monthStr"
  QString key;         // "2026-03-10" / the Monday / "2026-03"
};

// The board of scope at offset periods from the one holding now (0 = current,
// -1 = previous). Any scope other than daily and weekly reads as monthly.
LeaderboardPeriod leaderboardPeriod(const QString& scope, int offset, const QDateTime& now);
// How far back the Hall of Fame lets the user step: -90 days, -26 weeks, -24 months.
int oldestPeriodOffset(const QString& scope);
// "Today", "Yesterday", "Mar 5"; "This Week", "Last Week", "Week of Mar 2";
// "This Month", "Last Month", "Jan 2026".
QString periodLabel(const QString& scope, int offset, const QDateTime& now);

// A date in English month names whatever the system's locale ("MMM d" -> "Mar 5").
QString formatEnglishDate(QDate date, const char* format);
// Whole hours, "h ", remaining whole minutes, "m": 3725 s read "1h 2m".
QString formatHoursMinutes(qint64 seconds);
// The first of "username", "name", "displayName" that is a text, not blank and
// not "Anonymous" once trimmed; else "Anonymous".
QString displayNameOf(const cloud::Map& entry);
// totalSeconds of an entry (a number truncated to an integer; 0 when missing).
qint64 entrySeconds(const cloud::Map& entry);

struct LeaderboardResult {
  std::vector<cloud::Map> entries;  // up to 100, most seconds first
  std::optional<cloud::Map> own;    // the reader's entry with "rank", when it has one
};

// One board read for uid: the top 100 by totalSeconds and the own entry (from
// the list, else its document with the rank from a count of strictly greater
// totals). nullopt when there is no uid or the read failed; a failure prints
// "Leaderboard error: " and the error; without a store the read fails.
QCoro::Task<std::optional<LeaderboardResult>> loadLeaderboard(QString scope, int offset, QString uid,
                                                              cloud::DocumentStore* store);

// The boards as the signed-in user reads them: the holder the board tabs go
// through (registered in AppContext), so that no widget reaches the store or
// the account service.
class LeaderboardReader : public QObject {
  Q_OBJECT
 public:
  // Neither is owned; null (no cloud): nobody is signed in and reads fail.
  LeaderboardReader(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent = nullptr);
  // The signed-in user's uid, empty when signed out.
  QString signedInUid() const;
  // loadLeaderboard for uid on this reader's store.
  QCoro::Task<std::optional<LeaderboardResult>> read(QString scope, int offset, QString uid) const;

 private:
  QPointer<cloud::DocumentStore> store_;
  QPointer<auth::AuthService> auth_;
};

// What the board list shows for n entries (n = entries read).
struct BoardLayout {
  int shown = 0;    // n with showAll, else at most 25
  int podium = 0;   // min(n, 3)
  int rows = 0;     // entry rows under the podium or early-leaders card
  bool seeMore = false;
};
BoardLayout boardLayout(int entryCount, bool showAll);
inline constexpr int kBoardFirstPage = 25;

}  // namespace orv
