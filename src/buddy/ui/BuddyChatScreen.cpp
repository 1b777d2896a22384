/*
 * Draws the chat between two study buddies inside a bottom sheet and sends the user's messages
 * through PartnerProvider. Each change signal from the provider runs rebuild(), which recreates
 * the whole column and starts or stops the message listener. The listener's callbacks only store a
 * snapshot or an error and call showMessages(), which refills the list and derives the daily
 * count, the caption and the input state from it. Sending runs as a coroutine that can outlive the
 * widgets it started with, so the draft, the sending flag and the loaded messages live in the
 * screen and not in its child widgets.
 */
#include "buddy/ui/BuddyChatScreen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyScreens.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/ui/RecallTransferActions.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

using buddyui::label;

namespace {

// A chat bubble: mine right in the accent at low opacity with an accent
// border, the buddy's left in a faint neutral; the author's bottom corner is
// less rounded.
class ChatBubble : public QWidget {
 public:
  ChatBubble(bool mine, const QColor& accent, QWidget* parent) : QWidget(parent), mine_(mine), accent_(accent) {}
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border inside the widget; on the raw rectangle half
    // of the stroke would be cut off at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal big = 16, small = 4;
    QPainterPath path;
    // For a message of mine the bottom left radius is 16 and the bottom right 4; for the buddy's
    // it is the other way round. Both top corners stay at 16.
    const qreal bl = mine_ ? big : small, br = mine_ ? small : big;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    // Each corner is a quadratic curve whose control point is the square corner of the rectangle,
    // so the radius is set just by where the neighbouring lines stop.
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
    if (mine_) {
      QColor fill = accent_;
      fill.setAlphaF(0.22);
      QColor border = accent_;
      border.setAlphaF(0.6);
      p.setPen(QPen(border, 1));
      p.setBrush(fill);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 20));
    }
    p.drawPath(path);
  }
 private:
  bool mine_;
  QColor accent_;
};

// A message without a timestamp value is labelled "Now". Otherwise the stored instant is turned
// into the clock's local time, so 18:30 reads "6:30 PM"; the fixed English locale keeps the AM/PM
// text the same on every system language.
QString chatTimeLabel(const Clock& clock, const cloud::Map& m) {
  const cloud::Value t = m.value(QStringLiteral("timestamp"));
  if (!t.isTimestamp()) return QStringLiteral("Now");
  return QLocale(QLocale::English).toString(clock.toLocal(t.toEpochMs(0)).time(), QStringLiteral("h:mm AP"));
}

}  // namespace

// Counts the documents that uid sent strictly after midnightMs. The type is not looked at, so a
// nudge or a shared deck in the list counts like a text. A document without a timestamp is left
// out until a later snapshot brings one.
int buddyMessagesSentToday(const std::vector<cloud::DocumentSnapshot>& messages, const QString& uid, qint64 midnightMs) {
  int n = 0;
  for (const cloud::DocumentSnapshot& d : messages) {
    const cloud::Value t = d.data.value(QStringLiteral("timestamp"));
    if (d.data.value(QStringLiteral("senderId")).toString() == uid && t.isTimestamp() && t.toEpochMs(0) > midnightMs) ++n;
  }
  return n;
}

