/*
 * Fills the page of public study rooms and offers the ways into a room: creating one, joining by
 * card or by code, inspecting, or reopening one of the user's own from the strip at the top. The
 * public room listener hands its documents to deliverPublicRooms, while signals of RoomProvider
 * and of the auth service run rebuild, which for an anonymous user shows only the login notice.
 * Both paths lead to rebuildList, which filters, sorts and cuts the documents and matches the
 * cards to the result. Category, search text, sort mode and scrolling each change one field and
 * then call rebuildList too. The code dialog at the end is a separate widget that closes itself
 * before it opens the join screen.
 */
#include "rooms/ui/StudyRoomsScreen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "platform/auth/AuthService.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/PublicRoomCard.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"
#include "rooms/ui/RoomSeatWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

namespace {
const QColor kTabGreen(0x69F0AE);
const QColor kTabKickRed(0xF44336);

// Makes a sideways scrolling strip without visible scroll bars. The caller gets the scroll area,
// whose widget() is the parent for new items, and the row layout to add them to. Both out pointers
// are written unconditionally, so neither may be null.
QWidget* tabHorizontalStrip(QWidget* parent, QScrollArea** areaOut, QHBoxLayout** rowOut, int height) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setFixedHeight(height);
  area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  area->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  ui::setRoomScrollContent(area, inner);
  *areaOut = area;
  *rowOut = row;
  return area;
}

// A loading placeholder of the active strip.
class ActiveRoomLoading : public QWidget {
 public:
  explicit ActiveRoomLoading(QWidget* parent) : QWidget(parent) {
    setFixedSize(130, 130);
    auto* spinner = new ui::Spinner(this, 20, 2.5);
    spinner->setColor(kTabGreen);
    // Centres the 20 px spinner in the 130 px tile: (130 - 20) / 2 = 55.
    spinner->setGeometry(55, 55, 20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 10));
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    // The half pixel inset puts the 1 px outline wholly inside the widget; on the bare rect half
    // of it would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};
}  // namespace

// ---- ActiveRoomCard ----

ActiveRoomCard::ActiveRoomCard(QWidget* parent) : QWidget(parent) {
  setFixedSize(130, 130);
  setCursor(Qt::PointingHandCursor);
  // Gives the keyboard the same signal as a click. code_ is read at the moment of activation, so
  // the handler stays right when setRoom changes the room.
  ui::makeKeyActivatable(this, [this] { Q_EMIT opened(code_); });
}

// Takes over everything paintEvent needs, so painting never goes back to the provider. The size is
// fixed, so a repaint is enough and no new layout is needed. The object name follows the room's
// code.
void ActiveRoomCard::setRoom(const QString& code, const QString& name, QStringList mascots, int live, int total) {
  code_ = code;
  setObjectName(QStringLiteral("activeRoomCard_") + code);
  name_ = name;
  mascots_ = std::move(mascots);
  live_ = live;
  total_ = total;
  update();
}

QString ActiveRoomCard::countText() const { return QString::number(live_) + QLatin1Char('/') + QString::number(total_); }

