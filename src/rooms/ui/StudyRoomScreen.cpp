/*
 * Runs the page of one study room, for members and for visitors who are inspecting it. refresh is
 * the centre: it reads the room from the provider, derives the ordered seats and passes them to
 * the scene, the desk grid, the bars and the listeners. It is driven by room changes and by a
 * timer that followSight runs while the page is seen. A room that vanishes from the provider leads
 * to the leaving cover and then to closing the page. The closed_ and handingOver_ flags make sure
 * that an inspection is ended once, however the page goes away.
 */
#include "rooms/ui/StudyRoomScreen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <QVariantAnimation>
#include <algorithm>

#include "account/ProfileLoader.h"
#include "account/ui/UserProfileScreen.h"
#include "common/Clock.h"
#include "common/ui/AppContext.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "common/ui/WindowSight.h"
#include "rooms/RoomChat.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomTimerControl.h"
#include "rooms/RoomWorlds.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/EditRoomSheet.h"
#include "rooms/ui/GroupChallengesSheet.h"
#include "rooms/ui/JoinRequestsSheet.h"
#include "rooms/ui/ParticipantActions.h"
#include "rooms/ui/RoomAttendanceSheet.h"
#include "rooms/ui/RoomChatView.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomInvitations.h"
#include "rooms/ui/RoomRankingsSheet.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/RoomScreens.h"
#include "rooms/ui/RoomSeatWidgets.h"
#include "rooms/ui/RoomTimerBar.h"

namespace orv {

namespace {
const QColor kRoomGreen(0x69F0AE);
const QColor kRoomAmber(0xFFC107);
const QColor kRoomRed(0xFF5252);
const QColor kRoomOrange(0xFFAB40);
const QColor kRoomLightBlue(0x40C4FF);
// Four refreshes a second while the page is seen, so work done in refresh should stay cheap when
// nothing has changed.
constexpr int kRoomRefreshMs = 250;

// A translucent rounded panel behind the top bar and the inspect bar, painted
// once per size (the scene moving beneath repaints it at every frame).
class RoomBarPanel : public QWidget {
 public:
  RoomBarPanel(QColor fill, QColor border, qreal radius, QColor glow, QWidget* parent)
      : QWidget(parent), fill_(fill), border_(border), glow_(glow), radius_(radius) {
    cache_.setEnabled(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    cache_.paint(*this, [this](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      // An invalid colour means no glow. The top bar passes QColor() for that, the inspect bar an
      // amber.
      if (glow_.isValid()) ui::drawBoxShadow(p, r, radius_, glow_, 14);
      p.setBrush(fill_);
      p.setPen(QPen(border_, 1));
      p.drawRoundedRect(r, radius_, radius_);
    }, 0, event->region());
  }

 private:
  QColor fill_, border_, glow_;
  qreal radius_;
  ui::PaintCache cache_;
};
}  // namespace

// A button that can carry a small red dot in its corner, used for unread chat and pending
// requests. The state is also published as the "dot" property.
class RoomDotButton : public ui::FlatButton {
 public:
  RoomDotButton(const QString& text, const QColor& color, QWidget* parent) : FlatButton(text, parent) {
    setTextColor(color);
    setTextFont(ui::uiFont(13, 700));
    setPadding(8, 12);
  }
  void setDot(bool dot) {
    // The chat dot is set again on each refresh of the room; returning here avoids a repaint when
    // it stays the same.
    if (dot_ == dot) return;
    dot_ = dot;
    setProperty("dot", dot);
    update();
  }
  bool hasDot() const { return dot_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first, so the dot lies over the button's fill and glyph.
    FlatButton::paintEvent(event);
    if (!dot_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x10, 0x10, 0x1A), 1.5));
    p.setBrush(QColor(0xF44336));
    // Placed from the right edge: on a 38 px wide button the dot spans 27 to 36 across and 1 to 10
    // down.
    p.drawEllipse(QRectF(width() - 11, 1, 9, 9));
  }

 private:
  bool dot_ = false;
};

namespace {
RoomDotButton* roomIconButton(const QString& glyph, const QString& tooltip, const QColor& color, QWidget* parent) {
  auto* b = new RoomDotButton(glyph, color, parent);
  b->setToolTip(tooltip);
  b->setTextFont(ui::uiFont(16, 700));
  b->setFixedSize(38, 38);
  b->setPadding(0, 0);
  b->setCornerRadius(12);
  b->setFill(QColor(255, 255, 255, 16));
  return b;
}

RoomDotButton* roomCapsule(const QString& text, const QColor& color, QWidget* parent) {
  auto* b = new RoomDotButton(text, color, parent);
  b->setTextFont(ui::uiFont(13, 700));
  b->setCornerRadius(20);
  b->setPadding(9, 14);
  b->setFill(QColor(0, 0, 0, 153));
  b->setBorder(ui::withAlpha(color, 0.45), 1);
  return b;
}
}  // namespace

// The timer control has to exist before the screen, whose constructor builds the timer bar from
// it, and is given to the screen as a child afterwards so that it is freed with it. Without an app
// there is no control, and the member panel has no timer bar.
StudyRoomScreen* makeStudyRoomScreen(RoomProvider& rooms, const QString& code, AppContext* app) {
  RoomTimerControl* timer = nullptr;
  if (app) timer = new AppRoomTimerControl(app->timer(), app->studyData());
  auto* screen = new StudyRoomScreen(rooms, code, timer, nullptr, app);
  if (timer) timer->setParent(screen);
  return screen;
}

