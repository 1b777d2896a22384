/*
 * Offers the actions on another participant of a room: report, remove, block, and issue or take
 * back a warning. showParticipantActions opens the first sheet, whose rows close it and then
 * either start the operation or open a further step, the reason list or the block dialog. The
 * operations are run by free coroutines tied to the room screen, not to the sheet, because the
 * sheet is already closing when they start. For that reason the handlers work on copies of the
 * target, and a failure is shown over the screen if it still exists.
 */
#include "rooms/ui/ParticipantActions.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

namespace {
// QColor ignores the alpha bits of a plain RGB number, so these two are fully opaque; places that
// need a tint spell out the channels and an alpha.
const QColor kActionRed(0xFF5252);
const QColor kActionOrange(0xFFAB40);

// Icon and label form a single text, so one colour applies to both. The row does nothing by
// itself: the caller connects clicked, or leaves it unconnected for an inert row.
ui::FlatButton* actionRow(const QString& icon, const QString& label, const QColor& color, QWidget* parent) {
  auto* row = new ui::FlatButton(icon + QStringLiteral("   ") + label, parent);
  row->setTextColor(color);
  row->setTextFont(ui::uiFont(15, 600));
  row->setCornerRadius(12);
  row->setPadding(14, 16);
  row->setFill(QColor(255, 255, 255, 8));
  return row;
}

QWidget* actionDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,22);"));
  return line;
}

// The sheet and the error snack of one operation, shown over the room screen.
void actionErrorSnack(QWidget* screen, std::exception_ptr failure) {
  ui::roomErrorSnack(screen, roomErrorDescription(failure));
}
}  // namespace

// The list is built on the first call and shared afterwards. These strings are both the labels on
// the sheet and the reason passed to reportUser, so rewording one also changes what is reported.
const QStringList& reportReasons() {
  static const QStringList reasons{QStringLiteral("Spam"), QStringLiteral("Harassment"),
                                   QStringLiteral("Inappropriate name"), QStringLiteral("Cheating"),
                                   QStringLiteral("Other")};
  return reasons;
}

// Builds its rows once from the target and the admin state at opening. A later change of either
// does not show until the sheet is opened again.
ParticipantActionSheet::ParticipantActionSheet(RoomProvider& rooms, ParticipantTarget target, QWidget* screen,
                                               QWidget* parent)
    : QWidget(parent), rooms_(rooms), target_(std::move(target)), screen_(screen) {
  setObjectName(QStringLiteral("participantActionSheet"));
  admin_ = rooms_.isRoomAdmin(target_.roomId);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ui::RoomSheetPanel(this);
  outer->addWidget(panel);
  QVBoxLayout* col = panel->content();
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new ui::RoomLetterAvatar(target_.name, 44, QColor(255, 255, 255, 30), 18, panel));
  auto* name = ui::roomText(target_.name, 17, 800, panel);
  name->setObjectName(QStringLiteral("participantActionName"));
  // A long name is shortened to leave room for the warning sign beside it.
  name->setElide(true);
  header->addWidget(name, 1);
  if (target_.warned) {
    auto* warn = ui::roomText(QString::fromUtf8("⚠"), 18, 700, panel);
    warn->setObjectName(QStringLiteral("participantActionWarned"));
    warn->setColor(kActionOrange);
    header->addWidget(warn);
  }
  col->addLayout(header);
  col->addSpacing(12);
  col->addWidget(actionDivider(panel));
  col->addSpacing(8);

  // The handlers below close the sheet first, so they must not depend on its members afterwards.
  // They capture a QPointer that turns null if the room screen is destroyed, a plain pointer to
  // the provider, which has to outlive the sheet, and a copy of the target.
  QPointer<QWidget> screenRef(screen_);
  RoomProvider* roomsPtr = &rooms_;
  const ParticipantTarget t = target_;
  if (!target_.viewOnly) {
    auto* report = actionRow(QString::fromUtf8("⚑"), QStringLiteral("Report User"), kActionRed, panel);
    report->setObjectName(QStringLiteral("participantReport"));
    connect(report, &ui::FlatButton::clicked, this, [this, screenRef, roomsPtr, t] {
      ui::closeEnclosingLayer(this);
      if (screenRef) showReportUserSheet(screenRef, *roomsPtr, t);
    });
    col->addWidget(report);
  } else {
    // In view-only mode the row keeps its place and object name but is grey and has no click
    // handler.
    auto* report = actionRow(QString::fromUtf8("⚑"), QStringLiteral("Report User (Disabled in Inspect)"),
                             QColor(0x9E9E9E), panel);
    report->setObjectName(QStringLiteral("participantReport"));
    col->addWidget(report);
  }
  if (admin_) {
    col->addSpacing(8);
    col->addWidget(actionDivider(panel));
    col->addSpacing(8);
    auto* remove = actionRow(QString::fromUtf8("⇥"), QStringLiteral("Remove from Room"), kActionOrange, panel);
    remove->setObjectName(QStringLiteral("participantRemove"));
    // Starts at once with no further question, unlike blocking, which goes through a dialog. It
    // needs no screen pointer because this coroutine shows no message of its own.
    connect(remove, &ui::FlatButton::clicked, this, [this, roomsPtr, t] {
      ui::closeEnclosingLayer(this);
      // Never fails to its caller: it reports its own failures.
      (void)roomsPtr->kickParticipant(t.roomId, t.uid, t.name);
    });
    col->addWidget(remove);
    col->addSpacing(4);
    auto* block = actionRow(QString::fromUtf8("⛔"), QStringLiteral("Block from Room Permanently"), kActionRed, panel);
    block->setObjectName(QStringLiteral("participantBlock"));
    connect(block, &ui::FlatButton::clicked, this, [this, screenRef, roomsPtr, t] {
      ui::closeEnclosingLayer(this);
      if (screenRef) showBlockFromRoomDialog(screenRef, *roomsPtr, t);
    });
    col->addWidget(block);
    col->addSpacing(4);
    // The label comes from the same warned flag that runSetWarningTicket inverts, so the text and
    // the effect agree.
    auto* warn = actionRow(QString::fromUtf8("⚠"),
                           target_.warned ? QStringLiteral("Remove Warning Ticket") : QStringLiteral("Issue Warning Ticket"),
                           kActionOrange, panel);
    warn->setObjectName(QStringLiteral("participantWarning"));
    connect(warn, &ui::FlatButton::clicked, this, [this, screenRef, roomsPtr, t] {
      ui::closeEnclosingLayer(this);
      if (screenRef) (void)runSetWarningTicket(screenRef, *roomsPtr, t);
    });
    col->addWidget(warn);
  }
}