// Paints from back to front: panel, mascots, badge, dark fade, and last the name and count, which
// must come after the fade to stay bright.
void ActiveRoomCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(QColor(0x0B, 0x2A, 0x1C));
  p.setPen(QPen(ui::withAlpha(kTabGreen, 0.5), 1.2));
  p.drawRoundedRect(r, 16, 16);
  if (mascots_.isEmpty()) {
    p.setFont(ui::uiFont(30));
    p.setPen(kTabGreen);
    p.drawText(QRectF(0, 14, width(), 60), Qt::AlignCenter, QString::fromUtf8("👥"));
  } else {
    // The pictures are 34 px wide and start 22 px apart, so neighbours overlap by 12 px. Three
    // mascots take 34 + 2 * 22 = 78 px; on the 130 px card they start at x = 26, 48 and 70 and end
    // at 104, which centres the group.
    const double total = 34 + 22.0 * (mascots_.size() - 1);
    double x = (width() - total) / 2;
    for (const QString& m : mascots_) {
      paintFittedImage(p, seatMascotPicture(m), QRectF(x, 12, 34, 60));
      x += 22;
    }
  }
  // "LIVE"
  const QRectF live(width() - 44, 8, 36, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(kTabGreen, 0.9));
  p.drawRoundedRect(live, 8, 8);
  p.setPen(Qt::black);
  p.setFont(ui::uiFont(9, 900, 0.8));
  p.drawText(live, Qt::AlignCenter, QStringLiteral("LIVE"));
  // The dark fade with the name and the count.
  QLinearGradient fade(0, 70, 0, height());
  fade.setColorAt(0, QColor(0, 0, 0, 0));
  fade.setColorAt(1, QColor(0, 0, 0, 200));
  QPainterPath clip = ui::roundedRect(r, 16);
  // The fade is a plain rectangle, so it is clipped to the card's rounded corners. restore() lifts
  // the clip again before the texts are drawn.
  p.save();
  p.setClipPath(clip);
  p.fillRect(QRectF(0, 70, width(), height() - 70), fade);
  p.restore();
  p.setFont(ui::uiFont(12, 800));
  p.setPen(Qt::white);
  p.drawText(QRectF(10, 86, width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(ui::uiFont(12, 800)).elidedText(name_, Qt::ElideRight, width() - 20));
  p.setPen(Qt::NoPen);
  p.setBrush(kTabGreen);
  p.drawEllipse(QRectF(10, 110, 7, 7));
  p.setFont(ui::uiFont(11, 700));
  p.setPen(kTabGreen);
  p.drawText(QRectF(22, 105, width() - 30, 16), Qt::AlignLeft | Qt::AlignVCenter, countText());
}

// Counts as a click only if the left button is released over the card, so dragging off the card
// cancels it.
void ActiveRoomCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT opened(code_);
}

// ---- StudyRoomsScreen ----

