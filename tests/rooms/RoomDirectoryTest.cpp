// The public list of the rooms tab: the filter, the category containment, the
// three sort orders and the card's figures.
#include <gtest/gtest.h>

#include "rooms/RoomDirectory.h"
#include "support/FakeClock.h"

using namespace orv;
using cloud::Map;

namespace {

// Wednesday 2026-03-11, 10:00 in UTC+1.
const QTimeZone kDirectoryZone(3600);
// A fixed instant in a fixed zone keeps day keys and weekday names independent of the machine. The
// zone has to be defined above this line, because objects in one source file are initialised in
// order.
const qint64 kDirectoryNow = QDateTime(QDate(2026, 3, 11), QTime(10, 0), kDirectoryZone).toMSecsSinceEpoch();
// Builds the key under which presentDays holds a day's count: 0 gives "2026-03-11", 1 gives
// "2026-03-10".
QString directoryKey(int daysBack) { return QDate(2026, 3, 11).addDays(-daysBack).toString("yyyy-MM-dd"); }

// A snapshot made by hand, so the list functions can be tested without a store.
cloud::DocumentSnapshot directoryRoom(const QString& id, Map data) {
  cloud::DocumentSnapshot d;
  d.id = id;
  d.exists = true;
  d.data = std::move(data);
  return d;
}

// Keeps the order of the documents, so one comparison checks both which rooms are listed and how
// they are sorted.
QStringList directoryIds(const std::vector<cloud::DocumentSnapshot>& docs) {
  QStringList ids;
  for (const auto& d : docs) ids << d.id;
  return ids;
}

TEST(RoomDirectory, CategoriesMatchByContainmentOverTheAliases) {
  // Matching ignores case, as "cat prep" shows, and goes through a chip's aliases: "University PG"
  // is no part of "University student (PG)", yet matches it. An unknown chip lists nothing, not
  // even a category spelled the same.
  struct Case {
    const char* chip;
    const char* category;
    bool listed;
  } cases[] = {
      {"All", "", true},
      {"CA", "Chartered accountant (CA)", true},
      {"CA", "CAT", true},  // containment, as the chip row has always listed them
      {"CAT", "cat prep", true},
      {"CAT", "Chartered accountant (CA)", false},
      {"NEET UG", "NEET UG aspirant", true},
      {"NEET UG", "NEET PG aspirant", false},
      {"University PG", "University student (PG)", true},
      {"Nonsense", "Nonsense", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesCategory(c.chip, c.category), c.listed) << c.chip << " / " << c.category;
  EXPECT_EQ(roomCategoryChips().size(), 14u);
  // The position of "Others" matters further down, where its icon is taken from the back of the
  // list.
  EXPECT_EQ(roomCategoryChips().front().label, QStringLiteral("All"));
  EXPECT_EQ(roomCategoryChips().back().label, QStringLiteral("Others"));
}

TEST(RoomDirectory, TheFilterKeepsMemberRoomsOutAndSearchesNamesOnly) {
  RoomFilter f;
  f.uid = QStringLiteral("me");
  f.joinedRoomIds = {QStringLiteral("JOIN01")};
  f.savedRoomIds = {QStringLiteral("SAVE01")};
  const Map owls{{"name", "Night Owls"}, {"category", "UPSC"}, {"description", "deep focus"}};
  EXPECT_TRUE(matchesRoomFilter(owls, "ROOM01", f));
  // Joined and saved rooms are left out by id, although the same data passes as ROOM01.
  EXPECT_FALSE(matchesRoomFilter(owls, "JOIN01", f));
  EXPECT_FALSE(matchesRoomFilter(owls, "SAVE01", f));
  f.searchText = QStringLiteral("owls");
  EXPECT_TRUE(matchesRoomFilter(owls, "ROOM01", f));
  f.searchText = QStringLiteral("night ");  // not trimmed: the blank must follow the word
  EXPECT_TRUE(matchesRoomFilter(owls, "ROOM01", f));
  f.searchText = QStringLiteral("owls ");
  EXPECT_FALSE(matchesRoomFilter(owls, "ROOM01", f));
  f.searchText = QStringLiteral("deep");  // the description is not searched
  EXPECT_FALSE(matchesRoomFilter(owls, "ROOM01", f));
  // Cleared so that the refusal below can come from the category alone.
  f.searchText.clear();
  f.selectedCategory = QStringLiteral("JEE");
  EXPECT_FALSE(matchesRoomFilter(owls, "ROOM01", f));
  // The own room stays listed under any category.
  Map own = owls;
  // The room counts as one's own because adminId equals the filter's uid.
  own.set("adminId", "me");
  EXPECT_TRUE(matchesRoomFilter(own, "ROOM02", f));
}

TEST(RoomDirectory, SortOrdersWithTheirTieBreak) {
  FakeClock clock(kDirectoryNow, kDirectoryZone);
  const std::vector<cloud::DocumentSnapshot> docs{
      directoryRoom("OLD", Map{{"totalStudySeconds", 500}, {"createdAt", 1000}}),
      directoryRoom("NEW", Map{{"totalStudySeconds", 500}, {"createdAt", 2000}}),
      directoryRoom("NONE", Map{{"totalStudySeconds", 500}}),
      directoryRoom("TOP", Map{{"totalStudySeconds", 900.7}, {"createdAt", 10}}),
      directoryRoom("ZERO", Map{{"createdAt", 3000}}),
      directoryRoom("FULL", Map{{"participantCount", 1},
                                {"createdAt", 5},
                                {"presentDays", Map{{directoryKey(0), 1}, {directoryKey(1), 1}}}}),
  };
  // A default filter lets all six rooms through, so the expected lists show nothing but the
  // sorting.
  const RoomFilter all;
  // TOP leads with 900.7. NEW, OLD and NONE tie at 500 and follow by creation time, newest first,
  // with the missing date last. ZERO and FULL have no study time and are ordered the same way,
  // 3000 before 5.
  EXPECT_EQ(directoryIds(listedPublicRooms(docs, all, "most_hours", clock)),
            (QStringList{"TOP", "NEW", "OLD", "NONE", "ZERO", "FULL"}));
  // A room without createdAt sorts as the oldest, behind even FULL with its 5.
  EXPECT_EQ(directoryIds(listedPublicRooms(docs, all, "newest", clock)),
            (QStringList{"ZERO", "NEW", "OLD", "TOP", "FULL", "NONE"}));
  // FULL is the only room with days present, two of seven for its single member. Only the front is
  // compared.
  EXPECT_EQ(directoryIds(listedPublicRooms(docs, all, "attendance", clock)).front(), QStringLiteral("FULL"));
  EXPECT_EQ(roomSortButtonLabel("attendance"), QStringLiteral("Attendance"));
  // An unknown sort key falls back to the label for most hours.
  EXPECT_EQ(roomSortButtonLabel("whatever"), QStringLiteral("Most Hours"));
}

TEST(RoomDirectory, AttendanceOverTheLastSevenLocalDays) {
  FakeClock clock(kDirectoryNow, kDirectoryZone);
  // Today has 2 present and the six days before it 4 each, which makes 26. With 4 participants
  // over 7 days, 28 are possible; 92.86 percent is rounded to 93.
  Map present{{directoryKey(0), 2}};
  for (int n = 1; n <= 6; ++n) present.set(directoryKey(n), 4);
  present.set(directoryKey(7), 4);         // eight days ago: outside the week
  present.set("2026/03/11", 4);            // not a local date key
  Map room{{"participantCount", 4}, {"presentDays", present}};
  EXPECT_EQ(weeklyAttendancePercent(room, clock), 93);  // 26 / 28
  const auto days = dailyAttendance(room, clock);
  ASSERT_EQ(days.size(), 7u);
  // Days run from oldest to newest. Six days before Wednesday 11 March is Thursday the 5th, with 4
  // of 4 present; today has 2 of 4.
  EXPECT_EQ(days.front(), std::make_pair(QStringLiteral("Thu"), 100));
  EXPECT_EQ(days.back(), std::make_pair(QStringLiteral("Today"), 50));
  // Counts outside the possible range are held to 0 to 100 percent: 40 of 4 gives 100 and -3 gives
  // 0. Index 5 is yesterday.
  room.set("presentDays", Map{{directoryKey(0), 40}, {directoryKey(1), -3}});
  EXPECT_EQ(dailyAttendance(room, clock).back().second, 100);
  EXPECT_EQ(dailyAttendance(room, clock)[5].second, 0);
  // With no participants there is nothing to divide by, so the percentages are 0 even though days
  // are still recorded.
  room.set("participantCount", 0);
  EXPECT_EQ(weeklyAttendancePercent(room, clock), 0);
  for (const auto& day : dailyAttendance(room, clock)) EXPECT_EQ(day.second, 0);
}

TEST(RoomDirectory, CardFiguresAndCategoryStyling) {
  // Units are cut off, not rounded: 59 seconds show as "0m" and 3599 as "59m". Exactly zero is
  // written "0h", and 90000 seconds are one day and one hour.
  const std::pair<qint64, const char*> totals[] = {{0, "0h"}, {59, "0m"}, {3599, "59m"}, {3600, "1h"},
                                                   {86400, "1d"}, {90000, "1d 1h"}};
  for (const auto& [s, text] : totals) EXPECT_EQ(formatRoomStudyTotal(s), QString::fromUtf8(text)) << s;
  EXPECT_EQ(shortCategoryLabel("NEET UG aspirant"), QStringLiteral("NEET UG"));
  EXPECT_EQ(shortCategoryLabel("University student (UG)"), QStringLiteral("University UG"));
  EXPECT_EQ(shortCategoryLabel("School Student"), QStringLiteral("School Student"));
  // The label is cut to 16 characters plus the ellipsis, while "School Student" with its 14 stays
  // whole.
  EXPECT_EQ(shortCategoryLabel("Chartered accountant (CA)"), QString::fromUtf8("Chartered accoun…"));
  EXPECT_EQ(categoryColor("CAT"), QColor(0xFFAB40));
  EXPECT_EQ(categoryColor(""), QColor(0x448AFF));
  EXPECT_EQ(categoryColor("NEET PG"), QColor(0x69F0AE));
  // The chip "CA" also lists the category "CAT", but that overlap must not carry over to the
  // icons. The full name and its short form do share one.
  EXPECT_NE(categoryIcon("CAT"), categoryIcon("Chartered accountant (CA)"));
  EXPECT_EQ(categoryIcon("Chartered accountant (CA)"), categoryIcon("CA"));
  EXPECT_NE(categoryIcon(""), roomCategoryChips().back().glyph);  // a general icon, not the chip "Others"'s
  // An empty map shows what the card falls back to when a room document lacks its fields.
  const PublicRoomFields missing = PublicRoomFields::fromMap(Map{});
  EXPECT_EQ(missing.name, QStringLiteral("Unnamed Room"));
  EXPECT_EQ(missing.capacity, 50);
  EXPECT_FALSE(missing.hasPasscode);
  EXPECT_TRUE(PublicRoomFields::fromMap(Map{{"password", "x"}}).hasPasscode);
  FakeClock clock(kDirectoryNow, kDirectoryZone);
  // The date is formed in the clock's zone, not the machine's.
  EXPECT_EQ(roomStartDate(kDirectoryNow, clock), QStringLiteral("11 Mar 2026"));
}

}  // namespace
