/*
 * Carries a buddy request from end to end: finding a user, answering that user's questions and
 * sending on one side, reviewing and answering on the other, and editing one's own questions. The
 * screens read and write through PartnerProvider, whose changed signal refreshes the result tiles
 * and the request list. Longer steps are coroutines holding a ScreenGuard, which they ask after a
 * wait before touching their widget again, since it may have been closed meanwhile. Flags for work
 * in progress are set before the write, drive the button texts and are cleared on success and
 * failure alike.
 */
#include "buddy/ui/BuddyRequestViews.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Diagnostics.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "studylog/ui/ReportWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

using buddyui::label;

namespace {

// One look for the search, answer and question fields; the accent shows only in the border of the
// focused field.
QLineEdit* buddyField(const QString& hint, const QColor& accent, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setPlaceholderText(hint);
  f->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,18); color: white; border: 1px solid "
                                  "rgba(255,255,255,30); border-radius: 12px; padding: 10px 12px; font-size: 14px; }"
                                  "QLineEdit:focus { border: 1px solid %1; }")
                       .arg(accent.name()));
  return f;
}

// Gives "1 answer • tap to review" for 1 and "3 answers • tap to review" for 3. Zero gets no
// invitation to tap, because an opened card would have nothing more to show.
QString requestCountText(qsizetype n) {
  if (n == 0) return QStringLiteral("No questions answered");
  return QString::number(n) + QStringLiteral(" answer") + (n == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" • tap to review");
}

// A rounded card painted behind its children.
class RequestCardFrame : public QWidget {
 public:
  explicit RequestCardFrame(QWidget* parent = nullptr) : QWidget(parent) {}
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(255, 255, 255, 12));
    // The half pixel inset puts the middle of the 1 px pen on pixel centres, so the border stays
    // sharp and is not cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

}  // namespace

// ---- search -------------------------------------------------------------------

BuddySearchResultTile::BuddySearchResultTile(PartnerProvider& partner, const QString& uid, const QString& name, const QString& orvy,
                                             const QColor& accent, QWidget* parent)
    : QWidget(parent), uid_(uid), name_(name), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("buddySearchResultTile"));
  auto* frame = new RequestCardFrame(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(buddyui::avatar(orvy, 44, accent, frame));
  auto* title = label(name, 15, 600, Qt::white, frame);
  title->setObjectName(QStringLiteral("resultName"));
  row->addWidget(title, 1);
  sent_ = label(QStringLiteral("Sent"), 12, 600, buddyui::kGrey, frame);
  sent_->setObjectName(QStringLiteral("sentBadge"));
  sent_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border-radius: 8px; padding: 4px 10px;"));
  row->addWidget(sent_);
  connect_ = buddyui::filledButton(QStringLiteral("Connect"), accent, frame);
  connect_->setObjectName(QStringLiteral("connectButton"));
  connect_->setPadding(8, 14);
  row->addWidget(connect_);
  // A click while a request is being sent is ignored here as well as by the disabled button.
  connect(connect_, &ui::FlatButton::clicked, this, [this] {
    if (!sending_) buddyui::runDetached(connectToUser(), QStringLiteral("connectToUser error: "));
  });
  connect(&partner_, &PartnerProvider::changed, this, &BuddySearchResultTile::refresh);
  // Both the badge and the button were put in the row above; this first call decides which of them
  // shows.
  refresh();
}

// The badge follows the provider's list of sent requests and not a flag of the tile, so it is also
// right for a request sent earlier or from another screen. A request that is no longer pending
// brings the Connect button back.
void BuddySearchResultTile::refresh() {
  bool sent = false;
  for (const PartnerRequest& r : partner_.sentBuddyRequests())
    if (r.recipientId == uid_ && r.status == QLatin1String("pending")) sent = true;
  sent_->setVisible(sent);
  connect_->setVisible(!sent);
  connect_->setText(sending_ ? QStringLiteral("…") : QStringLiteral("Connect"));
  buddyui::setButtonEnabled(connect_, !sending_);
}

