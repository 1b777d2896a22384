// Reading the boards: period keys and labels, names, the own rank from the
// list or from the count, and what the board tab shows for a result.
#include "ProgressionFixture.h"
#include "common/Diagnostics.h"
#include "common/ui/Widgets.h"
#include "progression/Leaderboards.h"
#include "progression/ui/LeaderboardTab.h"

using namespace orv;
using namespace orv::test;

namespace {

// An empty name falls back to the uid, so the name field is filled in every entry.
cloud::Map entry(const QString& uid, qint64 seconds, const QString& name = QString()) {
  cloud::Map m;
  m.set(QStringLiteral("uid"), uid);
  m.set(QStringLiteral("name"), name.isEmpty() ? uid : name);
  m.set(QStringLiteral("totalSeconds"), seconds);
  return m;
}

// Builds entries already in board order: u1 has 100000 seconds, u2 99990, u100 99010. The entry at
// index i therefore has rank i + 1.
std::vector<cloud::Map> entries(int n) {
  std::vector<cloud::Map> out;
  for (int i = 0; i < n; ++i) out.push_back(entry(QStringLiteral("u%1").arg(i + 1), 100000 - i * 10));
  return out;
}

class LeaderboardTest : public ProgressionFixture {
 protected:
  // Writes uid's daily entry for the key as that user (through the access rules).
  // An entry without a total (which the rules refuse from clients) stands for
  // one an older client left: the back end's own store lays it out.
  void writeDaily(const QString& uid, const QString& day, std::optional<qint64> seconds) {
    cloud::Map data = entry(uid, seconds.value_or(0));
    if (!seconds) data.remove(QStringLiteral("totalSeconds"));
    data.set(QStringLiteral("dateStr"), day);
    // The document id joins key and user, as in 2026-03-10_user0, so a user has one entry per day
    // and a second write merges into it.
    const QString path = QStringLiteral("leaderboard_daily/") + day + QLatin1Char('_') + uid;
    if (!seconds) {
      await(backEndStore().setMerge(path, data));
      return;
    }
    await(secondClient(uid).setMerge(path, data));
  }
};

}  // namespace

TEST(LeaderboardPeriods, KeysAndLabels) {
  // A fixed time near the start of a year, so that small negative offsets already cross into
  // December.
  const QDateTime wednesday = localTime(2026, 1, 14, 10);  // a Wednesday in January
  struct Case {
    QString scope;
    int offset;
    QString collection, field, key, label;
  };
  // Weekly keys are the date of the week's Monday: from Wednesday 14 January, offset 0 gives 12
  // January and -2 goes 14 days further back to 29 December. Monthly offset -13 lands in December
  // 2024, where the label needs the year because the same month can occur twice within the allowed
  // range.
  const Case cases[] = {
      {kScopeDaily, 0, "leaderboard_daily", "dateStr", "2026-01-14", "Today"},
      {kScopeDaily, -1, "leaderboard_daily", "dateStr", "2026-01-13", "Yesterday"},
      {kScopeDaily, -20, "leaderboard_daily", "dateStr", "2025-12-25", "Dec 25"},
      {kScopeWeekly, 0, "leaderboard_weekly", "weekStr", "2026-01-12", "This Week"},
      {kScopeWeekly, -1, "leaderboard_weekly", "weekStr", "2026-01-05", "Last Week"},
      {kScopeWeekly, -2, "leaderboard_weekly", "weekStr", "2025-12-29", "Week of Dec 29"},
      {kScopeMonthly, 0, "leaderboard_monthly", "monthStr", "2026-01", "This Month"},
      {kScopeMonthly, -1, "leaderboard_monthly", "monthStr", "2025-12", "Last Month"},
      {kScopeMonthly, -13, "leaderboard_monthly", "monthStr", "2024-12", "Dec 2024"},
  };
  for (const Case& c : cases) {
    const LeaderboardPeriod p = leaderboardPeriod(c.scope, c.offset, wednesday);
    EXPECT_EQ(p.collection, c.collection) << c.scope.toStdString() << c.offset;
    EXPECT_EQ(p.keyField, c.field);
    EXPECT_EQ(p.key, c.key) << c.scope.toStdString() << c.offset;
    EXPECT_EQ(periodLabel(c.scope, c.offset, wednesday), c.label) << c.scope.toStdString() << c.offset;
  }
  // A Sunday belongs to the week of the Monday six days earlier.
  EXPECT_EQ(leaderboardPeriod(kScopeWeekly, 0, localTime(2026, 1, 18, 23)).key, QStringLiteral("2026-01-12"));
  // Limits are negative offsets, counted in the scope's own unit: 90 days, 26 weeks, 24 months.
  EXPECT_EQ(oldestPeriodOffset(kScopeDaily), -90);
  EXPECT_EQ(oldestPeriodOffset(kScopeWeekly), -26);
  EXPECT_EQ(oldestPeriodOffset(kScopeMonthly), -24);
}

