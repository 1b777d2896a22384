/*
 * Builds the room chat sheet and keeps it in step with the room. The constructor creates the
 * widgets once; after that, state lives in messages_, errorText_, sending_ and the room looked up
 * from the provider, and refresh() turns that state into texts, colours and visibility. Query
 * results replace messages_ and rebuild the message items, while sending and importing run as
 * coroutines that check a guard after their await before they touch the view again. The height is
 * one fraction of the host, changed by dragging the handle, by the animation that runs when the
 * field takes the focus, and by the opening call.
 */
#include "rooms/ui/RoomChatView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "account/ProfileEditing.h"
#include "common/Clock.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/RecallProvider.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/ChatSettingsSheet.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

namespace {

const QColor kChatPanel(0x0B, 0x0B, 0x18);
const QColor kChatGreen(0x69, 0xF0, 0xAE);
const QColor kChatRed(0xFF, 0x52, 0x52);
const QColor kChatAmber(0xFF, 0xC1, 0x07);
const QColor kChatOrange(0xFF, 0x98, 0x00);
const QColor kChatBlue(0x44, 0x8A, 0xFF);
const QColor kChatGrey(255, 255, 255, 120);
// The limits setSheetFraction() clamps to. The upper one is also the target of expandSheet(),
// which does nothing once the fraction has reached it.
constexpr double kChatMinFraction = 0.35;
constexpr double kChatMaxFraction = 1.0;

// A chat bubble: corners of 16, except the bottom corner on the sender's side (4).
class RoomChatBubble : public QWidget {
 public:
  RoomChatBubble(bool own, QWidget* parent) : QWidget(parent), own_(own) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const qreal big = 16, small = 4;
    const qreal bl = own_ ? big : small, br = own_ ? small : big;
    // The outline runs clockwise from just after the top left corner. Each curve uses the
    // rectangle's corner as its control point, so only bl and br tell the two kinds of bubble
    // apart: an own bubble has 16 at the bottom left and 4 at the bottom right.
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    p.fillPath(path, own_ ? QColor(0xFF, 0xC1, 0x07, 56) : QColor(255, 255, 255, 20));
    p.setPen(QPen(own_ ? QColor(0xFF, 0xC1, 0x07, 80) : QColor(255, 255, 255, 26), 1));
    p.drawPath(path);
  }

 private:
  bool own_;
};

// A tinted pill of text (the ON / OFF badge).
TextBlock* chatBadge(QWidget* parent) {
  auto* badge = new TextBlock(QString(), parent);
  badge->setTextFont(ui::uiFont(11, 800, 0.8));
  badge->setAlignment(Qt::AlignCenter);
  // The height of 20 goes with the border radius of 10 that refresh() puts in the badge's style:
  // half the height gives fully round ends. Change them together.
  badge->setFixedSize(40, 20);
  return badge;
}

}  // namespace