// Fetches the user's questions, has them answered in a form if there are any, and then sends.
// Without questions the request goes out at once with an empty answer list.
QCoro::Task<void> BuddySearchResultTile::connectToUser() {
  ui::ScreenGuard guard(this);
  PartnerProvider& provider = partner_;
  const QStringList questions = co_await provider.fetchPartnerQuestions(uid_);
  // The tile may be gone after the wait, for example when a new search has replaced the results,
  // so no member is read before this check.
  if (!guard) co_return;
  QStringList answers;
  if (!questions.isEmpty()) {
    // Waits for the form's answers; a dismissed form sends nothing.
    ui::ModalLayer* layer = openBuddyRequestForm(this, questions, accent_);
    // No layer means the form could not be shown, and it has already been deleted.
    if (!layer) co_return;
    const QVariant result = co_await qCoro(layer, &ui::ModalLayer::closed);
    answers = result.toStringList();
    // A dismissed form gives an empty list, while a submitted one gives an entry per question even
    // if left blank. Two blank fields come back as two empty strings and are still sent.
    if (!guard || answers.isEmpty()) co_return;
  }
  // Set only now, so a form that is dismissed leaves the button as it was.
  sending_ = true;
  refresh();
  try {
    co_await provider.sendPartnerRequest(uid_, answers);
    if (guard) ui::showSnack(this, QStringLiteral("Request sent!"));
  } catch (const std::exception& e) {
    if (guard) ui::showSnack(this, buddyui::failureText(e));
  }
  // Reached after success and failure alike, so a failed request can be tried again from the same
  // button.
  if (!guard) co_return;
  sending_ = false;
  refresh();
}

BuddySearchScreen::BuddySearchScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("buddySearchScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 0);
  col->setSpacing(12);
  auto* fieldRow = new QHBoxLayout;
  field_ = buddyField(QStringLiteral("Search by name…"), accent, this);
  field_->setObjectName(QStringLiteral("buddySearchField"));
  fieldRow->addWidget(field_, 1);
  spinner_ = new ui::Spinner(this, 20, 2.5);
  spinner_->setColor(accent);
  spinner_->hide();
  fieldRow->addWidget(spinner_);
  col->addLayout(fieldRow);
  auto* content = new QWidget;
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(0, 0, 0, 16);
  list_->setSpacing(8);
  col->addWidget(buddyui::scrollArea(content, this), 1);
  // Each edit starts a search straight away. Return goes the same way, and does nothing while the
  // text equals the last query.
  auto run = [this] { buddyui::runDetached(onBuddySearchChanged(), QStringLiteral("onBuddySearchChanged error: ")); };
  connect(field_, &QLineEdit::textChanged, this, run);
  connect(field_, &QLineEdit::returnPressed, this, run);
  // Puts the opening hint in the list before anything has been typed.
  showResults();
}

// Several of these can be under way at once, one for each edit. The provider tells an overtaken
// search by an empty optional, so only the newest one changes the list and the spinner.
QCoro::Task<void> BuddySearchScreen::onBuddySearchChanged() {
  const QString q = field_->text().trimmed();
  // Compared after trimming, so adding a space to "ann" starts no new search.
  if (q == lastQuery_) co_return;
  // Stored before the wait, so that edits made meanwhile are compared with this query and not with
  // the one before.
  lastQuery_ = q;
  loading_ = true;
  spinner_->show();
  ui::ScreenGuard guard(this);
  try {
    std::optional<std::vector<cloud::Map>> found = co_await partner_.searchUsers(q);
    if (!guard) co_return;
    // The spinner is left on here, as it now belongs to the newer search, which turns it off when
    // it ends.
    if (!found) co_return;  // a newer search owns the list
    results_ = std::move(*found);
  } catch (const std::exception&) {
    // searchUsers has reported the failure ("searchUsers failed").
    if (!guard) co_return;
    // The earlier results stay in the list; only the message tells of the failure.
    loading_ = false;
    spinner_->hide();
    ui::showSnack(this, QStringLiteral("Search failed. Check your connection."));
    co_return;
  }
  loading_ = false;
  spinner_->hide();
  showResults();
}

