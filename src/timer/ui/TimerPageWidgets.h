#pragma once
// The widgets of the timer page: its header bar, the date header with the
// streak chip, the subject picker, the Start/Stop button, today's card and
// the small dialogs (streak rules, no due cards). Internal to the page.
#include <QColor>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "common/ui/Paint.h"
#include "notifications/ui/SupportThreadLink.h"

class QHBoxLayout;

namespace orv {

class NotificationBell;
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}

// The page's glow pulse: 2 s forward and 2 s back in this many steps each way.
// The button and the mascot card are drawn once per step and cached; fewer
// steps mean fewer repaints of a large part of the page.
inline constexpr int kTimerPulseSteps = 16;
inline constexpr int kTimerPulseHalfMs = 2000;
inline constexpr int kTimerPulseFrameMs = kTimerPulseHalfMs / kTimerPulseSteps;

// Icons of the page, drawn with the painter.
enum class PageIcon { Menu, Trend, Planner, Standby, Play, Stop, DropDown, Checklist };
void paintPageIcon(QPainter& p, PageIcon icon, const QRectF& box, const QColor& color);

// A round icon button with an optional tooltip.
class PageIconButton : public QWidget {
 public:
  PageIconButton(PageIcon icon, const QString& tooltip, QWidget* parent);
  std::function<void()> onClicked;
  void click() {
    if (onClicked) onClicked();
  }
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  PageIcon icon_;
  bool hover_ = false;
};

// "Orvane Timer", centred, with the menu button on the left and the four
// actions on the right; in the quiet state (running, immersive) only the title.
class TimerPageHeader : public QWidget {
 public:
  // store and auth: what the inbox bell reads (none: no inbox); threads: what
  // the inbox's support ticket cards open.
  TimerPageHeader(cloud::DocumentStore* store, auth::AuthService* auth, SupportThreadScreenFactory threads,
                  QWidget* parent);
  void setQuiet(bool quiet);
  bool quiet() const { return quiet_; }
  PageIconButton* menu() const { return menu_; }
  PageIconButton* trend() const { return trend_; }
  PageIconButton* planner() const { return planner_; }
  PageIconButton* standby() const { return standby_; }
  NotificationBell* bell() const { return bell_; }
  QSize sizeHint() const override { return {600, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  PageIconButton* menu_;
  NotificationBell* bell_;
  PageIconButton* trend_;
  PageIconButton* planner_;
  PageIconButton* standby_;
  bool quiet_ = false;
};

// The weekday (upper case, accent) with the streak chip, and the date under it.
class DateHeader : public QWidget {
 public:
  explicit DateHeader(QWidget* parent);
  void setValues(const QDate& date, int streak, bool chipShown);
  bool chipShown() const { return chip_; }
  QRect chipRect() const;
  std::function<void()> onChipClicked;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  QString weekday_;
  QString date_;
  int streak_ = 0;
  bool chip_ = false;
};

// The pill with the active subject (dot or MCQ icon, name, drop-down arrow).
class SubjectPicker : public QWidget {
 public:
  explicit SubjectPicker(QWidget* parent);
  void setSubject(const QString& name, const QColor& dot, bool mcqIcon);
  QString label() const { return name_; }
  std::function<void()> onClicked;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString name_;
  QColor dot_;
  bool mcq_ = false;
};

// The 80 by 80 circle in a 100-high slot; its glow follows the page's pulse.
class StartStopButton : public QWidget {
 public:
  explicit StartStopButton(QWidget* parent);
  void setRunning(bool running);
  bool running() const { return running_; }
  void setPulse(double pulse);
  std::function<void()> onClicked;
  QSize sizeHint() const override { return {kSlot, kSlot}; }
  static constexpr int kSlot = 100;
  // The widget reaches this far beyond its slot, so the glow is not cut off.
  static constexpr QMargins kGlowMargins{48, 48, 48, 48};

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QRectF circle() const;
  const ui::TrimmedPixmap& glow(int step);
  bool running_ = false;
  double pulse_ = 0;
  ui::SteppedPictures glows_;
  QString glowKey_;
};

// Today, Longest, Streak and the 24 hour bars; at most 380 wide.
class TodayCard : public QWidget {
 public:
  explicit TodayCard(QWidget* parent);
  void setValues(qint64 today, qint64 longest, int streak, const QList<qint64>& hourly);
  QStringList figureTexts() const;
  QSize sizeHint() const override { return {380, 150}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap frame_;
  qint64 today_ = -1;
  qint64 longest_ = -1;
  int streak_ = -1;
  QList<qint64> hourly_;
};

// A dialog with a title, a text and one button that closes it.
QWidget* makeInfoDialog(const QString& objectName, const QString& title, const QString& text, const QString& button);

}  // namespace orv
