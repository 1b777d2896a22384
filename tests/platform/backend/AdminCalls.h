#pragma once
// One valid call of every admin function, acting on victim, the room
// "ROOM01", the ticket "T1" and the report "a_b" (index 3 is adminDeleteRoom).
#include <QVariantMap>
#include <utility>
#include <vector>

namespace orv::test {

inline std::vector<std::pair<const char*, QVariantMap>> everyAdminCall(const QString& victim) {
  return {
    {"adminBanUser", {{QStringLiteral("uid"), victim}, {QStringLiteral("reason"), QString()}}},
    {"adminUnbanUser", {{QStringLiteral("uid"), victim}}},
    {"adminRemoveLeaderboardEntry",
     {{QStringLiteral("uid"), victim}, {QStringLiteral("key"), QStringLiteral("2026-03-10")}, {QStringLiteral("scope"), QStringLiteral("daily")}}},
    {"adminDeleteRoom", {{QStringLiteral("roomId"), QStringLiteral("ROOM01")}}},
    {"adminSendAnnouncement", {{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("body"), QStringLiteral("b")}}},
    {"adminReplyTicket", {{QStringLiteral("ticketId"), QStringLiteral("T1")}, {QStringLiteral("text"), QStringLiteral("x")}}},
    {"adminResolveReport", {{QStringLiteral("reportId"), QStringLiteral("a_b")}, {QStringLiteral("action"), QStringLiteral("dismissed")}}},
  };
}

}  // namespace orv::test