void BuddySearchScreen::showResults() {
  ui::clearLayout(list_);
  // The same empty list has two meanings: without a query it is the opening hint, with one it is a
  // search that found nothing.
  if (results_.empty()) {
    auto* empty = label(lastQuery_.isEmpty() ? QStringLiteral("Search for a study buddy by name.")
                                             : QStringLiteral("No results found."),
                        14, 400, buddyui::kGrey);
    empty->setObjectName(QStringLiteral("searchMessage"));
    empty->setAlignment(Qt::AlignCenter);
    list_->addSpacing(40);
    list_->addWidget(empty);
  } else {
    for (const cloud::Map& user : results_) {
      list_->addWidget(new BuddySearchResultTile(partner_, user.value(QStringLiteral("id")).toString(),
                                                 displayNameOf(user, QStringLiteral("Unknown")),
                                                 user.value(QStringLiteral("equippedOrvy")).toString(), accent_));
    }
  }
  // Takes up the spare height, so that a few results stay at the top and do not spread over the
  // screen.
  list_->addStretch(1);
}

// The first value is the id of the current buddy, whoever that is, or empty without one; the
// caller has to compare it with the profile. The second tells whether a request to this profile is
// still pending.
std::pair<QString, bool> buddyStateToward(PartnerProvider& p, const QString& profileUid) {
  bool pending = false;
  for (const PartnerRequest& r : p.sentBuddyRequests())
    if (r.recipientId == profileUid && r.status == QLatin1String("pending")) pending = true;
  return {p.studyPartnerId().value_or(QString()), pending};
}

// The same path as the search tile's connectToUser, but reporting by messages on the given widget,
// as there is no button to change. The id and colour are taken by value because the coroutine
// outlives the call; the provider is a reference and must live until it ends.
QCoro::Task<void> requestBuddyFromProfile(PartnerProvider& provider, QWidget* context, QString profileUid,
                                          QColor accent) {
  ui::ScreenGuard guard(context);
  // Asked before anything is fetched, so nobody fills in a form for a request that cannot go
  // ahead.
  if (provider.hasBuddy()) {
    ui::showSnack(context, QStringLiteral("You already have a study buddy"));
    co_return;
  }
  const QStringList questions = co_await provider.fetchPartnerQuestions(profileUid);
  if (!guard) co_return;
  QStringList answers;
  if (!questions.isEmpty()) {
    ui::ModalLayer* layer = openBuddyRequestForm(context, questions, accent);
    if (!layer) co_return;
    answers = (co_await qCoro(layer, &ui::ModalLayer::closed)).toStringList();
    // An empty list here means the form was dismissed, as there was at least one question.
    if (!guard || answers.isEmpty()) co_return;
  }
  // Still on the safe side of the last guard check: nothing is waited for between the two.
  ui::showSnack(context, QStringLiteral("Sending request..."));
  try {
    co_await provider.sendPartnerRequest(profileUid, answers);
    if (guard) ui::showSnack(context, QStringLiteral("Study buddy request sent!"));
  } catch (const std::exception& e) {
    if (guard) ui::showSnack(context, buddyui::failureText(e));
  }
}

// ---- request form ---------------------------------------------------------------

BuddyRequestForm::BuddyRequestForm(const QStringList& questions, const QColor& accent, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("buddyRequestForm"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 0, 20, 20);
  col->setSpacing(10);
  col->addWidget(buddyui::dragHandle(this));
  col->addWidget(label(QStringLiteral("\u270D\uFE0F Answer their questions"), 18, 700, Qt::white, this));
  col->addWidget(buddyui::divider(this));
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  for (int i = 0; i < questions.size(); ++i) {
    // Shown from Q1, while the object names below count from 0: Q1 belongs to answerField0.
    auto* q = label(QStringLiteral("Q%1. ").arg(i + 1) + questions[i], 14, 600, Qt::white, content);
    q->setWordWrap(true);
    list->addWidget(q);
    auto* a = buddyField(QStringLiteral("Your answer…"), accent, content);
    a->setObjectName(QStringLiteral("answerField%1").arg(i));
    // The fields are kept in the order of the questions, and the result is read from this list.
    answers_.append(a);
    list->addWidget(a);
    list->addSpacing(6);
  }
  auto* send = buddyui::filledButton(QStringLiteral("Send Request"), accent, content);
  send->setObjectName(QStringLiteral("sendRequestButton"));
  list->addWidget(send);
  list->addStretch(1);
  col->addWidget(buddyui::scrollArea(content, this), 1);
  // Blank answers are kept, so the result has one entry for each question and answer number i
  // belongs to question number i. The list travels with the layer's closed signal to the coroutine
  // that opened the form.
  connect(send, &ui::FlatButton::clicked, this, [this] {
    QStringList out;
    for (QLineEdit* a : answers_) out.append(a->text().trimmed());
    ui::closeEnclosingLayer(this, out);
  });
}

