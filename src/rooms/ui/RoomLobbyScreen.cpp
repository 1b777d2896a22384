/*
 * Shows one joined room and keeps the page in step with RoomProvider. The constructor builds the
 * fixed frame, starts the notices listener and connects the provider's changed signal to refresh,
 * which fills in the name, chooses the buttons for admin or member and rebuilds the member cards
 * from scratch. Leaving and moderation go to the provider and do not edit the page; a later
 * changed signal brings the result in. The same path closes the page when the room is gone. The
 * functions at the top create this and the other room screens.
 */
#include "rooms/ui/RoomLobbyScreen.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/CreateRoomWizard.h"
#include "rooms/ui/JoinGroupScreen.h"
#include "rooms/ui/JoinRequestsSheet.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"
#include "rooms/ui/RoomsHomeScreen.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

QWidget* createStudyRoomScreen(RoomProvider& rooms, const QString& code) { return new RoomLobbyScreen(rooms, code); }
QWidget* createJoinGroupScreen(RoomProvider& rooms, const QString& code) { return new JoinGroupScreen(rooms, code); }
QWidget* createCreateRoomWizard(RoomProvider& rooms) { return new CreateRoomWizard(rooms); }
QWidget* createRoomsHomeScreen(RoomProvider& rooms) { return new RoomsHomeScreen(rooms); }

