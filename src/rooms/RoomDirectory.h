#pragma once
// The public room list of the rooms tab as pure functions of the room
// documents: the category chips and what each stands for, the filter (member
// rooms go to the active strip; category by containment over the aliases; the
// search looks at the name only), the three sort orders, and the figures of a
// room's card (weekly and daily attendance, the study total, the short
// category label, the category's glyph and colour).
#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {

class Clock;

struct RoomCategoryChip {
  QString label;
  QString glyph;
};
// "All", the twelve exam categories, "Others".
const std::vector<RoomCategoryChip>& roomCategoryChips();
// The stored category texts the chip stands for (empty for "All" and unknown labels).
QStringList categoryAliases(const QString& chip);
// Whether a room's category is listed under the selected chip.
bool matchesCategory(const QString& selectedChip, const QString& category);

struct RoomSortOption {
  QString mode;
  QString menuEntry;
  QString buttonLabel;
};
const std::vector<RoomSortOption>& roomSortOptions();
QString roomSortButtonLabel(const QString& mode);

struct RoomFilter {
  QString selectedCategory = QStringLiteral("All");
  QString searchText;          // already lower-cased, not trimmed
  QString uid;                 // the signed-in user; empty when unknown
  QSet<QString> joinedRoomIds; // rooms held as members (not view-only)
  QSet<QString> savedRoomIds;
};
bool matchesRoomFilter(const cloud::Map& data, const QString& id, const RoomFilter& filter);
// Negative: a before b.
int compareRooms(const cloud::Map& a, const cloud::Map& b, const QString& sortMode, const Clock& clock);
// The listed rooms of one delivery, filtered and sorted.
std::vector<cloud::DocumentSnapshot> listedPublicRooms(const std::vector<cloud::DocumentSnapshot>& docs,
                                                        const RoomFilter& filter, const QString& sortMode,
                                                        const Clock& clock);

// A room document's fields as the card reads them, with their defaults.
struct PublicRoomFields {
  QString name = QStringLiteral("Unnamed Room");
  QString category;
  QString description;
  qint64 dailyTimeGoal = 0;
  qint64 capacity = 50;
  qint64 createdAt = 0;
  bool hasPasscode = false;
  qint64 participantCount = 0;
  qint64 totalStudySeconds = 0;
  static PublicRoomFields fromMap(const cloud::Map& data);
};

// 0..100: present members over the last seven days (today included) per member-day.
int weeklyAttendancePercent(const cloud::Map& data, const Clock& clock);
// Seven (label, percent) pairs, six days ago first, "Today" last.
std::vector<std::pair<QString, int>> dailyAttendance(const cloud::Map& data, const Clock& clock);
// "0h", "45m", "7h", "1d", "1d 1h".
QString formatRoomStudyTotal(qint64 seconds);
QString shortCategoryLabel(const QString& category);
QString categoryIcon(const QString& category);
QColor categoryColor(const QString& category);
// "Started " date: "16 Dec 2026".
QString roomStartDate(qint64 createdAtMs, const Clock& clock);

}  // namespace orv