void BuddyRequestForm::paintEvent(QPaintEvent*) {
  buddyui::paintSheetBackground(this);
}

// Gives back the layer so that the caller can wait for its closed signal, which carries the
// answers. Null means nothing was shown; the form has no owner then and is deleted here.
ui::ModalLayer* openBuddyRequestForm(QWidget* context, const QStringList& questions, const QColor& accent) {
  ui::LayerOptions options;
  options.maxHeightFraction = 0.85;
  auto* form = new BuddyRequestForm(questions, accent);
  ui::ModalLayer* layer = ui::showBottomSheet(context, form, options);
  if (!layer) delete form;
  return layer;
}

// ---- requests -------------------------------------------------------------------

IncomingRequestCard::IncomingRequestCard(PartnerProvider& partner, const PartnerRequest& request, const QColor& accent, QWidget* parent)
    : QWidget(parent), request_(request), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("incomingRequestCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new RequestCardFrame(this);
  outer->addWidget(frame);
  column_ = new QVBoxLayout(frame);
  column_->setContentsMargins(14, 12, 14, 12);
  column_->setSpacing(10);
  layoutCard();
}

// Rebuilds the whole card from expanded_ and busy_. Whoever changes one of them calls this
// afterwards, and no part of the card is updated singly.
void IncomingRequestCard::layoutCard() {
  ui::clearLayout(column_);
  QWidget* frame = column_->parentWidget();
  auto* header = new QWidget(frame);
  header->setObjectName(QStringLiteral("requestHeader"));
  header->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  h->addWidget(buddyui::avatar(request_.senderOrvy, 44, accent_, header));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(label(request_.senderName, 15, 700, Qt::white, header));
  auto* count = label(requestCountText(request_.answers.size()), 12, 400, buddyui::kGrey, header);
  count->setObjectName(QStringLiteral("answerCount"));
  names->addWidget(count);
  h->addLayout(names, 1);
  h->addWidget(label(expanded_ ? QStringLiteral("⌃") : QStringLiteral("⌄"), 18, 700, buddyui::kGrey, header));
  column_->addWidget(header);
  // The whole header flips the card open and closed.
  struct Tap : QObject {
    std::function<void()> fn;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) fn();
      return false;
    }
  };
  // Owned by the header, so the filter goes away with it and each new layout gets a fresh one.
  auto* tap = new Tap;
  tap->setParent(header);
  tap->fn = [this] {
    expanded_ = !expanded_;
    // Queued because the tap is still being delivered to the header that layoutCard clears away.
    // If the card dies first, Qt drops the call, as the card is its context.
    QMetaObject::invokeMethod(this, [this] { layoutCard(); }, Qt::QueuedConnection);
  };
  header->installEventFilter(tap);
  // The keyboard runs the same function as the tap, so both flip the card in the same way.
  ui::makeKeyActivatable(header, tap->fn);
  // Lets taps on the picture and texts reach the header and its filter. The children also include
  // the layout and the filter itself, which the cast leaves out. Anything added to the header
  // later would miss this.
  for (QObject* child : header->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->setAttribute(Qt::WA_TransparentForMouseEvents);

  // A card without answers can be flipped too, but then only its arrow changes.
  if (expanded_ && !request_.answers.isEmpty()) {
    column_->addWidget(buddyui::divider(frame));
    for (const PartnerAnswer& a : request_.answers) {
      auto* q = label(QStringLiteral("Q: ") + a.question, 13, 600, QColor(255, 255, 255, 210), frame);
      q->setWordWrap(true);
      q->setObjectName(QStringLiteral("answerQuestion"));
      auto* ans = label(QStringLiteral("A: ") + a.answer, 13, 400, Qt::white, frame);
      ans->setWordWrap(true);
      ans->setObjectName(QStringLiteral("answerText"));
      column_->addWidget(q);
      column_->addWidget(ans);
    }
  }
  column_->addWidget(buddyui::divider(frame));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* decline = buddyui::outlinedButton(QStringLiteral("Decline"), buddyui::kGrey, frame);
  decline->setObjectName(QStringLiteral("declineButton"));
  // While an answer is on its way both buttons are off, so the request cannot be accepted and
  // declined at once.
  auto* accept = buddyui::filledButton(busy_ ? QStringLiteral("…") : QStringLiteral("Accept"), accent_, frame);
  accept->setObjectName(QStringLiteral("acceptButton"));
  decline->setEnabled(!busy_);
  buddyui::setButtonEnabled(accept, !busy_);
  buttons->addWidget(decline, 1);
  buttons->addWidget(accept, 1);
  column_->addLayout(buttons);
  connect(decline, &ui::FlatButton::clicked, this,
          [this] { buddyui::runDetached(answer(false), QStringLiteral("respondToPartnerRequest error: ")); });
  connect(accept, &ui::FlatButton::clicked, this,
          [this] { buddyui::runDetached(answer(true), QStringLiteral("respondToPartnerRequest error: ")); });
}