StudyRoomsScreen::StudyRoomsScreen(RoomProvider& rooms, QWidget* parent, AppContext* app)
    : QWidget(parent), rooms_(rooms), app_(app) {
  setObjectName(QStringLiteral("studyRoomsScreen"));
  const QColor accent = ui::currentTheme().accent;

  // The login notice and the scroll area are both built here and share the whole page; rebuild
  // shows one and hides the other.
  anonymousView_ = new QWidget(this);
  anonymousView_->setObjectName(QStringLiteral("roomsLoginNotice"));
  auto* anonColumn = new QVBoxLayout(anonymousView_);
  anonColumn->addStretch();
  auto* anonIcon = ui::roomText(QString::fromUtf8("🔒"), 64, 400, anonymousView_, 70);
  anonIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  anonColumn->addWidget(anonIcon);
  auto* anonText = ui::roomText(QStringLiteral("Please login to view rooms"), 16, 600, anonymousView_, 150);
  anonText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  anonColumn->addWidget(anonText);
  anonColumn->addStretch();

  scroll_ = ui::roomScrollArea(this);
  scroll_->setObjectName(QStringLiteral("studyRoomsScroll"));
  page_ = new QWidget;
  auto* col = new QVBoxLayout(page_);
  col->setContentsMargins(20, 20, 20, 0);
  col->setSpacing(0);

  // 1. Header.
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* online = new ui::TextBlock(QString::fromUtf8("●  FOCUS PROTOCOL ONLINE"), page_);
  online->setTextFont(ui::familyFont(QStringLiteral("Share Tech Mono"), 12, 400, 1.2));
  online->setColor(kTabGreen);
  titles->addWidget(online);
  auto* title = new ui::TextBlock(QStringLiteral("STUDY ROOMS"), page_);
  title->setObjectName(QStringLiteral("studyRoomsTitle"));
  title->setTextFont(ui::familyFont(QStringLiteral("Orbitron"), 26, 900, 3));
  titles->addWidget(title);
  header->addLayout(titles, 1);
  auto* newRoom = new ui::FlatButton(QStringLiteral("+  New Room"), page_);
  newRoom->setObjectName(QStringLiteral("roomsNewRoom"));
  newRoom->setFill(accent);
  newRoom->setTextColor(QColor(0x10, 0x10, 0x18));
  newRoom->setTextFont(ui::uiFont(14, 800));
  newRoom->setCornerRadius(14);
  newRoom->setPadding(11, 16);
  connect(newRoom, &ui::FlatButton::clicked, this, &StudyRoomsScreen::openCreateWizard);
  header->addWidget(newRoom, 0, Qt::AlignVCenter);
  col->addLayout(header);
  col->addSpacing(18);

  // 2. Category chips.
  QScrollArea* chipArea = nullptr;
  QHBoxLayout* chipRow = nullptr;
  col->addWidget(tabHorizontalStrip(page_, &chipArea, &chipRow, 40));
  chipArea->setObjectName(QStringLiteral("roomsCategoryChips"));
  chipRow->setSpacing(8);
  for (const RoomCategoryChip& c : roomCategoryChips()) {
    auto* chip = new ui::RoomChip(c.glyph + QStringLiteral("  ") + c.label, chipArea->widget());
    chip->setObjectName(QStringLiteral("roomsCategory_") + QString(c.label).remove(QLatin1Char(' ')));
    // The chip's text has a glyph in front, so the bare label is kept as a property for
    // selectCategory to compare with.
    chip->setProperty("category", c.label);
    chip->setSelected(c.label == category_);
    // The label is captured by value, because c refers to an element of the loop's range.
    connect(chip, &ui::RoomChip::clicked, this, [this, label = c.label] { selectCategory(label); });
    chipRow->addWidget(chip);
    chips_.push_back(chip);
  }
  chipRow->addStretch();
  col->addSpacing(18);

  // 3. Active rooms.
  activeCaption_ = new ui::TextBlock(QStringLiteral("YOUR ACTIVE ROOMS"), page_);
  activeCaption_->setObjectName(QStringLiteral("roomsActiveCaption"));
  activeCaption_->setTextFont(ui::uiFont(12, 800, 1.6));
  activeCaption_->setColor(kTabGreen);
  col->addWidget(activeCaption_);
  col->addSpacing(10);
  col->addWidget(tabHorizontalStrip(page_, &activeStrip_, &activeRow_, 130));
  activeStrip_->setObjectName(QStringLiteral("roomsActiveStrip"));
  col->addSpacing(22);

  // 4. List header.
  auto* listHeader = new QHBoxLayout;
  listHeader->setSpacing(10);
  auto* bar = new QWidget(page_);
  bar->setFixedSize(4, 20);
  bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(accent.name()));
  listHeader->addWidget(bar);
  listTitle_ = new ui::TextBlock(QStringLiteral("ALL STUDY ROOMS"), page_);
  listTitle_->setObjectName(QStringLiteral("roomsListTitle"));
  listTitle_->setTextFont(ui::uiFont(15, 800, 1.4));
  listHeader->addWidget(listTitle_, 1);
  sortButton_ = new ui::FlatButton(QString(), page_);
  sortButton_->setObjectName(QStringLiteral("roomsSort"));
  sortButton_->setTextFont(ui::uiFont(12, 700));
  sortButton_->setPadding(7, 12);
  sortButton_->setCornerRadius(10);
  // The menu is built anew on each press, so the tick matches the current sort mode. exec returns
  // only when the menu has closed, which lets the menu live on the stack.
  connect(sortButton_, &ui::FlatButton::clicked, this, [this] {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("roomsSortMenu"));
    for (const RoomSortOption& o : roomSortOptions()) {
      QAction* a = menu.addAction(o.menuEntry);
      a->setCheckable(true);
      a->setChecked(o.mode == sortMode_);
      connect(a, &QAction::triggered, this, [this, mode = o.mode] { setSortMode(mode); });
    }
    menu.exec(sortButton_->mapToGlobal(QPoint(0, sortButton_->height())));
  });
  listHeader->addWidget(sortButton_);
  auto* create = new ui::FlatButton(QStringLiteral("Create"), page_);
  create->setObjectName(QStringLiteral("roomsCreate"));
  create->setTextFont(ui::uiFont(12, 700));
  create->setTextColor(accent);
  create->setFill(Qt::transparent);
  create->setBorder(ui::withAlpha(accent, 0.7), 1);
  create->setPadding(7, 12);
  create->setCornerRadius(10);
  connect(create, &ui::FlatButton::clicked, this, &StudyRoomsScreen::openCreateWizard);
  listHeader->addWidget(create);
  col->addLayout(listHeader);
  col->addSpacing(12);

  // 5. Search.
  searchField_ = new QLineEdit(page_);
  searchField_->setObjectName(QStringLiteral("roomsSearch"));
  searchField_->setPlaceholderText(QStringLiteral("Search rooms..."));
  searchField_->setStyleSheet(QStringLiteral(
      "QLineEdit{background:rgba(255,255,255,14);border:none;border-radius:14px;padding:11px 14px 11px 36px;"
      "color:white;font-size:14px;}"));
  auto* searchIcon = ui::roomText(QString::fromUtf8("⌕"), 17, 700, searchField_, 150);
  // The icon ends at x = 32, within the field's 36 px left padding, so typed text does not run
  // under it. Clicks on it pass through to the field.
  searchIcon->setGeometry(12, 8, 20, 24);
  searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The search text is stored in lower case, and that is the form currentFilter hands on. Every
  // keystroke filters the documents already held; nothing is fetched.
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    search_ = text.toLower();
    rebuildList();
  });
  col->addWidget(searchField_);
  col->addSpacing(14);

  // 6. The list.
  list_ = new QVBoxLayout;
  list_->setSpacing(14);
  col->addLayout(list_);
  spinner_ = new ui::Spinner(page_, 32, 3);
  spinner_->setObjectName(QStringLiteral("roomsLoading"));
  col->addWidget(spinner_, 0, Qt::AlignHCenter);
  emptyState_ = new QWidget(page_);
  emptyState_->setObjectName(QStringLiteral("roomsEmptyState"));
  auto* emptyCol = new QVBoxLayout(emptyState_);
  emptyCol->setContentsMargins(0, 30, 0, 0);
  emptyCol->setSpacing(8);
  emptyIcon_ = ui::roomText(QString(), 34, 400, emptyState_);
  emptyIcon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyIcon_->setColor(accent);
  emptyCol->addWidget(emptyIcon_);
  emptyText_ = ui::roomText(QString(), 16, 700, emptyState_);
  emptyText_->setObjectName(QStringLiteral("roomsEmptyText"));
  emptyText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyCol->addWidget(emptyText_);
  auto* emptyHint = ui::roomText(QStringLiteral("Be the first to create a study room!"), 13, 400, emptyState_, 140);
  emptyHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyCol->addWidget(emptyHint);
  auto* emptyCreate = new ui::FlatButton(QStringLiteral("Create Room"), emptyState_);
  emptyCreate->setObjectName(QStringLiteral("roomsEmptyCreate"));
  emptyCreate->setFill(accent);
  emptyCreate->setTextColor(QColor(0x10, 0x10, 0x18));
  emptyCreate->setTextFont(ui::uiFont(14, 800));
  emptyCreate->setPadding(10, 20);
  connect(emptyCreate, &ui::FlatButton::clicked, this, &StudyRoomsScreen::openCreateWizard);
  emptyCol->addSpacing(6);
  emptyCol->addWidget(emptyCreate, 0, Qt::AlignHCenter);
  col->addWidget(emptyState_);
  emptyState_->hide();
  // Lets the last card scroll clear of the floating button. The button's top edge lies 108 + 52 =
  // 160 px above the page's bottom, so 32 px remain between them.
  col->addSpacing(192);
  col->addStretch();
  ui::setRoomScrollContent(scroll_, page_);

  // 7. The floating button.
  joinCode_ = new ui::FlatButton(QString::fromUtf8("⌨  Join with Room Code"), this);
  joinCode_->setObjectName(QStringLiteral("roomsJoinWithCode"));
  joinCode_->setFill(QColor(0x20, 0x20, 0x2C, 235));
  joinCode_->setBorder(QColor(255, 255, 255, 40), 1);
  joinCode_->setTextFont(ui::uiFont(14, 700));
  joinCode_->setCornerRadius(26);
  joinCode_->setPadding(0, 22);
  joinCode_->setFixedHeight(52);
  connect(joinCode_, &ui::FlatButton::clicked, this, &StudyRoomsScreen::openRoomCodeDialog);
  ui::markFloating(joinCode_);  // the page leaves room for it at its end; snacks sit above it

  // Loads the next batch within 900 px of the end: with a maximum of 3000 that is from value 2100
  // on. listedCount_ counts all matching rooms, so once shownLimit_ has reached it, scrolling
  // rebuilds nothing more.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (listedCount_ <= shownLimit_ || value < scroll_->verticalScrollBar()->maximum() - 900) return;
    shownLimit_ += kRoomsListBatch;
    rebuildList();
  });
  // Every room's card shows its seats.
  connect(&rooms_, &RoomProvider::changed, this, &StudyRoomsScreen::rebuild);
  connect(&rooms_, &RoomProvider::roomChanged, this, &StudyRoomsScreen::rebuild);
  connect(&rooms_, &RoomProvider::participantsChanged, this, &StudyRoomsScreen::rebuild);
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, [this] { update(); });
  // The auth service may be null; the page then works without following sign-in changes.
  if (auth::AuthService* auth = rooms_.services().auth)
    connect(auth, &auth::AuthService::authStateChanged, this, &StudyRoomsScreen::rebuild);
  // Started after the widgets are built, because a delivery goes straight to rebuildList, which
  // uses them. An error counts as an empty delivery, so the spinner gives way to the empty state
  // instead of turning on.
  publicRooms_ = rooms_.listenPublicRooms(
      this, [this](std::vector<cloud::DocumentSnapshot> docs) { deliverPublicRooms(std::move(docs)); },
      [this](const QString&) { deliverPublicRooms({}); });
  rebuild();
}

