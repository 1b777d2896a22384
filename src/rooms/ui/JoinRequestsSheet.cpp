/*
 * Lists a room's pending join requests and lets them be approved or rejected. A listener on the
 * provider drives the list: each delivery replaces requests_ and rebuilds the cards, while an
 * error clears them and shows a message. A button press goes to answerJoinRequest, which writes
 * the answer and reports the outcome but leaves the cards alone, so the list changes only through
 * the listener. answering_ holds the ids whose answers are still being written.
 */
#include "rooms/ui/JoinRequestsSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "progression/MascotPack.h"
#include "rooms/RoomForms.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

JoinRequestsSheet::JoinRequestsSheet(RoomProvider& rooms, QString code, QWidget* parent)
    : QWidget(parent), rooms_(rooms), code_(std::move(code)) {
  setObjectName(QStringLiteral("joinRequestsSheet"));
  setMinimumHeight(420);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 20);
  auto* header = new QHBoxLayout;
  header->addWidget(ui::roomText(QStringLiteral("Join Requests"), 20, 800, this), 1);
  auto* close = ui::roomBackButton(this, /*close=*/true);
  close->setObjectName(QStringLiteral("joinRequestsClose"));
  connect(close, &FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  header->addWidget(close);
  col->addLayout(header);
  col->addSpacing(6);
  // The last answer's outcome, also in the sheet (the window's snack shows below sheets).
  message_ = ui::roomText(QString(), 13, 600, this);
  message_->setObjectName(QStringLiteral("joinRequestsMessage"));
  message_->hide();
  col->addWidget(message_);
  col->addSpacing(6);
  // The list sits in its own widget inside the scroll area; showRequests and showState later find
  // that widget again through list_->parentWidget().
  auto* scroll = ui::roomScrollArea(this);
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(12);
  ui::setRoomScrollContent(scroll, inner);
  col->addWidget(scroll, 1);
  // Stands in until the first delivery. Both showRequests and showState empty the layout first,
  // which removes it.
  list_->addWidget(new ui::Spinner(inner), 0, Qt::AlignCenter);
  list_->addStretch();

  // Registered last, since the callbacks fill list_ and need it in place. The registration is kept
  // in a member so that it lasts as long as the sheet.
  listener_ = rooms_.listenPendingRequests(
      code_, this,
      [this](std::vector<JoinRequest> requests) {
        requests_ = std::move(requests);
        showRequests();
      },
      [this](const QString&) {
        // Cleared so that requests() does not go on returning old entries while the sheet shows an
        // error.
        requests_.clear();
        showState(QStringLiteral("Error loading requests"), QColor(0xFF5252));
      });
}

JoinRequestsSheet::~JoinRequestsSheet() = default;

// Rounds only the top corners: the shape is drawn 24 px taller than the widget, with a radius of
// 24, so its lower corners fall outside and are clipped. A sheet 420 px high is painted as 444 px,
// and the curve at the bottom begins right at the edge.
void JoinRequestsSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(ui::currentTheme().dialog);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
}

// Replaces the whole list with one line of text, for the empty and the error case. It emits
// requestsShown() too, so that signal means the list was redrawn, not that there are requests.
void JoinRequestsSheet::showState(const QString& text, const QColor& color) {
  // takeAt hands over the item, which must be deleted here; the widget in it is separate, and null
  // for spacings and stretches. deleteLater leaves the widget alive until control is back in the
  // event loop, in case one of its own signals is still being handled.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  auto* state = ui::roomText(text, 15, 600, list_->parentWidget());
  state->setObjectName(QStringLiteral("joinRequestsState"));
  state->setColor(color);
  state->setAlignment(Qt::AlignCenter);
  list_->addSpacing(40);
  list_->addWidget(state);
  list_->addStretch();
  Q_EMIT requestsShown();
}