// Keeps a reference to the provider, which must therefore outlive the screen. The recall source is
// only stored here and is called when an import button is clicked.
BuddyChatScreen::BuddyChatScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent,
                                 buddyui::RecallSource recall)
    : QWidget(parent), accent_(accent), partner_(partner), recall_(std::move(recall)) {
  setObjectName(QStringLiteral("buddyChatScreen"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 0, 16, 16);
  column_->setSpacing(10);
  // Any provider change rebuilds the column, so child widget pointers are valid only until the
  // next change. Code that waits must test them again afterwards.
  connect(&partner_, &PartnerProvider::changed, this, &BuddyChatScreen::rebuild);
  rebuild();
}

void BuddyChatScreen::paintEvent(QPaintEvent*) {
  buddyui::paintSheetBackground(this);
}

// Subscribes to the current pair's messages. It is called on every rebuild, so it has to be cheap
// to repeat: the same pair with a live listener returns at once and keeps the messages already
// loaded.
void BuddyChatScreen::listen() {
  PartnerProvider& p = partner_;
  const QString pair = p.buddyPairId();
  if (pair == listenedPair_ && messages_.isActive()) return;
  listenedPair_ = pair;
  // Another pair must not show the previous pair's messages: with loaded_ empty and no error,
  // showMessages() draws the spinner until the first snapshot arrives.
  loaded_.reset();
  error_.clear();
  // Both callbacks refresh only the list and the input state. A full rebuild here would replace
  // the text field each time a message arrives and take the focus away while the user types.
  messages_ = p.listenChatMessages(
      this,
      [this](const cloud::QuerySnapshot& snap) {
        loaded_ = snap.docs;
        error_.clear();
        showMessages();
      },
      [this](const cloud::CloudError& e) {
        // loaded_ is left as it was, but showMessages() tests the error first, so the error text
        // replaces the list until a new snapshot clears it.
        error_ = errorText(e);
        showMessages();
      });
}

// Recreates everything in the column from the provider's state and showSettings_. It can run at
// any moment, also while a message is being sent.
void BuddyChatScreen::rebuild() {
  // The typed text must be saved before the layout is cleared, as the field goes with it. The new
  // field gets it back from draft_, so a provider change does not lose a half-written message.
  if (input_) draft_ = input_->text();
  ui::clearLayout(column_);
  PartnerProvider& p = partner_;
  const QString name = p.partnerName();
  column_->addWidget(buddyui::dragHandle(this));
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(label(QStringLiteral("💬"), 20, 400, accent_, this));
  auto* title = label(showSettings_ ? QStringLiteral("Chat Settings") : QStringLiteral("Chat with ") + name, 17, 700,
                      Qt::white, this);
  title->setObjectName(QStringLiteral("chatTitle"));
  header->addWidget(title, 1);
  if (!showSettings_) {
    auto* nudge = new ui::FlatButton(QStringLiteral("👋"), this);
    nudge->setObjectName(QStringLiteral("chatNudgeButton"));
    nudge->setToolTip(QStringLiteral("Nudge ") + name);
    nudge->setFill(Qt::transparent);
    nudge->setPadding(6, 8);
    connect(nudge, &ui::FlatButton::clicked, this, [this] { (void)buddyui::nudgeFromChat(partner_, this); });
    header->addWidget(nudge);
  }
  auto* toggle = new ui::GlyphButton(showSettings_ ? ui::Glyph::Back : ui::Glyph::Tune,
                                     showSettings_ ? QStringLiteral("Back to chat") : QStringLiteral("Chat settings"),
                                     this, 34);
  toggle->setObjectName(QStringLiteral("chatSettingsToggle"));
  toggle->setColor(Qt::white);
  connect(toggle, &ui::GlyphButton::clicked, this, [this] {
    showSettings_ = !showSettings_;
    // The rebuild clears the layout that holds this very button. Queuing it lets the click handler
    // finish before its sender is taken away.
    QMetaObject::invokeMethod(this, &BuddyChatScreen::rebuild, Qt::QueuedConnection);
  });
  header->addWidget(toggle);
  auto* close = new ui::GlyphButton(ui::Glyph::Close, QStringLiteral("Close"), this, 34);
  close->setObjectName(QStringLiteral("chatClose"));
  close->setColor(Qt::white);
  connect(close, &ui::GlyphButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  header->addWidget(close);
  column_->addLayout(header);
  column_->addWidget(buddyui::divider(this));

  if (showSettings_) {
    column_->addWidget(settingsPanel(this), 1);
  } else if (!p.studyPartnerChatEnabled()) {
    auto* notice = label(QStringLiteral("🔕  You have disabled partner chat in settings."), 14, 500, buddyui::kGrey, this);
    notice->setObjectName(QStringLiteral("chatNotice"));
    notice->setAlignment(Qt::AlignCenter);
    column_->addWidget(notice);
  }
  // The old widgets went with the cleared layout. The branches below that build no conversation
  // leave these null, and showMessages() and send() rely on that to do nothing.
  list_ = nullptr;
  scroll_ = nullptr;
  input_ = nullptr;
  caption_ = nullptr;
  sendButton_ = nullptr;
  // These branches do not depend on showSettings_, so with the settings open the conversation is
  // still built below the panel and its listener stays in place.
  if (p.studyPartnerChatEnabled() && !p.partnerChatEnabled()) {
    auto* notice = label(name + QStringLiteral(" has disabled partner chat."), 14, 500, buddyui::kGrey, this);
    notice->setObjectName(QStringLiteral("partnerChatNotice"));
    notice->setAlignment(Qt::AlignCenter);
    column_->addWidget(notice);
  } else if (p.studyPartnerChatEnabled() && p.partnerChatEnabled() && !p.buddyPairId().isEmpty()) {
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(8);
    scroll_ = buddyui::scrollArea(content, this);
    scroll_->setObjectName(QStringLiteral("chatMessages"));
    column_->addWidget(scroll_, 1);
    caption_ = label(QString(), 12, 500, buddyui::kGrey, this);
    caption_->setObjectName(QStringLiteral("chatLimitCaption"));
    column_->addWidget(caption_);
    auto* inputRow = new QHBoxLayout;
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setText(draft_);
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,18); color: white; border: 1px solid "
                                         "rgba(255,255,255,30); border-radius: 20px; padding: 10px 14px; font-size: 14px; }"
                                         "QLineEdit:disabled { color: #777; }"));
    connect(input_, &QLineEdit::returnPressed, this, &BuddyChatScreen::send);
    inputRow->addWidget(input_, 1);
    sendButton_ = buddyui::filledButton(QStringLiteral("➤"), accent_, this);
    sendButton_->setObjectName(QStringLiteral("chatSend"));
    sendButton_->setCornerRadius(20);
    sendButton_->setFixedSize(40, 40);
    sendButton_->setPadding(0, 0);
    connect(sendButton_, &ui::FlatButton::clicked, this, &BuddyChatScreen::send);
    inputRow->addWidget(sendButton_);
    column_->addLayout(inputRow);
    // listen() comes first because it drops the messages of an earlier pair; showMessages() then
    // fills the new, empty list from what is left, either the kept messages or the spinner.
    listen();
    showMessages();
  } else {
    // Reached when the user has switched chat off or there is no pair. Clearing the remembered
    // pair makes the next listen() subscribe afresh instead of taking its early return.
    messages_.remove();
    listenedPair_.clear();
  }
  // Without a scroll area or a settings panel nothing takes up the spare height; the stretch keeps
  // the header and the notice at the top.
  if (!showSettings_ && !list_) column_->addStretch(1);
}