// Builds the widgets first and connects the data after them, because refresh writes to the title,
// the bars and the cards' parent. Neither the refresh timer nor the ambient animation is started
// here; that waits for the page to be seen.
StudyRoomScreen::StudyRoomScreen(RoomProvider& rooms, QString code, RoomTimerControl* timer, QWidget* parent,
                                 AppContext* app)
    : QWidget(parent), rooms_(&rooms), roomsRef_(rooms), app_(app), code_(std::move(code)) {
  setObjectName(QStringLiteral("studyRoomScreen"));
  setProperty("roomCode", code_);
  setAutoFillBackground(false);
  // The page paints its whole rect (the world's opaque gradient), so what lies
  // behind it is not painted again beneath each change of the scene.
  setAttribute(Qt::WA_OpaquePaintEvent);

  scene_ = new RoomSceneView(this);
  connect(scene_, &RoomSceneView::viewportResized, this, [this](const QSize& size) {
    // Repeated reports of the same size are dropped, so a fit is queued just for real changes. It
    // runs after the frame, by which time the page may have left the window, hence the second
    // check inside.
    if (size == lastViewportSize_) return;
    lastViewportSize_ = size;
    ui::postFrame(this, [this] {
      if (ui::isMounted(this)) fitScene();
    });
  });
  connect(scene_, &RoomSceneView::seatTapped, this, &StudyRoomScreen::openSeatProfile);
  connect(scene_, &RoomSceneView::seatLongPressed, this, &StudyRoomScreen::openSeatActions);
  connect(scene_, &RoomSceneView::warningTapped, this, &StudyRoomScreen::openSeatWarning);

  gridArea_ = ui::roomScrollArea(this);
  gridArea_->setObjectName(QStringLiteral("roomDeskGrid"));
  grid_ = new QWidget;
  ui::setRoomScrollContent(gridArea_, grid_);
  // layoutGrid sizes the content itself, from the number of rows, so the scroll area must not
  // stretch it.
  gridArea_->setWidgetResizable(false);
  gridArea_->hide();
  scene_->attachGridBackdrop(gridArea_);

  buildTopBar();
  buildMemberPanel(timer);
  buildInspectBar();
  // The bars stand over the moving scene, which repaints them beneath every
  // particle: their labels and buttons paint pictures made at each change, and
  // each bar copies those pictures again itself, its widgets painting only when
  // something inside it changed.
  for (QWidget* bar : {topBar_, memberPanel_, inspectBar_}) {
    ui::cachePaintsWithin(bar);
    ui::cacheLayer(bar);
  }

  // An opaque cover for the time between the room's disappearance and the closing of the page.
  // showLeavingState shows it, and refresh hides it if the room is back.
  leavingView_ = new QWidget(this);
  leavingView_->setObjectName(QStringLiteral("studyRoomLeaving"));
  leavingView_->setAutoFillBackground(true);
  QPalette pal = leavingView_->palette();
  pal.setColor(QPalette::Window, QColor(0x07, 0x07, 0x0C));
  leavingView_->setPalette(pal);
  auto* leavingColumn = new QVBoxLayout(leavingView_);
  leavingColumn->addStretch();
  auto* leavingIcon = ui::roomText(QString::fromUtf8("⏏"), 64, 400, leavingView_, 120);
  leavingIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  leavingColumn->addWidget(leavingIcon);
  auto* leavingText = ui::roomText(QStringLiteral("Leaving focus chamber..."), 18, 700, leavingView_, 179);
  leavingText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  leavingColumn->addWidget(leavingText);
  leavingColumn->addStretch();
  leavingView_->hide();

  // Drives the scene's ambient motion with a value that goes from 0 to 1 in ten seconds and starts
  // again without end. refresh reads the current value too, so a new frame continues at the same
  // phase.
  ambient_ = new QVariantAnimation(this);
  ambient_->setStartValue(0.0);
  ambient_->setEndValue(1.0);
  ambient_->setDuration(10000);
  ambient_->setLoopCount(-1);
  connect(ambient_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { scene_->setAmbient(v.toDouble()); });

  refreshTimer_.setInterval(kRoomRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &StudyRoomScreen::refresh);
  followRoom(rooms, this, code_, /*seats=*/true, [this] { refresh(); });

  // Loaded before the first refresh, which compares the newest message's time with it.
  if (const Preferences* prefs = rooms.services().prefs) chatReadAt_ = loadChatReadMarker(*prefs, code_);
  refresh();
}

// Covers a page deleted without its route change having been noticed; if the inspection has
// already ended, this does nothing.
StudyRoomScreen::~StudyRoomScreen() { endInspection(); }

void StudyRoomScreen::endInspection() {
  // Closing the page of an inspected room ends the inspection; a joined room stays joined.
  if (closed_ || !rooms_) return;
  // Set before leaving the room, so a refresh set off by the departure returns at once and a
  // second call finds nothing to do.
  closed_ = true;
  refreshTimer_.stop();
  // joinFromInspectMode has already left the room in this case, and the join screen may be
  // entering it again.
  if (handingOver_) return;
  if (const JoinedRoom* room = rooms_->room(code_); room && room->viewOnly)
    RoomProvider::reportOnError(rooms_->leaveRoom(code_), QStringLiteral("leaveRoom failed"));
}

