/*
 * Builds the content of the settings drawer once and then keeps it in step with the holders. The
 * constructor makes the model and the ring animation, build() lays out the header and cards, and
 * refresh() copies values from the model, timer, theme and mascot holders into them. Taps go the
 * other way: a callback calls the model or opens a page, and the model's changed signal leads back
 * to refresh(). Pages go to the window's navigator, outside the drawer's layer. The drawer can
 * close while a coroutine waits, so each checks a guard or a QPointer before it touches a widget
 * again.
 */
#include "settings/ui/SettingsScreen.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "account/ui/UserProfileScreen.h"
#include "admin/ui/AdminPanelScreen.h"
#include "admin/ui/HelpSupportScreen.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/StudyBuddyScreen.h"
#include "common/Diagnostics.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SystemUi.h"
#include "common/ui/ThemeProvider.h"
#include "notifications/ui/NotificationInboxScreen.h"
#include "progression/MascotPack.h"
#include "progression/MascotProvider.h"
#include "progression/ui/MascotStoreScreen.h"
#include "settings/SettingsModel.h"
#include "settings/ui/RoomStylePicker.h"
#include "settings/ui/SettingsDialogs.h"
#include "settings/ui/SettingsProfileHeader.h"
#include "settings/ui/SettingsTiles.h"
#include "settings/ui/TimerSettingsSection.h"
#include "timer/DisplaySettings.h"
#include "timer/TimerProvider.h"

namespace orv {

using ui::withAlpha;

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRose(0xFF, 0x6E, 0x7F);
const QColor kIndigo(0x9F, 0xA8, 0xDA);
constexpr qreal kBackdropSigma = 42;
// Length of one sweep from 0 to 1; there and back takes twice as long, 8000 ms.
constexpr int kRingPeriodMs = 4000;

// The navigator of the window that holds widget (the drawer lies outside the routes).
Navigator* windowNavigator(QWidget* widget) {
  if (!widget) return nullptr;
  // The first lookup serves a widget inside a route. The drawer is an overlay, so for it the
  // search falls back to a Navigator below the window. A window without one gives null, which
  // callers have to check.
  if (Navigator* nav = Navigator::of(widget)) return nav;
  return widget->window()->findChild<Navigator*>();
}

void showSyncResult(QWidget* context, const CloudSyncReport& report) {
  ui::SnackMessage* snack = ui::showSnack(context, report.message());
  if (!snack) return;
  if (report.ok())
    snack->setColors(palette::green, Qt::white, 600);
  else
    snack->setColors(QColor(0xB7, 0x1C, 0x1C), Qt::white, 600);
}

}  // namespace

QWidget* createSettingsScreen(AppContext& app) {
  return new SettingsScreen(app.timer(), app.display(), app.theme(), &app.mascot(), app.services().auth,
                            app.services().store, &app);
}

ui::ModalLayer* openSettingsDrawer(AppContext& app, QWidget* context) {
  ui::LayerOptions options;
  options.drawerWidth = SettingsScreen::kDrawerWidth;
  return ui::openDrawer(context, createSettingsScreen(app), false, options);
}

