#pragma once
// The room code and invitation actions of the study room screen's top bar:
// copying the code, sharing the invitation (text, subject line and join link)
// and, where the platform cannot share (the desktop), copying the link alone.
// Their floating messages go to the window of the widget that started them.
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace orv {

// Puts code on the clipboard as the room record holds it; "Room code copied! 📋".
void copyRoomCode(QWidget* from, const QString& code);
// Offers the invitation to the share sheet; when sharing is unavailable or
// fails, copies the link instead (copyInviteLink).
QCoro::Task<void> shareRoomInvite(QWidget* from, QString code, QString roomName);
// Puts link on the clipboard; "Invite link copied to clipboard".
QCoro::Task<void> copyInviteLink(QWidget* from, QString link);

}  // namespace orv
