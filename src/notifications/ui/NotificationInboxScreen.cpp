/*
 * Builds the inbox page once in the constructor: a header bar above three panels, a spinner, an
 * empty text and a scrolling list. rebuild() shows exactly one of them, chosen from the model's
 * items and its loading state. Each changed() signal of the model runs rebuild() again, which
 * discards the old cards and has makeRow() create new ones. A card that carries a ticket id pushes
 * that ticket's conversation onto the navigator when clicked, using the factory handed down
 * through the constructor.
 */
#include "notifications/ui/NotificationInboxScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"
#include "common/ui/Widgets.h"
#include "notifications/Inbox.h"
#include "notifications/ui/NotifyIcons.h"
#include "notifications/ui/SupportThreadLink.h"
#include "platform/auth/AuthService.h"

namespace orv {

namespace {

// A painted glyph of fixed size.
class InboxGlyph : public QWidget {
 public:
  InboxGlyph(ui::NotifyGlyph glyph, QColor color, int size, QWidget* parent)
      : QWidget(parent), glyph_(glyph), color_(color) {
    // The widget is square, so rect() in paintEvent() gives the glyph its full size without side
    // margins.
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ui::paintNotifyGlyph(p, glyph_, rect(), color_);
  }

 private:
  ui::NotifyGlyph glyph_;
  QColor color_;
};

// One card; clickable when it belongs to a support ticket.
class InboxRow : public QFrame {
 public:
  // An empty ticketId makes a card that ignores clicks. The factory is copied, so the card does
  // not refer back to the screen's member.
  InboxRow(QString ticketId, const SupportThreadScreenFactory& threads, QWidget* parent)
      : QFrame(parent), ticketId_(std::move(ticketId)), threads_(threads) {
    setObjectName(QStringLiteral("inboxRow"));
    // The #inboxRow selector keeps the border and background on the card itself; a rule without a
    // selector would also reach the labels inside it.
    setStyleSheet(QStringLiteral(
        "#inboxRow { background: #161622; border: 1px solid rgba(255,255,255,15); border-radius: 14px; }"));
    if (!ticketId_.isEmpty()) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release still arrives after the pointer was dragged off the card, so the rectangle test
    // lets the user cancel a click by moving away.
    if (ticketId_.isEmpty() || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // Without a navigator around the card the click does nothing. The false is adminView: from the
    // inbox the thread opens as the user's own view.
    if (auto* nav = Navigator::of(this))
      nav->push(createSupportThreadScreen(threads_, ticketId_, QStringLiteral("Support"), false),
                QStringLiteral("SupportTicketThreadScreen"));
  }

 private:
  QString ticketId_;
  SupportThreadScreenFactory threads_;
};

// Wrapping is on by default so that long titles and bodies grow downwards; the header title turns
// it off again to stay on one line.
QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // the back end's and other users' text
  l->setWordWrap(true);
  l->setStyleSheet(style);
  return l;
}

}  // namespace

NotificationInboxScreen::NotificationInboxScreen(cloud::DocumentStore* store, auth::AuthService* auth, QWidget* parent,
                                                 SupportThreadScreenFactory threads)
    : QWidget(parent), threads_(std::move(threads)) {
  setObjectName(QStringLiteral("NotificationInboxScreen"));
  // Called once per opened page; a later rebuild() does not repeat it.
  markNotificationsSeen(store, auth);  // not awaited

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(56);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 0, 16, 0);
  auto* back = ui::pageBackButton(this, bar);
  auto* title = plainLabel(QStringLiteral("Notifications"),
                           QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), bar);
  title->setWordWrap(false);
  barLayout->addWidget(back);
  barLayout->addSpacing(8);
  barLayout->addWidget(title, 1);
  root->addWidget(bar);

  // The three panels share stretch 1. A hidden widget takes no room in the layout, so the visible
  // one fills everything below the bar.
  loading_ = new QWidget(this);
  auto* loadingLayout = new QVBoxLayout(loading_);
  loadingLayout->addWidget(new ui::Spinner(loading_), 0, Qt::AlignCenter);
  root->addWidget(loading_, 1);

  empty_ = new QWidget(this);
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->addStretch();
  emptyLayout->addWidget(new InboxGlyph(ui::NotifyGlyph::Bell, QColor(255, 255, 255, 61), 48, empty_), 0,
                         Qt::AlignHCenter);
  emptyLayout->addSpacing(12);
  auto* emptyText = plainLabel(QStringLiteral("No notifications yet."),
                               QStringLiteral("color: rgba(255,255,255,97); font-size: 14px;"), empty_);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyText);
  emptyLayout->addStretch();
  root->addWidget(empty_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("inboxList"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Both the scroll area and its container must be transparent for the background drawn in
  // paintEvent() to show between the cards.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, #inboxRows { background: transparent; }"));
  // Created without a parent because setWidget() below takes ownership.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("inboxRows"));
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(12, 12, 12, 12);
  rows_->setSpacing(10);
  scroll_->setWidget(list);
  root->addWidget(scroll_, 1);

  // Created after the panels and rows_, since rebuild() uses all of them together with the model.
  model_ = new NotificationInboxModel(store, auth, this);
  connect(model_, &NotificationInboxModel::changed, this, &NotificationInboxScreen::rebuild);
  // The signal reports later changes only, so the first state has to be drawn by hand.
  rebuild();
}

NotificationInboxScreen::~NotificationInboxScreen() = default;

// The locale is fixed to US English whatever the system uses: 15:07 local time on 5 January gives
// "Jan 5, 3:07 PM".
QString NotificationInboxScreen::formatCreated(qint64 epochMs) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(Clock::instance().toLocal(epochMs), QStringLiteral("MMM d, h:mm AP"));
}

void NotificationInboxScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0A0A14));
}

void NotificationInboxScreen::rebuild() {
  // takeAt() returns null once the layout is empty. The trailing stretch is an item without a
  // widget, so for it only the item is deleted.
  while (auto* item = rows_->takeAt(0)) {
    if (auto* w = item->widget()) {
      // deleteLater() leaves the old card a child of the list until the event loop runs, which
      // also spares a card whose handler is still on the stack. Until then the cleared name keeps
      // it out of lookups by name, and hiding it keeps it off the screen.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const auto& items = model_->items();
  // The spinner needs an empty list: with two entries present and announcements still loading, the
  // two cards are shown.
  loading_->setVisible(items.empty() && model_->loadingAnnouncements());
  empty_->setVisible(items.empty() && !model_->loadingAnnouncements());
  scroll_->setVisible(!items.empty());
  for (const auto& item : items) rows_->addWidget(makeRow(item));
  // Takes up the spare height, so that a few cards stay at the top instead of spreading over the
  // page.
  rows_->addStretch();
}

QWidget* NotificationInboxScreen::makeRow(const InboxItem& item) {
  // The card has no parent yet; addWidget() in rebuild() puts it under the list container, which
  // then owns it.
  auto* row = new InboxRow(item.ticketId.value_or(QString()), threads_, nullptr);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(14, 14, 14, 14);
  h->setSpacing(12);
  // Aligned to the top so that the glyph stays beside the title when the body wraps over several
  // lines.
  h->addWidget(new InboxGlyph(item.isAnnouncement ? ui::NotifyGlyph::Announcement : ui::NotifyGlyph::Mail,
                         item.isAnnouncement ? QColor(0x4FC3F7) : QColor(0x7C4DFF), 24, row),
               0, Qt::AlignTop);
  auto* v = new QVBoxLayout;
  v->setSpacing(4);
  v->addWidget(plainLabel(item.title, QStringLiteral("color: white; font-size: 14px; font-weight: 700;"), row));
  v->addWidget(plainLabel(item.body, QStringLiteral("color: rgba(255,255,255,179); font-size: 13px;"), row));
  if (item.hasTimestamp())
    v->addWidget(plainLabel(formatCreated(item.createdMs()),
                            QStringLiteral("color: rgba(255,255,255,97); font-size: 11px;"), row));
  h->addLayout(v, 1);
  if (item.ticketId) {
    auto* chevron = new QLabel(row);
    chevron->setPixmap(ui::makeIcon(ui::Icon::ChevronRight, QColor(255, 255, 255, 97), 20).pixmap(20, 20));
    h->addWidget(chevron, 0, Qt::AlignVCenter);
  }
  return row;
}

}  // namespace orv