// The order of the body matters: build() creates the widgets that the ring's slot and refresh()
// write to, so it runs before the animation starts and before the holders are connected. The model
// is a child of the screen and ends with it.
SettingsScreen::SettingsScreen(TimerProvider& timer, DisplaySettings& display, ThemeProvider& theme,
                               MascotProvider* mascot,
                               auth::AuthService* auth, cloud::DocumentStore* store, AppContext* app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      timer_(timer),
      display_(display),
      theme_(theme),
      mascot_(mascot),
      model_(new SettingsModel(timer, auth, store, this)),
      ring_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("settingsScreen"));
  // The corners cut off in paintEvent() stay see-through only when the widget has no opaque
  // background of its own.
  setAttribute(Qt::WA_TranslucentBackground);
  // The ring turns 0 -> 1 in 4 s and back, endlessly.
  ring_->setStartValue(0.0);
  ring_->setEndValue(1.0);
  ring_->setDuration(kRingPeriodMs);
  connect(ring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    glow_->setT(t);
    if (header_) header_->setTurn(t);
  });
  // Turning round at each end makes the phase run 0, 1, 0 without a jump. A backward start()
  // begins at the end value, so the restart picks up where the sweep stopped.
  connect(ring_, &QVariantAnimation::finished, this, [this] {
    ring_->setDirection(ring_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                          : QAbstractAnimation::Forward);
    ring_->start();
  });
  build();
  ring_->start();
  connect(model_, &SettingsModel::changed, this, &SettingsScreen::refresh);
  connect(&timer_, &TimerProvider::dayFiguresChanged, this, &SettingsScreen::refresh);
  connect(&display_, &DisplaySettings::changed, this, &SettingsScreen::refresh);
  connect(&theme_, &ThemeProvider::changed, this, &SettingsScreen::refresh);
  if (mascot_) connect(mascot_, &MascotProvider::changed, this, &SettingsScreen::refresh);
  // The buddy row's badge follows the app's buddy holder when one was created
  // (the timer page's panel creates it); without one the drawer counts the
  // pending requests itself.
  if (PartnerProvider* partner = app_ ? app_->partnerIfCreated() : nullptr) connect(partner, &PartnerProvider::changed, this, &SettingsScreen::refresh);
  // Fills the widgets from what is known now. The load starts after the connections, so a changed
  // signal raised by it reaches refresh().
  refresh();
  runUnawaited(model_->loadSettingsProfile(), QStringLiteral("loadSettingsProfile failed: "));
}

// stop() does not emit finished, so the slot that would start the ring again is not run during
// destruction.
SettingsScreen::~SettingsScreen() { ring_->stop(); }

double SettingsScreen::ringValue() const { return ring_->currentValue().toDouble(); }

