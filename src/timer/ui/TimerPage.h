#pragma once
// The timer page, the first page of the home shell: the weekday, date and
// streak, the subject picker, the mascot card, the clock and one circular
// Start/Stop button. Its header ("Orvane Timer") leads to the inbox, the
// statistics, the planner and the focus view, and its menu button opens the
// settings drawer; while the timer runs in immersive mode the header shows
// only the title. Wide bodies (at least 640 wide and wider than high) get two
// columns, from 1080 wide with today's card; narrow ones a single column.
//
// The page owns no data: it shows the timer, the study log and the room
// style, and every action is a call into them.
#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/ui/BackgroundCells.h"
#include "timer/ui/RecallActivity.h"

class QScrollArea;
class QVariantAnimation;

namespace orv {

class AppContext;
class DateHeader;
class NotificationBell;
class StartStopButton;
class SubjectPicker;
class TimerClock;
class TimerMascotArea;
class TimerPageBody;
class TimerPageHeader;
class TimerProvider;
class TodayCard;
class DisplaySettings;
class StudyDataProvider;
namespace timerpage {
enum class PageLayout;
}

// What the page reaches of the folders above the timer: the screens its header
// opens, the flash-card activity and the buddy panel. The composition root
// fills them in the registration (AppContext::timerPageHooks()); an unset hook
// leaves its button without action.
struct TimerPageHooks {
  std::function<void(QWidget* context)> openSettingsDrawer;  // the menu button
  std::function<QWidget*()> createPlannerScreen;             // pushed as "PlannerScreen"
  timerpage::RecallActivity recall;
  timerpage::BuddyPanelFactory buddyPanel;
};

class TimerPage : public QWidget {
  Q_OBJECT
 public:
  // The page shows and drives the holders of app.
  explicit TimerPage(AppContext& app, QWidget* parent = nullptr);
  ~TimerPage() override;

  // The actions of the Start/Stop button.
  void start();
  void stop();
  // The button's action for the running flag at the last update.
  void startOrStop();
  void openStreakRules();

  timerpage::PageLayout layout() const;
  bool headerActionsShown() const;
  bool streakChipShown() const;
  bool todayCardShown() const;
  double pulse() const { return pulse_; }
  std::optional<QDateTime> lastStopTime() const { return lastStopTime_; }
  double glowOpacity() const { return glowOpacity_; }

  // Whether the flash-card activity has due cards (the hooks' recall activity).
  bool hasDueCards() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void onTimerChanged();
  void refresh();
  void refreshTheme();
  void stepPulse();
  void animateGlow(bool running);
  ui::BackgroundCells& background();
  ui::BackgroundCells::Painter backgroundPainter() const;

  AppContext& app_;
  TimerProvider* timer_ = nullptr;
  DisplaySettings* display_ = nullptr;
  StudyDataProvider* study_ = nullptr;
  TimerPageHeader* header_;
  QScrollArea* scroll_;
  TimerPageBody* body_;
  DateHeader* date_;
  SubjectPicker* picker_;
  TimerMascotArea* mascot_;
  TimerClock* clock_;
  StartStopButton* button_;
  TodayCard* today_;

  bool wasRunning_ = false;
  bool listening_ = false;
  std::optional<QDateTime> lastStopTime_;
  double pulse_ = 0;
  qint64 pulseOriginMs_ = 0;
  class QTimer* pulseTimer_;
  // Background: the glow's strength and height follow the running flag.
  double glowOpacity_ = 0.04;
  double glowTop_ = 0.20;
  QVariantAnimation* glowAnim_;
  QVariantAnimation* styleFade_;
  struct BackgroundKey {
    QSize size;
    QRgb from = 0, to = 0, glow = 0;
    double glowTop = 0, glowOpacity = 0;
    qreal dpr = 0;
    bool operator==(const BackgroundKey&) const = default;
  };
  ui::BackgroundCells bg_;
  ui::BackgroundCells bgPrevious_;
  BackgroundKey bgKey_;
  qint64 bgSweptMs_ = 0;
  double styleFadeT_ = 1;
  bool painted_ = false;
};

}  // namespace orv
