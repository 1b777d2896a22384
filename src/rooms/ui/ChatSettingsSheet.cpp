/*
 * Runs a dialog that edits a draft of a room's chat settings and makes its rows anew from that
 * draft. The constructor copies the room's values into chatOn_, limit_, allowed_ and restrict_;
 * the switches and chips change these members and call rebuild(), which replaces the rows. save()
 * sends the draft and closes the dialog, or shows the failure and keeps the draft. The alerts
 * switch stands outside the draft: it writes straight to the room, and followRoom brings the
 * room's value back to it.
 */
#include "rooms/ui/ChatSettingsSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomChat.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

namespace {
const QColor kSettingsPanel(0x0F, 0x0F, 0x1A);
const QColor kSettingsGreen(0x69, 0xF0, 0xAE);
const QColor kSettingsBlue(0x44, 0x8A, 0xFF);
const QColor kSettingsAmber(0xFF, 0xC1, 0x07);

// Takes every row out; the old widgets hide at once and go at the next turn.
void clearSettingsLayout(QLayout* layout) {
  // takeAt gives up the item, so it is deleted here, but deleting a layout or its items does not
  // delete the widgets in them. Those go through deleteLater because a rebuild can be started by a
  // signal of one of them, which must survive until its handler returns. A nested layout is
  // emptied first and then deleted, being the item itself.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearSettingsLayout(l);
    delete item;
  }
}
// Keeps the focus on its row across a rebuild of the sheet (a switch flipped
// from the keyboard rebuilds it): the focused control's named row is found
// again among the new rows once they show (the layout shows them a turn later).
class ChatSettingsFocusKeeper {
 public:
  explicit ChatSettingsFocusKeeper(QWidget* sheet) : sheet_(sheet) {
    // Goes up from the focused widget to the nearest one with a name, so a nameless control inside
    // a row yields the row's name. With the focus outside the sheet the loop ends at once, row_
    // stays empty and the destructor does nothing.
    for (QWidget* f = QApplication::focusWidget(); f && f != sheet && sheet->isAncestorOf(f); f = f->parentWidget())
      if (!f->objectName().isEmpty()) {
        row_ = f->objectName();
        old_ = f;
        break;
      }
  }
  ~ChatSettingsFocusKeeper() {
    if (row_.isEmpty()) return;
    // The keeper is a local of rebuild(), so this runs after the new rows are in the layout. The
    // lambda holds copies, since the keeper is gone by the time it runs, and sheet_ as the context
    // drops the call if the sheet is deleted first.
    QMetaObject::invokeMethod(
        sheet_,
        [sheet = sheet_, row = row_, old = old_] {
          for (QWidget* w : sheet->findChildren<QWidget*>(row)) {
            if (w == old || !w->isVisibleTo(sheet)) continue;  // an old row, hidden until deleted
            // Order of choice: the switch of a settings row, else the named widget itself if it
            // takes focus, else its first child that Tab can reach.
            QWidget* target = w->focusPolicy() != Qt::NoFocus ? w : nullptr;
            if (auto* toggle = qobject_cast<ChatSettingToggle*>(w)) target = toggle->toggle();
            for (QWidget* c : w->findChildren<QWidget*>())
              if (!target && (c->focusPolicy() & Qt::TabFocus)) target = c;
            if (target) target->setFocus(Qt::OtherFocusReason);
            return;
          }
        },
        Qt::QueuedConnection);
  }

 private:
  QWidget* sheet_;
  QString row_;
  QPointer<QWidget> old_;
};
}  // namespace

ChatSettingToggle::ChatSettingToggle(const QString& icon, const QString& title, const QString& subtitle,
                                     const QColor& color, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  auto* box = new TextBlock(icon, this);
  box->setFixedSize(38, 38);
  box->setAlignment(Qt::AlignCenter);
  box->setTextFont(ui::uiFont(17, 600));
  box->setColor(color);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,38);border-radius:10px;")
                         .arg(color.red())
                         .arg(color.green())
                         .arg(color.blue()));
  row->addWidget(box);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(ui::roomText(title, 15, 700, this));
  texts->addWidget(ui::roomText(subtitle, 12, 400, this, 140));
  row->addLayout(texts, 1);
  switch_ = new ui::ToggleSwitch(color, this);
  row->addWidget(switch_);
}

const QList<int>& ChatSettingsSheet::limitChoices() {
  static const QList<int> choices = {5, 10, 20, 30, 50, 100, 0};
  return choices;
}

