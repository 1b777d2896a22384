/*
 * Lists the rooms the user belongs to and leads to the screens for creating, joining and opening
 * one. The constructor builds the fixed parts once; refresh rebuilds the room rows whenever the
 * provider reports a change. Pages are opened through the Navigator found at the time of the
 * press, and a press does nothing if there is none. Rooms held as viewOnly are left out of the
 * list and, when their code is typed, go to the join screen.
 */
#include "rooms/ui/RoomsHomeScreen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

RoomsHomeScreen::RoomsHomeScreen(RoomProvider& rooms, QWidget* parent) : GradientPage(parent), rooms_(rooms) {
  setObjectName(QStringLiteral("studyRoomsScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(28, 24, 28, 24);
  outer->setSpacing(0);
  auto* title = new TextBlock(QStringLiteral("Study Rooms"), this);
  title->setTextFont(ui::uiFont(28, 800));
  outer->addWidget(title);
  outer->addSpacing(20);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  auto* create = new FlatButton(QStringLiteral("+  Create a room"), this);
  create->setObjectName(QStringLiteral("roomsCreate"));
  create->setFill(ui::currentTheme().accent);
  create->setTextColor(ui::currentTheme().onPrimary);
  create->setTextFont(ui::uiFont(15, 800));
  create->setCornerRadius(14);
  connect(create, &FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->push(createCreateRoomWizard(rooms_), QStringLiteral("CreateRoomWizard"));
  });
  actions->addWidget(create);
  code_ = new QLineEdit(this);
  code_->setObjectName(QStringLiteral("roomsCode"));
  code_->setPlaceholderText(QStringLiteral("6-character code"));
  code_->setMaxLength(6);
  code_->setStyleSheet(ui::roomFieldStyle());
  // Return in the field and the join button share one handler, so both follow the same checks.
  connect(code_, &QLineEdit::returnPressed, this, &RoomsHomeScreen::joinTypedCode);
  actions->addWidget(code_, 1);
  auto* join = new FlatButton(QStringLiteral("Join with a code"), this);
  join->setObjectName(QStringLiteral("roomsJoinCode"));
  join->setTextFont(ui::uiFont(15, 700));
  join->setBorder(QColor(255, 255, 255, 60), 1);
  join->setCornerRadius(14);
  connect(join, &FlatButton::clicked, this, &RoomsHomeScreen::joinTypedCode);
  actions->addWidget(join);
  outer->addLayout(actions);
  outer->addSpacing(24);
  outer->addWidget(ui::roomSectionCaption(QStringLiteral("YOUR ROOMS"), this));
  outer->addSpacing(10);
  list_ = new QVBoxLayout;
  list_->setSpacing(10);
  outer->addLayout(list_);
  outer->addStretch();
  connect(&rooms_, &RoomProvider::changed, this, &RoomsHomeScreen::refresh);
  // First fill; it needs list_, which is why it comes after the layout is built.
  refresh();
}

// The text is normalised before it is checked, and the normalised form is what the next screen
// receives. A malformed code ends here with a notice and leaves the page in place.
void RoomsHomeScreen::joinTypedCode() {
  const QString code = normalizeRoomCode(code_->text());
  if (!isValidRoomCode(code)) {
    ui::roomSnack(this, QStringLiteral("Room not found! Please check the 6-character code."));
    return;
  }
  // The provider can hold a room that is merely being viewed, so having it is not enough to skip
  // the join screen. hasRoom is tested first because the result of room() is dereferenced.
  if (rooms_.hasRoom(code) && !rooms_.room(code)->viewOnly) {
    if (auto* nav = Navigator::of(this)) nav->push(createStudyRoomScreen(rooms_, code), QStringLiteral("StudyRoomScreen"));
    return;
  }
  if (auto* nav = Navigator::of(this)) nav->push(createJoinGroupScreen(rooms_, code), QStringLiteral("JoinGroupScreen"));
}

void RoomsHomeScreen::refresh() {
  // The notice waits until the page is mounted and visible. Until then the name stays with the
  // provider and the list below is rebuilt as usual, so a later refresh can still show it.
  if (const auto& removed = rooms_.removedRoomName(); removed && ui::isMounted(this) && isVisible()) {
    ui::roomSnack(this, QStringLiteral("You were kicked from ") + *removed + QStringLiteral(" by the Admin."),
                  QColor(0xFF5252));
    rooms_.clearRemovedRoomName();
    return;  // clearing notifies again
  }
  while (QLayoutItem* item = list_->takeAt(0)) {
    // deleteLater keeps a button alive until control returns to the event loop, in case the change
    // came from within its own click.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Counts the rows shown, not the rooms held, so a user with nothing but viewed rooms still gets
  // the empty text.
  bool any = false;
  for (const JoinedRoom* room : rooms_.rooms()) {
    if (room->viewOnly) continue;
    any = true;
    // Room names are other users' text: the button draws it as plain text.
    auto* open = new FlatButton(room->name + QStringLiteral("   ·   ") + room->id +
                                    (rooms_.isRoomAdmin(room->id) ? QStringLiteral("   ·   admin") : QString()),
                                this);
    open->setObjectName(QStringLiteral("roomsOpen_") + room->id);
    open->setTextFont(ui::uiFont(15, 700));
    open->setCornerRadius(14);
    open->setPadding(14, 18);
    // The code is copied, since the room pointer belongs to the provider and may be gone by the
    // time of the click.
    connect(open, &FlatButton::clicked, this, [this, code = room->id] {
      if (auto* nav = Navigator::of(this)) nav->push(createStudyRoomScreen(rooms_, code), QStringLiteral("StudyRoomScreen"));
    });
    list_->addWidget(open);
  }
  if (!any) {
    auto* none = new TextBlock(QStringLiteral("You are not in a room yet."), this);
    none->setTextFont(ui::uiFont(14));
    none->setColor(QColor(255, 255, 255, 140));
    list_->addWidget(none);
  }
}

}  // namespace orv
