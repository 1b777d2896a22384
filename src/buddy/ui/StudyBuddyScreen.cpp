/*
 * Shows the study buddy page in one of three states taken from PartnerProvider: an invitation
 * while the feature is off, search and request tabs without a buddy, and the buddy's card with
 * one. The provider's changed signal leads to rebuild(), which picks the state and fills body_
 * below the fixed top bar. Taps and switches don't alter the page themselves; they start a
 * provider task through runWithMessage(), which reports a failure as a snack, and the page follows
 * when the provider notifies. Removing and blocking pass through a confirmation dialog first.
 */
#include "buddy/ui/StudyBuddyScreen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "buddy/BuddyFormat.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyRequestViews.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/Placeholders.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/TabBar.h"
#include "common/ui/Widgets.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

using buddyui::label;

namespace {

// The buddy card's soft accent gradient with an accent border.
class BuddyCardFrame : public QWidget {
 public:
  BuddyCardFrame(const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent) {}
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor a = accent_, b = accent_;
    a.setAlphaF(0.22);
    b.setAlphaF(0.06);
    QColor border = accent_;
    border.setAlphaF(0.45);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke from 0 to 100.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(ui::diagonalGradient(r, ui::evenStops({a, b})));
    p.drawRoundedRect(r, 20, 20);
  }
 private:
  QColor accent_;
};

// A small round dot.
QWidget* buddyDot(const QColor& color, int size, QWidget* parent) {
  auto* d = new QWidget(parent);
  d->setFixedSize(size, size);
  // Integer division: the 9 px dot and the 8 px dot both get a radius of 4.
  d->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(color.name()).arg(size / 2));
  return d;
}

}  // namespace

