/*
 * Shows a study profile, the viewer's own or someone else's, and carries out the actions started
 * from it. ProfileScreenState holds the data and emits changed, on which rebuild() replaces the
 * view with a new one for loading, failure or content. The screen keeps plain pointers into the
 * current view for the animations and clears them at the start of a rebuild. Dialog results arrive
 * through signals and start detached coroutines, which test a QPointer after waiting before they
 * touch the screen. Features such as reporting or buddy requests are hooks that may be empty.
 */
#include "account/ui/UserProfileScreen.h"

#include <tuple>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "account/ProfileEditing.h"
#include "account/ProfileFigures.h"
#include "account/ProfileLoader.h"
#include "account/ui/ProfileDialogs.h"
#include "account/ui/ProfileHeader.h"
#include "account/ui/ProfileSections.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/CollapsingHeader.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SystemUi.h"
#include "common/ui/ThemeProvider.h"
#include "common/ui/Widgets.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "progression/MascotProvider.h"
#include "progression/ui/MascotAssets.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"

namespace orv {

using profileui::ProfileColors;
using ui::withAlpha;

namespace {

// The black layer of the reveal: opacity 1 - v, lets no pointer through.
class RevealLayer : public QWidget {
 public:
  // Starts hidden with value 1, so nothing is covered until startReveal() sets the value to 0.
  explicit RevealLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profileReveal"));
    hide();
  }
  void setValue(double v) {
    value_ = v;
    // At 1 the layer is not just transparent but hidden; otherwise it would go on swallowing
    // clicks meant for the content under it.
    setVisible(v < 1.0);
    update();
  }
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The value is the share already revealed: 0.25 paints black at 0.75 opacity.
    p.fillRect(rect(), withAlpha(Qt::black, 1.0 - value_));
  }
  // Qt passes an ignored mouse event on to the parent widget; accepting it ends it here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

 private:
  double value_ = 1.0;
};

// A 40 by 40 button whose picture comes from a callback, so one class serves for icons from the
// shared set and for the glyphs drawn below. The tip doubles as the accessible name.
class IconButton : public profileui::Tappable {
 public:
  IconButton(std::function<void(QPainter&, const QRectF&)> paint, const QString& tip, QWidget* parent)
      : Tappable(parent), paint_(std::move(paint)) {
    setToolTip(tip);
    setAccessibleName(tip);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The callback gets the middle 24 px square of the 40 px button, with a margin of 8 on each
    // side.
    paint_(p, QRectF(8, 8, 24, 24));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> paint_;
};

void paintCopyGlyph(QPainter& p, const QRectF& b) {
  p.setPen(QPen(Qt::white, 1.8));
  p.setBrush(Qt::NoBrush);
  // Two 14 px outlines in the 24 px box, shifted by 4 px against each other. Without a brush, the
  // lines of both stay visible where they overlap.
  p.drawRoundedRect(b.adjusted(7, 3, -3, -7), 2, 2);
  p.drawRoundedRect(b.adjusted(3, 7, -7, -3), 2, 2);
}

void paintFlagGlyph(QPainter& p, const QRectF& b) {
  p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(b.left() + 6, b.top() + 3), QPointF(b.left() + 6, b.bottom() - 2));
  p.setBrush(Qt::NoBrush);
  // The free edge has a notch: in a 24 px box the corners reach x = 20, and the point halfway
  // down, at y = 9, goes back to x = 17.
  p.drawPolygon(QPolygonF({QPointF(b.left() + 6, b.top() + 4), QPointF(b.right() - 4, b.top() + 4),
                           QPointF(b.right() - 7, b.top() + 9), QPointF(b.right() - 4, b.top() + 14),
                           QPointF(b.left() + 6, b.top() + 14)}));
}

