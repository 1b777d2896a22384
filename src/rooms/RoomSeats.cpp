#include "rooms/RoomSeats.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "progression/MascotPack.h"
#include "progression/Tiers.h"

namespace orv {

QDateTime dateOnly(const QDateTime& dt) {
  if (dt.timeSpec() == Qt::TimeZone) return QDateTime(dt.date(), QTime(0, 0), dt.timeZone());
  if (dt.timeSpec() == Qt::OffsetFromUTC) return QDateTime(dt.date(), QTime(0, 0), Qt::OffsetFromUTC, dt.offsetFromUtc());
  return QDateTime(dt.date(), QTime(0, 0), dt.timeSpec());
}

qint64 participantSecondsToday(const RoomParticipant& p, const Clock& clock) {
  const qint64 nowMs = clock.nowMs();
  const QDateTime now = clock.toLocal(nowMs);
  const QDate today = now.date();
  if (clock.toLocal(p.lastUpdatedMs).date() < today) return 0;
  qint64 s = p.secondsElapsed;
  const qint64 sinceMs = nowMs - p.lastUpdatedMs;
  if (p.isLive(clock) && sinceMs > 0) s += sinceMs / 1000;
  const qint64 sinceMidnight = (nowMs - clock.startOfDayMs(today)) / 1000;
  return std::min(s, sinceMidnight);
}

QString seatDisplayName(const RoomParticipant& p) { return p.nickname.isEmpty() ? p.name : p.nickname; }

SeatView buildSeatView(const RoomParticipant& p, const QString& roomUserId, const Clock& clock) {
  SeatView s;
  s.uid = p.uid;
  s.displayName = seatDisplayName(p);
  s.todaySeconds = participantSecondsToday(p, clock);
  s.secondsSinceUpdate = std::max<qint64>(0, (clock.nowMs() - p.lastUpdatedMs) / 1000);
  s.isMe = !roomUserId.isEmpty() && p.uid == roomUserId;
  s.isLive = p.isLive(clock);
  s.participant = p;
  return s;
}

std::vector<SeatView> seatsByTodaySeconds(const std::vector<RoomParticipant>& participants, const QString& roomUserId,
                                          const Clock& clock) {
  std::vector<SeatView> seats;
  seats.reserve(participants.size());
  for (const RoomParticipant& p : participants) seats.push_back(buildSeatView(p, roomUserId, clock));
  std::stable_sort(seats.begin(), seats.end(),
                   [](const SeatView& a, const SeatView& b) { return a.todaySeconds > b.todaySeconds; });
  return seats;
}

std::vector<int> seatedSeatIndices(const std::vector<SeatView>& seats) {
  std::vector<int> seated;
  for (int i = 0; i < int(seats.size()); ++i) {
    if (seats[size_t(i)].isMe) {
      seated.push_back(i);
      break;
    }
  }
  int others = 0;
  for (int i = 0; i < int(seats.size()) && others < 8; ++i) {
    if (seats[size_t(i)].isMe) continue;
    seated.push_back(i);
    ++others;
  }
  return seated;
}

int deskLevelFor(qint64 roomSecondsElapsed) {
  if (roomSecondsElapsed < 0) return 1;
  return int(std::min<qint64>(roomSecondsElapsed / 18000, 30)) + 1;
}

DeskBand deskLevelBand(int level) {
  if (level <= 2) return DeskBand::Grey;
  if (level <= 5) return DeskBand::Orange;
  return DeskBand::Red;
}

QColor deskBandColor(DeskBand band) {
  switch (band) {
    case DeskBand::Grey: return QColor(0x9E9E9E);
    case DeskBand::Orange: return QColor(0xFF9800);
    case DeskBand::Red: return QColor(0xF44336);
  }
  return QColor(0x9E9E9E);
}

double deskGlowFraction(qint64 roomSecondsElapsed) {
  return std::clamp(double(roomSecondsElapsed) / 3600.0 / 5.0, 0.0, 1.0);
}

const std::array<QPointF, 9>& sceneSeatPositions() {
  static const std::array<QPointF, 9> points{{{440, 258},
                                              {317, 325},
                                              {582, 323},
                                              {173, 391},
                                              {718, 392},
                                              {440, 377},
                                              {312, 452},
                                              {583, 454},
                                              {440, 497}}};
  return points;
}

QPointF seatPositionFor(int seatIndex) {
  const int n = int(sceneSeatPositions().size());
  return sceneSeatPositions()[size_t(((seatIndex % n) + n) % n)];
}

QColor sceneTimeTint(int localHour) {
  QColor c;
  double alpha = 0;
  if (localHour >= 5 && localHour <= 9) {
    c = QColor(0xFFCC80);
    alpha = 0.06;
  } else if (localHour >= 10 && localHour <= 15) {
    c = QColor(0xFFF8E1);
    alpha = 0.04;
  } else if (localHour >= 16 && localHour <= 19) {
    c = QColor(0xFF7043);
    alpha = 0.07;
  } else {
    c = QColor(0x283593);
    alpha = 0.11;
  }
  c.setAlphaF(float(alpha));
  return c;
}

SceneFit fitSceneToViewport(const QSizeF& area, double topInset, double bottomInset) {
  const double w = area.width();
  const double top = topInset + 95;
  const double h = std::max(100.0, area.height() - top - (bottomInset + 130));
  SceneFit fit;
  fit.scale = std::clamp(std::max(w / kSceneWidth, h / kSceneHeight) * 1.02, 0.3, kSceneMaxZoom);
  fit.offset = QPointF((w - kSceneWidth * fit.scale) / 2, top + (h - kSceneHeight * fit.scale) / 2);
  return fit;
}

int roomGridColumns(double areaWidth) { return std::clamp(int(std::floor(areaWidth / 90.0)), 4, 8); }

QColor tierBandColor(int tierLevel) {
  if (tierLevel <= 2) return QColor(0x9CA3AF);
  if (tierLevel <= 4) return QColor(0x4ADE80);
  if (tierLevel <= 6) return QColor(0x60A5FA);
  if (tierLevel <= 8) return QColor(0xC084FC);
  return QColor(0xFCD34D);
}

QString deskCardName(const QString& displayName) {
  return displayName.size() > 9 ? displayName.left(8) + QString(QChar(0x2026)) : displayName;
}

QString sceneSeatName(const RoomParticipant& p) {
  const QString name = (p.nickname.isEmpty() || p.nickname == QLatin1String("You")) ? p.name : p.nickname;
  return name.size() > 8 ? name.left(8) + QString(QChar(0x2026)) : name;
}

ZzzFrame sleepingZzz(double v, int seatIndex) {
  double phase = std::fmod(2 * v + 0.35 * seatIndex, 1.0);
  if (phase < 0) phase += 1;
  ZzzFrame f;
  f.text = phase < 0.3 ? QStringLiteral("z") : phase < 0.65 ? QStringLiteral("zz") : QStringLiteral("Zzz");
  f.opacity = std::clamp(1 - phase, 0.0, 1.0);
  f.offset = QPointF(15 + 8 * std::sin(2 * M_PI * phase), -15 - 25 * phase);
  return f;
}

QString seatMascotImage(const SeatView& seat) {
  const RoomParticipant& p = seat.participant;
  QVariantMap poses;
  for (auto it = p.orvyPoses.cbegin(); it != p.orvyPoses.cend(); ++it) poses.insert(it.key(), it.value());
  return resolveMascotPose(p.orvy, seat.isLive, p.isRunning, poses, seat.todaySeconds, seat.secondsSinceUpdate);
}

}  // namespace orv