void SettingsScreen::build() {
  glow_ = new SettingsGlowBlob(this);
  // The 260 px blob sticks out past the top left corner: its centre lies at (70, 50), and 200 x
  // 180 px of it are inside the screen.
  glow_->move(-60, -80);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("settingsList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // dragged or wheeled
  // The viewport and the list must not paint a background, or they would cover the gradient and
  // the glow behind them.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  ui::enableDragScrolling(scroll_);
  auto* list = new QWidget;
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // 1. The profile header.
  SettingsProfileHeader::Actions actions;
  actions.avatar = [this] { openMascotChooser(); };
  actions.editName = [this] {
    if (model_->isSignedIn()) showDisplayNameDialog(this, *model_);
  };
  actions.emailLongPress = [this] { runUnawaited(runAdminBootstrap(), QStringLiteral("runAdminBootstrap failed: ")); };
  actions.viewProfile = [this] {
    ui::closeEnclosingLayer(this);
    // Pushed only when a user is still signed in after the drawer closed.
    if (const auto user = model_->currentUser())
      if (Navigator* nav = windowNavigator(this)) nav->push(createUserProfileScreen(app_, user->uid), QStringLiteral("UserProfileScreen"));
  };
  actions.studyBuddy = [this] { closeAndPush(createStudyBuddyScreen(app_), QStringLiteral("StudyBuddyScreen")); };
  actions.store = [this] {
    if (app_) closeAndPush(createMascotStoreScreen(*app_), QStringLiteral("MascotStoreScreen"));
  };
  header_ = new SettingsProfileHeader(actions, list);
  col->addWidget(header_);

  // 2. Room style.
  col->addWidget(makeSectionHeader(QStringLiteral("ROOM STYLE"), list));
  col->addWidget(new RoomStylePicker(theme_, list));

  // 3. Timer settings.
  col->addWidget(makeSectionHeader(QStringLiteral("TIMER SETTINGS"), list));
  timerSection_ = new TimerSettingsSection(*model_, display_, theme_, list);
  col->addWidget(timerSection_);

  // 4. Study tools, once the profile has arrived.
  studyToolsHeader_ = makeSectionHeader(QStringLiteral("STUDY TOOLS"), list);
  studyToolsHeader_->setObjectName(QStringLiteral("studyToolsHeader"));
  col->addWidget(studyToolsHeader_);
  studyToolsCard_ = new SettingsCard(list);
  // The switch does not turn by itself: a tap hands the wanted value to the model, and refresh()
  // sets the switch to what the model then reports.
  gtTile_ = new SettingsSwitchTile(SettingsGlyph::Grade, kIndigo, QStringLiteral("GT Review System"),
                                   QStringLiteral("Track your Grand Test recall errors"), false,
                                   [this](bool v) { model_->setGtSwitch(v); }, true);
  gtTile_->setObjectName(QStringLiteral("gtReviewTile"));
  studyToolsCard_->addRow(gtTile_);
  col->addWidget(studyToolsCard_);

  // 5. Help and support.
  col->addWidget(makeSectionHeader(QStringLiteral("HELP & SUPPORT"), list));
  auto* help = new SettingsCard(list);
  auto* inbox = new SettingsActionTile(SettingsGlyph::Bell, palette::amber, QStringLiteral("Notifications"),
                                       QStringLiteral("Updates & replies"), [this] {
                                         const SupportThreadScreenFactory threads =
                                             app_ ? app_->supportThreadScreen() : SupportThreadScreenFactory();
                                         closeAndPush(new NotificationInboxScreen(model_->store(), model_->auth(), nullptr, threads),
                                                      QStringLiteral("NotificationInboxScreen"));
                                       });
  inbox->setObjectName(QStringLiteral("notificationsTile"));
  helpTile_ = new SettingsActionTile(SettingsGlyph::Help, palette::lightBlue300, QStringLiteral("Help & Support"),
                                     QStringLiteral("Report a bug or send feedback"), [this] {
                                       closeAndPush(createHelpSupportScreen(model_->adminDeps(), QStringLiteral("bug")),
                                                    QStringLiteral("HelpSupportScreen"));
                                     });
  helpTile_->setObjectName(QStringLiteral("helpSupportTile"));
  // Marked last for good, since it ends the card whenever it shows. While it is hidden, refresh()
  // marks the help row last instead, so the card does not end in a separator.
  adminTile_ = new SettingsActionTile(SettingsGlyph::Shield, kRose, QStringLiteral("Admin Panel"),
                                      QStringLiteral("Moderate reports, users & rooms"), [this] {
                                        closeAndPush(createAdminPanelScreen(model_->adminDeps()), QStringLiteral("AdminPanelScreen"));
                                      }, true);
  adminTile_->setObjectName(QStringLiteral("adminPanelTile"));
  help->addRow(inbox);
  help->addRow(helpTile_);
  help->addRow(adminTile_);
  col->addWidget(help);

  // 6. Account.
  col->addWidget(makeSectionHeader(QStringLiteral("ACCOUNT"), list));
  auto* account = new SettingsCard(list);
  // The empty callback leaves out the chevron and makes the row ignore taps. This row and Delete
  // Account are both marked last, as refresh() shows either the guest row or the account rows.
  guestTile_ = new SettingsActionTile(SettingsGlyph::Person, kGrey, QStringLiteral("Not signed in"),
                                      QStringLiteral("Progress saves locally only"), {}, true);
  guestTile_->setObjectName(QStringLiteral("notSignedInTile"));
  auto* sync = new SettingsActionTile(SettingsGlyph::CloudSync, palette::green, QStringLiteral("Force Cloud Sync"),
                                      QStringLiteral("Upload local data to cloud"), [this] {
                                        runUnawaited(forceCloudSync(), QStringLiteral("forceCloudSync failed: "));
                                      });
  sync->setObjectName(QStringLiteral("forceSyncTile"));
  auto* logout = new SettingsActionTile(SettingsGlyph::Logout, palette::orange, QStringLiteral("Log Out"), QString(),
                                        [this] { logOut(); });
  logout->setObjectName(QStringLiteral("logOutTile"));
  auto* remove = new SettingsActionTile(SettingsGlyph::Delete, palette::red, QStringLiteral("Delete Account"),
                                        QStringLiteral("Permanently remove all data"),
                                        [this] { confirmDeleteAccount(); }, true);
  remove->setObjectName(QStringLiteral("deleteAccountTile"));
  accountTiles_ = {sync, logout, remove};
  account->addRow(guestTile_);
  for (auto* t : accountTiles_) account->addRow(t);
  col->addWidget(account);

  // 7. Room to scroll the last card above the window's edge.
  col->addSpacing(120);
  col->addStretch(1);
  scroll_->setWidget(list);
  glow_->lower();
}

// Runs for a change in any holder, so it only sets values and visibility and builds no rows.
// Calling it again is cheap: SettingsSwitch and SettingsGlowBlob, for example, return early for a
// value they already have.
void SettingsScreen::refresh() {
  const RoomStyle& style = theme_.selectedStyle();
  const RoomStyleAccent& accent = theme_.currentAccent();
  const bool signedIn = model_->isSignedIn();

  SettingsProfileHeader::State s;
  s.signedIn = signedIn;
  s.name = model_->headerName();
  s.email = model_->email();
  // Without a live mascot holder, or when the equipped id matches no pack, the default pack is
  // used. The lambda returns a copy, so nothing here points into the lookup's result.
  const MascotPack pack = [&] {
    if (mascot_)
      if (auto found = mascot_->packById(mascot_->equippedId())) return *found;
    return defaultPack();
  }();
  s.mascotImage = pack.imageForPose(OrvyPose::normal);
  s.coins = QString::number(timer_.ledger().synapseBalance());
  s.streak = QString::number(timer_.streak());
  const PartnerProvider* partner = app_ ? app_->partnerIfCreated() : nullptr;
  s.pendingBuddyRequests = partner ? partner->pendingBuddyRequestCount() : model_->pendingBuddyRequestCount();
  s.accent = accent.color;
  s.secondary = accent.secondaryColor;
  s.text = style.textColor;
  header_->setState(s);
  glow_->setColor(accent.secondaryColor);

  timerSection_->refresh();

  // Needs both a signed-in user and a loaded profile; while either is missing, the heading and its
  // card hide together.
  const bool tools = signedIn && model_->profileLoaded();
  studyToolsHeader_->setVisible(tools);
  studyToolsCard_->setVisible(tools);
  gtTile_->setValue(model_->gtReviewEnabled());
  gtTile_->setAccent(accent.color, accent.secondaryColor);

  adminTile_->setVisible(model_->isAdmin());
  helpTile_->setLast(!model_->isAdmin());

  guestTile_->setVisible(!signedIn);
  for (auto* t : accountTiles_) t->setVisible(signedIn);
  // paintEvent() takes its gradient from the selected style, so a theme change has to repaint the
  // screen itself, not just its children.
  update();
}

void SettingsScreen::resizeEvent(QResizeEvent*) { scroll_->setGeometry(rect()); }

void SettingsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Rounded trailing corners (top right and bottom right).
  const QRectF r(rect());
  QPainterPath clip;
  // The rectangle starts 28 px left of the widget, so its left corners are rounded out of sight:
  // at a width of 318 it spans -28 to 318 and the left curves end at x = 0. Only the right corners
  // show.
  clip.addRoundedRect(r.adjusted(-28, 0, 0, 0), 28, 28);
  p.setClipPath(clip.intersected([&] {
    QPainterPath all;
    all.addRect(r);
    return all;
  }()));
  if (ui::ModalLayer* layer = ui::ModalLayer::of(this)) {
    // What lies behind the drawer, blurred (the layer's backdrop, in its coordinates).
    const QImage backdrop = layer->blurredBackdrop(kBackdropSigma);
    // The negated position keeps the picture fixed to the layer. With the drawer 100 px left of
    // the layer's edge, the image is drawn at x = 100 in the drawer, which is x = 0 in the layer.
    if (!backdrop.isNull()) p.drawImage(-mapTo(layer, QPoint(0, 0)), backdrop);
  }
  const RoomStyle& style = theme_.selectedStyle();
  // Reads two colours from the style. At 0.97 to 0.99 opacity only a faint trace of the backdrop
  // comes through.
  p.fillRect(r, ui::diagonalGradient(r, ui::evenStops({withAlpha(style.gradient[0], 0.97),
                                                        withAlpha(style.gradient[1], 0.99)})));
}