// One page for both roles: isOwnProfile() decides between editing (bio, username, mascot, score
// sheet) and the visitor's actions (report, buddy request, enlarged mascot). The app context may
// be null; the page then still opens, with default services and empty hooks.
class UserProfileScreen : public QWidget {
 public:
  UserProfileScreen(AppContext* app, QString uid, std::optional<ProfileParticipant> participant) : app_(app) {
    setObjectName(QStringLiteral("userProfileScreen"));
    ensureImageResources();
    // Must run before uid and participant are moved into the state below. An empty uid falls back
    // to the participant's id.
    setProperty("uid", uid.isEmpty() && participant ? participant->uid : uid);
    ProfileScreenState::Services services;
    if (const AppContext* context = app_) {
      services.store = context->services().store;
      services.auth = context->services().auth;
    }
    // Lets the state ask, after a wait, whether this page is still there.
    services.stillShown = [guard = ui::ScreenGuard(this)] { return guard.mounted(); };
    // A function instead of a value, so timer and study data are read at the moment of the call
    // and not frozen at construction.
    services.liveValues = [context = app_]() -> std::optional<OwnLiveValues> {
      if (!context) return std::nullopt;
      return liveValuesOf(context->timer(), &context->studyData());
    };
    state_ = new ProfileScreenState(std::move(uid), std::move(participant), std::move(services), this);
    // Connected before reload() at the end of the constructor, so a signal sent during that call
    // is not missed.
    connect(state_, &ProfileScreenState::changed, this, [this] { rebuild(); });
    connect(state_, &ProfileScreenState::loaded, this, [this] { startReveal(); });

    // The ring turns once every 4 s; the live dot pulses back and forth every 900 ms.
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(4000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      // The animation also runs while the loading or failure view is up; avatar_ is null then and
      // the tick does nothing.
      if (avatar_) avatar_->setSpin(v.toDouble());
    });
    pulse_ = new QVariantAnimation(this);
    // One loop covers the way there and back: 0.5 at 450 ms, 1.0 at 900 ms, 0.5 again at 1350 ms.
    // Ending on the starting value avoids a jump between loops.
    pulse_->setDuration(1800);
    pulse_->setKeyValueAt(0, 0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setKeyValueAt(1, 0.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      if (liveDot_) liveDot_->setPulse(v.toDouble());
    });
    reveal_ = new QVariantAnimation(this);
    reveal_->setStartValue(0.0);
    reveal_->setEndValue(1.0);
    reveal_->setDuration(600);
    revealLayer_ = new RevealLayer(this);
    connect(reveal_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { revealLayer_->setValue(v.toDouble()); });
    // Leaves the layer hidden at the end whatever the last tick delivered. stop() does not emit
    // finished, so a restart in startReveal() does not run this.
    connect(reveal_, &QVariantAnimation::finished, this, [this] { revealLayer_->setValue(1.0); });
    spin_->start();
    pulse_->start();

