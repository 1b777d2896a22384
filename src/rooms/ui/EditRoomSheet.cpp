/*
 * Draws and runs a bottom sheet for editing a room. openEditRoomSheet reads the stored details
 * first and builds the sheet from them, so the form starts out filled in. The two door cards only
 * report clicks; the sheet's approval_ flag holds the choice, and setApproval copies it onto both
 * cards. Saving is a coroutine that may outlast the sheet, so everything it touches after its wait
 * goes through guarded pointers, and results appear on a separate message area.
 */
#include "rooms/ui/EditRoomSheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomForms.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSheetWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

using ui::TextBlock;

namespace {
const QColor kEditRoomPanel(0x10, 0x10, 0x1A);
const QColor kEditRoomRed(0xFF, 0x52, 0x52);
}  // namespace

// The card never selects itself: a click or a key press only emits clicked, and the owner answers
// with setSelected. That keeps the choice between cards in one place.
DoorPolicyOption::DoorPolicyOption(const QString& title, const QString& line, bool approval, QWidget* parent)
    : QWidget(parent), title_(title), line_(line), approval_(approval) {
  setMinimumHeight(64);
  setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(this, [this] { Q_EMIT clicked(); });
}

void DoorPolicyOption::setSelected(bool selected) {
  selected_ = selected;
  update();
}