// The flag is checked and set before the first wait, so a second click that comes in meanwhile
// ends at once.
QCoro::Task<void> IncomingRequestCard::answer(bool accept) {
  if (busy_) co_return;
  busy_ = true;
  layoutCard();
  ui::ScreenGuard guard(this);
  // The screen that shows the message is the window: the card goes away with the request.
  QPointer<QWidget> window(this->window());
  try {
    co_await partner_.respondToPartnerRequest(request_.id, accept);
    if (window)
      ui::showSnack(window, accept ? QStringLiteral("🎉 Partner request accepted!") : QStringLiteral("Request declined."));
  } catch (const std::exception& e) {
    if (window) ui::showSnack(window, buddyui::failureText(e));
  }
  // A successful answer often ends here: the request leaves the provider's list, and the sheet
  // rebuilds without this card. After a failure the card is still there and gets its buttons back.
  if (!guard) co_return;
  busy_ = false;
  layoutCard();
}

BuddyRequestsSheet::BuddyRequestsSheet(PartnerProvider& partner, const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("buddyRequestsSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(16, 12, 16, 16);
  list_->setSpacing(10);
  col->addWidget(buddyui::scrollArea(content, this), 1);
  connect(&partner_, &PartnerProvider::changed, this, &BuddyRequestsSheet::rebuild);
  rebuild();
}

// Runs on each change of the provider, which may have nothing to do with requests, so it first
// works out whether the listed requests differ.
void BuddyRequestsSheet::rebuild() {
  PartnerProvider& p = partner_;
  const QList<PartnerRequest> incoming = p.incomingRequests();
  QList<PartnerRequest> sent;
  for (const PartnerRequest& r : p.sentBuddyRequests())
    if (r.status == QLatin1String("pending")) sent.append(r);
  // The ids with their direction stand for what is shown. Incoming a and sent b give "in:a",
  // "out:b"; once a is answered, only "out:b" is left and the list is rebuilt. The count check
  // below matters on the first run without requests, when both id lists are empty but the message
  // still has to be made.
  QStringList ids;
  for (const PartnerRequest& r : incoming) ids << QStringLiteral("in:") + r.id;
  for (const PartnerRequest& r : sent) ids << QStringLiteral("out:") + r.id;
  // Cards keep their open and busy state while the same requests are listed.
  if (ids == shown_ && list_->count() > 0) return;
  shown_ = ids;
  // A card answered by keyboard goes with its focused button: while the sheet
  // is the top layer the focus stays in it (its first control once the new
  // cards show, else the layer, which takes Esc and Tab), never nowhere or on
  // the page beneath.
  QTimer::singleShot(0, this, [this] {
    ui::ModalLayer* layer = ui::ModalLayer::of(this);
    const ui::OverlayHost* host = ui::OverlayHost::find(this);
    // If the sheet is closing or another layer lies on top, the focus belongs elsewhere and is
    // left alone.
    if (!layer || layer->isClosing() || !host || host->topLayer() != layer) return;
    // A focus that is still on something visible in the layer is not moved.
    if (QWidget* now = QApplication::focusWidget(); now && layer->isAncestorOf(now) && now->isVisible()) return;
    // Follows Qt's ring of focusable widgets from the sheet until it comes back to it. The ring
    // spans the whole window, so widgets outside the sheet are passed over.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
      if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::TabFocusReason);
        return;
      }
    layer->setFocus(Qt::OtherFocusReason);
  });
  ui::clearLayout(list_);
  if (incoming.isEmpty() && sent.isEmpty()) {
    auto* none = label(QStringLiteral("No pending requests."), 14, 400, buddyui::kGrey);
    none->setObjectName(QStringLiteral("noRequests"));
    none->setAlignment(Qt::AlignCenter);
    list_->addSpacing(40);
    list_->addWidget(none);
    list_->addStretch(1);
    return;
  }
  // Each heading is added only with entries below it, so a sheet with only sent requests has no
  // empty INCOMING part.
  if (!incoming.isEmpty()) {
    list_->addWidget(label(QStringLiteral("INCOMING"), 12, 700, buddyui::kGrey));
    for (const PartnerRequest& r : incoming) list_->addWidget(new IncomingRequestCard(partner_, r, accent_));
  }
  if (!sent.isEmpty()) {
    list_->addWidget(label(QStringLiteral("SENT"), 12, 700, buddyui::kGrey));
    for (const PartnerRequest& r : sent) {
      auto* tile = new RequestCardFrame;
      tile->setObjectName(QStringLiteral("sentRequestTile"));
      auto* h = new QHBoxLayout(tile);
      h->setContentsMargins(14, 12, 14, 12);
      h->addWidget(label(QStringLiteral("➤"), 16, 700, accent_, tile));
      auto* text = label(QStringLiteral("Request sent to ") + r.recipientName, 14, 500, Qt::white, tile);
      text->setObjectName(QStringLiteral("sentRequestText"));
      h->addWidget(text, 1);
      auto* pending = label(QStringLiteral("Pending"), 11, 700, QColor(0xFF, 0xC1, 0x07), tile);
      pending->setStyleSheet(QStringLiteral("background: rgba(255,193,7,40); border-radius: 8px; padding: 3px 8px;"));
      h->addWidget(pending);
      list_->addWidget(tile);
    }
  }
  list_->addStretch(1);
}