// Builds the two switches and the limit slider. Changes are written straight away;
// updateBuddyChatSettings takes all three settings at once, so each handler passes its own new
// value and reads the other two from the provider at that moment.
QWidget* BuddyChatScreen::settingsPanel(QWidget* parent) {
  PartnerProvider& p = partner_;
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("chatSettingsPanel"));
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 4, 0, 4);
  v->setSpacing(14);
  auto switchRow = [&](const QString& title, const QString& subtitle, bool on, const char* object,
                       std::function<void(bool)> changed) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(title, 15, 600, Qt::white, panel));
    texts->addWidget(label(subtitle, 12, 400, buddyui::kGrey, panel));
    row->addLayout(texts, 1);
    auto* sw = new ui::ToggleSwitch(accent_, panel);
    sw->setObjectName(QString::fromLatin1(object));
    sw->setOn(on);
    // Connected after setOn(), so putting in the stored state cannot be taken for a user's change
    // and written back.
    connect(sw, &ui::ToggleSwitch::toggled, panel, std::move(changed));
    row->addWidget(sw);
    v->addLayout(row);
  };
  // The captured q refers to the provider itself and not to the local name p, so the handler stays
  // valid after this method returns. The same holds for the handlers below.
  switchRow(QStringLiteral("Enable Chat"), QStringLiteral("Allow receiving and sending messages"),
            p.studyPartnerChatEnabled(), "chatEnabledSwitch", [&q = p](bool on) {
              buddyui::runDetached(q.updateBuddyChatSettings(on, q.maxPartnerChatsPerDay(), q.muteStudyPartnerChat()),
                                   QStringLiteral("updateBuddyChatSettings error: "));
            });
  switchRow(QStringLiteral("Mute Notifications"), QStringLiteral("Hide the red dot indicator"), p.muteStudyPartnerChat(),
            "chatMuteSwitch", [&q = p](bool on) {
              buddyui::runDetached(q.updateBuddyChatSettings(q.studyPartnerChatEnabled(), q.maxPartnerChatsPerDay(), on),
                                   QStringLiteral("updateBuddyChatSettings error: "));
            });
  auto* limit = label(QStringLiteral("Daily Chat Limit: ") + QString::number(p.maxPartnerChatsPerDay()), 15, 600,
                      Qt::white, panel);
  limit->setObjectName(QStringLiteral("chatLimitLabel"));
  v->addWidget(limit);
  auto* slider = new QSlider(Qt::Horizontal, panel);
  slider->setObjectName(QStringLiteral("chatLimitSlider"));
  slider->setRange(1, 10);  // 5 to 50 in steps of 5
  slider->setPageStep(1);
  // The slider holds steps, not messages. A stored limit of 37 gives 37 / 5 = 7 and so the place
  // for 35, while the label keeps showing 37 until the slider moves. The clamp turns 0 into step 1
  // and 60 into step 10. As above, the value is set before the connection so that it writes
  // nothing.
  slider->setValue(std::clamp(p.maxPartnerChatsPerDay() / 5, 1, 10));
  connect(slider, &QSlider::valueChanged, panel, [&q = p, limit](int step) {
    limit->setText(QStringLiteral("Daily Chat Limit: ") + QString::number(step * 5));
    buddyui::runDetached(q.updateBuddyChatSettings(q.studyPartnerChatEnabled(), step * 5, q.muteStudyPartnerChat()),
                         QStringLiteral("updateBuddyChatSettings error: "));
  });
  v->addWidget(slider);
  v->addStretch(1);
  return panel;
}