// rooms is kept as a reference, so the provider must outlive the view. The constructor only lays
// out and connects; which of the parts are visible is left to refresh().
RoomChatView::RoomChatView(RoomProvider& rooms, QString code, bool isAdmin, flashcards::RecallProvider* recall,
                           QWidget* parent)
    : QWidget(parent), rooms_(rooms), code_(std::move(code)), isAdmin_(isAdmin), recall_(recall) {
  setObjectName(QStringLiteral("roomChatView"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(0);

  // 1. The drag handle.
  handle_ = new QWidget(this);
  handle_->setObjectName(QStringLiteral("chatDragHandle"));
  handle_->setFixedHeight(18);
  handle_->setCursor(Qt::SizeVerCursor);
  // The handle has no mouse code of its own: eventFilter() turns presses and moves on it into a
  // new sheet height.
  handle_->installEventFilter(this);
  col->addWidget(handle_);

  // 2. The header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 4, 12, 10);
  header->setSpacing(8);
  auto* icon = new TextBlock(QStringLiteral("💬"), this);
  icon->setTextFont(ui::uiFont(18, 400));
  icon->setColor(kChatGreen);
  header->addWidget(icon);
  auto* title = ui::roomText(QStringLiteral("Room Chat"), 17, 800, this);
  title->setObjectName(QStringLiteral("chatTitle"));
  header->addWidget(title);
  badge_ = chatBadge(this);
  badge_->setObjectName(QStringLiteral("chatBadge"));
  header->addWidget(badge_);
  header->addStretch(1);
  leftToday_ = new TextBlock(QString(), this);
  leftToday_->setObjectName(QStringLiteral("chatLeftToday"));
  header->addWidget(leftToday_);
  // isAdmin_ is fixed when the view is built, so a change of role while the sheet is open neither
  // adds nor removes this button. For other members settingsButton_ stays null.
  if (isAdmin_) {
    settingsButton_ = new FlatButton(QStringLiteral("⚙"), this);
    settingsButton_->setObjectName(QStringLiteral("chatSettingsButton"));
    settingsButton_->setToolTip(QStringLiteral("Chat Settings"));
    settingsButton_->setTextFont(ui::uiFont(18, 600));
    settingsButton_->setFill(Qt::transparent);
    settingsButton_->setTextColor(QColor(255, 255, 255, 200));
    settingsButton_->setPadding(4, 8);
    connect(settingsButton_, &FlatButton::clicked, this, [this] { openChatSettings(this, rooms_, code_); });
    header->addWidget(settingsButton_);
  }
  col->addLayout(header);

  // 3. The divider.
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);"));
  col->addWidget(divider);

  // 4. The messages, or the empty state.
  scroll_ = ui::roomScrollArea(this);
  scroll_->setObjectName(QStringLiteral("chatScroll"));
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  list_->setContentsMargins(14, 12, 14, 12);
  list_->setSpacing(8);
  ui::setRoomScrollContent(scroll_, inner);
  col->addWidget(scroll_, 1);
  emptyState_ = new QWidget(this);
  emptyState_->setObjectName(QStringLiteral("chatEmptyState"));
  auto* empty = new QVBoxLayout(emptyState_);
  empty->addStretch(1);
  auto* emptyIcon = new TextBlock(QStringLiteral("💬"), emptyState_);
  emptyIcon->setTextFont(ui::uiFont(40, 400));
  emptyIcon->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptyIcon);
  emptyText_ = ui::roomText(QString(), 14, 500, emptyState_, 140);
  emptyText_->setObjectName(QStringLiteral("chatEmptyText"));
  emptyText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyText_->setLineHeight(1.4);
  empty->addWidget(emptyText_);
  empty->addStretch(1);
  col->addWidget(emptyState_, 1);

  // 5. The error banner.
  banner_ = new QWidget(this);
  banner_->setObjectName(QStringLiteral("chatErrorBanner"));
  // The id selector keeps the red tint on the banner itself; a style without a selector would also
  // apply to its child widgets.
  banner_->setStyleSheet(QStringLiteral("#chatErrorBanner{background:rgba(255,82,82,38);}"));
  banner_->setAttribute(Qt::WA_StyledBackground);
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(14, 8, 8, 8);
  auto* bannerIcon = new TextBlock(QStringLiteral("⚠"), banner_);
  bannerIcon->setTextFont(ui::uiFont(15, 600));
  bannerIcon->setColor(kChatRed);
  bannerRow->addWidget(bannerIcon);
  bannerText_ = new TextBlock(QString(), banner_);
  bannerText_->setObjectName(QStringLiteral("chatErrorText"));
  bannerText_->setTextFont(ui::uiFont(13, 600));
  bannerText_->setColor(kChatRed);
  bannerRow->addWidget(bannerText_, 1);
  auto* bannerClose = new FlatButton(QStringLiteral("✕"), banner_);
  bannerClose->setObjectName(QStringLiteral("chatErrorClose"));
  bannerClose->setFill(Qt::transparent);
  bannerClose->setTextColor(kChatRed);
  bannerClose->setPadding(2, 8);
  connect(bannerClose, &FlatButton::clicked, this, [this] { setError(std::nullopt); });
  bannerRow->addWidget(bannerClose);
  col->addWidget(banner_);

  // 6. The input area: the input row, or the notice of who may not write.
  auto* inputArea = new QWidget(this);
  auto* inputCol = new QVBoxLayout(inputArea);
  inputCol->setContentsMargins(14, 10, 14, 12);
  inputRow_ = new QWidget(inputArea);
  auto* row = new QHBoxLayout(inputRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  field_ = new QPlainTextEdit(inputRow_);
  field_->setObjectName(QStringLiteral("chatField"));
  // Tab moves the focus on instead of typing a tab character into the message.
  field_->setTabChangesFocus(true);
  field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The filter looks for the focus arriving, which expands the sheet. It does not look at keys, so
  // Return adds a line and sending is left to the button.
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  counter_ = new TextBlock(QString(), inputRow_);
  counter_->setObjectName(QStringLiteral("chatCounter"));
  counter_->setTextFont(ui::uiFont(11, 600));
  counter_->setAlignment(Qt::AlignCenter);
  side->addWidget(counter_, 0, Qt::AlignHCenter);
  sendButton_ = new FlatButton(QStringLiteral("➤"), inputRow_);
  sendButton_->setObjectName(QStringLiteral("chatSendButton"));
  sendButton_->setFixedSize(40, 40);
  sendButton_->setCornerRadius(20);
  sendButton_->setPadding(0, 0);
  sendButton_->setTextFont(ui::uiFont(17, 700));
  connect(sendButton_, &FlatButton::clicked, this, [this] {
    // The focus goes back to the field, so the next words typed land there.
    if (field_->isEnabled()) field_->setFocus(Qt::OtherFocusReason);
    // The button's enabled state comes from refresh(), which turns it off at the daily limit and
    // during a send. The task is not awaited here; handleChatSend() turns a failed send into the
    // banner text itself.
    if (sendButton_->isEnabled()) (void)handleChatSend();
  });
  auto* sending = new ui::Spinner(sendButton_, 18, 2.5);
  sending->setObjectName(QStringLiteral("chatSendingRing"));
  sending->setColor(Qt::black);
  // Centres the ring of 18 in the button of 40: (40 - 18) / 2 = 11. No layout holds it, so a new
  // button size needs a new position.
  sending->move(11, 11);
  sending->hide();
  side->addWidget(sendButton_, 0, Qt::AlignHCenter | Qt::AlignBottom);
  row->addLayout(side);
  inputCol->addWidget(inputRow_);
  notice_ = new QWidget(inputArea);
  notice_->setObjectName(QStringLiteral("chatNotice"));
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(8, 10, 8, 10);
  noticeRow->addStretch(1);
  noticeText_ = ui::roomText(QString(), 14, 600, notice_, 150);
  noticeText_->setObjectName(QStringLiteral("chatNoticeText"));
  noticeRow->addWidget(noticeText_);
  noticeRow->addStretch(1);
  inputCol->addWidget(notice_);
  col->addWidget(inputArea);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    // The field takes at most 200 characters.
    const QString text = field_->toPlainText();
    if (text.size() > kRoomMessageMaxLength) {
      // Without the blocker setPlainText() would emit textChanged and run this handler again from
      // within itself. Pasting 10 characters into 195 gives 205, and the last 5 of the whole text
      // are dropped, wherever the paste went in. setPlainText() also puts the cursor at the start,
      // so it is moved back to the end.
      QSignalBlocker block(field_);
      field_->setPlainText(text.left(kRoomMessageMaxLength));
      field_->moveCursor(QTextCursor::End);
    }
    // An edit takes away the last error. This also runs when handleChatSend() clears the field
    // after a successful send.
    errorText_.reset();
    refresh();
  });
  // The callback needs no data, since refresh() looks the room up again on each call.
  followRoom(rooms_, this, code_, /*seats=*/false, [this] { refresh(); });

  // These come last because they use the widgets created above.
  listenRoomChat();
  refresh();
}