ChatSettingsSheet::ChatSettingsSheet(RoomProvider& rooms, QString code, QWidget* parent)
    : QWidget(parent), rooms_(rooms), code_(std::move(code)) {
  setObjectName(QStringLiteral("chatSettingsSheet"));
  setMaximumWidth(440);
  // A room that is not found leaves the members' defaults: chat off, a limit of 20, no
  // restriction. The restriction is not read as a value of its own but from the list: one allowed
  // user is enough to turn it on.
  if (const JoinedRoom* r = rooms_.room(code_)) {
    chatOn_ = r->chatEnabled;
    limit_ = r->dailyMessageLimit;
    allowed_ = r->chatAllowedUsers;
    restrict_ = !allowed_.isEmpty();
  }
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(22, 20, 22, 18);
  body_->setSpacing(8);
  rebuild();
  // The alerts switch shows the room's value as the room holds it.
  followRoom(rooms_, this, code_, /*seats=*/false, [this] {
    // The row is looked up by name at each call because rebuild() replaces it, and a stored
    // pointer would go stale. The draft members are left alone, so a room update does not undo
    // choices not yet saved.
    const JoinedRoom* r = rooms_.room(code_);
    if (auto* alerts = findChild<ChatSettingToggle*>(QStringLiteral("chatAlertsToggle")); alerts && r)
      alerts->toggle()->setOn(r->showJoinLeaveMessages);
  });
}

void ChatSettingsSheet::rebuild() {
  // Must come before the clearing: hiding the focused widget moves the focus, and the keeper could
  // no longer tell which row had it.
  const ChatSettingsFocusKeeper keepFocus(this);
  clearSettingsLayout(body_);
  const JoinedRoom* r = rooms_.room(code_);

  auto* title = new QHBoxLayout;
  auto* icon = new TextBlock(QStringLiteral("💬"), this);
  icon->setTextFont(ui::uiFont(20, 600));
  icon->setColor(kSettingsGreen);
  title->addWidget(icon);
  title->addWidget(ui::roomText(QStringLiteral("Chat Settings"), 19, 800, this), 1);
  body_->addLayout(title);
  body_->addSpacing(6);

  auto* chat = new ChatSettingToggle(QStringLiteral("💬"), QStringLiteral("Enable Group Chat"),
                                     QStringLiteral("Allow members to send messages"), kSettingsGreen, this);
  chat->setObjectName(QStringLiteral("chatEnableToggle"));
  // Set before connecting, so that the starting value cannot reach the handler and start another
  // rebuild.
  chat->toggle()->setOn(chatOn_);
  connect(chat->toggle(), &ui::ToggleSwitch::toggled, this, [this](bool on) {
    chatOn_ = on;
    rebuild();
  });
  body_->addWidget(chat);

  auto* alerts = new ChatSettingToggle(QStringLiteral("🔔"), QStringLiteral("Join & Leave Alerts"),
                                       QStringLiteral("Show when members join or leave"), kSettingsBlue, this);
  alerts->setObjectName(QStringLiteral("chatAlertsToggle"));
  alerts->toggle()->setOn(r && r->showJoinLeaveMessages);
  connect(alerts->toggle(), &ui::ToggleSwitch::toggled, this, [this](bool on) {
    // Written at once, outside Save; a failure is only reported.
    RoomProvider::reportOnError(rooms_.setShowJoinLeaveMessages(code_, on), QStringLiteral("setShowJoinLeaveMessages failed"));
  });
  body_->addWidget(alerts);

  // With chat off these rows are missing, but limit_, restrict_ and allowed_ keep their values and
  // save() still uses them.
  if (chatOn_) {
    body_->addSpacing(6);
    body_->addWidget(ui::roomText(QStringLiteral("Daily Message Limit per User"), 14, 700, this));
    body_->addWidget(ui::roomText(QStringLiteral("0 = unlimited"), 12, 400, this, 130));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int choice : limitChoices()) {
      auto* chip = new ui::RoomChip(choice == 0 ? QStringLiteral("∞ Unlimited") : QString::number(choice), this);
      chip->setObjectName(QStringLiteral("chatLimit_%1").arg(choice));
      chip->setAccent(kSettingsAmber);
      // A limit that is none of the choices selects no chip and is saved unchanged unless a chip
      // is clicked.
      chip->setSelected(choice == limit_);
      connect(chip, &ui::RoomChip::clicked, this, [this, choice] {
        limit_ = choice;
        rebuild();
      });
      chips->addWidget(chip);
    }
    chips->addStretch(1);
    body_->addLayout(chips);
    body_->addSpacing(6);

    auto* restrict = new ChatSettingToggle(QStringLiteral("👥"), QStringLiteral("Restrict Chat Users"),
                                           QStringLiteral("Only selected members can send messages"), kSettingsBlue, this);
    restrict->setObjectName(QStringLiteral("chatRestrictToggle"));
    restrict->toggle()->setOn(restrict_);
    connect(restrict->toggle(), &ui::ToggleSwitch::toggled, this, [this](bool on) {
      restrict_ = on;
      // Switching the restriction off forgets the ticked members, so switching it on again starts
      // with nobody ticked.
      if (!on) allowed_.clear();
      rebuild();
    });
    body_->addWidget(restrict);

    if (restrict_ && r) {
      auto* scroll = ui::roomScrollArea(this);
      scroll->setObjectName(QStringLiteral("chatMemberList"));
      auto* inner = new QWidget;
      auto* list = new QVBoxLayout(inner);
      list->setContentsMargins(0, 0, 0, 0);
      list->setSpacing(2);
      for (const RoomParticipant& member : r->participants) {
        auto* rowWidget = new QWidget(inner);
        rowWidget->setObjectName(QStringLiteral("chatMember_") + member.uid);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(4, 2, 4, 2);
        auto* check = new QCheckBox(rowWidget);
        check->setObjectName(QStringLiteral("chatMemberCheck"));
        check->setChecked(allowed_.contains(member.uid));
        // The uid is copied because the handler outlives the loop's reference to the member. A
        // tick changes allowed_ without a rebuild, so the list keeps its scroll position, and the
        // contains test keeps a uid from being added twice.
        const QString uid = member.uid;
        connect(check, &QCheckBox::toggled, this, [this, uid](bool on) {
          if (on && !allowed_.contains(uid)) allowed_.append(uid);
          if (!on) allowed_.removeAll(uid);
        });
        row->addWidget(check);
        // Member names are shown as plain text.
        row->addWidget(ui::roomText(member.nickname.isEmpty() ? member.name : member.nickname, 14, 500, rowWidget), 1);
        if (member.uid == rooms_.roomUserId()) {
          auto* badge = new TextBlock(QStringLiteral("Admin"), rowWidget);
          badge->setObjectName(QStringLiteral("chatAdminBadge"));
          badge->setTextFont(ui::uiFont(11, 800));
          badge->setColor(kSettingsAmber);
          badge->setAttribute(Qt::WA_StyledBackground);
          badge->setStyleSheet(QStringLiteral("background:rgba(255,193,7,38);border-radius:8px;padding:2px 8px;"));
          row->addWidget(badge);
        }
        list->addWidget(rowWidget);
      }
      list->addStretch(1);
      ui::setRoomScrollContent(scroll, inner);
      // 36 a row plus 8, up to 220: three members give 116, while six would need 224 and scroll
      // within 220.
      scroll->setFixedHeight(std::min(220, int(r->participants.size()) * 36 + 8));
      body_->addWidget(scroll);
    }
  }

  body_->addSpacing(10);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new FlatButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("chatSettingsCancel"));
  cancel->setFill(Qt::transparent);
  cancel->setTextColor(QColor(255, 255, 255, 170));
  cancel->setPadding(10, 16);
  connect(cancel, &FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  buttons->addWidget(cancel);
  saveButton_ = new FlatButton(saving_ ? QString() : QStringLiteral("Save"), this);
  saveButton_->setObjectName(QStringLiteral("chatSettingsSave"));
  saveButton_->setFill(kSettingsAmber);
  saveButton_->setTextColor(Qt::black);
  saveButton_->setTextFont(ui::uiFont(14, 800));
  saveButton_->setPadding(10, 22);
  saveButton_->setEnabled(!saving_);
  // While saving, the label is empty and the ring takes its place. Cancel stays usable, so the
  // sheet can be closed before the write has finished.
  if (saving_) {
    auto* ring = new ui::Spinner(saveButton_, 16, 2);
    ring->setColor(Qt::black);
    ring->move(26, 10);
  }
  connect(saveButton_, &FlatButton::clicked, this, [this] {
    if (!saving_) (void)save();
  });
  buttons->addWidget(saveButton_);
  body_->addLayout(buttons);
}