// Builds one row of the list. A document without a type is treated as "chat", and a type other
// than "nudge" or "shared_deck" also ends up as a plain text bubble.
QWidget* BuddyChatScreen::messageWidget(const cloud::DocumentSnapshot& message, QWidget* parent) {
  PartnerProvider& p = partner_;
  const cloud::Map& m = message.data;
  const bool mine = m.value(QStringLiteral("senderId")).toString() == p.uid();
  const QString type = m.value(QStringLiteral("type")).toString(QStringLiteral("chat"));
  const QString time = chatTimeLabel(partner_.clock(), m);
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  // A nudge belongs to neither side: it is a centred pill with the time in its own text, so it
  // returns before the bubble is made.
  if (type == QLatin1String("nudge")) {
    row->setObjectName(QStringLiteral("nudgePill"));
    auto* pill = label(QStringLiteral("👋 ") + (mine ? QStringLiteral("You") : p.partnerName()) +
                           QStringLiteral(" nudged!  ") + time,
                       12, 600, QColor(255, 255, 255, 200), row);
    pill->setStyleSheet(QStringLiteral("background: rgba(171,71,188,50); border-radius: 12px; padding: 5px 12px;"));
    h->addStretch(1);
    h->addWidget(pill);
    h->addStretch(1);
    return row;
  }
  auto* bubble = new ChatBubble(mine, accent_, row);
  // The row is not laid out yet and has no useful width, so the limit comes from the window: 480
  // wide gives 360. The lower bound of 200 applies before the factor, so the limit is never below
  // 150.
  const int maxBubble = int(std::max(200, window() ? window()->width() : 400) * 0.75);
  bubble->setMaximumWidth(maxBubble);
  // A wrapped label asks for little width: give it its text's width, up to the bubble's limit.
  auto fitText = [maxBubble](QLabel* l) {
    // The 24 is the bubble's left and right margin of 12 each. With a limit of 360, a text 100
    // wide gets a minimum of 104, and one 900 wide gets 336 and wraps.
    l->setMinimumWidth(std::min(l->fontMetrics().horizontalAdvance(l->text()) + 4, maxBubble - 24));
  };
  auto* v = new QVBoxLayout(bubble);
  v->setContentsMargins(12, 8, 12, 6);
  v->setSpacing(4);
  const QString text = m.value(QStringLiteral("text")).toString();
  if (type == QLatin1String("shared_deck")) {
    row->setObjectName(QStringLiteral("deckBubble"));
    if (!text.isEmpty()) {
      auto* t = label(text, 14, 400, Qt::white, bubble);
      t->setWordWrap(true);
      fitText(t);
      v->addWidget(t);
    }
    const QString deckName = m.value(QStringLiteral("deckName")).toString();
    auto* deck = label(QStringLiteral("🗂  ") + (deckName.isEmpty() ? QStringLiteral("Flashcard Deck") : deckName), 14,
                       700, Qt::white, bubble);
    deck->setObjectName(QStringLiteral("deckName"));
    deck->setStyleSheet(QStringLiteral("background: rgba(255,255,255,16); border-radius: 10px; padding: 8px;"));
    v->addWidget(deck);
    if (mine) {
      v->addWidget(label(QStringLiteral("You shared a deck"), 12, 400, buddyui::kGrey, bubble));
    } else if (!m.value(QStringLiteral("deckId")).toString().isEmpty()) {
      // Only the receiver of a deck gets the button, and only when the message carries a deck id,
      // since the import has nothing else to go by.
      auto* import = buddyui::filledButton(QStringLiteral("Import Deck"), accent_, bubble);
      import->setObjectName(QStringLiteral("importDeckButton"));
      // The id is copied into the handler because the message reference is good only during this
      // call; a later snapshot replaces the documents.
      connect(import, &ui::FlatButton::clicked, this, [this, sharedId = m.value(QStringLiteral("deckId")).toString()] {
        // The source is asked at the click and may be unset or give null; the click then has no
        // effect.
        flashcards::RecallProvider* recall = recall_ ? recall_() : nullptr;
        if (!recall) return;
        buddyui::runDetached(flashcards::importSharedDeckFromChat(this, *recall, sharedId),
                             QStringLiteral("importSharedDeck error: "));
      });
      v->addWidget(import);
    }
  } else {
    row->setObjectName(QStringLiteral("chatBubble"));
    auto* t = label(text, 14, 400, Qt::white, bubble);
    t->setObjectName(QStringLiteral("chatText"));
    t->setWordWrap(true);
    fitText(t);
    v->addWidget(t);
  }
  auto* when = label(time, 10, 400, QColor(255, 255, 255, 120), bubble);
  v->addWidget(when, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
  if (mine) h->addStretch(1);
  h->addWidget(bubble);
  if (!mine) h->addStretch(1);
  return row;
}

// Redraws the list and the send controls from error_, loaded_ and sending_, in that order of
// priority for the list: error, spinner, then messages. It may be called at any time, and without
// a list it returns at once.
void BuddyChatScreen::showMessages() {
  if (!list_) return;
  ui::clearLayout(list_);
  PartnerProvider& p = partner_;
  const int limit = p.maxPartnerChatsPerDay();
  int sentToday = 0;
  if (!error_.isEmpty()) {
    auto* e = label(QStringLiteral("Error: ") + error_, 13, 500, palette::red);
    e->setAlignment(Qt::AlignCenter);
    e->setWordWrap(true);
    list_->addStretch(1);
    list_->addWidget(e);
    list_->addStretch(1);
  } else if (!loaded_) {
    list_->addStretch(1);
    auto* spin = new ui::Spinner(nullptr, 28, 3);
    spin->setColor(accent_);
    list_->addWidget(spin, 0, Qt::AlignCenter);
    list_->addStretch(1);
  } else {
    // The day starts at local midnight of the provider's clock, so the count falls back to 0 at
    // the first redraw after midnight. In the error and spinner states it stays 0.
    sentToday = buddyMessagesSentToday(*loaded_, p.uid(), p.clock().startOfDayMs(p.clock().today()));
    if (loaded_->empty()) {
      list_->addStretch(1);
      auto* wave = label(QStringLiteral("👋"), 36, 400, Qt::white);
      wave->setAlignment(Qt::AlignCenter);
      list_->addWidget(wave);
      auto* hi = label(QStringLiteral("Say hi to ") + p.partnerName() + QStringLiteral("!"), 15, 500, buddyui::kGrey);
      hi->setObjectName(QStringLiteral("chatEmpty"));
      hi->setAlignment(Qt::AlignCenter);
      list_->addWidget(hi);
      list_->addStretch(1);
    } else {
      // The leading stretch pushes a short conversation down to the input field.
      list_->addStretch(1);
      // Rows are added from the last document to the first, which puts loaded_[0] at the bottom,
      // where the view scrolls to. This fits a query that delivers the newest message first.
      for (auto it = loaded_->rbegin(); it != loaded_->rend(); ++it) list_->addWidget(messageWidget(*it, nullptr));
    }
  }
  // With a limit of 20, the 19th message still leaves the field open and the 20th closes it.
  const bool limitReached = sentToday >= limit;
  if (caption_) {
    caption_->setText(limitReached ? QStringLiteral("Daily message limit reached (%1/%2)").arg(sentToday).arg(limit)
                                   : QStringLiteral("%1 / %2 messages sent today").arg(sentToday).arg(limit));
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, limitReached ? palette::red : buddyui::kGrey);
    caption_->setPalette(pal);
  }
  if (input_) {
    input_->setEnabled(!limitReached);
    input_->setPlaceholderText(limitReached ? QStringLiteral("Limit reached") : QStringLiteral("Message..."));
  }
  if (sendButton_) {
    sendButton_->setText(sending_ ? QStringLiteral("…") : QStringLiteral("➤"));
    // While sending, only the button is disabled; the field stays open for typing, and send()
    // itself turns away an Enter pressed in that time.
    buddyui::setButtonEnabled(sendButton_, !limitReached && !sending_);
  }
  // The scroll bar learns its new maximum only after the added rows are laid out, so the jump to
  // the end waits for the event loop. With scroll_ as the timer's context, the call is dropped if
  // a rebuild destroys the area first.
  if (scroll_)
    QTimer::singleShot(0, scroll_, [s = scroll_] {
      if (s) s->verticalScrollBar()->setValue(s->verticalScrollBar()->maximum());
    });
}