// ---- questions editor ---------------------------------------------------------------

BuddyQuestionsEditor::BuddyQuestionsEditor(PartnerProvider& partner, const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("buddyQuestionsEditor"));
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(16, 12, 16, 16);
  col->setSpacing(12);
  col->addWidget(buddyui::divider(content));
  auto* intro = label(QStringLiteral("People who want to be your partner will answer these questions. You review their "
                                     "answers before accepting."),
                      13, 400, QColor(255, 255, 255, 180), content);
  intro->setWordWrap(true);
  col->addWidget(intro);
  rowsBox_ = new QVBoxLayout;
  rowsBox_->setSpacing(8);
  col->addLayout(rowsBox_);
  add_ = new ui::FlatButton(QStringLiteral("+  Add question"), content);
  add_->setObjectName(QStringLiteral("addQuestionButton"));
  add_->setFill(Qt::transparent);
  add_->setTextColor(accent);
  col->addWidget(add_, 0, Qt::AlignLeft);
  save_ = buddyui::filledButton(QStringLiteral("Saved"), accent, content);
  save_->setObjectName(QStringLiteral("saveQuestionsButton"));
  col->addWidget(save_);
  col->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(buddyui::scrollArea(content, this));

  const QStringList questions = partner_.studyPartnerQuestions();
  // The editor starts with at least one field, so there is something to type in before any
  // question is saved.
  if (questions.isEmpty()) addRow(QString());
  for (const QString& q : questions) addRow(q);
  connect(add_, &ui::FlatButton::clicked, this, [this] {
    // The limit is checked here too, not only by hiding the button in relayoutRows.
    if (rows_.size() < kMaxRows) addRow(QString());
  });
  connect(save_, &ui::FlatButton::clicked, this,
          [this] { buddyui::runDetached(save(), QStringLiteral("saveBuddyQuestions error: ")); });
  refreshSave();
}