// saving_ goes up before the rebuild, since rebuild() reads it to disable the button and show the
// ring. After the wait the sheet may be gone, so guard is asked before a member is touched again.
QCoro::Task<void> ChatSettingsSheet::save() {
  if (saving_) co_return;
  saving_ = true;
  rebuild();
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    // A named list, not a conditional temporary inside the co_await: GCC 12
    // destroys such a temporary twice (a heap corruption seen under load).
    const QStringList allowed = restrict_ ? allowed_ : QStringList();
    // With the restriction off an empty list is sent, the same form that the constructor reads as
    // unrestricted.
    co_await rooms_.updateChatSettings(code_, allowed, chatOn_, limit_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (!failure) {
    ui::closeEnclosingLayer(this);
    co_return;
  }
  ui::roomSnack(this, roomErrorDescription(failure).remove(QStringLiteral("Exception: ")));
  // Cleared before the rebuild so that Save comes back enabled; the draft is unchanged, and the
  // same choices can be sent again.
  saving_ = false;
  rebuild();
}

void ChatSettingsSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 24), 1));
  p.setBrush(kSettingsPanel);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

ChatSettingsSheet* openChatSettings(QWidget* from, RoomProvider& rooms, const QString& code) {
  auto* sheet = new ChatSettingsSheet(rooms, code);
  // On a false result the sheet, which was made without a parent, is deleted here and the caller
  // gets null, so the result has to be tested before use.
  if (!ui::showDialog(from, sheet)) {
    delete sheet;
    return nullptr;
  }
  return sheet;
}

}  // namespace orv
