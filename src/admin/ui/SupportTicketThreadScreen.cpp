/*
 * Shows one support conversation as a live column of bubbles above a reply bar. The store query
 * feeds messages_, and the list view turns its documents into rows through bubbles(), each row
 * sizing and placing its own bubble. Sending adds no bubble itself: a reply appears once the live
 * list delivers it. adminSide_ picks the service a reply goes through, the placeholder and the
 * side each bubble sits on.
 */
#include "admin/ui/SupportTicketThreadScreen.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "admin/AdminRecords.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv {

namespace {

const QColor kSupportBubble(0x2A, 0x2A, 0x3D);
const QColor kUserBubble(0x3A, 0x2B, 0x5C);

// One message: a small label ("Support" or "User") over the text.
class ThreadBubble : public QWidget {
 public:
  ThreadBubble(const TicketMessage& m, QWidget* parent) : QWidget(parent), fill_(m.isAdmin() ? kSupportBubble : kUserBubble) {
    setObjectName(QStringLiteral("threadBubble"));
    setProperty("role", m.role);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(4);
    auto* who = adminui::label(m.isAdmin() ? QStringLiteral("Support") : QStringLiteral("User"), 11, 700,
                               QColor(255, 255, 255, 140), this);
    who->setObjectName(QStringLiteral("bubbleLabel"));
    auto* text = adminui::label(m.text, 14, 400, Qt::white, this);
    text->setObjectName(QStringLiteral("bubbleText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(who);
    col->addWidget(text);
    const QFontMetrics textMetrics(text->font());
    const QFontMetrics labelMetrics(who->font());
    int widest = labelMetrics.horizontalAdvance(who->text());
    // Line breaks in the message are kept, so the widest single line counts, not the whole text.
    // With a label of 40 px and lines of 90 and 150 px, the natural width is 150 + 24 + 2 = 176.
    for (const QString& line : m.text.split(QLatin1Char('\n')))
      widest = std::max(widest, textMetrics.horizontalAdvance(line));
    natural_ = widest + 24 + 2;  // the side margins, and a pixel of rounding either side
  }
  int naturalWidth() const { return natural_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }

 private:
  QColor fill_;
  int natural_ = 80;
};

// A row holding one bubble at one side, the bubble at most 3/4 of the row wide.
class ThreadRow : public QWidget {
 public:
  // The bubble arrives without a parent; adopting it here makes the row its owner, so both are
  // destroyed together.
  ThreadRow(ThreadBubble* bubble, bool right) : bubble_(bubble), right_(right) {
    setObjectName(QStringLiteral("threadRow"));
    setProperty("alignedRight", right);
    bubble_->setParent(this);
  }
  bool alignedRight() const { return right_; }
  // Makes the surrounding layout ask heightForWidth(), because the bubble's height depends on the
  // width the row is given.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return bubbleSize(w).height(); }
  QSize sizeHint() const override { return {200, heightForWidth(400)}; }

 protected:
  // The row has no layout, so the bubble is placed by hand. Using bubbleSize() here and in
  // heightForWidth() keeps the drawn height equal to the one reserved.
  void resizeEvent(QResizeEvent*) override {
    const QSize s = bubbleSize(width());
    bubble_->setGeometry(right_ ? width() - s.width() : 0, 0, s.width(), s.height());
  }

 private:
  // As wide as the longest line of the text (and the label) needs, at most
  // three quarters of the row.
  QSize bubbleSize(int rowWidth) const {
    // A 400 px row allows 300, so a natural width of 176 stays and 500 becomes 300. The floor of
    // 80 also keeps the upper bound from falling below the lower one, which std::clamp requires: a
    // 90 px row would otherwise allow just 67.
    const int maxW = std::max(80, rowWidth * 3 / 4);
    const int w = std::clamp(bubble_->naturalWidth(), 80, maxW);
    const int h = bubble_->heightForWidth(w);
    // heightForWidth() gives -1 when nothing in the bubble's layout depends on width; the size
    // hint then supplies the height.
    return {w, h > 0 ? h : bubble_->sizeHint().height()};
  }
  ThreadBubble* bubble_;
  bool right_;
};

}  // namespace

SupportTicketThreadScreen::SupportTicketThreadScreen(AdminDeps deps, QString ticketId, QString title, bool adminSide,
                                                     QWidget* parent)
    : QWidget(parent), deps_(deps), ticketId_(std::move(ticketId)), adminSide_(adminSide) {
  setObjectName(QStringLiteral("supportTicketThreadScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(adminui::pageHeader(this, title));

  // An id that is not one path segment reads as a missing conversation.
  const cloud::Query query = cloud::isValidDocumentId(ticketId_) ? ticketMessagesQuery(ticketId_)
                                                                 : ticketMessagesQuery(QStringLiteral("-"));
  messages_ = new AdminLiveList(deps_.store, query, this);
  view_ = new adminui::LiveListView(messages_, QString(), [this](const AdminLiveList& l) { return bubbles(l); }, this);
  view_->setObjectName(QStringLiteral("threadMessages"));
  col->addWidget(view_, 1);
  connect(messages_, &AdminLiveList::changed, this, [this] {
    // Keep the newest message in sight.
    QTimer::singleShot(0, this, [this] {
      // Waits for a later turn of the event loop, as the scroll range may still be that of the old
      // rows when the signal arrives. The scroll area belongs to the view, so it is found by
      // object name.
      if (auto* scroll = view_->findChild<QScrollArea*>(QStringLiteral("listScroll")))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
  });

  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 12);
  row->setSpacing(8);
  reply_ = new QPlainTextEdit(bar);
  reply_->setObjectName(QStringLiteral("threadReplyField"));
  reply_->setPlaceholderText(adminSide_ ? QStringLiteral("Reply to the user…") : QStringLiteral("Write a message…"));
  reply_->setFont(ui::uiFont(14));
  reply_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,26);"
      " border-radius: 12px; padding: 6px 8px; }"));
  const int line = reply_->fontMetrics().lineSpacing();
  reply_->setFixedHeight(line + 24);  // one line, growing to four
  connect(reply_, &QPlainTextEdit::textChanged, this, [this, line] {
    // A plain text document measures its height in lines, not pixels, and wrapped lines count too.
    // With a line spacing of 17 the field is 41 px high for one line and 92 for four or more,
    // after which it scrolls.
    const int lines = std::clamp(int(reply_->document()->size().height()), 1, 4);
    reply_->setFixedHeight(lines * line + 24);
  });
  sendButton_ = adminui::button(QStringLiteral("Send"), adminui::kAdminRed, QStringLiteral("threadSendButton"), bar);
  spinner_ = new ui::Spinner(bar, 22, 3);
  spinner_->hide();
  row->addWidget(reply_, 1);
  row->addWidget(spinner_, 0, Qt::AlignBottom);
  row->addWidget(sendButton_, 0, Qt::AlignBottom);
  col->addWidget(bar);
  connect(sendButton_, &ui::FlatButton::clicked, this, &SupportTicketThreadScreen::send);
}

// Keeps the order of the list's documents and builds new rows on each call. They have no parent
// yet; the list view that asked for them has to place them.
std::vector<QWidget*> SupportTicketThreadScreen::bubbles(const AdminLiveList& list) {
  std::vector<QWidget*> out;
  for (const auto& doc : list.docs()) {
    const TicketMessage m = TicketMessage::fromDoc(doc);
    // Each side sees its own messages at the right.
    const bool right = adminSide_ ? m.isAdmin() : !m.isAdmin();
    out.push_back(new ThreadRow(new ThreadBubble(m, nullptr), right));
  }
  return out;
}

// Keeps the flag, the button and the spinner in step; change sending_ only through here, or the
// button could stay disabled.
void SupportTicketThreadScreen::setSending(bool on) {
  sending_ = on;
  sendButton_->setEnabled(!on);
  spinner_->setVisible(on);
}

// Ignores text that is only white space, and a second call while a reply is still on its way.
void SupportTicketThreadScreen::send() {
  const QString text = reply_->toPlainText().trimmed();
  if (text.isEmpty() || sending_) return;
  setSending(true);
  // The admin lambda takes its values as parameters because those are copied into the coroutine's
  // frame. Captures would be gone with the temporary lambda while the call is still waiting.
  QCoro::Task<void> task = adminSide_
                               ? [](AdminService admin, QString id, QString t) -> QCoro::Task<void> {
                                   co_await admin.adminReplyTicketCall(id, t);
                                 }(deps_.admin(), ticketId_, text)
                               : deps_.support().postUserTicketReply(ticketId_, text);
  (void)[](QPointer<SupportTicketThreadScreen> self, QCoro::Task<void> t) -> QCoro::Task<void> {
    // Stays empty unless awaiting the reply throws, and so tells success from failure below.
    QString failure;
    try {
      co_await t;
    } catch (const std::exception& e) {
      failure = supportFailureText(e);
    }
    // The screen may have been closed during the wait. The QPointer turns null when it is
    // destroyed, so this check must come before any use of self.
    if (!self || !ui::isMounted(self)) co_return;
    if (failure.isEmpty()) {
      // Cleared only on success: after a failure the text stays in the field for another try.
      self->reply_->clear();
    } else {
      ui::showSnack(self, failure);
    }
    self->setSending(false);
  }(this, std::move(task));
}

void SupportTicketThreadScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), adminui::kPageBackground);
}

// The screen is returned without a parent, so the caller has to take ownership of it.
QWidget* createSupportTicketThreadScreen(AdminDeps deps, const QString& ticketId, const QString& title, bool adminSide) {
  return new SupportTicketThreadScreen(deps, ticketId, title, adminSide);
}

}  // namespace orv