StudyRoomsScreen::~StudyRoomsScreen() = default;

// True only for a signed-in anonymous user. Without an auth service or without a user the result
// is false, and the room list is shown.
bool StudyRoomsScreen::isAnonymous() const {
  auth::AuthService* auth = rooms_.services().auth;
  const auto user = auth ? auth->currentUser() : std::nullopt;
  return user && user->isAnonymous;
}

// Collects the page's choices and the user's standing for listedPublicRooms, anew for each
// rebuild. Rooms held as viewOnly do not count as joined, and uid keeps its default when nobody is
// signed in.
RoomFilter StudyRoomsScreen::currentFilter() const {
  RoomFilter f;
  f.selectedCategory = category_;
  f.searchText = search_;
  auth::AuthService* auth = rooms_.services().auth;
  if (const auto user = auth ? auth->currentUser() : std::nullopt) f.uid = user->uid;
  for (const JoinedRoom* r : rooms_.rooms())
    if (!r->viewOnly) f.joinedRoomIds.insert(r->id);
  f.savedRoomIds = rooms_.savedRoomIds();
  return f;
}

// The label itself is the category's key, both for the chips and for the filter. "All" is the
// value rebuildList treats specially in its titles.
void StudyRoomsScreen::selectCategory(const QString& label) {
  category_ = label;
  for (ui::RoomChip* chip : chips_) chip->setSelected(chip->property("category").toString() == label);
  rebuildList();
}