// Shared by Enter and the button. The disabled field stands for a reached limit, so that check is
// not repeated here, and a text of blanks only is ignored.
void BuddyChatScreen::send() {
  if (!input_ || sending_ || !input_->isEnabled()) return;
  input_->setFocus(Qt::OtherFocusReason);  // after a click on Send the next words land in the field
  const QString text = input_->text().trimmed();
  if (text.isEmpty()) return;
  buddyui::runDetached(sendText(text), QStringLiteral("sendBuddyChatMessage error: "));
}

// The text is taken by value because the coroutine goes on after send() has returned and its local
// string is gone.
QCoro::Task<void> BuddyChatScreen::sendText(QString text) {
  // A QCoro task runs at once up to its first real wait, so the flag is set before send() returns
  // and a quick second Enter cannot send the text twice.
  sending_ = true;
  showMessages();
  ui::ScreenGuard guard(this);
  try {
    co_await partner_.sendBuddyChatMessage(text);
    // The sheet may have been closed during the wait. The guard must be tested before any member
    // is touched.
    if (!guard) co_return;
    // input_ may by now be a new field made by a rebuild, or null. The draft has to be cleared
    // with it, or the next rebuild without a field would keep the sent text for the one after. On
    // failure neither is cleared, so the user can try again.
    if (input_) input_->clear();
    draft_.clear();
    if (scroll_) {
      // With the scroll area as parent, the animation ends with it if a rebuild comes in between.
      // No start value is set, so it runs from the current position.
      auto* anim = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", scroll_);
      anim->setDuration(300);
      anim->setEasingCurve(QEasingCurve::OutCubic);
      anim->setEndValue(scroll_->verticalScrollBar()->maximum());
      anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
  } catch (const std::exception& e) {
    if (guard) ui::showSnack(this, QStringLiteral("Failed to send: ") + errorText(e));
  }
  // The failure path arrives here without having returned, so the guard is tested once more.
  // Success and failure then both release the flag; left set, it would block sending for good.
  if (!guard) co_return;
  sending_ = false;
  showMessages();
}

// Opens the chat as a bottom sheet over the window of context. The screen is made without a
// parent, so it must be deleted here when the sheet is not shown.
void openBuddyChat(PartnerProvider& partner, QWidget* context, const QColor& accent,
                   buddyui::RecallSource recall) {
  auto* chat = new BuddyChatScreen(partner, accent, nullptr, recall);
  // Keeps the sheet tall even with few messages. In a window 800 high the minimum is 680 - 8 =
  // 672, just under the 0.85 cap set below; the two fractions have to change together.
  if (QWidget* w = context->window()) chat->setMinimumHeight(int(w->height() * 0.85) - 8);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.85;
  if (!ui::showBottomSheet(context, chat, options)) delete chat;
}

}  // namespace orv
