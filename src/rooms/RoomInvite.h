#pragma once
// The invitation to a room: the join link (the deployment's web address, then
// "/join?code=" and the upper-cased code; the app opens the join screen for
// such a link) and the text and subject line handed to a share sheet.
#include <QString>

namespace orv {

struct DeploymentSettings;

QString inviteLink(const QString& code, const DeploymentSettings& settings);
QString inviteLink(const QString& code);  // the running instance's settings
// "Join my study room "<name>" on Orvane Timer!", a blank line, "Tap to join: "
// + link, then "Or open the app and use room code: " + the upper-cased code.
QString roomInviteText(const QString& roomName, const QString& code, const QString& link);
// "Join <name> on Orvane Timer".
QString roomInviteSubject(const QString& roomName);

}  // namespace orv