// Takes charge of page, which must be allocated with new. The navigator is looked up first, so the
// search does not depend on what closing the layer does to this widget. Without a navigator nobody
// would own the page, so it is deleted.
void SettingsScreen::closeAndPush(QWidget* page, const QString& name) {
  Navigator* nav = windowNavigator(this);
  ui::closeEnclosingLayer(this);
  if (nav)
    nav->push(page, name);
  else
    page->deleteLater();
}

void SettingsScreen::openMascotChooser() {
  const auto user = model_->currentUser();
  // A tap on the avatar does nothing for a guest or without a mascot holder. The QPointer also
  // reads null once the holder is destroyed.
  if (!user || !mascot_) return;
  showMascotChooser(this, *mascot_, user->uid, theme_.currentAccent(), [this] {
    // The store covers the routes; the drawer's overlay would lie above it, so it closes.
    if (app_) closeAndPush(createMascotStoreScreen(*app_), QStringLiteral("MascotStoreScreen"));
  });
}

QCoro::Task<void> SettingsScreen::forceCloudSync() {
  ui::hapticMediumImpact();
  ui::showSnack(this, QStringLiteral("Syncing data to cloud…"));
  ui::ScreenGuard guard(this);
  QPointer<SettingsModel> model(model_);
  const CloudSyncReport report = co_await model->forceCloudSync();
  // The drawer can be closed during the wait. The guard then ends the coroutine before it uses
  // this, and the result is not shown.
  if (!guard) co_return;
  showSyncResult(this, report);
}

