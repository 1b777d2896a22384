/*
 * Puts a room's code or invitation link on the clipboard and hands the full invitation to the
 * share sheet, falling back to the link when sharing is unavailable.
 */
#include "rooms/ui/RoomInvitations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "common/ui/ShareSheet.h"
#include "rooms/RoomInvite.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

namespace {
void invitationToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}
}  // namespace

void copyRoomCode(QWidget* from, const QString& code) {
  invitationToClipboard(code);
  if (from) ui::roomSnack(from, QStringLiteral("Room code copied! 📋"));
}

QCoro::Task<void> shareRoomInvite(QWidget* from, QString code, QString roomName) {
  const QString upper = code.toUpper();
  const QString link = inviteLink(upper);
  // The message area: the window, which outlives a screen closed meanwhile.
  QPointer<QWidget> area = from ? from->window() : nullptr;
  ui::ShareRequest request;
  request.text = roomInviteText(roomName, upper, link);
  request.subject = roomInviteSubject(roomName);
  request.anchor = QRect(0, 0, 1, 1);
  // Points the sheet at the starting widget, in window coordinates; a missing, hidden or empty one
  // leaves the 1 by 1 corner rectangle.
  if (from && from->isVisible() && !from->size().isEmpty())
    request.anchor = QRect(from->mapTo(from->window(), QPoint(0, 0)), from->size());
  // Other outcomes end here without a message. area may be null; the link is copied then too, just
  // without a snack.
  if (ui::shareText(request) == ui::ShareOutcome::Unavailable) co_await copyInviteLink(area, link);
}

QCoro::Task<void> copyInviteLink(QWidget* from, QString link) {
  invitationToClipboard(link);
  if (from) ui::roomSnack(from, QStringLiteral("Invite link copied to clipboard"));
  co_return;
}

}  // namespace orv