RoomChatView::~RoomChatView() = default;

// Looked up anew on each call and null when the provider has no such room, so callers test the
// result and do not keep the pointer across an await.
const JoinedRoom* RoomChatView::room() const { return rooms_.room(code_); }

// Counts in messages_ alone, from the start of the clock's current day. The figure therefore moves
// when a query result arrives or the day changes, not at the moment a send succeeds.
int RoomChatView::ownMessagesToday() const {
  const Clock& clock = *rooms_.services().clock;
  return countOwnRoomMessagesToday(messages_, rooms_.roomUserId(), clock.startOfDayMs(clock.today()));
}

// Without a room this is false, and so is canChat(): the view then shows the notice in place of
// the input, not the limit state.
bool RoomChatView::isLimitReached() const {
  const JoinedRoom* r = room();
  return r && isRoomChatLimitReached(*r, ownMessagesToday());
}

bool RoomChatView::canChat() const {
  const JoinedRoom* r = room();
  return r && canChatInRoom(*r, rooms_.roomUserId());
}

void RoomChatView::listenRoomChat() {
  QPointer<RoomChatView> self(this);
  subscription_ = rooms_.listenRoomChat(
      code_, this, kRoomChatWindow,
      [this](std::vector<RoomMessage> messages) {
        // Each result replaces the whole list. messages_ must be set first, because showMessages()
        // and refresh() both read it, and refresh() must make scroll_ visible before the delayed
        // scroll, which gives up on a hidden area.
        messages_ = std::move(messages);
        showMessages();
        refresh();
        // After the frame, once the list is laid out.
        QTimer::singleShot(0, this, &RoomChatView::scrollToNewest);
        Q_EMIT messagesShown();
      },
      [self](const QString&) {
        // The query is not opened again; the list keeps its last messages.
        if (self) self->setError(QStringLiteral("Chat unavailable — check your connection."));
      });
}