void StudyRoomsScreen::setSortMode(const QString& mode) {
  sortMode_ = mode;
  rebuildList();
}

// At most one card is open: pressing the open one closes it, pressing another moves the expansion
// there. The state is kept by room id, not by card, so rebuildList can apply it again to new
// cards.
void StudyRoomsScreen::toggleExpanded(const QString& id) {
  if (expanded_ == id)
    expanded_.reset();
  else
    expanded_ = id;
  for (PublicRoomCard* card : order_) card->setExpanded(expanded_ && *expanded_ == card->roomId());
}

std::vector<PublicRoomCard*> StudyRoomsScreen::listedCards() const { return order_; }

// Each delivery replaces the whole set of documents. delivered_ tells "still loading" from "no
// rooms": until the first delivery the spinner shows, afterwards an empty result shows the empty
// state.
void StudyRoomsScreen::deliverPublicRooms(std::vector<cloud::DocumentSnapshot> docs) {
  docs_ = std::move(docs);
  delivered_ = true;
  rebuildList();
}

// The kicked notice comes before the anonymous check, so it is scheduled in either view. For an
// anonymous user the strip and the list are left as they were, since they are hidden.
void StudyRoomsScreen::rebuild() {
  showKickedNotice();
  const bool anonymous = isAnonymous();
  anonymousView_->setVisible(anonymous);
  scroll_->setVisible(!anonymous);
  joinCode_->setVisible(!anonymous);
  if (anonymous) return;
  rebuildActiveStrip();
  rebuildList();
}