// An added row does not count as a change by itself, as save leaves out blank questions; typing in
// it does.
void BuddyQuestionsEditor::addRow(const QString& text) {
  auto* field = buddyField(QString(), accent_, this);
  field->setMaxLength(kMaxLength);
  // The text goes in before the signal is connected, so loading the stored questions does not mark
  // them as changed. A text over the maximum length is cut by the field.
  field->setText(text);
  connect(field, &QLineEdit::textChanged, this, [this] {
    dirty_ = true;
    refreshSave();
  });
  rows_.append(field);
  relayoutRows();
}

void BuddyQuestionsEditor::removeRow(int index) {
  // Also catches the -1 that indexOf gives for a field no longer in the list.
  if (index < 0 || index >= rows_.size()) return;
  QLineEdit* gone = rows_.takeAt(index);
  gone->hide();
  gone->deleteLater();
  dirty_ = true;
  relayoutRows();
}

void BuddyQuestionsEditor::relayoutRows() {
  // The fields survive; the rows around them are rebuilt with their numbers.
  for (QLineEdit* f : rows_) f->setParent(nullptr);
  ui::clearLayout(rowsBox_);
  for (int i = 0; i < rows_.size(); ++i) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("questionRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* badge = label(QString::number(i + 1), 12, 700, Qt::white, row);
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(accent_.name()));
    h->addWidget(badge);
    rows_[i]->setParent(row);
    rows_[i]->setPlaceholderText(QStringLiteral("Question %1…").arg(i + 1));
    // Names and numbers follow the position: with the first of three rows removed, the field that
    // was questionField2 becomes questionField1 and shows as number 2.
    rows_[i]->setObjectName(QStringLiteral("questionField%1").arg(i));
    h->addWidget(rows_[i], 1);
    // A single row gets no remove button, so the editor cannot be emptied of fields.
    if (rows_.size() >= 2) {
      auto* remove = new ui::GlyphButton(ui::Glyph::Close, QStringLiteral("Remove"), row, 32);
      remove->setObjectName(QStringLiteral("removeQuestionButton"));
      remove->setColor(buddyui::kGrey);
      QLineEdit* field = rows_[i];
      // Keeps the field and not its index, and looks the position up at the click, so the right
      // row goes whatever was added or removed before.
      connect(remove, &ui::GlyphButton::clicked, this, [this, field] { removeRow(int(rows_.indexOf(field))); });
      h->addWidget(remove);
    }
    rowsBox_->addWidget(row);
    // Changing a widget's parent hides it, so each field has to be shown again.
    rows_[i]->show();
  }
  add_->setVisible(rows_.size() < kMaxRows);
}

void BuddyQuestionsEditor::refreshSave() {
  // Saving comes before changed: during a save the button shows the dots although dirty_ is still
  // set.
  save_->setText(saving_ ? QStringLiteral("…") : dirty_ ? QStringLiteral("Save Questions") : QStringLiteral("Saved"));
  buddyui::setButtonEnabled(save_, dirty_ && !saving_);
}

// Does nothing without changes or while another save runs, so two writes from this editor never
// overlap.
QCoro::Task<void> BuddyQuestionsEditor::save() {
  if (!dirty_ || saving_) co_return;
  saving_ = true;
  refreshSave();
  QStringList questions;
  // Blank fields are left out and the order is kept: "A", a field of spaces and "B" are saved as A
  // and B. The texts are collected before the wait, so what is typed afterwards is not part of
  // this write.
  for (QLineEdit* f : rows_)
    if (const QString t = f->text().trimmed(); !t.isEmpty()) questions.append(t);
  ui::ScreenGuard guard(this);
  try {
    co_await partner_.saveBuddyQuestions(questions);
    if (!guard) co_return;
    dirty_ = false;
  } catch (const std::exception& e) {
    if (!guard) co_return;
    // dirty_ stays set after a failure, so the button comes back as "Save Questions" and the same
    // texts can be saved again.
    ui::showSnack(this, buddyui::failureText(e));
  }
  saving_ = false;
  refreshSave();
}

}  // namespace orv
