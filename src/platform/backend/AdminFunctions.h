#pragma once
// The app's callable functions on the embedded back end:
//   grantInitialAdmin            {}                          the bootstrap account only
//   adminBanUser                 {uid, reason, durationDays?}
//   adminUnbanUser               {uid}
//   adminRemoveLeaderboardEntry  {uid, key, scope}
//   adminDeleteRoom              {roomId}
//   adminSendAnnouncement        {title, body}
//   adminReplyTicket             {ticketId, text}
//   adminResolveReport           {reportId, action}
// Every admin* function first checks the caller's "admin" claim.
namespace orv::backend {

class EmbeddedBackend;

void registerAdminFunctions(EmbeddedBackend& backend);

}  // namespace orv::backend
