#pragma once
// The settings screen, shown as the timer page's side drawer: the profile
// header (mascot, name, e-mail, coins, streak), the room style, the timer
// settings, the grand-test switch, help and support, and the account actions.
// Its state lives as long as one opening of the drawer.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QVariantAnimation;

namespace orv {

namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}
namespace ui {
class ModalLayer;
}

class AppContext;
class MascotProvider;
class SettingsActionTile;
class SettingsCard;
class SettingsGlowBlob;
class SettingsModel;
class SettingsProfileHeader;
class SettingsSwitchTile;
class ThemeProvider;
class DisplaySettings;
class TimerProvider;
class TimerSettingsSection;

// The drawer content on the holders of app.
QWidget* createSettingsScreen(AppContext& app);
// Opens the settings of app as the left drawer (318 px) over context's window.
ui::ModalLayer* openSettingsDrawer(AppContext& app, QWidget* context);

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDrawerWidth = 318;

  // mascot may be null (no mascot chooser, the default pack is shown); auth and
  // store are null when there is none (createSettingsScreen passes the app's).
  // app: the registration whose buddy, profile and store screens the drawer
  // opens (none: a placeholder for the buddy, no store, a profile that reads nothing).
  SettingsScreen(TimerProvider& timer, DisplaySettings& display, ThemeProvider& theme, MascotProvider* mascot,
                 auth::AuthService* auth = nullptr, cloud::DocumentStore* store = nullptr, AppContext* app = nullptr,
                 QWidget* parent = nullptr);
  ~SettingsScreen() override;

  SettingsModel& model() const { return *model_; }
  TimerSettingsSection* timerSection() const { return timerSection_; }
  SettingsProfileHeader* header() const { return header_; }
  // The ring's phase (0..1, back and forth every 4 s).
  double ringValue() const;

  // The account actions (also what their tiles run).
  QCoro::Task<void> forceCloudSync();
  QCoro::Task<void> runAdminBootstrap();
  void confirmDeleteAccount();
  void logOut();
  // Closes the drawer and pushes page over the window's routes.
  void closeAndPush(QWidget* page, const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void refresh();
  QCoro::Task<void> deleteAccount();
  void openMascotChooser();

  AppContext* app_;
  TimerProvider& timer_;
  DisplaySettings& display_;
  ThemeProvider& theme_;
  QPointer<MascotProvider> mascot_;
  SettingsModel* model_;
  QVariantAnimation* ring_;
  SettingsGlowBlob* glow_;
  QScrollArea* scroll_;
  SettingsProfileHeader* header_ = nullptr;
  TimerSettingsSection* timerSection_ = nullptr;
  QWidget* studyToolsHeader_ = nullptr;
  SettingsCard* studyToolsCard_ = nullptr;
  SettingsSwitchTile* gtTile_ = nullptr;
  SettingsActionTile* helpTile_ = nullptr;
  SettingsActionTile* adminTile_ = nullptr;
  SettingsActionTile* guestTile_ = nullptr;
  QList<SettingsActionTile*> accountTiles_;
};

}  // namespace orv