QCoro::Task<void> SettingsScreen::runAdminBootstrap() {
  // The messages go to the window found now, also when the drawer closes meanwhile.
  QPointer<QWidget> window(this->window());
  const std::optional<QString> message = co_await model_->runAdminBootstrap();
  // No message means there is nothing to tell the user. Only the window pointer is used after the
  // wait, so the screen may be gone by then.
  if (message && window) ui::showSnack(window, *message);
}

void SettingsScreen::logOut() {
  // Log out before closing: the screen owns the model, and closing the layer may be the end of
  // both.
  model_->logOut();
  ui::closeEnclosingLayer(this);
}

void SettingsScreen::confirmDeleteAccount() {
  // The dialog's callback can run after the drawer has gone, so it holds a QPointer instead of a
  // plain this.
  QPointer<SettingsScreen> self(this);
  showDeleteAccountDialog(this, [self] {
    if (self) runUnawaited(self->deleteAccount(), QStringLiteral("deleteAccount failed: "));
  });
}

QCoro::Task<void> SettingsScreen::deleteAccount() {
  ui::ScreenGuard guard(this);
  // On a standard exception the drawer stays open and shows the error, so the user can try again.
  // Only a successful deletion reaches the close at the end.
  try {
    co_await model_->deleteAccount();
  } catch (const std::exception& e) {
    if (guard)
      ui::showSnack(this, QStringLiteral("Delete failed: ") + errorText(e) + QStringLiteral(" (re-login may be required)"));
    co_return;
  }
  if (guard) ui::closeEnclosingLayer(this);
}

}  // namespace orv
