#include "platform/backend/QueryIndexes.h"

namespace orv::backend {

const std::vector<QueryIndex>& queryIndexes() {
  static const std::vector<QueryIndex> list = {
      // Leaderboards: one period's entries, most seconds first (and the rank of an entry below the top).
      {QStringLiteral("leaderboard_daily"), {QStringLiteral("dateStr"), QStringLiteral("totalSeconds")}},
      {QStringLiteral("leaderboard_weekly"), {QStringLiteral("weekStr"), QStringLiteral("totalSeconds")}},
      {QStringLiteral("leaderboard_monthly"), {QStringLiteral("monthStr"), QStringLiteral("totalSeconds")}},
      // The mascot packs on sale.
      {QStringLiteral("orvyPacks"), {QStringLiteral("isActive")}},
      // The reports a user filed.
      {QStringLiteral("roomReports"), {QStringLiteral("reporterUid")}},
      // Newest announcement and inbox messages first.
      {QStringLiteral("announcements"), {QStringLiteral("createdAt")}},
      {QStringLiteral("inbox"), {QStringLiteral("createdAt")}},
      // A user's pending study-partner requests.
      {QStringLiteral("studyPartnerRequests"), {QStringLiteral("recipientId"), QStringLiteral("status")}},
      // A subject's sessions and statistics (renaming or deleting a subject).
      {QStringLiteral("study_sessions"), {QStringLiteral("subjectId")}},
      {QStringLiteral("subjectStats"), {QStringLiteral("subjectId")}},
  };
  return list;
}

}  // namespace orv::backend