TEST(LeaderboardPeriods, NamesTimesAndLayout) {
  // Seconds are cut off, not rounded: 3725 is one hour and 125 seconds, which leaves 2 minutes,
  // and 59 seconds shows as no minutes.
  EXPECT_EQ(formatHoursMinutes(3725), QStringLiteral("1h 2m"));
  EXPECT_EQ(formatHoursMinutes(59), QStringLiteral("0h 0m"));
  cloud::Map m;
  m.set(QStringLiteral("username"), QStringLiteral("Anonymous"));
  m.set(QStringLiteral("name"), QStringLiteral("  Mira  "));
  // The name field wins over username and loses its outer spaces.
  EXPECT_EQ(displayNameOf(m), QStringLiteral("Mira"));
  m.set(QStringLiteral("name"), QStringLiteral("   "));
  // A number where text belongs, next to a name of spaces only: both must be passed over without
  // an error.
  m.set(QStringLiteral("displayName"), 42);
  EXPECT_EQ(displayNameOf(m), QStringLiteral("Anonymous"));

  struct Case {
    int n;
    bool showAll;
    int shown, podium, rows;
    bool seeMore;
  };
  // Shown entries split into a podium of up to three and the rows below it, so podium plus rows
  // equals shown. The cases sit on both sides of the limit of 25: with 26 entries the collapsed
  // board shows 3 + 22 and offers the rest, and the expanded one shows 3 + 23 with nothing more to
  // offer.
  for (const Case& c : {Case{0, false, 0, 0, 0, false}, Case{1, false, 1, 1, 0, false}, Case{3, false, 3, 3, 0, false},
                        Case{25, false, 25, 3, 22, false}, Case{26, false, 25, 3, 22, true},
                        Case{26, true, 26, 3, 23, false}, Case{100, true, 100, 3, 97, false}}) {
    const BoardLayout l = boardLayout(c.n, c.showAll);
    EXPECT_EQ(l.shown, c.shown) << c.n;
    EXPECT_EQ(l.podium, c.podium) << c.n;
    EXPECT_EQ(l.rows, c.rows) << c.n;
    EXPECT_EQ(l.seeMore, c.seeMore) << c.n;
  }
}

TEST_F(LeaderboardTest, ReadsTheBoardInOrderWithTheOwnRank) {
  // The clock decides which key an offset means: here 0 must select 2026-03-10 and -1 the day
  // before.
  clock_->setNow(localTime(2026, 3, 10, 12));
  const QString day = QStringLiteral("2026-03-10");
  // Deliberately unsorted, indexed by user number. In descending order they run 7000, 6000, 5000,
  // 4000, 900, 300, which puts user0 with 900 in fifth place.
  const qint64 totals[] = {900, 5000, 300, 7000, 4000, 6000};
  for (int i = 0; i < 6; ++i) writeDaily(QStringLiteral("user%1").arg(i), day, totals[i]);
  // Larger than any total of the day, so it would lead today's board if entries of other days
  // leaked in.
  writeDaily(QStringLiteral("yesterday"), QStringLiteral("2026-03-09"), 86000);
  signIn(QStringLiteral("user0"));
  const auto result = await(loadLeaderboard(kScopeDaily, 0, QStringLiteral("user0"), &store()));
  ASSERT_TRUE(result);
  QStringList order;
  for (const cloud::Map& e : result->entries) order << e.value(QStringLiteral("uid")).toString();
  EXPECT_EQ(order.join(','), QStringLiteral("user3,user5,user1,user4,user0,user2"));
  ASSERT_TRUE(result->own);
  EXPECT_EQ(result->own->value(QStringLiteral("rank")).toInt(), 5);
  // Yesterday's board holds only its own entry.
  const auto yesterday = await(loadLeaderboard(kScopeDaily, -1, QStringLiteral("user0"), &store()));
  ASSERT_TRUE(yesterday);
  EXPECT_EQ(yesterday->entries.size(), 1u);
  // The load succeeded, but user0 wrote nothing for that day, so there is no own entry.
  EXPECT_FALSE(yesterday->own);
}

