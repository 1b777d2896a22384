// Rules of the leaderboards and the mascot catalogue. How to add a
// collection: AccessRules.h.
#include <QDate>
#include <limits>

#include "platform/backend/AccessRules.h"
#include "platform/backend/LeaderboardGate.h"

namespace orv::backend {

namespace {

constexpr qint64 kDaySeconds = 86400;

struct Period {
  QDate first;  // the period's first local day
  qint64 lengthSeconds = 0;
};

struct Board {
  const char* collection;
  const char* keyField;  // the period's key inside the entry
  // The period a key names, nullopt when the key is not one.
  std::optional<Period> (*period)(const QString& key);
};

std::optional<Period> dayPeriod(const QString& key) {
  const QDate day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return Period{day, kDaySeconds};
}

std::optional<Period> weekPeriod(const QString& key) {
  const QDate monday = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
  if (!monday.isValid() || monday.dayOfWeek() != Qt::Monday) return std::nullopt;
  return Period{monday, 7 * kDaySeconds};
}

std::optional<Period> monthPeriod(const QString& key) {
  const QDate first = QDate::fromString(key + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
  if (key.size() != 7 || !first.isValid()) return std::nullopt;
  return Period{first, first.daysInMonth() * kDaySeconds};
}

const Board kBoards[] = {
    {"leaderboard_daily", "dateStr", dayPeriod},
    {"leaderboard_weekly", "weekStr", weekPeriod},
    {"leaderboard_monthly", "monthStr", monthPeriod},
};

// An entry's id is "{period key}_{uid}": only that user writes it, and only
// with a full (not anonymous) account.
bool ownsEntry(const RuleRequest& r) {
  return r.signedIn() && !r.isAnonymous() && r.param(QStringLiteral("id")).endsWith(QLatin1Char('_') + r.uid());
}

// A written entry is the caller's own, for the period its id names, with a
// total the period can hold and a name that is no other user's username.
Refusal checkEntry(const Board& board, const RuleRequest& r) {
  const cloud::Map& e = r.after();
  const QString keyField = QLatin1String(board.keyField);
  static const QStringList known = {QStringLiteral("uid"),          QStringLiteral("name"),       QStringLiteral("photoUrl"),
                                    QStringLiteral("totalSeconds"), QStringLiteral("appVersion"), QStringLiteral("timestamp"),
                                    QStringLiteral("category")};
  for (const auto& [field, value] : e)
    if (field != keyField && !known.contains(field)) return QStringLiteral("a leaderboard entry has no field %1").arg(field);
  if (e.value(QStringLiteral("uid")).toString() != r.uid()) return QStringLiteral("the entry's uid must be the caller's");
  const QString key = e.value(keyField).toString();
  const std::optional<Period> period = board.period(key);
  if (!period || r.param(QStringLiteral("id")) != key + QLatin1Char('_') + r.uid())
    return QStringLiteral("the entry's %1 must name the period of its id").arg(keyField);
  // Seconds since the period began where it begins first (UTC+14); it has
  // ended everywhere 28 hours after its length (UTC-14), and the closing
  // period's entry is written at the rollover: a day later at the most.
  const qint64 elapsed = periodSecondsSoFar(period->first, std::numeric_limits<qint64>::max() / 2, r.nowMs());
  if (elapsed <= 0) return QStringLiteral("no entry for a period that has not begun");
  if (elapsed > period->lengthSeconds + 28 * 3600 + kDaySeconds) return QStringLiteral("no entry for a period that is over");
  const qint64 most = std::min(elapsed, period->lengthSeconds);
  const cloud::Value& total = e.value(QStringLiteral("totalSeconds"));
  if (!total.isInt() || *total.asInt() < 0 || *total.asInt() > most)
    return QStringLiteral("totalSeconds must be a whole number from 0 to %1").arg(most);
  // Below the admins' version gate (or untagged while there is one), an entry stays off the board.
  if (const std::optional<cloud::Map> config = r.get(QStringLiteral("config/app"))) {
    const cloud::Value& gate = config->value(QStringLiteral("minLeaderboardVersion"));
    const cloud::Value& version = e.value(QStringLiteral("appVersion"));
    if (gate.isString() && appVersionBelow(version.isString() ? version.toString() : QString(), gate.toString()))
      return QStringLiteral("entries of apps below version %1 are not accepted").arg(gate.toString().trimmed());
  }
  const cloud::Value& name = e.value(QStringLiteral("name"));
  if (!name.isNull()) {
    if (!name.isString() || name.toString().size() > 100) return QStringLiteral("the entry's name must be a text of at most 100 characters");
    const QString reserved = name.toString().trimmed().toLower();
    if (cloud::isValidDocumentId(reserved)) {
      const std::optional<cloud::Map> holder = r.get(QStringLiteral("usernames/") + reserved);
      if (holder && holder->value(QStringLiteral("uid")).toString() != r.uid())
        return QStringLiteral("the entry's name is another user's username");
    }
  }
  return std::nullopt;
}

}  // namespace

void addProgressionRules(RuleSet& rules) {
  for (const Board& board : kBoards) {
    const QString path = QLatin1String(board.collection) + QStringLiteral("/{id}");
    rules.allow(path, ops::Read, when::signedIn);
    rules.allow(path, ops::Write, ownsEntry);
    rules.require(path, ops::Create | ops::Update, [&board](const RuleRequest& r) { return checkEntry(board, r); });
  }
  // The mascot packs on sale: everyone signed in browses them, admins edit them.
  rules.allow(QStringLiteral("orvyPacks/{id}"), ops::Read, when::signedIn);
  rules.allow(QStringLiteral("orvyPacks/{id}"), ops::Write, when::admin);
}

}  // namespace orv::backend
