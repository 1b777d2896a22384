#pragma once
// The app's callable functions, registered on a back end (embedded or orvane-server):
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

class FunctionHost;

void registerAdminFunctions(FunctionHost& host);

}  // namespace orv::backend