// Rebuilds every card from requests_ instead of comparing old and new. An empty list goes to
// showState, which does its own clearing.
void JoinRequestsSheet::showRequests() {
  if (requests_.empty()) {
    showState(QStringLiteral("No pending requests."), QColor(255, 255, 255, 150));
    return;
  }
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* inner = list_->parentWidget();
  for (const JoinRequest& request : requests_) {
    auto* card = new ui::RoomCard(inner);
    card->setObjectName(QStringLiteral("joinRequest_") + request.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* mascot = new ui::NetworkOrAssetImage(request.orvy.value_or(kFreeMascotImage), 50, 40, card);
    mascot->setFixedSize(50, 40);
    row->addWidget(mascot, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    // Nicknames, questions and answers are shown as plain text.
    auto* nickname = ui::roomText(request.nickname.value_or(QStringLiteral("Unknown")), 15, 800, card);
    nickname->setObjectName(QStringLiteral("joinRequestNickname"));
    text->addWidget(nickname);
    for (int i = 0; i < request.questions.size(); ++i) {
      text->addSpacing(4);
      text->addWidget(ui::roomText(QStringLiteral("Q: ") + request.questions[i], 13, 600, card, 170));
      // value(i) gives an empty string past the end, so a request with three questions and two
      // answers shows a bare "A: " for the third instead of reading out of range.
      text->addWidget(ui::roomText(QStringLiteral("A: ") + request.answers.value(i), 13, 400, card));
    }
    row->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    auto* reject = new FlatButton(QStringLiteral("Reject"), card);
    reject->setObjectName(QStringLiteral("joinRequestReject"));
    reject->setFill(Qt::transparent);
    reject->setTextColor(QColor(0xFF5252));
    reject->setTextFont(ui::uiFont(14, 700));
    reject->setPadding(8, 12);
    auto* approve = new FlatButton(QStringLiteral("Approve"), card);
    approve->setObjectName(QStringLiteral("joinRequestApprove"));
    approve->setFill(ui::currentTheme().accent);
    approve->setTextColor(ui::currentTheme().onPrimary);
    approve->setTextFont(ui::uiFont(14, 800));
    approve->setPadding(8, 14);
    // The request is captured by value: the next delivery replaces requests_, and a reference into
    // it would dangle by the time of a click.
    connect(reject, &FlatButton::clicked, this, [this, request] { (void)answerJoinRequest(request, kRequestRejected); });
    connect(approve, &FlatButton::clicked, this, [this, request] { (void)answerJoinRequest(request, kRequestApproved); });
    buttons->addWidget(reject);
    buttons->addWidget(approve);
    row->addLayout(buttons);
    list_->addWidget(card);
  }
  list_->addStretch();
  Q_EMIT requestsShown();
}

// Takes its arguments by value so that they live in the coroutine's frame across the await. The
// block is per request id, so other cards can be answered meanwhile.
QCoro::Task<void> JoinRequestsSheet::answerJoinRequest(JoinRequest request, QString answer) {
  // A second press while the answer is being written is ignored.
  if (answering_.contains(request.id)) co_return;
  answering_.insert(request.id);
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    co_await rooms_.answerJoinRequest(code_, request, answer);
  } catch (...) {
    failure = std::current_exception();
  }
  // Checked before answering_ and message_ are touched, as the sheet may have been closed during
  // the write.
  if (!guard) co_return;
  // Removed after a failure as well as a success, so that a failed answer can be sent again.
  answering_.remove(request.id);
  const QString text = failure ? QStringLiteral("Error: ") + roomErrorDescription(failure)
                               : (answer == kRequestApproved ? QStringLiteral("Request approved!")
                                                             : QStringLiteral("Request rejected."));
  message_->setText(text);
  message_->setColor(failure ? QColor(0xFF5252) : QColor(0x4ADE80));
  message_->show();
  ui::roomSnack(this, text);
}

// The sheet is created without a parent and handed to showBottomSheet, with its height limited to
// 0.8 by the options.
void showJoinRequestsSheet(QWidget* context, RoomProvider& rooms, const QString& code) {
  ui::LayerOptions options;
  options.maxHeightFraction = 0.8;
  ui::showBottomSheet(context, new JoinRequestsSheet(rooms, code), options);
}

}  // namespace orv
