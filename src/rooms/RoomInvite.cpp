/*
 * Builds the link, message and subject that invite someone to a room. The one-argument link
 * overload forwards to the other with the current settings, so both upper-case the code alike.
 */
#include "rooms/RoomInvite.h"

#include "platform/DeploymentSettings.h"

namespace orv {

QString inviteLink(const QString& code, const DeploymentSettings& settings) {
  return settings.inviteLink(code.toUpper());
}

QString inviteLink(const QString& code) { return inviteLink(code, DeploymentSettings::current()); }

// The link goes in exactly as passed; only the code is upper-cased here.
QString roomInviteText(const QString& roomName, const QString& code, const QString& link) {
  return QStringLiteral("Join my study room \"") + roomName + QStringLiteral("\" on Orvane Timer!\n\nTap to join: ") +
         link + QStringLiteral("\nOr open the app and use room code: ") + code.toUpper();
}

QString roomInviteSubject(const QString& roomName) {
  return QStringLiteral("Join ") + roomName + QStringLiteral(" on Orvane Timer");
}

}  // namespace orv
