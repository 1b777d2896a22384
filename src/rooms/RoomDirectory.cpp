/*
 * Turns room documents into the sorted public list and the texts and figures on its cards. For a
 * delivery, listedPublicRooms drops rooms through matchesRoomFilter and orders the rest with
 * compareRooms, which uses the same weekly attendance figure as the card. Small field readers
 * replace missing or wrongly typed values with defaults, so an incomplete document still gives a
 * usable card. Day figures depend on the Clock passed in, and no state is kept between calls apart
 * from constant tables built on first use.
 */
#include "rooms/RoomDirectory.h"

#include <algorithm>
#include <cmath>

#include "common/Clock.h"

namespace orv {

using cloud::Map;

// The labels also serve as keys: categoryAliases and categoryIcon look them up by exact text, so a
// label changed here must be changed there too. The table is static, so the returned reference
// stays valid.
const std::vector<RoomCategoryChip>& roomCategoryChips() {
  static const std::vector<RoomCategoryChip> chips{
      {QStringLiteral("All"), QString::fromUtf8("◎")},
      {QStringLiteral("NEET UG"), QString::fromUtf8("🩺")},
      {QStringLiteral("NEET PG"), QString::fromUtf8("⚕️")},
      {QStringLiteral("JEE"), QString::fromUtf8("⚙️")},
      {QStringLiteral("CA"), QString::fromUtf8("📊")},
      {QStringLiteral("UPSC"), QString::fromUtf8("🏛️")},
      {QStringLiteral("GATE"), QString::fromUtf8("🛠️")},
      {QStringLiteral("CAT"), QString::fromUtf8("📈")},
      {QStringLiteral("School"), QString::fromUtf8("🎒")},
      {QStringLiteral("10th"), QString::fromUtf8("📘")},
      {QStringLiteral("12th"), QString::fromUtf8("📗")},
      {QStringLiteral("University UG"), QString::fromUtf8("🎓")},
      {QStringLiteral("University PG"), QString::fromUtf8("📜")},
      {QStringLiteral("Others"), QString::fromUtf8("✦")},
  };
  return chips;
}

// Longer texts that contain the short label would match without an entry of their own, but
// "University student (UG)" does not contain "University UG", so both forms are needed. An unknown
// chip gives an empty list.
QStringList categoryAliases(const QString& chip) {
  static const QMap<QString, QStringList> aliases{
      {QStringLiteral("NEET UG"), {QStringLiteral("NEET UG aspirant"), QStringLiteral("NEET UG")}},
      {QStringLiteral("NEET PG"), {QStringLiteral("NEET PG aspirant"), QStringLiteral("NEET PG")}},
      {QStringLiteral("JEE"), {QStringLiteral("JEE aspirant"), QStringLiteral("JEE")}},
      {QStringLiteral("CA"), {QStringLiteral("Chartered accountant (CA)"), QStringLiteral("CA")}},
      {QStringLiteral("UPSC"), {QStringLiteral("UPSC")}},
      {QStringLiteral("GATE"), {QStringLiteral("GATE")}},
      {QStringLiteral("CAT"), {QStringLiteral("CAT")}},
      {QStringLiteral("School"), {QStringLiteral("School Student"), QStringLiteral("School")}},
      {QStringLiteral("10th"), {QStringLiteral("10th Standard"), QStringLiteral("10th")}},
      {QStringLiteral("12th"), {QStringLiteral("12th Standard"), QStringLiteral("12th")}},
      {QStringLiteral("University UG"), {QStringLiteral("University student (UG)"), QStringLiteral("University UG")}},
      {QStringLiteral("University PG"), {QStringLiteral("University student (PG)"), QStringLiteral("University PG")}},
      {QStringLiteral("Others"), {QStringLiteral("Others")}},
  };
  return aliases.value(chip);
}

// The alias must occur inside the room's category, ignoring case: the chip "JEE" accepts "JEE
// aspirant". A room with an empty category is listed only under "All", and an unknown chip lists
// nothing.
bool matchesCategory(const QString& selectedChip, const QString& category) {
  if (selectedChip == QLatin1String("All")) return true;
  const QStringList aliases = categoryAliases(selectedChip);
  if (aliases.isEmpty()) return false;
  const QString lower = category.toLower();
  return std::any_of(aliases.begin(), aliases.end(), [&](const QString& a) { return lower.contains(a.toLower()); });
}

// The mode texts are compared literally in compareRooms and roomSortButtonLabel. "newest" has no
// branch of its own in compareRooms, because creation time is the tie-break there.
const std::vector<RoomSortOption>& roomSortOptions() {
  static const std::vector<RoomSortOption> options{
      {QStringLiteral("most_hours"), QStringLiteral("Most Study Hours"), QStringLiteral("Most Hours")},
      {QStringLiteral("attendance"), QStringLiteral("Attendance (Weekly)"), QStringLiteral("Attendance")},
      {QStringLiteral("newest"), QStringLiteral("Newly Created"), QStringLiteral("Newest")},
  };
  return options;
}

// Any mode other than the two tested gets the "Most Hours" label.
QString roomSortButtonLabel(const QString& mode) {
  if (mode == QLatin1String("attendance")) return QStringLiteral("Attendance");
  if (mode == QLatin1String("newest")) return QStringLiteral("Newest");
  return QStringLiteral("Most Hours");
}

namespace {
QString directoryText(const Map& data, const QString& field) {
  const cloud::Value& v = data.value(field);
  return v.isString() ? v.toString() : QString();
}
// The fallback covers a missing field and a value that is not a number, such as a text "50".
qint64 directoryNumber(const Map& data, const QString& field, qint64 fallback = 0) {
  const cloud::Value& v = data.value(field);
  return v.isNumber() ? v.toInt(fallback) : fallback;
}
// Rounds first and then clamps: 66.7 becomes 67, and 150, from more present members than counted
// ones, becomes 100. Callers must rule out a division by zero.
int directoryPercent(double value) { return int(std::clamp<double>(std::round(value), 0, 100)); }
// The text must match the keys of presentDays exactly, zero padding included. On 16 Dec 2026 a
// daysBack of 1 gives "2026-12-15".
QString directoryDayKey(const Clock& clock, int daysBack) {
  return clock.toLocal(clock.nowMs() - qint64(daysBack) * 24 * 3600 * 1000).date().toString(QStringLiteral("yyyy-MM-dd"));
}
// presentDays maps a day key to the number of members present. A missing map, a missing day and a
// value that is not a number all count as 0.
qint64 directoryPresent(const Map& data, const QString& key) {
  const cloud::Value& days = data.value(QStringLiteral("presentDays"));
  if (!days.isMap()) return 0;
  const cloud::Value& v = days.map().value(key);
  return v.isNumber() ? v.toInt(0) : 0;
}
}  // namespace

// The user's own room skips the category test, so it stays listed under every chip as long as it
// is neither joined nor saved and its name fits the search.
bool matchesRoomFilter(const Map& data, const QString& id, const RoomFilter& filter) {
  const QString name = directoryText(data, QStringLiteral("name")).toLower();
  const QString category = directoryText(data, QStringLiteral("category"));
  const QString admin = directoryText(data, QStringLiteral("adminId"));
  // The test for an empty uid matters: a room without adminId reads as an empty text and would
  // otherwise equal an unknown user.
  const bool own = !filter.uid.isEmpty() && admin == filter.uid;
  const bool member = filter.savedRoomIds.contains(id) || filter.joinedRoomIds.contains(id);
  if (!own && !member && !matchesCategory(filter.selectedCategory, category)) return false;
  if (filter.joinedRoomIds.contains(id)) return false;
  if (filter.savedRoomIds.contains(id)) return false;
  // Only the name is lower-cased here, so searchText must arrive in lower case. An empty search
  // matches every name, and spaces typed around a word count.
  return name.contains(filter.searchText);
}

// The arguments are passed to cmp swapped, which puts larger values first: with 7200 seconds in a
// and 3600 in b, cmp(3600, 7200) gives -1 and a comes first.
int compareRooms(const Map& a, const Map& b, const QString& sortMode, const Clock& clock) {
  auto cmp = [](qint64 x, qint64 y) { return x < y ? -1 : x > y ? 1 : 0; };
  int primary = 0;
  if (sortMode == QLatin1String("most_hours")) {
    primary = cmp(directoryNumber(b, QStringLiteral("totalStudySeconds")),
                  directoryNumber(a, QStringLiteral("totalStudySeconds")));
  } else if (sortMode == QLatin1String("attendance")) {
    // The percentages are whole numbers, so rooms with close attendance tie and are ordered by
    // creation time.
    primary = cmp(weeklyAttendancePercent(b, clock), weeklyAttendancePercent(a, clock));
  }
  if (primary != 0) return primary;
  // A room without createdAt counts as 0 and so sorts behind the dated ones.
  return cmp(directoryNumber(b, QStringLiteral("createdAt")), directoryNumber(a, QStringLiteral("createdAt")));
}

std::vector<cloud::DocumentSnapshot> listedPublicRooms(const std::vector<cloud::DocumentSnapshot>& docs,
                                                        const RoomFilter& filter, const QString& sortMode,
                                                        const Clock& clock) {
  std::vector<cloud::DocumentSnapshot> listed;
  for (const auto& doc : docs)
    if (matchesRoomFilter(doc.data, doc.id, filter)) listed.push_back(doc);
  // The stable sort keeps rooms that tie on both keys in the order of docs, so they do not swap
  // places between equal deliveries.
  std::stable_sort(listed.begin(), listed.end(), [&](const cloud::DocumentSnapshot& x, const cloud::DocumentSnapshot& y) {
    return compareRooms(x.data, y.data, sortMode, clock) < 0;
  });
  return listed;
}

PublicRoomFields PublicRoomFields::fromMap(const Map& data) {
  PublicRoomFields f;
  // The default name is replaced only by a text, so a missing name shows "Unnamed Room" while an
  // empty one stays empty.
  if (data.value(QStringLiteral("name")).isString()) f.name = data.value(QStringLiteral("name")).toString();
  f.category = directoryText(data, QStringLiteral("category"));
  f.description = directoryText(data, QStringLiteral("description"));
  f.dailyTimeGoal = directoryNumber(data, QStringLiteral("dailyTimeGoal"));
  f.capacity = directoryNumber(data, QStringLiteral("capacity"), 50);
  f.createdAt = directoryNumber(data, QStringLiteral("createdAt"));
  // Either sign is enough: the flag set to true, or a non-empty password field in a document
  // without the flag.
  f.hasPasscode = data.value(QStringLiteral("hasPassword")) == cloud::Value(true) ||
                  !directoryText(data, QStringLiteral("password")).isEmpty();
  f.participantCount = directoryNumber(data, QStringLiteral("participantCount"));
  f.totalStudySeconds = directoryNumber(data, QStringLiteral("totalStudySeconds"));
  return f;
}

// Days without an entry still count in the divisor. With 4 members and 14 presences over the week
// the result is 14 / 28, so 50. A count of 0 or less returns early, which avoids dividing by zero.
int weeklyAttendancePercent(const Map& data, const Clock& clock) {
  const qint64 members = directoryNumber(data, QStringLiteral("participantCount"));
  if (members <= 0) return 0;
  qint64 sum = 0;
  for (int n = 0; n <= 6; ++n) sum += directoryPresent(data, directoryDayKey(clock, n));
  return directoryPercent(double(sum) / double(members * 7) * 100.0);
}

std::vector<std::pair<QString, int>> dailyAttendance(const Map& data, const Clock& clock) {
  static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const qint64 members = directoryNumber(data, QStringLiteral("participantCount"));
  std::vector<std::pair<QString, int>> days;
  // Counts down so that the oldest day comes first. With 3 of 4 members present a day shows 75.
  for (int n = 6; n >= 0; --n) {
    const int percent =
        members <= 0 ? 0 : directoryPercent(double(directoryPresent(data, directoryDayKey(clock, n))) / double(members) * 100.0);
    const QDate date = clock.toLocal(clock.nowMs() - qint64(n) * 24 * 3600 * 1000).date();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one. The date is computed
    // like the day key, so label and figure belong to the same day.
    days.emplace_back(n == 0 ? QStringLiteral("Today") : QString::fromLatin1(weekdays[date.dayOfWeek() - 1]), percent);
  }
  return days;
}

// Remainders are cut, not rounded: 5400 seconds give "1h" and 30 seconds give "0m". From 24 hours
// on days are split off, so 90000 seconds are 25 hours and give "1d 1h". Zero and negative totals
// give "0h".
QString formatRoomStudyTotal(qint64 s) {
  if (s < 1) return QStringLiteral("0h");
  const qint64 hours = s / 3600;
  if (hours < 1) return QString::number(s / 60) + QLatin1Char('m');
  if (hours < 24) return QString::number(hours) + QLatin1Char('h');
  const qint64 days = hours / 24, rest = hours % 24;
  if (rest == 0) return QString::number(days) + QLatin1Char('d');
  return QString::number(days) + QStringLiteral("d ") + QString::number(rest) + QLatin1Char('h');
}

// The replacements are case-sensitive: "University student (UG)" becomes "University UG", while
// "School Student" keeps its capitalised word.
QString shortCategoryLabel(const QString& category) {
  QString s = category;
  s.replace(QStringLiteral(" aspirant"), QString());
  s.replace(QStringLiteral(" student"), QString());
  s.replace(QStringLiteral(" (UG)"), QStringLiteral(" UG"));
  s.replace(QStringLiteral(" (PG)"), QStringLiteral(" PG"));
  // "Chartered accountant (CA)" has 25 characters and becomes "Chartered accoun" plus the
  // ellipsis. A text of exactly 18 is left whole.
  if (s.size() > 18) s = s.left(16) + QString(QChar(0x2026));
  return s;
}

QString categoryIcon(const QString& category) {
  const QString c = category.toLower();
  // Takes the glyph from the chip table, so list and cards show the same one. A label that is not
  // in the table gives an empty text.
  auto chipGlyph = [](const char* label) {
    for (const RoomCategoryChip& chip : roomCategoryChips())
      if (chip.label == QLatin1String(label)) return chip.glyph;
    return QString();
  };
  if (c.contains(QLatin1String("neet ug"))) return chipGlyph("NEET UG");
  if (c.contains(QLatin1String("neet pg"))) return chipGlyph("NEET PG");
  if (c.contains(QLatin1String("jee"))) return chipGlyph("JEE");
  // "cat" contains "ca", so it is excluded here and reaches its own test further down.
  if (c.contains(QLatin1String("ca")) && !c.contains(QLatin1String("cat"))) return chipGlyph("CA");
  if (c.contains(QLatin1String("upsc"))) return chipGlyph("UPSC");
  if (c.contains(QLatin1String("gate"))) return chipGlyph("GATE");
  if (c.contains(QLatin1String("cat"))) return chipGlyph("CAT");
  if (c.contains(QLatin1String("school"))) return chipGlyph("School");
  if (c.contains(QLatin1String("10th"))) return chipGlyph("10th");
  if (c.contains(QLatin1String("12th"))) return chipGlyph("12th");
  if (c.contains(QLatin1String("university ug"))) return chipGlyph("University UG");
  if (c.contains(QLatin1String("university pg"))) return chipGlyph("University PG");
  return QString::fromUtf8("📚");
}

// The first match wins. QColor ignores the alpha part of a number given this way, so these
// six-digit values are opaque.
QColor categoryColor(const QString& category) {
  const QString c = category.toLower();
  if (c.contains(QLatin1String("neet"))) return QColor(0x69F0AE);
  if (c.contains(QLatin1String("jee")) || c.contains(QLatin1String("gate"))) return QColor(0x18FFFF);
  // Both categories share a colour, so the exclusion used in categoryIcon is not needed.
  if (c.contains(QLatin1String("ca")) || c.contains(QLatin1String("cat"))) return QColor(0xFFAB40);
  if (c.contains(QLatin1String("upsc"))) return QColor(0xFFD740);
  if (c.contains(QLatin1String("school")) || c.contains(QLatin1String("10th")) || c.contains(QLatin1String("12th")))
    return QColor(0xE040FB);
  if (c.contains(QLatin1String("university"))) return QColor(0x40C4FF);
  return QColor(0x448AFF);
}

// The month names come from this table, so the text does not follow the system language. The day
// is the local one of the given clock.
QString roomStartDate(qint64 createdAtMs, const Clock& clock) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = clock.toLocal(createdAtMs).date();
  return QString::number(d.day()) + QLatin1Char(' ') + QString::fromLatin1(months[d.month() - 1]) + QLatin1Char(' ') +
         QString::number(d.year());
}

}  // namespace orv