// Builds one row per reason with an empty label; choose() writes the labels and colours, both here
// for the first time and after each click.
ReportUserSheet::ReportUserSheet(RoomProvider& rooms, ParticipantTarget target, QWidget* screen, QWidget* parent)
    : QWidget(parent), rooms_(rooms), target_(std::move(target)), screen_(screen) {
  setObjectName(QStringLiteral("reportUserSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ui::RoomSheetPanel(this);
  outer->addWidget(panel);
  QVBoxLayout* col = panel->content();
  auto* title = ui::roomText(QStringLiteral("Report ") + target_.name, 18, 800, panel);
  title->setObjectName(QStringLiteral("reportUserTitle"));
  col->addWidget(title);
  col->addWidget(ui::roomText(QStringLiteral("Select a reason:"), 13, 500, panel, 150));
  col->addSpacing(8);
  for (const QString& reason : reportReasons()) {
    auto* row = new ui::FlatButton(QString(), panel);
    // remove() edits the string in place, hence the copy of reason. "Inappropriate name" becomes
    // "reportReason_Inappropriatename".
    row->setObjectName(QStringLiteral("reportReason_") + QString(reason).remove(QLatin1Char(' ')));
    // Keeps the exact reason apart from the label, which carries the ◉ or ○ mark, so that choose()
    // can compare it and rebuild the text.
    row->setProperty("reason", reason);
    row->setTextFont(ui::uiFont(14, 600));
    row->setCornerRadius(12);
    row->setPadding(12, 14);
    connect(row, &ui::FlatButton::clicked, this, [this, reason] { choose(reason); });
    rows_.append(row);
    col->addWidget(row);
  }
  col->addSpacing(10);
  submit_ = new ui::FlatButton(QStringLiteral("Submit Report"), panel);
  submit_->setObjectName(QStringLiteral("reportSubmit"));
  submit_->setTextFont(ui::uiFont(15, 800));
  submit_->setCornerRadius(14);
  submit_->setPadding(14, 16);
  connect(submit_, &ui::FlatButton::clicked, this, &ReportUserSheet::submit);
  col->addWidget(submit_);
  // Draws the initial state with no reason picked. It has to come last, because choose() goes
  // through rows_ and also uses submit_.
  choose(QString());
}

// Redraws every row on each call, so picking one reason clears the mark on the one before. The
// submit button follows canSubmit() in both its enabled state and its colours.
void ReportUserSheet::choose(const QString& reason) {
  chosen_ = reason;
  for (ui::FlatButton* row : rows_) {
    const QString r = row->property("reason").toString();
    const bool on = r == chosen_;
    row->setText((on ? QString::fromUtf8("◉   ") : QString::fromUtf8("○   ")) + r);
    row->setTextColor(on ? kActionRed : QColor(255, 255, 255, 210));
    row->setFill(on ? QColor(0xFF, 0x52, 0x52, 30) : QColor(255, 255, 255, 8));
    row->setBorder(on ? QColor(0xFF, 0x52, 0x52, 140) : QColor(Qt::transparent), 1);
  }
  const bool enabled = canSubmit();
  submit_->setEnabled(enabled);
  submit_->setFill(enabled ? kActionRed : QColor(255, 255, 255, 20));
  submit_->setTextColor(enabled ? QColor(Qt::white) : QColor(255, 255, 255, 90));
}

void ReportUserSheet::submit() {
  // Checked again here, so that the rule does not hang on the button's enabled state alone.
  if (!canSubmit()) return;
  // What the report needs is copied to locals before the sheet closes, since its members may not
  // be used after that. rooms refers to the provider itself, not to the sheet's member.
  QPointer<QWidget> screen(screen_);
  RoomProvider& rooms = rooms_;
  const ParticipantTarget target = target_;
  const QString reason = chosen_;
  ui::closeEnclosingLayer(this);
  if (screen) (void)runReportUser(screen, rooms, target, reason);
}

namespace {
// The failure of an awaited operation, if any.
struct ActionOutcome {
  std::exception_ptr failure;
};
// Awaits the task and turns an exception into a result, so the callers below can check their guard
// first and then handle success and failure in one place, without a try block each. The task is
// moved in because a QCoro task cannot be copied.
QCoro::Task<ActionOutcome> actionOutcome(QCoro::Task<void> task) {
  ActionOutcome outcome;
  try {
    co_await std::move(task);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}
}  // namespace

// target and reason are taken by value and so live in the coroutine's frame. screen is a bare
// pointer, to be used after the await only when the guard holds; rooms is a reference and must
// outlast the operation.
QCoro::Task<void> runReportUser(QWidget* screen, RoomProvider& rooms, ParticipantTarget target, QString reason) {
  ui::ScreenGuard guard(screen);
  const std::exception_ptr failure =
      (co_await actionOutcome(rooms.reportUser(target.roomId, target.uid, target.name, reason))).failure;
  if (!guard) co_return;
  if (failure)
    actionErrorSnack(screen, failure);
  else
    ui::roomSnack(screen, QStringLiteral("Report submitted. Thank you."));
}

// Reports only a failure; after a successful block it shows nothing itself.
QCoro::Task<void> runBlockParticipant(QWidget* screen, RoomProvider& rooms, ParticipantTarget target) {
  ui::ScreenGuard guard(screen);
  const std::exception_ptr failure =
      (co_await actionOutcome(rooms.blockParticipant(target.roomId, target.uid, target.name))).failure;
  if (guard && failure) actionErrorSnack(screen, failure);
}

// Switches the warning to the opposite of what it was when the sheet opened. With warned = true,
// issue is false, so the ticket is taken back and the message reads "Warning removed from ...".
QCoro::Task<void> runSetWarningTicket(QWidget* screen, RoomProvider& rooms, ParticipantTarget target) {
  ui::ScreenGuard guard(screen);
  const bool issue = !target.warned;
  const std::exception_ptr failure =
      (co_await actionOutcome(rooms.setWarningTicket(target.roomId, target.uid, target.name, issue))).failure;
  if (!guard) co_return;
  if (failure)
    actionErrorSnack(screen, failure);
  else
    ui::roomSnack(screen, issue ? QString::fromUtf8("⚠️ Warning issued to ") + target.name
                                : QStringLiteral("Warning removed from ") + target.name);
}

// Does nothing for the user's own entry, so nobody can report, remove or block themselves from
// here. context serves both as the place to open the sheet and as the screen for later messages.
void showParticipantActions(QWidget* context, RoomProvider& rooms, const QString& roomId, const QString& targetUid,
                            const QString& targetName, bool warned, bool viewOnly) {
  if (targetUid == rooms.roomUserId()) return;
  ParticipantTarget target{roomId, targetUid, targetName, warned, viewOnly};
  ui::showBottomSheet(context, new ParticipantActionSheet(rooms, std::move(target), context));
}

void showReportUserSheet(QWidget* screen, RoomProvider& rooms, const ParticipantTarget& target) {
  ui::showBottomSheet(screen, new ReportUserSheet(rooms, target, screen));
}

// The confirmation step before a block: nothing is sent until "Block" is pressed, and "Cancel"
// merely closes the dialog.
void showBlockFromRoomDialog(QWidget* screen, RoomProvider& rooms, const ParticipantTarget& target) {
  auto* panel = new ui::RoomDialogPanel(QStringLiteral("Block from Room?"),
                                        target.name + QStringLiteral(" will be permanently blocked and cannot rejoin this room."));
  panel->setObjectName(QStringLiteral("blockFromRoomDialog"));
  ui::FlatButton* cancel = panel->addButton(QStringLiteral("Cancel"), QColor(255, 255, 255, 180));
  cancel->setObjectName(QStringLiteral("blockCancel"));
  ui::FlatButton* block = panel->addButton(QStringLiteral("Block"), kActionRed);
  block->setObjectName(QStringLiteral("blockConfirm"));
  QPointer<QWidget> screenRef(screen);
  RoomProvider* roomsPtr = &rooms;
  QObject::connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  // target arrives by reference and is captured by value, because the click comes long after this
  // function has returned. The dialog closes first, and the block starts only if the room screen
  // is still there to show a failure.
  QObject::connect(block, &ui::FlatButton::clicked, panel, [panel, screenRef, roomsPtr, target] {
    ui::closeEnclosingLayer(panel);
    if (screenRef) (void)runBlockParticipant(screenRef, *roomsPtr, target);
  });
  ui::showDialog(screen, panel);
}

}  // namespace orv