TEST_F(LeaderboardTest, RankOutsideTheTopHundredComesFromTheCount) {
  clock_->setNow(localTime(2026, 3, 10, 12));
  const QString day = QStringLiteral("2026-03-10");
  // Totals run from 10000 to 10149. The board returns 100 entries, so the users written next, with
  // 500 or no total, fall outside it and their rank cannot be read from the list.
  for (int i = 0; i < 150; ++i) writeDaily(QStringLiteral("top%1").arg(i), day, 10000 + i);
  writeDaily(QStringLiteral("same"), day, 500);
  writeDaily(QStringLiteral("me"), day, 500);
  writeDaily(QStringLiteral("nosum"), day, std::nullopt);
  signIn(QStringLiteral("me"));  // boards are read by signed-in users
  const auto result = await(loadLeaderboard(kScopeDaily, 0, QStringLiteral("me"), &store()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries.size(), 100u);
  ASSERT_TRUE(result->own);
  // 150 users have more than 500 seconds, so the rank is 150 + 1. The user with the same total
  // does not push it to 152.
  EXPECT_EQ(result->own->value(QStringLiteral("rank")).toInt(), 151);  // equal totals share the rank
  const auto none = await(loadLeaderboard(kScopeDaily, 0, QStringLiteral("nobody"), &store()));
  ASSERT_TRUE(none);
  // A user without an entry still gets the board, only without an own row.
  EXPECT_FALSE(none->own);
  // An entry without totalSeconds counts 0: below everyone with a total.
  const auto zero = await(loadLeaderboard(kScopeDaily, 0, QStringLiteral("nosum"), &store()));
  // Above a total of 0 stand the 150 top users and the two with 500, so the rank is 152 + 1.
  EXPECT_EQ(zero->own->value(QStringLiteral("rank")).toInt(), 153);
}

TEST_F(LeaderboardTest, AFailedReadPrintsOneLineAndReturnsNothing) {
  DiagnosticsCapture capture;
  // A null store must yield an empty result and a printed line, not a crash.
  EXPECT_FALSE(await(loadLeaderboard(kScopeDaily, 0, QStringLiteral("me"), nullptr)));  // no cloud
  EXPECT_TRUE(capture.containsPrefix(QStringLiteral("Leaderboard error: ")));
  // The store works here; the empty uid alone makes the result empty.
  EXPECT_FALSE(await(loadLeaderboard(kScopeDaily, 0, QString(), &store())));  // signed out: nothing
}

TEST_F(LeaderboardTest, TabShowsPodiumRowsSeeMoreAndThePinnedOwnRow) {
  signInUser(QStringLiteral("u30"));
  auto* tab = new LeaderboardPeriodTab(&context_->leaderboards(), kScopeDaily, nullptr, false);
  show(tab);
  LeaderboardResult r;
  r.entries = entries(100);
  // Index 29 is u30, the signed-in user. The rank is set on the own entry only; the listed entries
  // carry none.
  cloud::Map own = r.entries[29];
  own.set(QStringLiteral("rank"), 30);
  r.own = own;
  tab->applyResult(r);
  // Collapsed, the tab shows 25 of 100 entries: ranks 1 to 3 on the podium and 4 to 25 as rows,
  // which makes 22.
  ASSERT_EQ(tab->shownRowRanks().size(), 22u);
  EXPECT_EQ(tab->shownRowRanks().front(), 4);
  EXPECT_EQ(tab->shownRowRanks().back(), 25);
  EXPECT_TRUE(find<QWidget>(QStringLiteral("podiumCard")));
  EXPECT_TRUE(find<QWidget>(QStringLiteral("seeMore")));
  // Rank 30 lies below the last visible row, so the own row is pinned.
  EXPECT_EQ(tab->pinnedRank(), 30);
  tab->pressSeeMore();
  EXPECT_EQ(tab->shownRowRanks().size(), 97u);
  EXPECT_FALSE(tab->pinnedRank());  // rank 30 is in the list now
  // A user outside the top 100.
  own.set(QStringLiteral("rank"), 151);
  r.own = own;
  tab->applyResult(r);
  // Rank 151 is not among the 100 entries, so it is pinned whether or not the list is expanded.
  EXPECT_EQ(tab->pinnedRank(), 151);
}

TEST_F(LeaderboardTest, TabShowsEarlyLeadersAndEmptyPeriods) {
  auto* tab = new LeaderboardPeriodTab(&context_->leaderboards(), kScopeDaily, nullptr, false);
  show(tab);
  LeaderboardResult r;
  tab->applyResult(r);
  // Searches anew on each call, so it sees the widgets as they are after the latest applyResult. A
  // missing widget gives an empty string, which fails the comparison instead of crashing.
  auto text = [&](const QString& name) {
    auto* w = find<ui::TextBlock>(name);
    return w ? w->text() : QString();
  };
  EXPECT_EQ(text(QStringLiteral("emptyMessage")), QStringLiteral("No data yet for this period."));
  EXPECT_EQ(text(QStringLiteral("emptyHint")), QStringLiteral("Study today to appear on the board!"));
  // One step back, the message names the period, and the hint about studying today must go because
  // it can no longer change that board.
  tab->previousPeriod();
  tab->applyResult(r);
  EXPECT_EQ(text(QStringLiteral("emptyMessage")), QStringLiteral("No data for Yesterday."));
  EXPECT_FALSE(find<QWidget>(QStringLiteral("emptyHint")));
  // Two entries do not fill the three podium places, so the early leaders card appears and there
  // are no rows.
  r.entries = entries(2);
  tab->applyResult(r);
  EXPECT_TRUE(find<QWidget>(QStringLiteral("earlyLeadersCard")));
  EXPECT_TRUE(tab->shownRowRanks().empty());
  // The arrows stop at the oldest period and at the current one.
  for (int i = 0; i < 200; ++i) tab->previousPeriod();
  // 200 steps are more than the 90 allowed, so the offset must have been held at the limit.
  EXPECT_EQ(tab->periodOffset(), -90);
  for (int i = 0; i < 200; ++i) tab->nextPeriod();
  EXPECT_EQ(tab->periodOffset(), 0);
}
