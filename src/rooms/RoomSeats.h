#pragma once
// What the study room screen derives from a room at every refresh: today's
// seconds of each member, the seat order, the nine scene seats, desk levels and
// glow, the scene's seat points, its time-of-day tint, its fit into the window
// and the grid geometry. Pure functions of the participant records and the
// clock, so the screen stays a thin view and every rule is testable.
#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <vector>

#include "rooms/RoomRecords.h"

namespace orv {

class Clock;

// 00:00:00.000 of the same calendar day, in the same time zone or offset as dt.
QDateTime dateOnly(const QDateTime& dt);

// The seconds a member studied today as the room sees them: 0 when the last
// update falls on an earlier local date; else secondsElapsed plus, while live,
// the whole seconds since the update; never more than the seconds since local
// midnight.
qint64 participantSecondsToday(const RoomParticipant& p, const Clock& clock);

// The member's nickname when not empty, else its name.
QString seatDisplayName(const RoomParticipant& p);

// One member as the seats show it.
struct SeatView {
  QString uid;
  QString displayName;
  qint64 todaySeconds = 0;
  qint64 secondsSinceUpdate = 0;
  bool isMe = false;
  bool isLive = false;
  RoomParticipant participant;
};

SeatView buildSeatView(const RoomParticipant& p, const QString& roomUserId, const Clock& clock);

// Seats of every member, most seconds today first (equal seconds keep the
// participants' order).
std::vector<SeatView> seatsByTodaySeconds(const std::vector<RoomParticipant>& participants, const QString& roomUserId,
                                          const Clock& clock);

// The scene's seated members as indices into seats: the own seat first when
// present, then the first eight others. At most nine.
std::vector<int> seatedSeatIndices(const std::vector<SeatView>& seats);

// 1..31: one level per 5 hours studied in the room.
int deskLevelFor(qint64 roomSecondsElapsed);
enum class DeskBand { Grey, Orange, Red };
DeskBand deskLevelBand(int level);
QColor deskBandColor(DeskBand band);
// 0..1, full after 5 hours in the room.
double deskGlowFraction(qint64 roomSecondsElapsed);

// The scene's logical size and its nine seat points.
inline constexpr double kSceneWidth = 900;
inline constexpr double kSceneHeight = 650;
const std::array<QPointF, 9>& sceneSeatPositions();
QPointF seatPositionFor(int seatIndex);
// Where a reaction of a member without a scene seat rises from.
inline const QPointF kUnseatedReactionOrigin{450, 410};

// The tint of the scene by the local hour (alpha included).
QColor sceneTimeTint(int localHour);

// The scene viewer's transform that covers the area: translation, then a
// uniform scale. topInset and bottomInset are the window's system insets.
struct SceneFit {
  double scale = 1;
  QPointF offset;
};
SceneFit fitSceneToViewport(const QSizeF& area, double topInset = 0, double bottomInset = 0);
inline constexpr double kSceneMinZoom = 0.28;
inline constexpr double kSceneMaxZoom = 2.2;

// Columns of the desk grid for an area width: floor(width / 90) within 4..8.
int roomGridColumns(double areaWidth);

// The tier badge's band colour by tier level.
QColor tierBandColor(int tierLevel);

// Names as the seats cut them: the desk card keeps 9 characters, the scene tag
// 8 (and shows the name for an empty nickname or "You").
QString deskCardName(const QString& displayName);
QString sceneSeatName(const RoomParticipant& p);

// The floating "z" of a sleeping seat at animation value v (0..1, 10 s period).
struct ZzzFrame {
  QString text;
  double opacity = 1;
  QPointF offset;  // from the seat's top left
};
ZzzFrame sleepingZzz(double v, int seatIndex);

// The mascot image of a seat for its live state and today's seconds.
QString seatMascotImage(const SeatView& seat);

}  // namespace orv
