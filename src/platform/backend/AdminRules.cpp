// Rules of the app's configuration, the announcements and support. Admin
// actions on other users' data go through the back end's functions
// (AdminFunctions), not through these rules. How to add a collection:
// AccessRules.h.
#include "platform/backend/AccessRules.h"

namespace orv::backend {

void addAdminRules(RuleSet& rules) {
  // The app's settings (such as the minimum leaderboard version): read by
  // every client, also before sign-in.
  rules.allow(QStringLiteral("config/app"), ops::Read, when::anyone);
  rules.allow(QStringLiteral("config/app"), ops::Write, when::admin);

  // Posted by the back end (adminSendAnnouncement); read by everyone signed in.
  rules.allow(QStringLiteral("announcements/{id}"), ops::Read, when::signedIn);
  rules.allow(QStringLiteral("announcements/{id}"), ops::Write, when::admin);
}

}  // namespace orv::backend