// Derives every changing part of the view from the current state and changes none of that state,
// so it can be called at any time and repeatedly. Code that changes messages_, errorText_ or
// sending_ has to call it afterwards, or the widgets keep showing the old state.
void RoomChatView::refresh() {
  const JoinedRoom* r = room();
  const bool chatOn = r && r->chatEnabled;
  const bool can = canChat();
  const bool limited = isLimitReached();
  badge_->setText(chatOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
  badge_->setColor(chatOn ? kChatGreen : kChatRed);
  badge_->setStyleSheet(chatOn ? QStringLiteral("background:rgba(105,240,174,40);border-radius:10px;")
                               : QStringLiteral("background:rgba(255,82,82,40);border-radius:10px;"));
  badge_->setAttribute(Qt::WA_StyledBackground);

  // An empty value hides the figure. That is the case without a room and for a user who may not
  // write, where a remaining count would mean nothing.
  const std::optional<int> left = r && can ? roomMessagesLeftToday(*r, ownMessagesToday()) : std::nullopt;
  leftToday_->setVisible(left.has_value());
  if (left) {
    const bool low = *left <= kRoomLowRemaining;
    leftToday_->setText(QString::number(*left) + QStringLiteral(" left today"));
    leftToday_->setTextFont(ui::uiFont(12, low ? 800 : 500));
    leftToday_->setColor(low ? kChatOrange : kChatGrey);
  }

  const bool hasMessages = !messages_.empty();
  // Exactly one of the two is visible, and both have the same stretch, so they take the same
  // space. Messages already received stay readable when the chat is turned off; the text about the
  // disabled chat shows only with an empty list.
  scroll_->setVisible(hasMessages);
  emptyState_->setVisible(!hasMessages);
  emptyText_->setText(chatOn ? QStringLiteral("No messages yet.\nBe the first to say hi 👋")
                             : QStringLiteral("Chat is disabled by the admin."));

  banner_->setVisible(errorText_.has_value());
  bannerText_->setText(errorText_.value_or(QString()));

  inputRow_->setVisible(can);
  notice_->setVisible(!can);
  // A restriction on this user is named first; a missing room falls through to the general text.
  if (!can) {
    noticeText_->setText(r && isRoomChatRestrictedFor(*r, rooms_.roomUserId())
                             ? QStringLiteral("🚫  You are not allowed to chat here")
                             : QStringLiteral("💬  Chat is disabled by the admin"));
  }
  // Reaching the limit disables the field but leaves the input row in place, unlike a user who may
  // not chat, whose row is hidden.
  field_->setEnabled(!limited);
  field_->setPlaceholderText(limited ? QStringLiteral("Daily limit reached")
                                     : QStringLiteral("Say something… (max 200 chars)"));
  QString style = ui::roomFieldStyle();
  // Added after the base style, so that at equal specificity this border wins over an earlier one.
  if (limited) style += QStringLiteral("QPlainTextEdit{border:1px solid #FF9800;}");
  field_->setStyleSheet(style + QStringLiteral("QPlainTextEdit{padding:6px 10px;}"));
  // One to four lines.
  const int line = QFontMetrics(field_->font()).lineSpacing();
  // The document of a QPlainTextEdit reports its height in lines, not pixels, with wrapped lines
  // counted. With a line spacing of 18, one line gives 18 + 26 = 44, and six lines are held at
  // four: 4 * 18 + 26 = 98, after which the field scrolls.
  const int lines = std::clamp(int(field_->document()->size().height()), 1, 4);
  field_->setFixedHeight(lines * line + 26);

  const QString typed = field_->toPlainText();
  counter_->setVisible(!typed.isEmpty());
  // size() counts UTF-16 units, the same measure as the cut in the textChanged handler, so many
  // emoji count as two.
  counter_->setText(QString::number(typed.size()) + QStringLiteral("/") + QString::number(kRoomMessageMaxLength));
  counter_->setColor(typed.size() > kRoomMessageCounterWarn ? kChatOrange : kChatGrey);

  // The button stays enabled with a blank field and is only drawn dimmer; a click then just
  // returns the focus to the field, as handleChatSend() ignores blank text.
  const bool enabled = !limited && !sending_;
  const bool highlighted = enabled && !typed.trimmed().isEmpty();
  sendButton_->setEnabled(enabled);
  sendButton_->setFill(highlighted ? kChatAmber : QColor(255, 255, 255, enabled ? 30 : 14));
  sendButton_->setTextColor(highlighted ? Qt::black : QColor(255, 255, 255, enabled ? 160 : 70));
  sendButton_->setText(sending_ ? QString() : QStringLiteral("➤"));
  // The ring has no member and is found by the object name given in the constructor. If the two
  // names differ, it silently never shows.
  if (auto* ring = sendButton_->findChild<ui::Spinner*>(QStringLiteral("chatSendingRing"))) ring->setVisible(sending_);
}

// Passing std::nullopt clears the error and hides the banner.
void RoomChatView::setError(std::optional<QString> text) {
  errorText_ = std::move(text);
  refresh();
}

void RoomChatView::showMessages() {
  // Taking an item out of the layout leaves its widget a child of the container. It is hidden at
  // once so the old messages do not show beside the new ones, and deleted later, from the event
  // loop, so a widget still handling an event is not destroyed under it. The closing stretch is an
  // item without a widget.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QWidget* inner = list_->parentWidget();
  for (const RoomMessage& m : messages_) list_->addWidget(buildRoomMessageItem(m, inner));
  // Takes up the spare height, so a few messages sit together at the top instead of being spread
  // out.
  list_->addStretch(1);
}

// Glides to the end in 200 ms. The end value is fixed at the start, so the finished handler jumps
// to the maximum as it is then, in case the content grew meanwhile. Both connections have the bar
// as context and end with it.
void RoomChatView::scrollToNewest() {
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (!bar || !scroll_->isVisible()) return;
  auto* anim = new QVariantAnimation(this);
  anim->setDuration(200);
  anim->setEasingCurve(QEasingCurve::OutQuad);
  anim->setStartValue(bar->value());
  anim->setEndValue(bar->maximum());
  connect(anim, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
  connect(anim, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Builds one of three forms: a centred pill for a system notice, or a bubble at the right for the
// user's own message and at the left, with avatar and name, for others. The returned widget
// belongs to parent; showMessages() places it and later removes it.
QWidget* RoomChatView::buildRoomMessageItem(const RoomMessage& m, QWidget* parent) {
  const Clock& clock = *rooms_.services().clock;
  if (m.isSystem()) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("chatSystemMessage"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 2, 0, 2);
    row->addStretch(1);
    auto* pill = new ui::RoomCard(holder, 12);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 5, 12, 5);
    auto* text = new TextBlock(roomSystemEmoji(m.systemType) + QLatin1Char(' ') + m.text, pill);
    text->setObjectName(QStringLiteral("chatSystemText"));
    QFont font = ui::uiFont(12, 500);
    font.setItalic(true);
    text->setTextFont(font);
    text->setColor(QColor(255, 255, 255, 140));
    text->setAlignment(Qt::AlignCenter);
    pillRow->addWidget(text);
    pill->setMaximumWidth(380);
    row->addWidget(pill);
    row->addStretch(1);
    return holder;
  }

  const bool own = m.senderId == rooms_.roomUserId();
  auto* holder = new QWidget(parent);
  holder->setObjectName(m.isSharedDeck() ? QStringLiteral("chatSharedDeck") : QStringLiteral("chatMessage"));
  holder->setProperty("own", own);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The stretch goes before an own bubble and after another member's, which is what pushes each to
  // its side.
  if (own) row->addStretch(1);
  if (!own) {
    auto* avatar = new ui::RoomLetterAvatar(m.senderName, 30, QColor(0xFF, 0xC1, 0x07, 60), 13, holder);
    avatar->setObjectName(QStringLiteral("chatAvatar"));
    row->addWidget(avatar, 0, Qt::AlignBottom);
  }
  auto* bubble = new RoomChatBubble(own, holder);
  bubble->setMaximumWidth(300);
  auto* body = new QVBoxLayout(bubble);
  body->setContentsMargins(12, 8, 12, 6);
  body->setSpacing(4);
  if (!own) {
    auto* name = new TextBlock(m.senderName, bubble);
    name->setObjectName(QStringLiteral("chatSenderName"));
    name->setTextFont(ui::uiFont(11, 800));
    name->setColor(kChatAmber);
    body->addWidget(name);
  }
  // An ordinary message gets its text block even when the text is empty; a shared deck gets one
  // only when words came with it.
  if (!m.isSharedDeck() || !m.text.isEmpty()) {
    auto* text = new TextBlock(m.text, bubble);
    text->setObjectName(QStringLiteral("chatText"));
    text->setTextFont(ui::uiFont(14, 400));
    text->setLineHeight(1.3);
    body->addWidget(text);
  }
  if (m.isSharedDeck()) {
    auto* card = new ui::RoomCard(bubble, 10);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(10, 8, 10, 8);
    auto* deckIcon = new TextBlock(QStringLiteral("🗂"), card);
    deckIcon->setTextFont(ui::uiFont(16, 400));
    cardRow->addWidget(deckIcon);
    auto* deckName = new TextBlock(m.shownDeckName(), card);
    deckName->setObjectName(QStringLiteral("chatDeckName"));
    deckName->setTextFont(ui::uiFont(13, 800));
    deckName->setElide(true);
    deckName->setMinimumWidth(120);
    cardRow->addWidget(deckName, 1);
    body->addWidget(card);
    if (own) {
      auto* note = new TextBlock(QStringLiteral("You shared a deck"), bubble);
      note->setObjectName(QStringLiteral("chatOwnDeckNote"));
      QFont font = ui::uiFont(12, 500);
      font.setItalic(true);
      note->setTextFont(font);
      note->setColor(QColor(255, 255, 255, 150));
      body->addWidget(note);
    } else if (m.deckId) {
      // Reached only for another member's deck that carries an id; without an id the card is shown
      // with no way to import it.
      auto* import = new FlatButton(QStringLiteral("Import Deck"), bubble);
      import->setObjectName(QStringLiteral("chatImportDeck"));
      import->setFill(kChatBlue);
      import->setTextFont(ui::uiFont(13, 700));
      import->setPadding(7, 12);
      import->setCornerRadius(10);
      // Copied, because m refers to an element of messages_, which the next query result replaces
      // while the button may still exist.
      const QString deckId = *m.deckId;
      connect(import, &FlatButton::clicked, this, [this, deckId] { (void)importSharedDeckFromChat(deckId); });
      body->addWidget(import);
    }
  }
  auto* time = new TextBlock(roomMessageTime(m.timestamp, clock), bubble);
  time->setObjectName(QStringLiteral("chatTime"));
  time->setTextFont(ui::uiFont(10, 500));
  time->setColor(QColor(255, 255, 255, 110));
  time->setAlignment(Qt::AlignRight);
  body->addWidget(time);
  row->addWidget(bubble);
  if (!own) row->addStretch(1);
  return holder;
}

// Sends the field's text after the checks for blank text, a send in progress, the spacing and the
// daily limit. The first two end silently, the others set the banner. On failure the text stays in
// the field, so the user can try again.
QCoro::Task<void> RoomChatView::handleChatSend() {
  const QString typed = field_->toPlainText();
  if (typed.trimmed().isEmpty() || sending_) co_return;
  const Clock& clock = *rooms_.services().clock;
  // lastSendMs_ starts at 0, so the first send passes, and only a successful send moves it. With
  // the 2 s spacing and a send completed at 10,000 ms, a try at 11,500 is turned down (1,500 <
  // 2,000) and one at 12,000 goes through.
  if (clock.nowMs() - lastSendMs_ < kRoomSendSpacingMs) {
    setError(QStringLiteral("Slow down — wait a moment before sending again."));
    co_return;
  }
  if (isLimitReached()) {
    const JoinedRoom* r = room();
    setError(QStringLiteral("Daily limit reached (%1 messages/day).").arg(r ? r->dailyMessageLimit : 0));
    co_return;
  }
  // Set before the await, so a second click during the send is stopped by the check at the top,
  // and refresh() swaps the arrow for the ring.
  sending_ = true;
  errorText_.reset();
  refresh();
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    co_await rooms_.sendRoomMessage(code_, typed);
  } catch (...) {
    // The exception is kept rather than handled here, so that the guard is tested first for both
    // outcomes. After the await the view may be gone, and no member may be touched before that
    // test.
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (!failure) {
    lastSendMs_ = clock.nowMs();
    // clear() runs the textChanged handler, and with it refresh(), while sending_ is still true.
    // The reset and the refresh() below are what bring the button back.
    field_->clear();
  } else {
    errorText_ = withoutExceptionPrefix(roomErrorDescription(failure));
  }
  sending_ = false;
  refresh();
}

// deckId is taken by value so that the coroutine owns its copy; a reference could dangle once the
// click handler has returned at the first suspension.
QCoro::Task<void> RoomChatView::importSharedDeckFromChat(QString deckId) {
  auto* progress = new QWidget;
  progress->setObjectName(QStringLiteral("chatImportProgress"));
  progress->setFixedSize(96, 96);
  auto* spin = new QVBoxLayout(progress);
  spin->addWidget(new ui::Spinner(progress), 0, Qt::AlignCenter);
  ui::LayerOptions options;
  // A click beside the spinner does not close it; it stays until the import has ended.
  options.barrierDismissible = false;
  options.maxWidth = 96;
  QPointer<ui::ModalLayer> dialog = ui::showDialog(this, progress, options);
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    // Thrown inside the try, so a missing provider ends in the same message as a failed import.
    // recall_ is a QPointer and also becomes null when the provider is destroyed while the sheet
    // is open.
    if (!recall_) throw AppError(QStringLiteral("Shared deck not found or expired."));
    co_await recall_->importSharedDeck(deckId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (dialog) dialog->close();
  ui::roomSnack(this, failure ? QStringLiteral("Failed to import: ") + roomErrorDescription(failure)
                              : QStringLiteral("Deck imported successfully."));
}

// ---------------------------------------------------------------------------
// The sheet

void RoomChatView::setSheetFraction(double fraction) {
  // The fraction is stored before the host is looked up, so a value set while there is no host is
  // kept and applied by showEvent(). In a host 800 high, 0.62 gives 496, and 0.2 is raised to 0.35
  // and gives 280.
  fraction_ = std::clamp(fraction, kChatMinFraction, kChatMaxFraction);
  const QWidget* host = ui::ModalLayer::of(this);
  if (!host) host = parentWidget();
  if (!host) return;
  setFixedHeight(int(host->height() * fraction_));
}

void RoomChatView::expandSheet() {
  if (fraction_ >= kChatMaxFraction) return;
  // Created on first use and then reused. Each step goes through setSheetFraction(), so fraction_
  // follows the animation and a drag can take over from the height reached.
  if (!sheetAnim_) {
    sheetAnim_ = new QVariantAnimation(this);
    sheetAnim_->setDuration(300);
    sheetAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(sheetAnim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setSheetFraction(v.toDouble()); });
  }
  sheetAnim_->stop();
  sheetAnim_->setStartValue(fraction_);
  sheetAnim_->setEndValue(kChatMaxFraction);
  sheetAnim_->start();
}

void RoomChatView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Applies the stored fraction now that the view is being shown and can have a host to measure.
  setSheetFraction(fraction_);
}

bool RoomChatView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::FocusIn) expandSheet();
  const bool drag = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
  if (watched == handle_ && drag) {
    auto* mouse = static_cast<QMouseEvent*>(event);  // a press or a move: a mouse event
    const QWidget* host = ui::ModalLayer::of(this);
    // The same host as in setSheetFraction(), so the sheet's edge follows the pointer pixel for
    // pixel.
    const int H = host ? host->height() : (parentWidget() ? parentWidget()->height() : 0);
    if (event->type() == QEvent::MouseButtonPress) {
      // Global coordinates are needed because the handle moves as the sheet is resized, which
      // would shift positions local to it. A running expansion is stopped, or it would work
      // against the drag.
      dragStartY_ = int(mouse->globalPosition().y());
      dragStartFraction_ = fraction_;
      if (sheetAnim_) sheetAnim_->stop();
      return true;
    }
    // The new fraction is worked out from the press, not added up from move to move, so passing a
    // limit and coming back loses nothing. With H = 800, a start at 0.62 and the pointer 80
    // higher, it is 0.62 + 80 / 800 = 0.72. The test of H avoids a division by zero.
    if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) && H > 0) {
      // Dragging up raises the sheet.
      setSheetFraction(dragStartFraction_ + double(dragStartY_ - int(mouse->globalPosition().y())) / H);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void RoomChatView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kChatPanel);
  // The rectangle reaches 24 below the widget, so its lower round corners are clipped away and
  // only the top ones show.
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
  p.setBrush(QColor(255, 255, 255, 70));
  // The visible grip, 40 wide and centred, at 12 to 16 from the top. It lies within the area of
  // handle_, which spans 8 to 26 through the layout's top margin of 8 and its height of 18.
  p.drawRoundedRect(QRectF(width() / 2.0 - 20, 12, 40, 4), 2, 2);
}

RoomChatView* openRoomChat(QWidget* from, RoomProvider& rooms, const QString& code,
                           flashcards::RecallProvider* recall) {
  auto* view = new RoomChatView(rooms, code, rooms.isRoomAdmin(code), recall);
  ui::LayerOptions options;
  // Lets the layer grow to the full height, which expandSheet() and dragging need.
  options.maxHeightFraction = 1.0;
  if (!ui::showBottomSheet(from, view, options)) {
    // When no sheet could be opened the view is still owned here, so it is deleted and the caller
    // gets null.
    delete view;
    return nullptr;
  }
  // Comes after the sheet is open, since the height is measured against the layer that holds the
  // view.
  view->setSheetFraction(0.62);
  return view;
}

}  // namespace orv