// Only a left-button release inside the card counts, so pressing and then dragging off it cancels
// the click.
void DoorPolicyOption::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void DoorPolicyOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half of the 1.5 wide pen falls outside the path it strokes, so insetting by 0.75 keeps the
  // border within the widget.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QColor fill = kSheetLightBlue;
  fill.setAlphaF(0.12f);
  QColor edge = kSheetLightBlue;
  edge.setAlphaF(0.6f);
  p.setBrush(selected_ ? fill : QColor(255, 255, 255, 8));
  p.setPen(QPen(selected_ ? edge : QColor(255, 255, 255, 26), 1.5));
  p.drawRoundedRect(box, 14, 14);
  // The icon: an open door, or a hand raised for approval.
  const QColor iconColor = selected_ ? kSheetLightBlue : QColor(255, 255, 255, 110);
  const QRectF icon(box.left() + 14, box.center().y() - 11, 22, 22);
  p.setPen(QPen(iconColor, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (approval_) {
    p.drawEllipse(QRectF(icon.left() + 6, icon.top(), 10, 10));
    // Qt measures arc angles in sixteenths of a degree, so 180 * 16 is a half turn. Starting at 0
    // it gives the upper half of the ellipse, the shoulders under the head.
    p.drawArc(QRectF(icon.left() + 1, icon.top() + 12, 20, 16), 0, 180 * 16);
  } else {
    p.drawRect(QRectF(icon.left() + 3, icon.top() + 1, 14, 20));
    p.drawLine(QPointF(icon.left() + 17, icon.top() + 21), QPointF(icon.left() + 21, icon.top() + 21));
    p.drawPoint(QPointF(icon.left() + 13, icon.top() + 11));
  }
  const qreal textLeft = icon.right() + 14;
  // A selected card keeps room for the check: its circle is centred 24 from the right edge with
  // radius 10, so it begins 34 from the edge, and 42 leaves a gap of 8 after the text.
  const qreal textRight = box.right() - (selected_ ? 42 : 14);
  p.setPen(Qt::white);
  p.setFont(ui::uiFont(15, 600));
  p.drawText(QRectF(textLeft, box.top() + 11, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, title_);
  p.setPen(QColor(255, 255, 255, 138));
  p.setFont(ui::uiFont(12));
  p.drawText(QRectF(textLeft, box.top() + 33, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter, line_);
  if (selected_) {
    const QPointF c(box.right() - 24, box.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(kSheetLightBlue);
    p.drawEllipse(c, 10, 10);
    p.setPen(QPen(QColor(0x10101A), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({c + QPointF(-4.5, 0), c + QPointF(-1.2, 3.5), c + QPointF(4.5, -3.5)}));
  }
}

EditRoomSheet::EditRoomSheet(RoomProvider& rooms, QString code, RoomDetails stored, QWidget* messageArea,
                             QWidget* parent)
    : QWidget(parent),
      rooms_(rooms),
      code_(std::move(code)),
      messageArea_(messageArea),
      approval_(stored.joinMethod == kJoinAfterApproval) {
  // Any stored join method other than kJoinAfterApproval shows as "Open door", and saving then
  // writes kJoinNow.
  setObjectName(QStringLiteral("editRoomSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 18, 20, 20);
  col->setSpacing(0);
  col->addWidget(ui::roomText(QStringLiteral("Edit Room"), 18, 700, this));
  col->addSpacing(16);
  col->addWidget(ui::roomText(QStringLiteral("Description"), 13, 400, this, 178));
  col->addSpacing(8);

  description_ = new QPlainTextEdit(this);
  description_->setObjectName(QStringLiteral("editRoomDescription"));
  description_->setPlaceholderText(QStringLiteral("What is this room about?"));
  description_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit{background:rgba(255,255,255,13);border:none;border-radius:12px;padding:10px 12px;"
      "color:white;font-size:15px;selection-background-color:rgba(255,255,255,60);}"));
  // This comes to 90 pixels: 66 for the text and 24 around it, of which the style sheet's padding
  // takes 10 above and 10 below.
  description_->setFixedHeight(3 * 22 + 24);  // three lines
  // The stored text opens whole (older rooms may hold up to 300 characters);
  // the first edit keeps 140 of it.
  description_->setPlainText(stored.description);
  counter_ = new TextBlock(QString(), this);
  counter_->setObjectName(QStringLiteral("editRoomDescriptionCounter"));
  counter_->setTextFont(ui::uiFont(12));
  counter_->setColor(QColor(255, 255, 255, 120));
  counter_->setAlignment(Qt::AlignRight);
  counter_->setText(QStringLiteral("%1/%2").arg(stored.description.size()).arg(kEditRoomDescriptionMax));
  // Connected only after the stored text is in place, so opening a long description does not cut
  // it. With 300 characters the counter first reads "300/140"; typing one more makes 301, the
  // handler cuts to 140 and the counter reads "140/140".
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    QString text = description_->toPlainText();
    if (text.size() > kEditRoomDescriptionMax) {
      text.truncate(kEditRoomDescriptionMax);
      // Without the blocker, setPlainText would emit textChanged and enter this handler again.
      const QSignalBlocker block(description_);
      description_->setPlainText(text);
      // setPlainText puts the cursor back at the start, so it is moved to the end for typing to go
      // on.
      description_->moveCursor(QTextCursor::End);
    }
    counter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kEditRoomDescriptionMax));
  });
  col->addWidget(description_);
  col->addSpacing(4);
  col->addWidget(counter_);
  col->addSpacing(8);

  col->addWidget(ui::roomText(QStringLiteral("Door policy"), 13, 400, this, 178));
  col->addSpacing(8);
  open_ = new DoorPolicyOption(QStringLiteral("Open door"), QStringLiteral("Anyone can join instantly."), false, this);
  open_->setObjectName(QStringLiteral("editRoomOpenDoor"));
  decide_ = new DoorPolicyOption(QStringLiteral("You decide"), QStringLiteral("You approve each join request."), true, this);
  decide_->setObjectName(QStringLiteral("editRoomYouDecide"));
  connect(open_, &DoorPolicyOption::clicked, this, [this] { setApproval(false); });
  connect(decide_, &DoorPolicyOption::clicked, this, [this] { setApproval(true); });
  col->addWidget(open_);
  col->addSpacing(8);
  col->addWidget(decide_);
  col->addSpacing(20);

  saveButton_ = new ui::FlatButton(QStringLiteral("Save changes"), this);
  saveButton_->setObjectName(QStringLiteral("editRoomSave"));
  saveButton_->setFill(kSheetLightBlue);
  saveButton_->setTextColor(Qt::black);
  saveButton_->setTextFont(ui::uiFont(15, 700));
  saveButton_->setCornerRadius(14);
  saveButton_->setFixedHeight(50);
  // The task can be dropped because a QCoro task starts at once and runs on without its handle.
  // Nobody awaits it here, so save has to catch a failed update itself.
  connect(saveButton_, &ui::FlatButton::clicked, this, [this] { (void)save(); });
  col->addWidget(saveButton_);
  // Runs last because it needs both cards; it marks the one matching the stored policy.
  setApproval(approval_);
}

QString EditRoomSheet::descriptionText() const { return description_->toPlainText(); }

// Sets both cards from the one flag, so exactly one is selected after each call.
void EditRoomSheet::setApproval(bool approval) {
  approval_ = approval;
  open_->setSelected(!approval_);
  decide_->setSelected(approval_);
}

QCoro::Task<void> EditRoomSheet::save() {
  // The disabled button stops clicks, while this flag also covers direct calls to save. It stays
  // set after a success, so a sheet that is closing cannot save twice.
  if (saving_) co_return;
  saving_ = true;
  saveButton_->setText(QStringLiteral("Saving…"));
  saveButton_->setEnabled(false);
  // The sheet can be destroyed during the wait below. These pointers live in the coroutine frame
  // and turn null with their widgets; past the wait, members may be reached only through self, and
  // area is a copy because messageArea_ would be gone with the sheet.
  QPointer<EditRoomSheet> self(this);
  QPointer<QWidget> area = messageArea_;
  RoomProvider& rooms = rooms_;
  std::exception_ptr failure;
  try {
    co_await rooms.updateRoomDetails(code_, descriptionText(), approval_ ? kJoinAfterApproval : kJoinNow);
  } catch (...) {
    // Kept so that the code after the try block can restore the form and turn the error into a
    // message.
    failure = std::current_exception();
  }
  if (!failure) {
    if (self) ui::closeEnclosingLayer(self);
    if (area) ui::roomSnack(area, QStringLiteral("Room updated."));
    co_return;
  }
  // A failure leaves the sheet open with its text and policy untouched, ready for another try.
  if (self) {
    self->saving_ = false;
    self->saveButton_->setText(QStringLiteral("Save changes"));
    self->saveButton_->setEnabled(true);
  }
  // The error is shown even when the sheet has already gone, as long as the message area still
  // exists.
  if (area) ui::roomSnack(area, roomErrorDescription(failure), kEditRoomRed);
}

void EditRoomSheet::paintEvent(QPaintEvent*) { paintRoomSheetPanel(this, kEditRoomPanel, 22); }

// The code is taken by value so that the coroutine owns it across its waits, but rooms is a
// reference and must outlive the sheet. An exception from the read is not caught here: it passes
// to whoever awaits this task, and no sheet opens.
QCoro::Task<void> openEditRoomSheet(QWidget* from, RoomProvider& rooms, QString code) {
  if (!from) co_return;
  // The message area, taken before the read: the window of the screen.
  QPointer<QWidget> area = from->window();
  ui::ScreenGuard guard(from);
  const RoomDetails stored = co_await rooms.readRoomDetails(code);
  // The screen may have gone during the read, so from must not be used again until this check has
  // passed.
  if (!guard || !area) co_return;
  auto* sheet = new EditRoomSheet(rooms, code, stored, area);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.95;
  ui::ModalLayer* layer = ui::showBottomSheet(from, sheet, options);
  if (!layer) co_return;
  // Finishes when the sheet has closed.
  co_await qCoro(layer, &ui::ModalLayer::closed);
}

}  // namespace orv
