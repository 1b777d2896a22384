/*
 * Shows the study buddy in a small pill and opens a sheet of actions from it, with a time chip
 * that counts on in both. The pill and the sheet redraw from PartnerProvider: its changed signal
 * runs their rebuild, which reads live status, unread and mute state afresh. Between signals the
 * chip moves on by itself, working out seconds and online state once a second from the last status
 * it was given. A sheet action first takes hold of the window, then closes the sheet and goes on
 * with the window, as the sheet is on its way out by then.
 */
#include "buddy/ui/BuddyPanel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "buddy/BuddyFormat.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyScreens.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "common/ui/SystemUi.h"
#include "studylog/ui/ReportWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

using buddyui::label;

namespace {

const QColor kOnline = palette::softGreen;

// The box is 4 px wider and taller than the circle, which sits 4 px down, so the unread dot can
// overhang the circle's top right. With size 38 the box is 42 px square and the dot covers x 30 to
// 40 and y 2 to 12. An empty image name leaves the bare circle.
QWidget* buddyPanelAvatar(const QString& image, int size, bool unread, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedSize(size + 4, size + 4);
  auto* circle = new QWidget(box);
  circle->setGeometry(0, 4, size, size);
  circle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border-radius: %1px;").arg(size / 2));
  if (!image.isEmpty()) {
    // The picture is 6 px smaller than the circle and moved in by 3, which centres it: 3 + 32 + 3
    // = 38.
    QWidget* img = buddyui::avatar(image, size - 6, Qt::white, circle);
    img->move(3, 3);
  }
  if (unread) {
    auto* dot = new QWidget(box);
    dot->setObjectName(QStringLiteral("buddyUnreadDot"));
    dot->setGeometry(size - 8, 2, 10, 10);
    dot->setStyleSheet(QStringLiteral("background: #F44336; border-radius: 5px;"));
  }
  return box;
}

}  // namespace

// ---- live time chip ----------------------------------------------------------------

BuddyLiveTimeChip::BuddyLiveTimeChip(PartnerProvider& partner, const PartnerLiveStatus& status, QWidget* parent)
    : QWidget(parent), ticker_(new QTimer(this)), partner_(partner) {
  setObjectName(QStringLiteral("buddyLiveTimeChip"));
  ticker_->setInterval(1000);
  connect(ticker_, &QTimer::timeout, this, &BuddyLiveTimeChip::tick);
  // The status goes in before the timer starts, so the chip has its value and width at once and
  // not a second later.
  setStatus(status);
  ticker_->start();
}

void BuddyLiveTimeChip::setStatus(const PartnerLiveStatus& status) {
  status_ = status;
  tick();
}

// Works the value out anew from the status and the clock instead of adding one, so a late or
// skipped timer step cannot make the time drift.
void BuddyLiveTimeChip::tick() {
  const Clock& clock = partner_.clock();
  const qint64 value = buddyLiveSeconds(status_, clock);
  const bool online = isBuddyOnline(status_, clock.nowMs());
  // Most of the cost is in the relayout and repaint, so an unchanged second is dropped here. A
  // first status of 0 seconds and offline also ends here, as the fields start with those values.
  if (value == displayed_ && online == online_) return;
  displayed_ = value;
  online_ = online;
  // The width follows the text, so a longer time has to be announced to the layout. The request
  // travels up to the panel, whose event() then fits the panel to it.
  updateGeometry();
  update();
}

QString BuddyLiveTimeChip::text() const { return formatClock(displayed_); }

// Must use the same font as paintEvent, or the text no longer fits its pill. The 16 px leave 8 on
// each side of the text.
QSize BuddyLiveTimeChip::sizeHint() const {
  QFont f = ui::uiFont(11, 700);
  f.setFamily(QStringLiteral("monospace"));
  f.setStyleHint(QFont::Monospace);
  return {QFontMetrics(f).horizontalAdvance(text()) + 16, 20};
}

void BuddyLiveTimeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the border. At the hinted height of 20 the pill is 18 high and its
  // corner radius 9, which makes the ends half circles.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (online_) {
    QColor glow = kOnline;
    glow.setAlphaF(0.25);
    ui::drawBoxShadow(p, r, r.height() / 2, glow, 8);
    QColor fill = kOnline;
    fill.setAlphaF(0.15);
    p.setBrush(fill);
    p.setPen(QPen(kOnline, 1));
  } else {
    p.setBrush(QColor(255, 255, 255, 18));
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFont f = ui::uiFont(11, 700);
  f.setFamily(QStringLiteral("monospace"));
  f.setStyleHint(QFont::Monospace);
  p.setFont(f);
  p.setPen(online_ ? kOnline : buddyui::kGrey);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- panel -------------------------------------------------------------------------

BuddyPanel::BuddyPanel(PartnerProvider& partner, const QColor& accent, QWidget* parent,
                       buddyui::RecallSource recall)
    : QWidget(parent), accent_(accent), partner_(partner), recall_(std::move(recall)) {
  setObjectName(QStringLiteral("buddyPanel"));
  setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(this, [this] { openActions(); });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 12, 6);
  row->setSpacing(8);
  // The avatar gets a slot of its own, so rebuild can swap it without disturbing its place before
  // the name in the row.
  avatarSlot_ = new QWidget(this);
  auto* slot = new QHBoxLayout(avatarSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  row->addWidget(avatarSlot_);
  names_ = new QVBoxLayout;
  names_->setSpacing(3);
  name_ = label(QString(), 12, 700, Qt::white, this);
  name_->setObjectName(QStringLiteral("buddyPanelName"));
  name_->setWordWrap(true);
  name_->setMaximumWidth(110);
  // Two lines of the name's font at most; a longer name is cut to fit in rebuild.
  name_->setMaximumHeight(name_->fontMetrics().lineSpacing() * 2);
  names_->addWidget(name_);
  row->addLayout(names_);
  row->addWidget(label(QStringLiteral("›"), 16, 700, QColor(255, 255, 255, 140), this));
  connect(&partner_, &PartnerProvider::changed, this, &BuddyPanel::rebuild);
  // Run once by hand, as the signal reports only later changes.
  rebuild();
}

namespace {
bool buddyPanelWanted(const PartnerProvider& p) { return p.hasBuddy() && p.showStudyBuddyOrvy(); }
}  // namespace

// QWidget's show() comes through this virtual method too, so a plain show() from the page cannot
// bring up an unwanted panel. Hiding is passed on as it is.
void BuddyPanel::setVisible(bool visible) { QWidget::setVisible(visible && buddyPanelWanted(partner_)); }

void BuddyPanel::rebuild() {
  const bool show = buddyPanelWanted(partner_);
  setVisible(show);
  // A hidden panel keeps its old content; the next rebuild that finds it wanted refreshes
  // everything below.
  if (!show) return;
  PartnerProvider& p = partner_;
  const std::optional<PartnerLiveStatus>& status = p.partnerLiveStatus();
  const qint64 now = p.clock().nowMs();
  online_ = status && isBuddyOnline(*status, now);
  // Muting the chat hides the dot while the messages stay unread, so unmuting brings it back.
  unread_ = p.hasUnread() && !p.muteStudyPartnerChat();
  QLayout* slot = avatarSlot_->layout();
  ui::clearLayout(slot);
  QWidget* avatar = buddyPanelAvatar(status ? buddyPoseImage(*status, now) : QString(), 38, unread_, avatarSlot_);
  slot->addWidget(avatar);
  avatar->show();  // shown now, so the size below counts it
  const QString name = p.partnerName();
  // The label wraps at 110 px and is two lines high, so the name is cut at 200 px, a little under
  // the 220 px of two full lines. That leaves some slack for where the line breaks.
  name_->setText(QFontMetrics(name_->font()).elidedText(name, Qt::ElideRight, 200));
  if (status) {
    // The chip is kept across rebuilds and only given the new status; its timer runs on
    // undisturbed.
    if (!chip_) {
      chip_ = new BuddyLiveTimeChip(partner_, *status, this);
      names_->addWidget(chip_, 0, Qt::AlignLeft);
      chip_->show();
    } else {
      chip_->setStatus(*status);
    }
  } else if (chip_) {
    // Deletion waits for the event loop, so the chip can still count in the size taken below. Its
    // removal makes the layout ask again, and event() then shrinks the panel.
    chip_->deleteLater();
    chip_ = nullptr;
  }
  // Brings the layout up to date now, so the size hint read next already counts the new avatar,
  // name and chip.
  layout()->activate();
  fitToContent();
  update();
}

void BuddyPanel::fitToContent() {
  const QSize want = sizeHint();
  if (!want.isValid() || want == size()) return;
  // QRect's bottomRight is left + width - 1 and top + height - 1, hence the -1 in the move. A
  // panel at (100, 200) of 150 x 50 has its corner at (249, 249); grown to 180 x 50 it moves to
  // (70, 200) and the corner stays.
  const QPoint corner = geometry().bottomRight();
  // A position of (0, 0) counts as not placed yet: the panel is then resized where it is, with no
  // corner to keep.
  const bool placed = pos() != QPoint(0, 0);
  resize(want);
  if (placed) move(corner - QPoint(want.width() - 1, want.height() - 1));
}

// The base class handles the request first, so the fit sees a finished layout. Under a parent with
// a layout the fit is skipped here, since that layout decides the size and the two would pull
// against each other.
bool BuddyPanel::event(QEvent* event) {
  const bool relayout = event->type() == QEvent::LayoutRequest;
  const bool done = QWidget::event(event);
  if (relayout && parentWidget() && !parentWidget()->layout()) fitToContent();
  return done;
}

void BuddyPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (online_) {
    QColor glow = kOnline;
    glow.setAlphaF(0.3);
    ui::drawBoxShadow(p, r, r.height() / 2, glow, 12);
  }
  p.setBrush(QColor(0x1A, 0x1A, 0x22, 220));
  p.setPen(QPen(online_ ? kOnline : QColor(255, 255, 255, 30), online_ ? 1.5 : 1));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void BuddyPanel::mouseReleaseEvent(QMouseEvent* event) {
  // The release must still lie inside the panel, so pressing and dragging off cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openActions();
}

void BuddyPanel::openActions() {
  ui::hapticSelectionClick();
  // Made without a parent: if no sheet could be shown, nobody has taken it over and it is deleted
  // here.
  auto* sheet = new BuddyActionsSheet(partner_, accent_, nullptr, recall_);
  if (!ui::showBottomSheet(this, sheet)) delete sheet;
}

// ---- actions sheet -------------------------------------------------------------------

BuddyActionsSheet::BuddyActionsSheet(PartnerProvider& partner, const QColor& accent, QWidget* parent,
                                     buddyui::RecallSource recall)
    : QWidget(parent), accent_(accent), partner_(partner), recall_(std::move(recall)) {
  setObjectName(QStringLiteral("buddyActionsSheet"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 0, 16, 20);
  column_->setSpacing(8);
  connect(&partner_, &PartnerProvider::changed, this, &BuddyActionsSheet::rebuild);
  rebuild();
}

void BuddyActionsSheet::paintEvent(QPaintEvent*) {
  buddyui::paintSheetBackground(this);
}

void BuddyActionsSheet::rebuild() {
  ui::clearLayout(column_);
  PartnerProvider& p = partner_;
  const std::optional<PartnerLiveStatus>& status = p.partnerLiveStatus();
  const qint64 now = p.clock().nowMs();
  column_->addWidget(buddyui::dragHandle(this));
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(buddyui::avatar(status ? buddyPoseImage(*status, now) : QString(), 56, accent_, this));
  auto* names = new QVBoxLayout;
  auto* name = label(p.partnerName(), 18, 700, Qt::white, this);
  name->setObjectName(QStringLiteral("actionsBuddyName"));
  names->addWidget(name);
  if (status) names->addWidget(new BuddyLiveTimeChip(partner_, *status, this), 0, Qt::AlignLeft);
  head->addLayout(names, 1);
  column_->addLayout(head);
  column_->addWidget(buddyui::divider(this));
  const bool unread = p.hasUnread() && !p.muteStudyPartnerChat();
  // One row holds everything that differs between the actions, including the method to run, so a
  // new action needs just one more entry.
  struct Row {
    const char* object;
    QString title;
    QString subtitle;
    QColor tint;
    QString glyph;
    void (BuddyActionsSheet::*action)();
  };
  const Row rows[] = {
      {"chatAction", QStringLiteral("Chat"), unread ? QStringLiteral("New messages") : QString(), accent_,
       QStringLiteral("💬"), &BuddyActionsSheet::chat},
      {"challengeAction", QStringLiteral("Challenge"), QStringLiteral("Set a goal together"), palette::orange,
       QStringLiteral("🏆"), &BuddyActionsSheet::challenge},
      {"nudgeAction", QStringLiteral("Nudge"), QStringLiteral("Send a gentle reminder"), palette::purple400,
       QStringLiteral("👋"), &BuddyActionsSheet::nudge},
      {"trendsAction", QStringLiteral("Trends"), QStringLiteral("Compare study patterns"), palette::green,
       QStringLiteral("📈"), &BuddyActionsSheet::trends},
  };
  for (const Row& r : rows) {
    auto* button = new ui::FlatButton(QString(), this);
    button->setObjectName(QString::fromLatin1(r.object));
    button->setFill(QColor(255, 255, 255, 8));
    button->setMinimumHeight(58);
    auto* h = new QHBoxLayout(button);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(12);
    QColor tint = r.tint;
    tint.setAlphaF(0.2);
    auto* icon = label(r.glyph, 18, 400, Qt::white, button);
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    // HexArgb keeps the 0.2 alpha in the style text; the plain colour name would drop it and give
    // a solid square.
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(r.title, 15, 600, Qt::white, button));
    if (!r.subtitle.isEmpty()) {
      auto* sub = label(r.subtitle, 12, 400, buddyui::kGrey, button);
      sub->setObjectName(QStringLiteral("actionSubtitle"));
      texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    if (r.action == &BuddyActionsSheet::chat && unread) {
      auto* dot = new QWidget(button);
      dot->setObjectName(QStringLiteral("chatUnreadDot"));
      dot->setFixedSize(9, 9);
      dot->setStyleSheet(QStringLiteral("background: #F44336; border-radius: 4px;"));
      h->addWidget(dot);
    }
    // Has to come after the last child is added. Clicks on the icon, texts or dot then reach the
    // button beneath them.
    for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &ui::FlatButton::clicked, this, r.action);
    column_->addWidget(button);
  }
}

void BuddyActionsSheet::chat() {
  // Taken before the close, as the sheet's way to its window may end with it. The members are
  // still read afterwards, so this relies on the sheet being deleted later and not within the
  // close itself.
  QPointer<QWidget> window(this->window());
  ui::closeEnclosingLayer(this);
  // Not waited for: the chat opens at once, and a failed write is left to runDetached under this
  // prefix.
  buddyui::runDetached(partner_.markBuddyChatRead(), QStringLiteral("markBuddyChatRead error: "));
  if (window) openBuddyChat(partner_, window, accent_, recall_);
}

void BuddyActionsSheet::challenge() {
  QPointer<QWidget> window(this->window());
  ui::closeEnclosingLayer(this);
  if (window) openBuddyChallenges(partner_, window, accent_);
}

// The lambda captures nothing on purpose: it is a temporary that is gone after the statement,
// while its parameters live on in the coroutine until the cooldown check and the write are done.
// The provider is passed by reference and has to outlive them.
void BuddyActionsSheet::nudge() {
  // The messages go to the window: the sheet closes before the nudge is written.
  QPointer<QWidget> window(this->window());
  ui::closeEnclosingLayer(this);
  (void)[](PartnerProvider& partner, QPointer<QWidget> w) -> QCoro::Task<void> {
    const NudgeOutcome out = co_await nudgeWithCooldown(partner);
    if (w) buddyui::showNudgeMessage(w, out);
  }(partner_, window);
}

void BuddyActionsSheet::trends() {
  QPointer<QWidget> window(this->window());
  ui::closeEnclosingLayer(this);
  PartnerProvider& p = partner_;
  // The pairing can end while the sheet is open. This check is also what allows studyPartnerId()
  // to be dereferenced below.
  if (!p.hasBuddy() || !window) return;
  // The sheet lies outside the routes: the window's navigator holds them.
  Navigator* nav = Navigator::of(window);
  // Falls back to a navigator somewhere inside the window; with none at all, nothing opens.
  if (!nav) nav = window->findChild<Navigator*>();
  if (nav)
    nav->push(createBuddyAnalyticsScreen(p, *p.studyPartnerId(), p.partnerName(), accent_), QStringLiteral("BuddyAnalyticsScreen"));
}

QWidget* createBuddyPanel(PartnerProvider& partner, const QColor& accent, buddyui::RecallSource recall) {
  return new BuddyPanel(partner, accent, nullptr, recall);
}

}  // namespace orv