    if (AppContext* context = app_) {
      connect(&context->theme(), &ThemeProvider::changed, this, [this] { rebuild(); });
    }
    // Has to exist before the first rebuild(), because setView() fetches it through layout().
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // After the layout exists: the claim may be known at once (a cached
    // token), and the check then rebuilds the view before this returns.
    if (!state_->isOwnProfile()) checkAdmin();
    state_->reload();
  }

  // The animations are children and would be deleted in the base class destructor, after the
  // members of this class are gone. Stopping them here ends the ticks while those members still
  // exist.
  ~UserProfileScreen() override {
    spin_->stop();
    pulse_->stop();
    reveal_->stop();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ProfileColors c = colors();
    QPainter p(this);
    p.fillRect(rect(), c.background0);
    p.fillRect(rect(), ui::diagonalGradient(QRectF(rect()), ui::evenStops({c.background0, c.background1})));
  }
  // The reveal layer lies outside the layout, so it has to follow the page's size by hand.
  void resizeEvent(QResizeEvent*) override { revealLayer_->setGeometry(rect()); }

 private:
  // The registration's hooks; none without a registration.
  const ProfileScreenHooks& hooks() const {
    // Static, because the function returns a reference: callers keep references to single hooks,
    // which must not point into a temporary.
    static const ProfileScreenHooks none;
    return app_ ? app_->profileHooks() : none;
  }
  ProfileColors colors() const { return profileui::currentProfileColors(app_ ? &app_->theme() : nullptr); }

  void startReveal() {
    revealLayer_->setGeometry(rect());
    revealLayer_->raise();
    // Black at once, before the first tick, so the new content does not flash up.
    revealLayer_->setValue(0.0);
    // start() has no effect on a running animation; the stop makes a load that ends during an
    // earlier reveal begin again from 0.
    reveal_->stop();
    reveal_->start();
  }

  void setView(QWidget* view) {
    // The cast relies on the constructor having installed a QVBoxLayout on this widget.
    auto* col = static_cast<QVBoxLayout*>(layout());
    if (view_) {
      // Out of the tree at once (lookups see only the new view); deleted later,
      // as the old view may be handling the event that brought the change.
      view_->hide();
      view_->setParent(nullptr);
      view_->deleteLater();
    }
    view_ = view;
    col->addWidget(view);
    // A newly added child is stacked on top of its siblings; without this the new view would cover
    // a reveal in progress.
    revealLayer_->raise();
  }

  void rebuild() {
    // Read while the old content is still known. When content replaces content, as after the admin
    // check, a position of 250 is asked for again; coming from the loading or failure view it is
    // 0.
    const int scroll = content_ ? content_->scrollArea()->verticalScrollBar()->value() : 0;
    // Cleared before the old view goes, so that an animation tick cannot reach a widget waiting
    // for deletion. contentView() and headerView() fill them again.
    avatar_ = nullptr;
    liveDot_ = nullptr;
    content_ = nullptr;
    // The order is a priority: loading hides an error, and an error hides a profile that is still
    // held.
    if (state_->isLoading()) {
      setView(loadingView());
    } else if (state_->errorText()) {
      setView(failureView(*state_->errorText()));
    } else if (state_->profile()) {
      content_ = contentView(*state_->profile());
      setView(content_);
      content_->scrollArea()->verticalScrollBar()->setValue(scroll);
    }
  }

  // ---- loading and failure ----

  QWidget* loadingView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileLoading"));
    auto* col = new QVBoxLayout(view);
    col->addStretch(1);
    auto* spinner = new ui::Spinner(view, 48, 2);
    spinner->setColor(colors().accent);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* text = profileui::plainLabel(QStringLiteral("Loading profile..."), 14, 400, withAlpha(Qt::white, 0.54), view);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return withBackBar(view);
  }

  QWidget* failureView(const QString& error) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileFailure"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(32, 0, 32, 0);
    col->addStretch(1);
    auto* icon = new IconButton([](QPainter& p, const QRectF& b) {
      ui::paintIcon(p, ui::Icon::Error, b.adjusted(-12, -12, 12, 12), QColor(0xF4, 0x43, 0x36));
    }, QString(), view);
    icon->setFixedSize(48, 48);
    // Used as a plain picture here: no click is connected, so the cursor should not promise one.
    icon->setCursor(Qt::ArrowCursor);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    // The failure view depends on errorText() being set, not on its content, so an empty message
    // can arrive and gets a general text.
    auto* text = profileui::plainLabel(error.isEmpty() ? QStringLiteral("Something went wrong") : error, 14, 400,
                                       withAlpha(Qt::white, 0.54), view);
    text->setObjectName(QStringLiteral("profileErrorText"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    col->addWidget(text);
    col->addSpacing(20);
    auto* retry = new ui::FlatButton(QStringLiteral("Retry"), view);
    retry->setObjectName(QStringLiteral("profileRetry"));
    retry->setFill(Qt::transparent);
    retry->setTextColor(colors().accent);
    retry->setTextFont(ui::uiFont(14, 600));
    retry->setPadding(10, 16);
    connect(retry, &ui::FlatButton::clicked, this, [this] { state_->retry(); });
    col->addWidget(retry, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return withBackBar(view);
  }

  QWidget* backButton(QWidget* parent) {
    auto* back = new IconButton([](QPainter& p, const QRectF& b) { ui::paintIcon(p, ui::Icon::ArrowBack, b, Qt::white); },
                                QStringLiteral("Back"), parent);
    back->setObjectName(QStringLiteral("profileBack"));
    connect(back, &profileui::Tappable::clicked, this, [this] { close(); });
    return back;
  }

  // Gives the loading and failure views the way out that contentView() has in its toolbar. The
  // returned page owns both the button and the view; the stretch of 1 gives the view the height
  // left under the button.
  QWidget* withBackBar(QWidget* view) {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(8, 8, 8, 0);
    col->addWidget(backButton(page), 0, Qt::AlignLeft);
    view->setParent(page);
    col->addWidget(view, 1);
    return page;
  }

  void close() {
    // Without a navigator around the page this does nothing.
    if (Navigator* nav = Navigator::of(this)) nav->popRouteOf(this);
  }

  // ---- content ----

  ui::CollapsingHeaderView* contentView(const UserProfile& profile) {
    const ProfileColors c = colors();
    const bool own = state_->isOwnProfile();
    // Someone else's header is 50 higher, to make room for the buddy button and the gap above it,
    // which headerView() adds in that case.
    auto* view = new ui::CollapsingHeaderView(own ? 320 : 370);
    view->setObjectName(QStringLiteral("profileContent"));
    view->setToolbarColor(withAlpha(c.background0, 0.95));

    auto* bar = new QHBoxLayout(view->toolbar());
    bar->setContentsMargins(8, 8, 8, 8);
    bar->addWidget(backButton(view->toolbar()));
    bar->addStretch(1);
    // False on the first build unless the claim was known at once; checkAdmin() rebuilds the view
    // when it arrives, and the button appears then.
    if (!own && isAdmin_) {
      auto* copy = new IconButton(paintCopyGlyph, QStringLiteral("Copy UID"), view->toolbar());
      copy->setObjectName(QStringLiteral("profileCopyUid"));
      connect(copy, &profileui::Tappable::clicked, this, [this] { copyProfileUid(); });
      bar->addWidget(copy);
    }
    if (!own) {
      auto* report = new IconButton(paintFlagGlyph, QStringLiteral("Report user"), view->toolbar());
      report->setObjectName(QStringLiteral("profileReportUser"));
      connect(report, &profileui::Tappable::clicked, this, [this] { reportUserFromProfile(); });
      bar->addWidget(report);
    }

    // Also sets avatar_, which the ring animation drives from here on.
    view->setHeaderContent(headerView(profile, c, own));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 0, 20, 0);
    col->setSpacing(0);
    col->addSpacing(20);
    auto* bio = new profileui::ProfileBioCard(profile.bio, own, c.accent, body);
    connect(bio, &profileui::ProfileBioCard::editRequested, this, [this] { editBio(); });
    col->addWidget(bio);
    col->addSpacing(20);
    if (profile.isRunning) {
      auto* studying = new profileui::StudyingNowCard(profile.secondsElapsed, c.accent, body);
      // Kept for the pulse animation. A user who is not studying has no such card, and liveDot_
      // stays null from rebuild().
      liveDot_ = studying->dot();
      col->addWidget(studying);
      col->addSpacing(20);
    }
    col->addWidget(new profileui::StatisticsSection(profile, c, body));
    if (profileui::hasPhysicalHealth(profile)) {
      col->addSpacing(20);
      col->addWidget(new profileui::PhysicalHealthSection(profile, body));
    }
    col->addSpacing(28);
    auto* focus = new profileui::FocusMapSection(state_->dayTotals(), c, Clock::instance().today(), body);
    col->addWidget(focus);
    // The strip is built by the hook; without one, its gap of 32 is left out too.
    if (own && hooks().achievementsStrip) {
      col->addSpacing(32);
      col->addWidget(hooks().achievementsStrip());
    }
    col->addSpacing(28);
    if (profile.activeRoomId) {
      auto* rooms = new QWidget(body);
      rooms->setObjectName(QStringLiteral("profileRoomButtons"));
      auto* row = new QHBoxLayout(rooms);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(12);
      for (const auto& [label, filled] : {std::pair{"Join Room", true}, std::pair{"View Room", false}}) {
        auto* b = new profileui::ProfileGradientButton(QString::fromLatin1(label), filled, c, rooms);
        b->setObjectName(filled ? QStringLiteral("profileJoinRoom") : QStringLiteral("profileViewRoom"));
        connect(b, &profileui::Tappable::clicked, this, [this] { close(); });
        // Equal stretch shares out what the gap of 12 leaves: a row of 412 gives 200 to each
        // button.
        row->addWidget(b, 1);
      }
      col->addWidget(rooms);
      col->addSpacing(28);
    }
    col->addSpacing(32);
    // The same limit of 820 as in headerView(), so header and body line up in a wide window.
    view->setBody(new ui::MaxWidthBox(body, 820));
    return view;
  }

  // Builds the part that collapses: avatar, name, tier, three figures and, for a visitor, the
  // buddy button. The nesting from outside in is header, tint, width limit, inner column, so the
  // tint spans the full width while the content stays within 820.
  QWidget* headerView(const UserProfile& profile, const ProfileColors& c, bool own) {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("profileHeader"));
    const AvatarRingStyle ring = avatarRingFor(profile.lifetimeSeconds);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(20, 0, 20, 0);
    col->setSpacing(0);
    avatar_ = new profileui::ProfileAvatar(profileAvatarImage(profile), ring, own, c, inner);
    connect(avatar_, &profileui::Tappable::clicked, this, [this, own] {
      own ? openProfileMascotSheet() : showEnlargedMascot();
    });
    // The avatar keeps 16 px around its ring for the glow: that is the gap of 16 below it.
    col->addWidget(avatar_, 0, Qt::AlignHCenter);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addStretch(1);
    auto* name = profileui::plainLabel(profile.profileDisplayName(), 24, 700, Qt::white, inner);
    name->setObjectName(QStringLiteral("profileName"));
    nameRow->addWidget(name);
    if (own) {
      auto* edit = new profileui::EditButton(18, c.accent, inner);
      edit->setObjectName(QStringLiteral("profileEditUsername"));
      edit->setToolTip(QStringLiteral("Change username"));
      connect(edit, &profileui::Tappable::clicked, this, [this] { editUsername(); });
      nameRow->addWidget(edit);
    }
    nameRow->addStretch(1);
    col->addLayout(nameRow);
    // Leaves out a line that would repeat the name: username "owl7" with display name "Owl" gives
    // "@owl7", while two equal strings or an empty username give nothing. The comparison is
    // case-sensitive.
    if (!profile.username.isEmpty() && profile.username != profile.displayName) {
      auto* at = profileui::plainLabel(QStringLiteral("@") + profile.username, 13, 400, withAlpha(Qt::white, 0.38),
                                       inner);
      at->setObjectName(QStringLiteral("profileUsernameLine"));
      col->addWidget(at, 0, Qt::AlignHCenter);
    }
    col->addSpacing(10);
    col->addWidget(new profileui::ProfileTierChip(profile.synapseScore, c.accent, inner), 0, Qt::AlignHCenter);
    col->addSpacing(14);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    chips->addStretch(1);
    auto* streak = new profileui::ProfileStatChip(QStringLiteral("🔥 ") + QString::number(profile.currentStreak),
                                                  QStringLiteral("Current Streak"), QColor::fromRgba(0xFFFF9800),
                                                  false, inner);
    streak->setObjectName(QStringLiteral("profileStreakChip"));
    chips->addWidget(streak);
    // On the own profile this chip opens the breakdown, so own decides the hint, the flag passed
    // along and the connection below.
    auto* score = new profileui::ProfileStatChip(
        QStringLiteral("⭐ ") + QString::number(profile.synapseScore),
        own ? QStringLiteral("Tap for score breakdown") : QStringLiteral("Synapse Score"),
        QColor::fromRgba(0xFFFFD740), own, inner);
    score->setObjectName(QStringLiteral("profileScoreChip"));
    if (own) connect(score, &profileui::Tappable::clicked, this, [this] { openScoreSheet(); });
    chips->addWidget(score);
    auto* best = new profileui::ProfileStatChip(QStringLiteral("🏆 ") + QString::number(profile.topStreak),
                                                QStringLiteral("Best Streak"), QColor::fromRgba(0xFFFFC107), false,
                                                inner);
    best->setObjectName(QStringLiteral("profileBestStreakChip"));
    chips->addWidget(best);
    chips->addStretch(1);
    col->addLayout(chips);
    if (!own) {
      col->addSpacing(20);
      profileui::BuddyView viewer;
      // Unpacks the hook's two-part result into the two fields. Without a hook the viewer keeps
      // its default values, and kindFor() chooses the button from those.
      if (const auto& state = hooks().buddyState) std::tie(viewer.partnerId, viewer.pendingToProfile) = state(profile.uid);
      auto* buddy = new profileui::ProfileStudyBuddyButton(
          profileui::ProfileStudyBuddyButton::kindFor(viewer, profile.uid), c.accent, inner);
      // Copies the id into the handler, as profile is a reference into data that may be replaced
      // while the button is in use.
      connect(buddy, &profileui::Tappable::clicked, this, [this, uid = profile.uid] { requestBuddyFromProfile(uid); });
      col->addWidget(buddy, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);

    // The tint: the ring's first colour at 18 % fading into the page.
    class Tint : public QWidget {
     public:
      Tint(QColor top, QColor bottom) : top_(top), bottom_(bottom) {}

     protected:
      void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ui::verticalGradient(QRectF(rect()), ui::evenStops({top_, bottom_})));
      }

     private:
      QColor top_, bottom_;
    };
    auto* tint = new Tint(withAlpha(ring.colors[0], 0.18), c.background0);
    auto* tintCol = new QVBoxLayout(tint);
    // The layout adds 24, and the 16 px the avatar keeps free for its glow make up the rest of the
    // 40.
    tintCol->setContentsMargins(0, 40 - 16, 0, 0);  // a gap of 40 above the ring
    tintCol->addWidget(new ui::MaxWidthBox(inner, 820));
    auto* outer = new QVBoxLayout(header);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tint);
    return header;
  }

  // ---- actions ----

  void editBio() {
    const auto& current = state_->profile();
    const auto user = state_->signedInUser();
    if (!current || !user) return;
    // A copy, because the state's profile can change while the dialog is open. It serves as the
    // base of the edited profile, for the comparison, and as the value to go back to if saving
    // fails.
    const UserProfile kept = *current;
    // Fixed now, so the save goes to the account that opened the dialog.
    const QString uid = user->uid;
    ui::ModalLayer* layer = ui::showDialog(this, new profileui::EditBioDialog(kept.bio));
    if (!layer) return;
    connect(layer, &ui::ModalLayer::closed, this, [this, kept, uid](const QVariant& result) {
      // An invalid result means the dialog was closed without one, and an unchanged text needs no
      // write. An emptied bio is a valid result and is saved.
      if (!result.isValid() || result.toString() == kept.bio) return;
      // The new bio shows at once and the write follows; saveBioInBackground() takes it back on
      // failure.
      state_->replaceProfile(kept.copyWith({.bio = result.toString()}));
      saveBioInBackground(uid, result.toString(), kept);
    });
  }

  void saveBioInBackground(QString uid, QString bio, UserProfile kept) {
    // The lambda is a temporary that is gone after this statement, so it captures nothing.
    // Parameters taken by value are moved into the coroutine's frame and live as long as it does.
    // The other background tasks here follow the same rule.
    [](QPointer<UserProfileScreen> self, QString uid, QString bio, UserProfile kept) -> QCoro::Task<void> {
      try {
        co_await self->state_->saveBio(uid, bio);
      } catch (const std::exception& e) {
        // Logged before the check below, so a failure leaves a trace even when the page has been
        // closed.
        debugError(QStringLiteral("saveBio error: "), e);
        if (!self || !ui::isMounted(self)) co_return;
        self->state_->replaceProfile(kept);
        ui::showSnack(self, QStringLiteral("Failed to save bio: ") + errorText(e));
      }
    }(QPointer<UserProfileScreen>(this), std::move(uid), std::move(bio), std::move(kept));
  }

  void editUsername() {
    const auto& current = state_->profile();
    if (!current) return;
    // Checked before the dialog opens, so that nobody types a name that cannot be accepted.
    if (!canChangeUsername(*current, Clock::instance().now())) {
      ui::showSnack(this, QStringLiteral("You can only change your username twice per month."));
      return;
    }
    const UserProfile profile = *current;
    ui::ModalLayer* layer = ui::showDialog(this, new profileui::ChangeUsernameDialog(profile.username));
    if (!layer) return;
    connect(layer, &ui::ModalLayer::closed, this, [this, profile](const QVariant& result) {
      // Spaces at the ends do not count as a change: " owl7 " against "owl7" stops here. The hook
      // below receives the text as it was typed.
      if (!result.isValid() || result.toString().trimmed() == profile.username.trimmed()) return;
      const auto& change = hooks().changeUsername;
      if (!change) {
        ui::showSnack(this, QStringLiteral("Changing the username is not available yet."));
        return;
      }
      [](QPointer<UserProfileScreen> self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
        // A failed read or write is not caught: it reaches the handler of uncaught errors.
        const std::optional<QString> refusal = co_await task;
        if (!self || !ui::isMounted(self)) co_return;
        // A value is the reason for the refusal, ready to show; no value means success, and the
        // reload fetches the new name.
        if (refusal) {
          ui::showSnack(self, *refusal);
        } else {
          self->state_->reload();
        }
      }(QPointer<UserProfileScreen>(this), change(profile, result.toString()));
    });
  }

  void openScoreSheet() {
    const auto& current = state_->profile();
    if (!current) return;
    if (const auto& open = hooks().openScoreSheet) {
      open(this, *current, state_->dayTotals());
    } else {
      ui::showSnack(this, QStringLiteral("The score breakdown is not available yet."));
    }
  }

  void openProfileMascotSheet() {
    const auto& current = state_->profile();
    const auto user = state_->signedInUser();
    AppContext* context = app_;
    if (!current || !user || !context) return;
    MascotProvider& mascot = context->mascot();
    // Seven tenths of the window's height, cut to whole pixels: 901 gives 630.
    auto* sheet = new profileui::ChangeProfileMascotSheet(ownedPacks(mascot), *current, colors(),
                                                          int(window()->height() * 0.7));
    ui::LayerOptions options;
    options.maxHeightFraction = 0.95;
    if (!ui::showBottomSheet(this, sheet, options)) return;
    const QString uid = user->uid;
    // The id is copied when the sheet opens, so a pose chosen later is still saved for that user.
    connect(sheet, &profileui::ChangeProfileMascotSheet::poseChosen, this,
            [this, sheet, uid](const MascotPack& pack, const QString& image) {
              ui::hapticMediumImpact();
              // The sheet closes before the save starts; progress and outcome appear as snacks on
              // the page.
              ui::closeEnclosingLayer(sheet);
              ui::showSnack(this, QStringLiteral("Updating profile orvie..."), 1000);
              setMascotInBackground(uid, pack, image);
            });
  }

  void setMascotInBackground(QString uid, MascotPack pack, QString image) {
    [](QPointer<UserProfileScreen> self, AppContext* context, QString uid, MascotPack pack,
       QString image) -> QCoro::Task<void> {
      try {
        // Thrown inside the try, so a missing context ends in the same failure message as a failed
        // write.
        if (!context) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
        co_await self->state_->setMascot(context->mascot(), uid, pack, image);
        // Needs the context and not the page, so it comes before the check of self: the hook hears
        // of the change even if the page was closed meanwhile.
        if (const auto& changed = context->profileHooks().mascotChanged) changed(image);
      } catch (const std::exception& e) {
        if (self && ui::isMounted(self)) ui::showSnack(self, QStringLiteral("Failed to update Orvie: ") + errorText(e));
        co_return;
      }
      if (!self || !ui::isMounted(self)) co_return;
      ui::showSnack(self, QStringLiteral("Profile Orvie updated!"));
      // Fetches the profile again, as the new picture was not put into the shown one beforehand.
      self->state_->reload();
    }(QPointer<UserProfileScreen>(this), app_, std::move(uid), std::move(pack), std::move(image));
  }

  void showEnlargedMascot() {
    if (const auto& current = state_->profile()) profileui::showEnlargedMascot(this, profileAvatarImage(*current));
  }

  void reportUserFromProfile() {
    const auto& current = state_->profile();
    if (!current) return;
    const QString name = current->profileDisplayName();
    const QString target = state_->targetUid();
    ui::ModalLayer* layer = ui::showDialog(this, new profileui::ReportUserDialog(name));
    if (!layer) return;
    // The outcome shows even when the profile has been closed meanwhile: on the window.
    QPointer<QWidget> window = this->window();
    connect(layer, &ui::ModalLayer::closed, this, [this, window, name, target](const QVariant& result) {
      // An invalid QVariant turns into an empty string, so closing the dialog and giving no reason
      // are handled alike.
      const QString reason = result.toString();
      if (reason.isEmpty()) return;
      // The hook is passed by value as well: the frame then holds its own copy of the function,
      // whose captures the running report may still use.
      [](std::function<QCoro::Task<void>(QString, QString, QString)> report, QPointer<QWidget> window, QString target,
         QString name, QString reason) -> QCoro::Task<void> {
        QString message;
        try {
          if (!report) throw AppError(QStringLiteral("Reporting users is not available yet."), QStringLiteral("unavailable"));
          co_await report(target, name, reason);
          message = QStringLiteral("Report submitted. Thank you.");
        } catch (const std::exception& e) {
          // Failure and success both end up in message, so one place below shows the outcome.
          message = withoutExceptionPrefix(errorText(e));
        }
        if (window) ui::showSnack(window, message);
      }(hooks().reportUser, window, target, name, reason);
    });
  }

  void copyProfileUid() {
    const QString uid = state_->targetUid();
    QGuiApplication::clipboard()->setText(uid);
    ui::showSnack(this, QStringLiteral("UID copied: ") + uid);
  }

  void requestBuddyFromProfile(const QString& uid) {
    if (const auto& request = hooks().requestBuddy) {
      request(this, uid);
      return;
    }
    ui::showSnack(this, QStringLiteral("Study buddy requests are not available yet."));
  }

  void checkAdmin() {
    // Nobody signed in means no token to read a claim from.
    if (!state_->signedInUser()) return;
    [](QPointer<UserProfileScreen> self, ProfileScreenState* state) -> QCoro::Task<void> {
      bool admin = false;
      try {
        admin = co_await state->hasAdminClaim();
      } catch (const std::exception& e) {
        // A failed check counts as not being an admin; the page goes on without the copy button
        // and shows no message.
        debugError(QStringLiteral("profile admin check error: "), e);
      }
      // Rebuilding is worth it only when the flag really changes, since it replaces the whole
      // view.
      if (!self || !admin || self->isAdmin_) co_return;
      self->isAdmin_ = true;
      self->rebuild();
    }(QPointer<UserProfileScreen>(this), state_);
  }

  // May be null; whoever uses it has to check.
  AppContext* app_;
  ProfileScreenState* state_;
  // The widget now in the layout, which setView() replaces.
  QWidget* view_ = nullptr;
  // The same widget as view_ while a profile is shown, and null for the loading and failure views.
  ui::CollapsingHeaderView* content_ = nullptr;
  // Belongs to the current view, like liveDot_; neither is deleted through these pointers.
  profileui::ProfileAvatar* avatar_ = nullptr;
  profileui::LiveDot* liveDot_ = nullptr;
  QVariantAnimation* spin_;
  QVariantAnimation* pulse_;
  QVariantAnimation* reveal_;
  RevealLayer* revealLayer_;
  // Goes from false to true at most once and is not taken back while the page lives.
  bool isAdmin_ = false;
};

}  // namespace

// The widget comes without a parent, so the caller has to take ownership of it or place it in a
// widget that does.
QWidget* createUserProfileScreen(AppContext* app, const QString& uid) {
  return new UserProfileScreen(app, uid, std::nullopt);
}

// The uid stays empty here, and the constructor takes the id from the participant for the "uid"
// property.
QWidget* createUserProfileScreen(AppContext* app, const ProfileParticipant& participant) {
  return new UserProfileScreen(app, QString(), participant);
}

}  // namespace orv