void StudyRoomsScreen::showKickedNotice() {
  // Several provider signals can arrive before the next frame; the flag keeps them from posting
  // the same notice twice.
  if (!rooms_.removedRoomName() || noticeScheduled_) return;
  noticeScheduled_ = true;
  // Put off with postFrame because rebuild also runs in the constructor, before the page is ready
  // to carry a snack. The QPointer covers a page deleted in the meantime.
  ui::postFrame(this, [self = QPointer<StudyRoomsScreen>(this)] {
    if (!self) return;
    self->noticeScheduled_ = false;
    // Returning here leaves the name with the provider, so a later rebuild tries the notice again.
    if (!ui::isMounted(self)) return;
    // Read again rather than captured, as the name may have been cleared since the notice was
    // scheduled. The message must be built before clearRemovedRoomName, because name may refer to
    // the provider's own value.
    const auto& name = self->rooms_.removedRoomName();
    if (!name) return;
    ui::roomSnack(self, QStringLiteral("You were kicked from ") + *name + QStringLiteral(" by the Admin."), kTabKickRed);
    self->rooms_.clearRemovedRoomName();
  });
}

// Unlike rebuildList this keeps no cards: the strip is emptied and filled again on each call,
// first with the joined rooms, then with a placeholder for each saved room that is not there yet.
void StudyRoomsScreen::rebuildActiveStrip() {
  // takeAt gives up the layout item but leaves its widget alive, so both are disposed of
  // separately. The closing stretch has no widget, hence the check.
  while (QLayoutItem* item = activeRow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();  // out of the Tab order until it is deleted
      w->deleteLater();
    }
    delete item;
  }
  const Clock& clock = *rooms_.services().clock;
  QSet<QString> shown;
  int count = 0;
  for (const JoinedRoom* r : rooms_.rooms()) {
    if (r->viewOnly) continue;
    shown.insert(r->id);
    auto* card = new ActiveRoomCard(activeStrip_->widget());
    QStringList mascots;
    int live = 0;
    for (const RoomParticipant& p : r->participants) {
      // Only the first three mascots are passed on, but every participant is counted. A room of
      // five with two live shows three pictures and "2/5".
      if (mascots.size() < 3) mascots << p.orvy;
      if (p.isLive(clock)) ++live;
    }
    card->setRoom(r->id, r->name, mascots, live, int(r->participants.size()));
    connect(card, &ActiveRoomCard::opened, this, &StudyRoomsScreen::openRoom);
    activeRow_->addWidget(card);
    ++count;
  }
  // Sorted so that the placeholders keep their places from one rebuild to the next, whatever order
  // savedRoomIds yields.
  QStringList pending(rooms_.savedRoomIds().begin(), rooms_.savedRoomIds().end());
  pending.sort();
  for (const QString& code : pending) {
    // hasRoom is asked as well because the loop above skips viewOnly rooms without adding them to
    // shown; such a room is already loaded and needs no placeholder.
    if (shown.contains(code) || rooms_.hasRoom(code)) continue;
    auto* loading = new ActiveRoomLoading(activeStrip_->widget());
    loading->setObjectName(QStringLiteral("activeRoomLoading_") + code);
    activeRow_->addWidget(loading);
    ++count;
  }
  activeRow_->addStretch();
  // Caption and strip appear and vanish together, so a user without rooms sees no empty section.
  activeCaption_->setVisible(count > 0);
  activeStrip_->setVisible(count > 0);
  // Qt puts newly made widgets at the end of the Tab order, so the floating button has to be moved
  // behind the new cards each time.
  ui::placeLastInTabOrder(joinCode_);
}