// Builds the title on the left and the row of actions on the right. Texts and visibility that
// depend on the room are left to refresh, so the labels start empty.
void StudyRoomScreen::buildTopBar() {
  auto* bar = new RoomBarPanel(QColor(0, 0, 0, 115), QColor(255, 255, 255, 26), 16, QColor(), this);
  bar->setObjectName(QStringLiteral("studyRoomTopBar"));
  ui::markFloating(bar);  // over the room: desks scroll out from under it
  topBar_ = bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 10, 8);
  row->setSpacing(10);
  auto* back = ui::roomBackButton(bar);
  back->setObjectName(QStringLiteral("studyRoomBack"));
  connect(back, &ui::FlatButton::clicked, this, [this] {
    // Pops the route of this page by name of the widget rather than whatever is on top.
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  row->addWidget(back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  title_ = ui::roomText(QString(), 16, 700, bar);
  title_->setObjectName(QStringLiteral("studyRoomName"));
  title_->setElide(true);
  titles->addWidget(title_);
  liveText_ = new ui::TextBlock(QString(), bar);
  liveText_->setObjectName(QStringLiteral("studyRoomLiveCount"));
  liveText_->setTextFont(ui::uiFont(11, 600));
  liveText_->setColor(kRoomGreen);
  liveText_->setElide(true);
  titles->addWidget(liveText_);
  row->addLayout(titles, 1);

  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(6);
  // Takes up spare width, which keeps the buttons at the right when they fit.
  actionRow->addStretch();
  codeChip_ = new ui::FlatButton(QString::fromUtf8("📋 ") + code_, actions);
  codeChip_->setObjectName(QStringLiteral("studyRoomCodeChip"));
  codeChip_->setTextFont(ui::uiFont(13, 800, 1.5));
  codeChip_->setPadding(8, 12);
  codeChip_->setCornerRadius(12);
  codeChip_->setFill(QColor(255, 255, 255, 20));
  codeChip_->setBorder(QColor(255, 255, 255, 40), 1);
  connect(codeChip_, &ui::FlatButton::clicked, this, &StudyRoomScreen::copyCode);
  actionRow->addWidget(codeChip_);
  auto* share = roomIconButton(QString::fromUtf8("⤴"), QStringLiteral("Share room"), Qt::white, actions);
  share->setObjectName(QStringLiteral("studyRoomShare"));
  connect(share, &ui::FlatButton::clicked, this, &StudyRoomScreen::shareInvite);
  actionRow->addWidget(share);
  // The three admin buttons share one parent, so refresh shows or hides them in a single call.
  adminTools_ = new QWidget(actions);
  auto* adminRow = new QHBoxLayout(adminTools_);
  adminRow->setContentsMargins(0, 0, 0, 0);
  adminRow->setSpacing(6);
  requests_ = roomIconButton(QString::fromUtf8("✉"), QStringLiteral("Join Requests"), Qt::white, adminTools_);
  requests_->setObjectName(QStringLiteral("studyRoomRequests"));
  connect(requests_, &ui::FlatButton::clicked, this, &StudyRoomScreen::openJoinRequests);
  adminRow->addWidget(requests_);
  auto* atmosphere =
      roomIconButton(QString::fromUtf8("☀"), QStringLiteral("Change Atmosphere"), kRoomAmber, adminTools_);
  atmosphere->setObjectName(QStringLiteral("studyRoomAtmosphere"));
  connect(atmosphere, &ui::FlatButton::clicked, this, &StudyRoomScreen::openChangeAtmosphere);
  adminRow->addWidget(atmosphere);
  auto* edit = roomIconButton(QString::fromUtf8("✎"), QStringLiteral("Edit Room"), kRoomLightBlue, adminTools_);
  edit->setObjectName(QStringLiteral("studyRoomEdit"));
  connect(edit, &ui::FlatButton::clicked, this, &StudyRoomScreen::openEditRoom);
  adminRow->addWidget(edit);
  actionRow->addWidget(adminTools_);
  leave_ = roomIconButton(QString::fromUtf8("🚪"), QString(), kRoomRed, actions);
  leave_->setObjectName(QStringLiteral("studyRoomLeave"));
  leave_->setFill(ui::withAlpha(kRoomRed, 0.12));
  leave_->setBorder(ui::withAlpha(kRoomRed, 0.4), 1);
  connect(leave_, &ui::FlatButton::clicked, this, &StudyRoomScreen::openLeaveDialog);
  actionRow->addWidget(leave_);

  // The actions scroll sideways when they do not fit, showing their right end first.
  auto* scroll = new QScrollArea(bar);
  scroll->setObjectName(QStringLiteral("studyRoomActions"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  ui::setRoomScrollContent(scroll, actions);
  scroll->setFixedHeight(40);
  // Reacts to a change of range, not to scrolling: with 600 px of buttons in 400 px the maximum is
  // 200 and the view jumps there, but the user can scroll back and stay until the range changes
  // again.
  connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll,
          [scroll](int, int max) { scroll->horizontalScrollBar()->setValue(max); });
  row->addWidget(scroll, 2);
}

// Builds the members' bottom panel: the timer bar, if there is a timer, above a centred row of
// capsules. Those whose look depends on the room are kept in fields for refresh to recolour.
void StudyRoomScreen::buildMemberPanel(RoomTimerControl* timer) {
  memberPanel_ = new QWidget(this);
  memberPanel_->setObjectName(QStringLiteral("studyRoomMemberPanel"));
  ui::markFloating(memberPanel_);  // over the room: snacks sit above it, desks scroll out from under it
  auto* column = new QVBoxLayout(memberPanel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (timer) {
    timerBar_ = new RoomTimerBar(*timer, memberPanel_);
    column->addWidget(timerBar_);
  }
  auto* capsules = new QHBoxLayout;
  capsules->setSpacing(8);
  capsules->addStretch();
  layoutToggle_ = roomCapsule(QString::fromUtf8("◈  3D"), kRoomAmber, memberPanel_);
  layoutToggle_->setObjectName(QStringLiteral("studyRoomLayoutToggle"));
  connect(layoutToggle_, &ui::FlatButton::clicked, this, [this] { setShowScene(!showScene_); });
  capsules->addWidget(layoutToggle_);
  auto* rankings = roomCapsule(QString::fromUtf8("🏆"), kRoomAmber, memberPanel_);
  rankings->setObjectName(QStringLiteral("studyRoomRankings"));
  connect(rankings, &ui::FlatButton::clicked, this, &StudyRoomScreen::openRankings);
  capsules->addWidget(rankings);
  challenges_ = roomCapsule(QString::fromUtf8("⚔"), QColor(255, 255, 255, 140), memberPanel_);
  challenges_->setObjectName(QStringLiteral("studyRoomChallenges"));
  connect(challenges_, &ui::FlatButton::clicked, this, &StudyRoomScreen::openChallenges);
  capsules->addWidget(challenges_);
  auto* attendance = roomCapsule(QString::fromUtf8("📅"), kRoomLightBlue, memberPanel_);
  attendance->setObjectName(QStringLiteral("studyRoomAttendance"));
  connect(attendance, &ui::FlatButton::clicked, this, &StudyRoomScreen::openAttendance);
  capsules->addWidget(attendance);
  chat_ = roomCapsule(QString::fromUtf8("💬"), QColor(255, 255, 255, 140), memberPanel_);
  chat_->setObjectName(QStringLiteral("studyRoomChat"));
  connect(chat_, &ui::FlatButton::clicked, this, &StudyRoomScreen::openChat);
  capsules->addWidget(chat_);
  capsules->addStretch();
  column->addLayout(capsules);
}

// Builds the visitors' counterpart of the member panel. Both take the same place at the bottom,
// and refresh shows one or the other depending on viewOnly_.
void StudyRoomScreen::buildInspectBar() {
  auto* bar = new RoomBarPanel(QColor(0x12, 0x10, 0x08, 235), ui::withAlpha(kRoomAmber, 0.7), 18,
                               ui::withAlpha(kRoomAmber, 0.25), this);
  bar->setObjectName(QStringLiteral("inspectModeBar"));
  inspectBar_ = bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 10, 12, 10);
  row->setSpacing(12);
  auto* icon = new ui::FlatButton(QString::fromUtf8("👁"), bar);
  icon->setFixedSize(36, 36);
  icon->setPadding(0, 0);
  icon->setCornerRadius(18);
  icon->setFill(ui::withAlpha(kRoomAmber, 0.18));
  icon->setTextColor(kRoomAmber);
  // A button used as a mere badge: it lets the mouse through and so can't be pressed.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  auto* title = new ui::TextBlock(QStringLiteral("Inspect Mode"), bar);
  title->setTextFont(ui::uiFont(13, 900));
  title->setColor(kRoomAmber);
  lines->addWidget(title);
  lines->addWidget(ui::roomText(QString::fromUtf8("You are viewing — not participating"), 10, 400, bar, 140));
  row->addLayout(lines, 1);
  auto* join = new ui::FlatButton(QStringLiteral("JOIN ROOM"), bar);
  join->setObjectName(QStringLiteral("inspectJoinRoom"));
  join->setFill(kRoomAmber);
  join->setTextColor(Qt::black);
  join->setTextFont(ui::uiFont(12, 900, 1.2));
  join->setPadding(9, 16);
  join->setCornerRadius(12);
  connect(join, &ui::FlatButton::clicked, this, &StudyRoomScreen::joinFromInspectMode);
  row->addWidget(join);
}

// Brings the page in line with the provider. It may run at any time and as often as needed: texts
// are compared before they are set, listeners are started when they are not yet active, and cards
// are reused. It does nothing once the page is closed or out of the window.
void StudyRoomScreen::refresh() {
  if (!rooms_ || closed_ || !ui::isMounted(this)) return;
  const JoinedRoom* room = rooms_->room(code_);
  if (!room) {
    // A missing room normally means that the user has left or was removed. While handing over to
    // the join screen it is expected, so no cover appears.
    if (!handingOver_) showLeavingState();
    return;
  }
  const Clock& clock = *rooms_->services().clock;
  // The flag forces the first pass, since a room whose world id equals the field's initial value
  // would otherwise get no backdrop.
  if (worldId_ != room->environmentId || !backdropSet_) {
    worldId_ = room->environmentId;
    backdropSet_ = true;
    const RoomWorld& world = roomWorldLook(worldId_);
    scene_->setBackdrop(world.gradientStart, world.gradientEnd);  // the scene paints it under itself
    update();  // the backdrop
  }
  viewOnly_ = room->viewOnly;
  admin_ = rooms_->isRoomAdmin(code_);
  chatEnabled_ = room->chatEnabled;
  // The list is replaced as a whole, so pointers into it, such as those from seatOf, hold until
  // the next refresh at most.
  seats_ = seatsByTodaySeconds(room->participants, rooms_->roomUserId(), clock);
  // These are positions in seats_ and must be worked out again whenever that list is replaced.
  seated_ = seatedSeatIndices(seats_);
  liveCount_ = int(std::count_if(seats_.begin(), seats_.end(), [](const SeatView& s) { return s.isLive; }));

  if (title_->text() != room->name) title_->setText(room->name);
  const QString live = QString::fromUtf8("●  ") + QString::number(liveCount_) + QStringLiteral(" active studying");
  if (liveText_->text() != live) liveText_->setText(live);
  adminTools_->setVisible(admin_);
  leave_->setVisible(!viewOnly_);
  memberPanel_->setVisible(!viewOnly_);
  inspectBar_->setVisible(viewOnly_);

  const bool challengesOn = !room->activeChallenges.isEmpty();
  challenges_->setTextColor(challengesOn ? kRoomOrange : QColor(255, 255, 255, 140));
  challenges_->setBorder(challengesOn ? ui::withAlpha(kRoomOrange, 0.5) : QColor(255, 255, 255, 40), 1);
  chat_->setTextColor(chatEnabled_ ? kRoomGreen : QColor(255, 255, 255, 140));
  chat_->setBorder(chatEnabled_ ? ui::withAlpha(kRoomGreen, 0.35) : QColor(255, 255, 255, 40), 1);
  updateChatDot();

  // The chat's newest message lights the chat button's dot; a visitor of an
  // inspected room asks for no chat at all (it is the members' to read).
  if (viewOnly_) {
    // Also covers a member who becomes a visitor while the page is open: the listener stops and
    // the known time is dropped.
    newestMessageListener_.remove();
    newestMessageAt_.reset();
  } else if (!newestMessageListener_.isActive()) {
    // The check for an active listener keeps the frequent refreshes from subscribing again and
    // again. An error forgets the time, which puts the dot out.
    newestMessageListener_ = rooms_->listenNewestMessageAt(
        code_, this,
        [this](qint64 at) {
          newestMessageAt_ = at;
          updateChatDot();
        },
        [this](const QString&) {
          newestMessageAt_.reset();
          updateChatDot();
        });
  }

  if (admin_ && !requestsListener_.isActive()) {
    // Started when the user is found to be the admin and removed when that ends, so a change of
    // role during the visit is followed in both directions.
    requestsListener_ = rooms_->listenPendingRequests(
        code_, this,
        [this](std::vector<JoinRequest> pending) {
          pendingRequests_ = int(pending.size());
          requests_->setDot(*pendingRequests_ > 0);
        },
        [this](const QString&) {
          // An empty value stands for a count that is not known, as opposed to a known zero.
          pendingRequests_.reset();
          requests_->setDot(false);
        });
  } else if (!admin_ && requestsListener_.isActive()) {
    requestsListener_.remove();
    requests_->setDot(false);
  }

  // A visitor gets the scene whatever showScene_ says; the layout toggle sits in the member panel,
  // which is hidden from them.
  const bool sceneShown = showScene_ || viewOnly_;
  scene_->setVisible(sceneShown);
  gridArea_->setVisible(!sceneShown);
  // The scene's frame.
  RoomSceneFrame frame;
  frame.worldId = worldId_;
  frame.seated.reserve(seated_.size());
  // The frame carries two lists: the seats chosen for the scene, copied by index, and the
  // participants of the whole room in seat order.
  for (int i : seated_) frame.seated.push_back(seats_[size_t(i)]);
  for (const SeatView& seat : seats_) frame.members.push_back(seat.participant);
  frame.ambient = ambient_->currentValue().toDouble();
  frame.tint = sceneTimeTint(clock.now().time().hour());
  scene_->setFrame(std::move(frame));

  // The grid's cards: made only when the number of members grows.
  bool relayout = false;
  while (cards_.size() < seats_.size()) {
    auto* card = new DeskCard(grid_);
    ++widgetsCreated_;
    connect(card, &DeskCard::tapped, this, &StudyRoomScreen::openSeatProfile);
    connect(card, &DeskCard::longPressed, this, &StudyRoomScreen::openSeatActions);
    connect(card, &DeskCard::warningTapped, this, &StudyRoomScreen::openSeatWarning);
    card->show();
    cards_.push_back(card);
    relayout = true;
  }
  while (cards_.size() > seats_.size()) {
    // deleteLater, because a card may still be inside one of its own signals when the room
    // shrinks.
    cards_.back()->deleteLater();
    cards_.pop_back();
    relayout = true;
  }
  // Card i shows seat i. When the order by time changes, the people move between cards while the
  // widgets stay where they are.
  for (size_t i = 0; i < seats_.size(); ++i) cards_[i]->setSeat(seats_[i]);
  // Positions depend on the number of cards, not on who sits there, so a mere change of order
  // needs no new layout.
  if (relayout) {
    layoutGrid();
    // The seats and desks just made come before the panel below them.
    if (memberPanel_) ui::placeLastInTabOrder(memberPanel_);
  }
  // The room is there again before the page was closed, so the cover comes off.
  if (leaving_) {
    leaving_ = false;
    leavingView_->hide();
  }
}

// Covers the page and puts off the closing to after the frame, so the route is not popped from
// inside a refresh. The guarded pointer allows for the page being deleted in between. While the
// room stays missing, each further refresh comes back here and asks again.
void StudyRoomScreen::showLeavingState() {
  leaving_ = true;
  leavingView_->show();
  leavingView_->raise();
  ui::postFrame(this, [self = QPointer<StudyRoomScreen>(this)] {
    if (self) self->closeIfGone();
  });
}

void StudyRoomScreen::closeIfGone() {
  // Checked anew because a frame has passed: the room may have returned, or the page may already
  // be on its way out.
  if (!ui::isMounted(this) || !rooms_ || rooms_->hasRoom(code_)) return;
  Navigator* nav = Navigator::of(this);
  // With another page on top this one stays, covered, and a later refresh tries again.
  if (nav && nav->top() == this) nav->popRouteOf(this);
}

// Switches between the scene and the desk grid. For a visitor the request is overridden, so the
// scene stays.
void StudyRoomScreen::setShowScene(bool scene) {
  if (viewOnly_) scene = true;
  showScene_ = scene;
  layoutToggle_->setText(showScene_ ? QString::fromUtf8("◈  3D") : QString::fromUtf8("▦  2D"));
  scene_->setVisible(showScene_);
  gridArea_->setVisible(!showScene_);
  // resizeEvent skips the grid while the scene is shown, so its cards may still be placed for an
  // older width.
  if (!showScene_) layoutGrid();
  layoutChildren();
}

std::vector<DeskCard*> StudyRoomScreen::deskCards() const { return cards_; }

void StudyRoomScreen::updateChatDot() {
  // Lit when the chat is on and the newest message is strictly later than the marker: with a
  // marker of 5000, a message at 5000 counts as read and one at 5001 does not. An unknown time
  // leaves the dot off.
  chat_->setDot(chatEnabled_ && newestMessageAt_ && *newestMessageAt_ > chatReadAt_);
}

void StudyRoomScreen::fitScene() {
  const SceneFit fit = fitSceneToViewport(scene_->size());
  // Points are scaled first and then shifted. With a scale of 0.5 and an offset of (100, 20), the
  // scene's point (200, 80) lands at (200, 60).
  scene_->setSceneTransform(QTransform::fromTranslate(fit.offset.x(), fit.offset.y()).scale(fit.scale, fit.scale));
}

// Places the children by hand, since the bars float over a scene that fills the whole page. The
// two bottom bars stand 16 px above the lower edge: on a page 800 high, a panel of 120 starts at
// 664.
void StudyRoomScreen::layoutChildren() {
  const int w = width(), h = height();
  scene_->setGeometry(0, 0, w, h);
  gridArea_->setGeometry(0, 0, w, h);
  leavingView_->setGeometry(0, 0, w, h);
  const int barH = std::max(60, topBar_->sizeHint().height());
  topBar_->setGeometry(16, 12, w - 32, barH);
  const int panelH = memberPanel_->sizeHint().height();
  memberPanel_->setGeometry(16, h - 16 - panelH, w - 32, panelH);
  const int inspectH = inspectBar_->sizeHint().height();
  inspectBar_->setGeometry(16, h - 16 - inspectH, w - 32, inspectH);
  // The bars have to lie above the scene and the grid, and the leaving cover, when shown, above
  // the bars. That is why it is raised last.
  topBar_->raise();
  memberPanel_->raise();
  inspectBar_->raise();
  if (leaving_) leavingView_->raise();
}

// Places the cards row by row. For a width of 424 and 3 columns, a cell is (424 - 24 - 16) / 3 =
// 128 wide and 128 / 0.78, about 164, high; the second column starts at 148 and the second row at
// 280. The space at the top and bottom lets the outer rows scroll clear of the floating bars.
void StudyRoomScreen::layoutGrid() {
  const int areaW = gridArea_->viewport()->width();
  const int columns = roomGridColumns(areaW);
  const double cellW = (areaW - 24 - 8.0 * (columns - 1)) / columns;
  const double cellH = cellW / 0.78;
  const int top = 100, bottom = 190;
  // Rounds up, so a partly filled row counts: 7 cards in 3 columns make (7 + 3 - 1) / 3 = 3 rows.
  const int rows = int((cards_.size() + size_t(columns) - 1) / size_t(columns));
  for (size_t i = 0; i < cards_.size(); ++i) {
    const int r = int(i) / columns, c = int(i) % columns;
    cards_[i]->setGeometry(int(12 + c * (cellW + 8)), int(top + r * (cellH + 16)), int(cellW), int(cellH));
  }
  grid_->resize(areaW, int(top + rows * (cellH + 16) + bottom));
}

void StudyRoomScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The world's two gradient colours (an unknown world: the first world's).
  const RoomWorld& world = roomWorldLook(worldId_);
  // Has to cover the whole rectangle: with WA_OpaquePaintEvent set, Qt does not clear what lies
  // beneath, and an unpainted area would show stale pixels.
  p.fillRect(rect(), ui::diagonalGradient(QRectF(rect()), ui::evenStops({world.gradientStart, world.gradientEnd})));
}

void StudyRoomScreen::resizeEvent(QResizeEvent*) {
  layoutChildren();
  if (!showScene_) layoutGrid();
}

void StudyRoomScreen::showEvent(QShowEvent*) {
  // The page is left when its route goes (popped or replaced), not when it is deleted later.
  if (Navigator* nav = Navigator::of(this); nav && !watchingRoute_) {
    // The page can be shown many times, but the navigator is connected once.
    watchingRoute_ = true;
    // topChanged also comes when another page is put over this one; the inspection ends just when
    // this page is no longer mounted.
    connect(nav, &Navigator::topChanged, this, [this] {
      if (!ui::isMounted(this)) endInspection();
    });
  }
  // A page whose inspection has ended is not set going again by a late show event.
  if (closed_) return;
  // Minimising, exposure and covering windows are told to the window's sight.
  if (auto* sight = ui::WindowSight::of(this); sight != sight_) {
    // Remembered so that a repeated show in the same window does not connect twice; a different
    // window brings a different object and a new connection.
    sight_ = sight;
    connect(sight, &ui::WindowSight::changed, this, &StudyRoomScreen::followSight);
  }
  followSight();
  layoutChildren();
}

// isVisible is false by now, so this stops the timer and pauses the animation.
void StudyRoomScreen::hideEvent(QHideEvent*) { followSight(); }

// Tells whether it is worth updating the page: it must be open, shown, and in a window that can
// itself be seen.
bool StudyRoomScreen::isSeen() const {
  if (closed_ || !isVisible()) return false;
  return ui::WindowSight::of(const_cast<StudyRoomScreen*>(this))->isSeen();
}

// Starts or stops the refresh timer and the ambient animation together. Show, hide and window
// changes all end up here, possibly several for one event, so it checks what is already running
// before it acts.
void StudyRoomScreen::followSight() {
  if (!isSeen()) {
    refreshTimer_.stop();
    if (ambient_->state() == QAbstractAnimation::Running) ambient_->pause();
    return;
  }
  if (!refreshTimer_.isActive()) {
    refreshTimer_.start();
    refresh();  // the seats' times and live states have moved on meanwhile
  }
  if (ambient_->state() == QAbstractAnimation::Running) return;
  if (ambient_->state() == QAbstractAnimation::Stopped) {
    // Started once, together with the animation, and not stopped on a pause, so it gives the phase
    // to resume at. If the page is seen again 23.5 seconds after the start, 23500 % 10000 puts the
    // cycle at 3500 ms.
    ambientClock_.start();
    ambient_->start();
    return;
  }
  // Paused while unseen: the 10-second cycle has gone on by the clock.
  ambient_->setCurrentTime(int(ambientClock_.elapsed() % ambient_->duration()));
  ambient_->resume();
}

// Looks a member up by id in the current seats. Null means that they are no longer in the room;
// the pointer must not be kept past the next refresh.
const SeatView* StudyRoomScreen::seatOf(const QString& uid) const {
  for (const SeatView& s : seats_)
    if (s.uid == uid) return &s;
  return nullptr;
}

// ---- Actions ----

void StudyRoomScreen::openLeaveDialog() {
  // The dialog's callback may run after the page is gone, so it goes through a guarded pointer and
  // then closes this page's own route.
  showLeaveRoomDialog(this, roomsRef_, code_, admin_, [self = QPointer<StudyRoomScreen>(this)] {
    if (!self) return;
    if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
  });
}

void StudyRoomScreen::joinFromInspectMode() {
  // The join goes through the join screen, so passcodes and approval hold; the
  // inspection ends as this page gives way to it.
  Navigator* nav = Navigator::of(this);
  // replaceTop acts on the top route, so with another page above this one it would replace the
  // wrong one.
  if (!nav || nav->top() != this) return;
  if (rooms_) RoomProvider::reportOnError(rooms_->leaveRoom(code_), QStringLiteral("leaveRoom failed"));
  // From here on refresh shows no leaving cover for the missing room, and endInspection does not
  // leave it a second time.
  handingOver_ = true;
  nav->replaceTop(createJoinGroupScreen(roomsRef_, code_, app_), QStringLiteral("JoinGroupScreen"));
}

void StudyRoomScreen::openChat() {
  // The read marker moves only here, before the sheet shows: what arrives while
  // the chat is open (the own messages too) lights the dot after it closes.
  if (!rooms_) return;
  const RoomServices& services = rooms_->services();
  chatReadAt_ = services.clock->nowMs();
  updateChatDot();
  // Saved under the room's code, which is where the constructor finds it when the room is opened
  // again.
  if (services.prefs) saveChatReadMarker(*services.prefs, code_, chatReadAt_);
  openRoomChat(this, roomsRef_, code_, app_ ? &app_->recall() : nullptr);
}

// Returns copies, so an open sheet keeps its own list while refresh goes on replacing the seats.
std::vector<RoomParticipant> StudyRoomScreen::sortedMembers() const {
  // The seats are the members sorted by today's seconds, most first.
  std::vector<RoomParticipant> members;
  members.reserve(seats_.size());
  for (const SeatView& seat : seats_) members.push_back(seat.participant);
  return members;
}

void StudyRoomScreen::openRankings() {
  const JoinedRoom* room = rooms_ ? rooms_->room(code_) : nullptr;
  if (!room) return;
  const Clock* clock = rooms_->services().clock;
  openRoomRankings(this, roomsRef_, sortedMembers(), room->name,
                   [clock](const RoomParticipant& p) { return participantSecondsToday(p, *clock); });
}

void StudyRoomScreen::openChallenges() { openGroupChallenges(this, roomsRef_, code_); }

void StudyRoomScreen::openAttendance() {
  const JoinedRoom* room = rooms_ ? rooms_->room(code_) : nullptr;
  if (room) openRoomAttendance(this, roomsRef_, sortedMembers(), room->dailyTimeGoal);
}

void StudyRoomScreen::openJoinRequests() { showJoinRequestsSheet(this, roomsRef_, code_); }

// The admin's tools: their buttons show only to the admin.
void StudyRoomScreen::openChangeAtmosphere() {
  // admin_ dates from the last refresh; the test holds even if a press arrives just as the role is
  // lost.
  if (admin_) showChangeAtmosphereSheet(this, roomsRef_, code_, worldId_);
}

void StudyRoomScreen::openEditRoom() {
  if (admin_) (void)openEditRoomSheet(this, roomsRef_, code_);
}

void StudyRoomScreen::copyCode() { copyRoomCode(this, code_); }

void StudyRoomScreen::shareInvite() {
  // If the room is already gone, the invitation is made with an empty name.
  const JoinedRoom* room = rooms_ ? rooms_->room(code_) : nullptr;
  (void)shareRoomInvite(this, code_, room ? room->name : QString());
}

void StudyRoomScreen::openSeatProfile(const QString& uid) {
  const SeatView* seat = seatOf(uid);
  // The tapped member may have left since the card or seat was drawn; the tap is then ignored.
  if (!seat) return;
  const RoomParticipant& p = seat->participant;
  // The profile page gets its own copy of the participant's values, so it does not depend on the
  // seat, which the next refresh replaces.
  ProfileParticipant profile;
  profile.uid = p.uid;
  profile.name = p.name;
  profile.orvy = p.orvy;
  profile.orvyPackId = p.orvyPackId;
  profile.orvyPoses = p.orvyPoses;
  profile.secondsElapsed = p.secondsElapsed;
  profile.isRunning = p.isRunning;
  profile.lastUpdatedMs = p.lastUpdatedMs;
  if (auto* nav = Navigator::of(this)) nav->push(createUserProfileScreen(app_, profile), QStringLiteral("UserProfileScreen"));
}

void StudyRoomScreen::openSeatActions(const QString& uid) {
  const SeatView* seat = seatOf(uid);
  if (!seat || !rooms_) return;
  // Looked up again because the room can be missing while its last seats are still on screen; it
  // then counts as not viewed.
  const JoinedRoom* room = rooms_->room(code_);
  showParticipantActions(this, roomsRef_, code_, uid, seat->displayName, seat->participant.warningTicket,
                         room ? room->viewOnly : false);
}

void StudyRoomScreen::openSeatWarning(const QString& uid) {
  if (const SeatView* seat = seatOf(uid)) showOfficialWarningDialog(this, seat->displayName);
}

// ---- LeaveRoomDialog ----

void showLeaveRoomDialog(QWidget* context, RoomProvider& rooms, const QString& code, bool isAdmin,
                         std::function<void()> onLeft) {
  // The wording depends on the role, since an admin's leaving closes the room for everyone. The
  // provider is held by reference and must outlive the dialog, while the code and the callback are
  // copied.
  auto* panel = new ui::RoomDialogPanel(
      QStringLiteral("Leave Chamber?"),
      isAdmin ? QStringLiteral("As the administrator, leaving will end and close this study chamber for all participants.")
              : QStringLiteral("Are you sure you want to disconnect from this synchronized environment?"));
  panel->setObjectName(QStringLiteral("leaveRoomDialog"));
  ui::FlatButton* cancel = panel->addButton(QStringLiteral("Cancel"), QColor(255, 255, 255, 180));
  cancel->setObjectName(QStringLiteral("leaveRoomCancel"));
  ui::FlatButton* leave = panel->addButton(QStringLiteral("Leave"), kRoomRed);
  leave->setObjectName(QStringLiteral("leaveRoomConfirm"));
  leave->setTextFont(ui::uiFont(14, 800));
  QObject::connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  QObject::connect(leave, &ui::FlatButton::clicked, panel, [panel, &rooms, code, onLeft] {
    ui::closeEnclosingLayer(panel);
    RoomProvider::reportOnError(rooms.leaveRoom(code), QStringLiteral("leaveRoom failed"));
    // Called right after the leave request, whatever comes of it; a failure goes to reportOnError
    // and does not hold the page open.
    if (onLeft) onLeft();
  });
  ui::showDialog(context, panel);
}

}  // namespace orv