StudyBuddyScreen::StudyBuddyScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent)
    : GradientPage(parent), accent_(accent), partner_(partner) {
  setObjectName(QStringLiteral("studyBuddyScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* requests = new QWidget;
  requests->setFixedSize(44, 40);
  auto* button = new ui::GlyphButton(ui::Glyph::Badge, QStringLiteral("Buddy requests"), requests, 40);
  button->setObjectName(QStringLiteral("buddyRequestsButton"));
  button->setColor(Qt::white);
  // Made after the button so that it stacks above it as a later sibling. It is placed by hand,
  // covering x 31 to 40 in the 44 px wide holder, over the button's upper right.
  requestsDot_ = buddyDot(palette::red, 9, requests);
  requestsDot_->setObjectName(QStringLiteral("buddyRequestsDot"));
  requestsDot_->move(31, 5);
  connect(button, &ui::GlyphButton::clicked, this, &StudyBuddyScreen::openRequestsSheet);
  col->addWidget(ui::pageTopBar(this, QStringLiteral("Study Buddy"), {requests}));
  auto* content = new QWidget;
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  col->addWidget(new ui::MaxWidthBox(content, 740, this), 1);
  // requestsDot_ and body_ have to exist by now, as rebuild() uses both without a check. The
  // direct call after connecting draws the current state without waiting for a notification.
  connect(&partner_, &PartnerProvider::changed, this, &StudyBuddyScreen::rebuild);
  rebuild();
}

// Runs on every change the provider reports. The dot in the top bar is refreshed each time; the
// body is emptied and made anew unless the page was already showing the tabs and still should.
void StudyBuddyScreen::rebuild() {
  PartnerProvider& p = partner_;
  const int pending = p.pendingBuddyRequestCount();
  requestsDot_->setVisible(pending > 0);
  // The switched-off feature wins over an existing buddy, so the card is not shown while it is
  // off.
  const State next = !p.studyPartnerEnabled() ? State::Off : p.hasBuddy() ? State::Paired : State::Unpaired;
  // built_ is false on the first run, so the initial state_ cannot be mistaken for a page already
  // drawn. Off and Paired are left out on purpose: they are rebuilt on every notification, which
  // is how the card picks up a new name, status or time.
  if (built_ && next == state_ && next == State::Unpaired) {
    // The tabs keep their page (a search in progress, an edited question).
    if (requestsBadge_) {
      requestsBadge_->setText(QString::number(pending));
      requestsBadge_->setVisible(pending > 0);
      // No layout manages the badge, so it has to be resized by hand when its text grows, as from
      // 9 to 10.
      requestsBadge_->adjustSize();
    }
    return;
  }
  built_ = true;
  state_ = next;
  ui::clearLayout(body_);
  QWidget* host = body_->parentWidget();
  if (next == State::Off) {
    auto* box = new QWidget(host);
    box->setObjectName(QStringLiteral("buddyInvitation"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(32, 40, 32, 32);
    v->setSpacing(14);
    // With the stretch of 2 at the end, a third of the spare height goes above the content and two
    // thirds below: 300 px split into 100 and 200.
    v->addStretch(1);
    auto* emblem = new QWidget(box);
    emblem->setFixedSize(96, 96);
    QColor tint = accent_;
    tint.setAlphaF(0.18);
    emblem->setObjectName(QStringLiteral("buddyEmblem"));
    // The radius is half of the 96 px side, which makes the emblem a circle. The id selector keeps
    // this style off the icon inside.
    emblem->setStyleSheet(QStringLiteral("#buddyEmblem { background: %1; border-radius: 48px; }").arg(tint.name(QColor::HexArgb)));
    auto* e = new QHBoxLayout(emblem);
    e->addWidget(new buddyui::PersonIcon(accent_, 56, emblem), 0, Qt::AlignCenter);
    v->addWidget(emblem, 0, Qt::AlignHCenter);
    auto* heading = label(QStringLiteral("Study Together"), 24, 800, Qt::white, box);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    auto* text = label(QStringLiteral("Enable Study Buddy to connect with one person,\ntrack each other's progress, and "
                                      "stay motivated."),
                       14, 400, QColor(255, 255, 255, 170), box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    v->addWidget(text);
    v->addSpacing(10);
    auto* enable = buddyui::filledButton(QStringLiteral("Enable Study Buddy"), accent_, box);
    enable->setObjectName(QStringLiteral("enableStudyBuddyButton"));
    connect(enable, &ui::FlatButton::clicked, this,
            [this] { runWithMessage(partner_.setStudyPartnerEnabled(true)); });
    v->addWidget(enable);
    v->addStretch(2);
    body_->addWidget(box, 1);
    return;
  }
  body_->addWidget(headerRow(host));
  body_->addWidget(buddyui::divider(host));
  if (next == State::Unpaired) {
    // A local copy lets the page factory below capture the colour by value instead of reaching
    // through this.
    const QColor accent = accent_;
    tabs_ = new ui::TabView({QStringLiteral("FIND"), QStringLiteral("REQUESTS"), QStringLiteral("MY PROFILE")},
                            [&partner = partner_, accent](int i) -> QWidget* {
                              if (i == 0) return new BuddySearchScreen(partner, accent);
                              if (i == 1) return new BuddyRequestsSheet(partner, accent);
                              return new BuddyQuestionsEditor(partner, accent);
                            },
                            host);
    tabs_->setObjectName(QStringLiteral("buddyTabs"));
    tabs_->tabBar()->setColors(accent_, Qt::white);
    // Parented to the tab bar but put in no layout, so it can overlap the edge of the REQUESTS
    // tab. Its text and visibility are later updated by the early return above, without rebuilding
    // the tabs.
    requestsBadge_ = label(QString::number(pending), 10, 800, Qt::white, tabs_->tabBar());
    requestsBadge_->setObjectName(QStringLiteral("requestsTabBadge"));
    requestsBadge_->setStyleSheet(QStringLiteral("background: #F44336; border-radius: 7px; padding: 0px 5px;"));
    requestsBadge_->setVisible(pending > 0);
    requestsBadge_->adjustSize();
    auto place = [bar = tabs_->tabBar(), badge = requestsBadge_] {
      // Centres the badge on the right edge of tab 1, REQUESTS: with that edge at 299 and a badge
      // 20 px wide, x becomes 289.
      if (badge) badge->move(bar->tabRect(1).right() - badge->width() / 2, bar->tabRect(1).top() + 4);
    };
    // Queued because the tab bar has not been laid out yet and its tab rectangles would not be
    // final. With tabs_ as context, the call is dropped if the tabs are deleted first.
    QMetaObject::invokeMethod(tabs_, place, Qt::QueuedConnection);
    body_->addWidget(tabs_, 1);
    return;
  }
  // Only Paired is left at this point: the card sits at the top of a scrolling column, and the
  // stretch takes the remaining height.
  auto* scrollContent = new QWidget;
  auto* column = new QVBoxLayout(scrollContent);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(16);
  column->addWidget(buddyCard(scrollContent));
  column->addStretch(1);
  body_->addWidget(buddyui::scrollArea(scrollContent, host), 1);
}

QWidget* StudyBuddyScreen::headerRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("buddyHeaderRow"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 12, 16, 12);
  h->setSpacing(10);
  h->addWidget(new buddyui::PersonIcon(accent_, 24, row));
  h->addWidget(label(QStringLiteral("Study Buddy Enabled"), 15, 600, Qt::white, row), 1);
  auto* sw = new ui::ToggleSwitch(accent_, row);
  sw->setObjectName(QStringLiteral("studyBuddySwitch"));
  // Set before connecting, so that giving the switch its starting position cannot start a provider
  // task.
  sw->setOn(partner_.studyPartnerEnabled());
  connect(sw, &ui::ToggleSwitch::toggled, this,
          [this](bool on) { runWithMessage(partner_.setStudyPartnerEnabled(on)); });
  h->addWidget(sw);
  return row;
}

// Builds the card from one reading of the provider. The live status may be absent; the card then
// shows the person icon, "Offline" and a time of 0 seconds. Nothing here updates the card later,
// as rebuild() replaces it whole.
QWidget* StudyBuddyScreen::buddyCard(QWidget* parent) {
  PartnerProvider& p = partner_;
  const std::optional<PartnerLiveStatus>& status = p.partnerLiveStatus();
  // Read once and used for both the online check and the pose, so that picture and chip are judged
  // at the same moment.
  const qint64 now = p.clock().nowMs();
  const bool online = status && isBuddyOnline(*status, now);
  auto* card = new BuddyCardFrame(accent_, parent);
  card->setObjectName(QStringLiteral("buddyCard"));
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(16, 16, 16, 16);
  h->setSpacing(14);
  const QString image = status ? buddyPoseImage(*status, now) : QString();
  auto* pic = new QWidget(card);
  pic->setFixedSize(72, 72);
  pic->setObjectName(QStringLiteral("buddyCardPicture"));
  pic->setStyleSheet(QStringLiteral("#buddyCardPicture { background: rgba(255,255,255,16); border-radius: 16px; }"));
  auto* picBox = new QHBoxLayout(pic);
  // Margins of 6 px on each side of the 72 px frame leave the 60 px that the avatar below is
  // given.
  picBox->setContentsMargins(6, 6, 6, 6);
  if (image.isEmpty()) {
    // The bare icon is used here because avatar() with an empty path would draw its own tinted
    // square inside this frame.
    auto* icon = new buddyui::PersonIcon(accent_, 48, pic);
    icon->setObjectName(QStringLiteral("buddyPersonIcon"));
    picBox->addWidget(icon, 0, Qt::AlignCenter);
  } else {
    picBox->addWidget(buddyui::avatar(image, 60, accent_, pic), 0, Qt::AlignCenter);
  }
  h->addWidget(pic, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout;
  v->setSpacing(8);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  auto* name = label(p.partnerName(), 18, 700, Qt::white, card);
  name->setObjectName(QStringLiteral("buddyName"));
  nameRow->addWidget(name);
  const QColor statusColor = online ? palette::softGreen : buddyui::kGrey;
  nameRow->addWidget(buddyDot(statusColor, 8, card));
  auto* chip = label(online ? QStringLiteral("Studying") : QStringLiteral("Offline"), 12, 600, statusColor, card);
  chip->setObjectName(QStringLiteral("buddyStatusChip"));
  nameRow->addWidget(chip);
  nameRow->addStretch(1);
  v->addLayout(nameRow);
  auto* today = label(QStringLiteral("⏱ Today: ") + buddyDayTimeText(status ? status->totalSeconds : 0), 14, 600,
                      accent_, card);
  today->setObjectName(QStringLiteral("buddyToday"));
  v->addWidget(today);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* remove = buddyui::outlinedButton(QStringLiteral("Remove"), palette::red, card);
  remove->setObjectName(QStringLiteral("removeBuddyButton"));
  auto* block = buddyui::outlinedButton(QStringLiteral("Block"), palette::orange, card);
  block->setObjectName(QStringLiteral("blockBuddyButton"));
  buttons->addWidget(remove, 1);
  buttons->addWidget(block, 1);
  v->addLayout(buttons);
  h->addLayout(v, 1);
  connect(remove, &ui::FlatButton::clicked, this, &StudyBuddyScreen::confirmRemove);
  connect(block, &ui::FlatButton::clicked, this, &StudyBuddyScreen::confirmBlock);
  return card;
}

// The callback may capture this, since confirm() runs it only while the screen still exists. No
// buddy id is fixed beforehand, unlike in confirmBlock().
void StudyBuddyScreen::confirmRemove() {
  buddyui::confirm(this, QStringLiteral("Remove Partner"), QStringLiteral("Are you sure you want to remove your study buddy?"),
                   QStringLiteral("Remove"), palette::red,
                   [this] { runWithMessage(partner_.removePartner()); });
}

void StudyBuddyScreen::confirmBlock() {
  // The buddy held when "Block" was tapped, whatever happens meanwhile.
  const QString buddy = partner_.studyPartnerId().value_or(QString());
  // The id is captured by value, so if the partner changes from A to B while the dialog is open,
  // blockUser() still receives A.
  buddyui::confirm(this, QStringLiteral("Block User"),
                   QStringLiteral("Blocking this user will remove them as your partner and they will no longer be able "
                                  "to see you."),
                   QStringLiteral("Block"), palette::orange,
                   [this, buddy] { runWithMessage(partner_.blockUser(buddy)); });
}

// Waits for a provider task without blocking and shows its failure; success shows nothing here.
// QCoro tasks start eagerly, so the operation is already under way when it arrives. The task and
// guard are parameters of a lambda without captures, which keeps them in the coroutine's frame
// after this method returns.
void StudyBuddyScreen::runWithMessage(QCoro::Task<void> task) {
  (void)[](QCoro::Task<void> t, ui::ScreenGuard guard) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (const std::exception& e) {
      // The screen may have been closed while the task ran; the failure is then dropped without a
      // message.
      if (guard) ui::showSnack(guard.get(), buddyui::failureText(e));
    }
  }(std::move(task), ui::ScreenGuard(this));
}

void StudyBuddyScreen::openRequestsSheet() {
  auto* sheet = new buddyui::SheetPanel;
  sheet->setObjectName(QStringLiteral("buddyRequestsPanel"));
  // In a window 1000 px high the sheet is at least 700 px, and the limit set below lets it grow to
  // 950.
  if (QWidget* w = window()) sheet->setMinimumHeight(int(w->height() * 0.7));
  auto* header = new QHBoxLayout;
  header->addWidget(new buddyui::PersonIcon(accent_, 22, sheet));
  header->addWidget(label(QStringLiteral("Buddy Requests"), 18, 700, Qt::white, sheet), 1);
  sheet->body()->addLayout(header);
  sheet->body()->addWidget(buddyui::divider(sheet));
  // A separate instance from the one in the REQUESTS tab. Both read the same provider, so the
  // sheet also works in the Off and Paired states, where there are no tabs.
  sheet->body()->addWidget(new BuddyRequestsSheet(partner_, accent_, sheet), 1);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.95;
  // The sheet has no parent until a layer takes it, so it is deleted here when none is opened.
  if (!ui::showBottomSheet(this, sheet, options)) delete sheet;
}

QWidget* createStudyBuddyScreen(AppContext* app) {
  // Without a state holder registration (a lone drawer in a test) there is no buddy to show.
  if (!app)
    return new PlaceholderScreen(QStringLiteral("studyBuddyScreen"), QStringLiteral("Study Buddy"),
                                 QStringLiteral("Study buddies are not available here."), /*withBack=*/true);
  // The screen keeps a reference to the provider, which therefore has to outlive it. The accent is
  // read from the theme once, here, and handed over as a plain colour. No parent is set, so the
  // caller takes charge of the widget.
  return new StudyBuddyScreen(app->partner(), buddyui::accent(&app->theme()));
}

}  // namespace orv