// Brings titles, spinner, cards and empty state in line with the current documents and choices.
// Cards are reused by room id, so a refresh neither rebuilds nor moves those whose room and place
// are unchanged.
void StudyRoomsScreen::rebuildList() {
  listTitle_->setText(category_ == QLatin1String("All") ? QStringLiteral("ALL STUDY ROOMS")
                                                        : category_.toUpper() + QStringLiteral(" ROOMS"));
  sortButton_->setText(QString::fromUtf8("⇅  ") + roomSortButtonLabel(sortMode_));
  spinner_->setVisible(!delivered_);
  const Clock& clock = *rooms_.services().clock;
  std::vector<cloud::DocumentSnapshot> listed =
      delivered_ ? listedPublicRooms(docs_, currentFilter(), sortMode_, clock) : std::vector<cloud::DocumentSnapshot>{};
  // Cards are made as the list scrolls: a first batch, then one more whenever the end comes near.
  listedCount_ = int(listed.size());
  if (int(listed.size()) > shownLimit_) listed.resize(size_t(shownLimit_));
  // Cards are kept per room and only re-ordered; new rooms get a new card.
  std::map<QString, PublicRoomCard*> keep;
  std::vector<PublicRoomCard*> order;
  const QColor accent = ui::currentTheme().accent;
  for (const auto& doc : listed) {
    PublicRoomCard* card = nullptr;
    // A card still needed moves from cards_ to keep. What is left in cards_ after the loop
    // therefore belongs to rooms no longer listed.
    if (auto it = cards_.find(doc.id); it != cards_.end()) {
      card = it->second;
      cards_.erase(it);
    } else {
      card = new PublicRoomCard(clock, page_);
      card->setAccent(accent);
      connect(card, &PublicRoomCard::toggled, this, &StudyRoomsScreen::toggleExpanded);
      connect(card, &PublicRoomCard::joinPressed, this, &StudyRoomsScreen::joinRoom);
      connect(card, &PublicRoomCard::inspectPressed, this, [this](const QString& id) { (void)inspectRoom(id); });
    }
    // Runs for reused cards too, so they show the newest document.
    card->setRoom(doc);
    card->setExpanded(expanded_ && *expanded_ == doc.id);
    keep[doc.id] = card;
    order.push_back(card);
  }
  // Has to come before cards_ is replaced, which would lose the last pointers to the dropped
  // cards.
  for (auto& [id, card] : cards_) card->deleteLater();
  cards_ = std::move(keep);
  // Compares card pointers, so a new, dropped or moved card makes the orders differ. If they are
  // equal, the layout is left untouched.
  bool sameOrder = order == order_;
  order_ = std::move(order);
  // Deleting the layout items does not delete the cards, so those still listed can simply be added
  // again in the new order.
  if (!sameOrder) {
    while (list_->count() > 0) delete list_->takeAt(0);
    for (PublicRoomCard* card : order_) {
      list_->addWidget(card);
      card->show();
    }
  }
  const bool empty = delivered_ && order_.empty();
  emptyState_->setVisible(empty);
  if (empty) {
    emptyIcon_->setText(category_ == QLatin1String("All") ? QString::fromUtf8("◎") : QString::fromUtf8("⌕"));
    emptyText_->setText(category_ == QLatin1String("All") ? QStringLiteral("No active rooms right now")
                                                          : QStringLiteral("No ") + category_ + QStringLiteral(" rooms active"));
  }
  ui::placeLastInTabOrder(joinCode_);  // after the cards just made
}

// Without a Navigator around the page nothing happens; the other openers below check in the same
// way.
void StudyRoomsScreen::openCreateWizard() {
  if (auto* nav = Navigator::of(this)) nav->push(createCreateRoomWizard(rooms_, app_), QStringLiteral("CreateRoomWizard"));
}

void StudyRoomsScreen::openRoomCodeDialog() { showRoomCodeDialog(this, rooms_, app_); }

void StudyRoomsScreen::joinRoom(const QString& code) {
  if (auto* nav = Navigator::of(this)) nav->push(createJoinGroupScreen(rooms_, code, app_), QStringLiteral("JoinGroupScreen"));
}

// Goes straight to the room page, without the join screen. Used for the cards of the user's own
// rooms and after a successful inspectRoom.
void StudyRoomsScreen::openRoom(const QString& code) {
  if (auto* nav = Navigator::of(this)) nav->push(createStudyRoomScreen(rooms_, code, app_), QStringLiteral("StudyRoomScreen"));
}

// Loads the room through viewRoom and then opens its page. code is taken by value because the
// coroutine goes on after the caller's string may be gone. inspecting_ drops further presses while
// one request is running.
QCoro::Task<void> StudyRoomsScreen::inspectRoom(QString code) {
  if (inspecting_) co_return;
  inspecting_ = true;
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    co_await rooms_.viewRoom(code);
  } catch (...) {
    // The error is only stored here, because the guard has to be checked before the page is used,
    // after a failure as much as after a success.
    failure = std::current_exception();
  }
  // The page may have been closed during the wait. From here on members are touched only if the
  // guard still holds, and that includes resetting inspecting_.
  if (!guard) co_return;
  inspecting_ = false;
  if (failure) {
    ui::roomSnack(this, QStringLiteral("Error: ") + roomErrorDescription(failure));
    co_return;
  }
  openRoom(code);
}

void StudyRoomsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ui::ThemeColors& theme = ui::currentTheme();
  p.fillRect(rect(), ui::verticalGradient(QRectF(rect()), ui::evenStops({theme.gradient[0], QColor(Qt::black)})));
}

void StudyRoomsScreen::resizeEvent(QResizeEvent*) {
  anonymousView_->setGeometry(rect());
  scroll_->setGeometry(rect());
  // Keeps at least 20 px free on either side: a 360 px wide page allows 320 px at most, however
  // long the label is.
  const int w = std::min(width() - 40, joinCode_->sizeHint().width() + 20);
  joinCode_->setGeometry((width() - w) / 2, height() - 108 - 52, w, 52);
  // The scroll area covers the whole page as a sibling, so the button must be raised to stay
  // visible and clickable.
  joinCode_->raise();
}

// ---- RoomCodeDialog ----

RoomCodeDialog::RoomCodeDialog(RoomProvider& rooms, QWidget* context, QWidget* parent, AppContext* app)
    : QWidget(parent), rooms_(rooms), app_(app), context_(context) {
  setObjectName(QStringLiteral("roomCodeDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new ui::RoomDialogPanel(QStringLiteral("Enter Room Code"),
                                        QStringLiteral("Type the 6-character code shared by the room admin."), this);
  outer->addWidget(panel);
  field_ = new QLineEdit(panel);
  field_->setObjectName(QStringLiteral("roomCodeField"));
  field_->setPlaceholderText(QStringLiteral("A1B2C3"));
  field_->setMaxLength(6);
  field_->setAlignment(Qt::AlignCenter);
  field_->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
  QFont f = ui::uiFont(26, 800, 8);
  field_->setFont(f);
  field_->setStyleSheet(ui::roomFieldStyle());
  panel->body()->addWidget(field_);
  // The sixth character opens the room without a press on Join, whether typed or pasted: "a1b2c3"
  // opens "A1B2C3". Spaces at the ends do not count, so " a1b2c" has five characters and waits.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() == 6) open(trimmed.toUpper());
  });
  connect(field_, &QLineEdit::returnPressed, this, &RoomCodeDialog::submit);
  ui::FlatButton* cancel = panel->addButton(QStringLiteral("Cancel"), QColor(255, 255, 255, 180));
  cancel->setObjectName(QStringLiteral("roomCodeCancel"));
  connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  ui::FlatButton* join = panel->addButton(QStringLiteral("Join"), Qt::white, QColor(0x6C63FF));
  join->setObjectName(QStringLiteral("roomCodeJoin"));
  connect(join, &ui::FlatButton::clicked, this, &RoomCodeDialog::submit);
  field_->setFocus();
}

// Serves both Enter and the Join button. A code of the wrong length gets a message and leaves the
// dialog open for correction.
void RoomCodeDialog::submit() {
  const QString code = field_->text().trimmed().toUpper();
  if (code.size() != 6) {
    ui::roomSnack(this, QStringLiteral("Please enter a 6-character code."));
    return;
  }
  open(code);
}

void RoomCodeDialog::open(const QString& code) {
  // Typing the last character and pressing Enter could both lead here; the flag makes sure the
  // join screen is pushed once.
  if (opened_) return;
  opened_ = true;
  // Closing the layer may destroy this dialog, so what is needed afterwards is copied into locals
  // first. No member may be used after closeEnclosingLayer.
  QPointer<QWidget> context = context_;
  RoomProvider& rooms = rooms_;
  AppContext* app = app_;
  ui::closeEnclosingLayer(this);
  // The widget the dialog was opened from may be gone by now; then the dialog just closes. The
  // Navigator is looked up from that widget, as the dialog has already left its layer.
  if (!context) return;
  if (auto* nav = Navigator::of(context)) nav->push(createJoinGroupScreen(rooms, code, app), QStringLiteral("JoinGroupScreen"));
}

void showRoomCodeDialog(QWidget* context, RoomProvider& rooms, AppContext* app) {
  auto* dialog = new RoomCodeDialog(rooms, context, nullptr, app);
  // The focus set in the constructor came before the dialog was on show, so it is set again here,
  // and only if showDialog reports success.
  if (ui::showDialog(context, dialog)) dialog->field()->setFocus();
}

}  // namespace orv