namespace {
FlatButton* lobbyButton(const QString& text, const QColor& color, QWidget* parent) {
  auto* b = new FlatButton(text, parent);
  b->setTextFont(ui::uiFont(13, 700));
  b->setPadding(6, 12);
  b->setCornerRadius(10);
  b->setTextColor(color);
  b->setBorder(QColor(color.red(), color.green(), color.blue(), 90), 1);
  b->setFill(Qt::transparent);
  return b;
}

// Hours run on past a day and are not padded; minutes and seconds take two digits. 3725 gives "1h
// 02m 05s".
QString lobbyDuration(qint64 seconds) {
  return QStringLiteral("%1h %2m %3s").arg(seconds / 3600).arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

RoomLobbyScreen::RoomLobbyScreen(RoomProvider& rooms, QString code, QWidget* parent)
    : GradientPage(parent), rooms_(rooms), code_(std::move(code)) {
  setObjectName(QStringLiteral("studyRoomScreen"));
  setProperty("roomCode", code_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 14, 20, 16);
  auto* bar = new QHBoxLayout;
  auto* back = ui::roomBackButton(this);
  back->setObjectName(QStringLiteral("studyRoomBack"));
  connect(back, &FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  bar->addWidget(back);
  bar->addSpacing(12);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(2);
  title_ = ui::roomText(QString(), 22, 800, this);
  title_->setObjectName(QStringLiteral("studyRoomName"));
  subtitle_ = ui::roomText(QStringLiteral("Code ") + code_, 13, 600, this, 150);
  heading->addWidget(title_);
  heading->addWidget(subtitle_);
  bar->addLayout(heading, 1);
  requests_ = lobbyButton(QStringLiteral("Join Requests"), ui::currentTheme().accent, this);
  requests_->setObjectName(QStringLiteral("studyRoomRequests"));
  connect(requests_, &FlatButton::clicked, this, [this] { showJoinRequestsSheet(this, rooms_, code_); });
  bar->addWidget(requests_);
  leave_ = lobbyButton(QStringLiteral("Leave"), QColor(0xFF5252), this);
  leave_->setObjectName(QStringLiteral("studyRoomLeave"));
  // The page stays open here. When the provider no longer holds the room, refresh closes it.
  connect(leave_, &FlatButton::clicked, this, [this] {
    RoomProvider::reportOnError(rooms_.leaveRoom(code_), QStringLiteral("leaveRoom failed"));
  });
  bar->addWidget(leave_);
  outer->addLayout(bar);
  outer->addSpacing(16);
  outer->addWidget(ui::roomSectionCaption(QStringLiteral("MEMBERS"), this));
  outer->addSpacing(8);
  auto* scroll = ui::roomScrollArea(this);
  auto* inner = new QWidget;
  members_ = new QVBoxLayout(inner);
  members_->setContentsMargins(0, 0, 0, 0);
  members_->setSpacing(10);
  ui::setRoomScrollContent(scroll, inner);
  outer->addWidget(scroll, 1);
  outer->addSpacing(12);
  outer->addWidget(ui::roomSectionCaption(QStringLiteral("LATEST"), this));
  outer->addSpacing(6);
  notices_ = ui::roomText(QString(), 13, 400, this, 190);
  notices_->setObjectName(QStringLiteral("studyRoomNotices"));
  notices_->setLineHeight(1.5);
  outer->addWidget(notices_);

  // Started after notices_ exists, since the callback writes to it.
  noticesListener_ = rooms_.listenRoomNotices(code_, this, 5, [this](QStringList texts) {
    notices_->setText(texts.join(QLatin1Char('\n')));
  });
  connect(&rooms_, &RoomProvider::changed, this, &RoomLobbyScreen::refresh);
  // The room may be loaded already, in which case no changed signal need follow.
  refresh();
}

RoomLobbyScreen::~RoomLobbyScreen() = default;

void RoomLobbyScreen::refresh() {
  if (!ui::isMounted(this)) return;
  const JoinedRoom* room = rooms_.room(code_);
  if (!room) {
    // Without a room, the flag tells a loss from a room not loaded yet: a page opened early waits,
    // one that has shown the room closes. It is cleared first so that a further changed signal
    // does not pop the page twice.
    if (wasInRoom_) {
      // Removed (kicked or blocked), or the room is gone.
      wasInRoom_ = false;
      if (const auto& removed = rooms_.removedRoomName()) {
        ui::roomSnack(this, QStringLiteral("You were kicked from ") + *removed + QStringLiteral(" by the Admin."),
                      QColor(0xFF5252));
        // Clearing the name keeps the same message from showing again; it comes after the last use
        // of removed, which may refer to it.
        rooms_.clearRemovedRoomName();
      }
      if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
    }
    return;
  }
  wasInRoom_ = true;
  title_->setText(room->name);
  const bool admin = rooms_.isRoomAdmin(code_);
  requests_->setVisible(admin);
  leave_->setVisible(!admin);
  // The active test keeps repeated refreshes from starting a second listener; for a user who is
  // not the admin none is started.
  if (admin && !requestsListener_.isActive())
    requestsListener_ = rooms_.listenPendingRequests(
        code_, this,
        [this](std::vector<JoinRequest> pending) {
          pendingRequests_ = int(pending.size());
          requests_->setText(pendingRequests_ ? QStringLiteral("Join Requests (%1)").arg(pendingRequests_)
                                              : QStringLiteral("Join Requests"));
        },
        {});

  // Taking an item out of the layout does not delete its widget. deleteLater is used because this
  // may run while a click on one of these cards' buttons is still being handled. The closing
  // stretch has no widget and is dropped too, so it is added again at the end.
  while (QLayoutItem* item = members_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* inner = members_->parentWidget();
  const Clock& clock = *rooms_.services().clock;
  // The admin first, then by name.
  std::vector<const RoomParticipant*> members;
  // These point into the room's own list and are good for this pass only; the click handlers below
  // therefore copy uid and name.
  for (const RoomParticipant& p : room->participants) members.push_back(&p);
  std::stable_sort(members.begin(), members.end(), [&](const RoomParticipant* a, const RoomParticipant* b) {
    const bool aAdmin = a->uid == room->adminId, bAdmin = b->uid == room->adminId;
    // If just one of the two is the admin, that one goes first; otherwise names decide. Admin
    // "Zoe" with "bob" and "Anna" gives Zoe, Anna, bob, and the stable sort leaves equal names in
    // the list's order.
    if (aAdmin != bAdmin) return aAdmin;
    return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
  });
  for (const RoomParticipant* member : members) {
    const RoomParticipant& p = *member;
    auto* card = new ui::RoomCard(inner);
    card->setObjectName(QStringLiteral("studyRoomMember_") + p.uid);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* mascot = new ui::NetworkOrAssetImage(p.orvy.isEmpty() ? QStringLiteral("assets/images/orvy_free.png") : p.orvy,
                                               44, 36, card);
    mascot->setFixedSize(44, 36);
    row->addWidget(mascot);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QString name = p.name;
    if (p.uid == room->adminId) name += QStringLiteral("  · admin");
    if (p.warningTicket) name += QString::fromUtf8("  ⚠️");
    text->addWidget(ui::roomText(name, 15, 700, card));
    const bool live = p.isLive(clock);
    const QString state = live ? QString::fromUtf8("  ● studying now") : QString();
    auto* status = ui::roomText(lobbyDuration(p.secondsElapsed) + QStringLiteral(" today") + state, 12, 500, card, 160);
    status->setObjectName(QStringLiteral("studyRoomMemberTime"));
    if (live) status->setColor(QColor(0x4ADE80));
    text->addWidget(status);
    row->addLayout(text, 1);
    // The admin's own card gets no buttons, so admins cannot warn, kick or block themselves from
    // here.
    if (admin && p.uid != rooms_.roomUserId()) {
      auto* warn = lobbyButton(p.warningTicket ? QStringLiteral("Unwarn") : QStringLiteral("Warn"), QColor(0xFFC107), card);
      warn->setObjectName(QStringLiteral("studyRoomWarn"));
      auto* kick = lobbyButton(QStringLiteral("Kick"), QColor(0xFF9800), card);
      kick->setObjectName(QStringLiteral("studyRoomKick"));
      auto* block = lobbyButton(QStringLiteral("Block"), QColor(0xFF5252), card);
      block->setObjectName(QStringLiteral("studyRoomBlock"));
      const QString action = p.warningTicket ? QStringLiteral("unwarn") : QStringLiteral("warn");
      // The task is dropped: it has started already and goes on without its handle, and moderate
      // catches the provider's failures itself.
      connect(warn, &FlatButton::clicked, this, [this, action, uid = p.uid, n = p.name] { (void)moderate(action, uid, n); });
      connect(kick, &FlatButton::clicked, this, [this, uid = p.uid, n = p.name] { (void)moderate(QStringLiteral("kick"), uid, n); });
      connect(block, &FlatButton::clicked, this, [this, uid = p.uid, n = p.name] { (void)moderate(QStringLiteral("block"), uid, n); });
      row->addWidget(warn);
      row->addWidget(kick);
      row->addWidget(block);
    }
    members_->addWidget(card);
  }
  members_->addStretch();
}

// The strings are taken by value because they must last across the awaits, when the card whose
// click passed them may be gone.
QCoro::Task<void> RoomLobbyScreen::moderate(QString action, QString uid, QString name) {
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    // Anything but "kick" and "block" reaches setWarningTicket, with true for "warn" and false for
    // "unwarn".
    if (action == QLatin1String("kick"))
      co_await rooms_.kickParticipant(code_, uid, name);
    else if (action == QLatin1String("block"))
      co_await rooms_.blockParticipant(code_, uid, name);
    else
      co_await rooms_.setWarningTicket(code_, uid, name, action == QLatin1String("warn"));
  } catch (...) {
    failure = std::current_exception();
  }
  // The guard is tested before the page is touched again, as it may have closed during the await.
  // Success shows nothing here.
  if (!guard || !failure) co_return;
  QString text = roomErrorDescription(failure);
  // Cut at the start only, where roomErrorSnack removes the words wherever they first occur.
  if (text.startsWith(QLatin1String("Exception: "))) text.remove(0, 11);
  ui::roomSnack(this, text, QColor(0xFF5252));
}

}  // namespace orv
