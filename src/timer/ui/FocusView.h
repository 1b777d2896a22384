#pragma once
// The full-screen focus view ("Standby mode"), opened as a full-screen dialog
// route over the timer page: black, with the segment's elapsed time in rolling
// digits, the activity, the mascot in the pose of the run, today's hourly bars
// and one Start/Pause button. A tap anywhere else (or the back action) closes it.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QScrollArea;

namespace orv {

namespace ui {
class RollingCounter;
}
class AppContext;
class ClockTimer;
class MascotPicture;

void openFocusView(AppContext& app, QWidget* context);

// The view's own colour: labels, bars, colons and the button.
inline constexpr unsigned kFocusLavender = 0xFFB794F6;

// The activity label: the active subject's name, else the timer's task label,
// else "STUDYING"; upper-cased.
QString focusActivityText(const QString& activeSubjectName, const QString& taskLabel);
// Height of one hourly bar of t seconds in an area of height h, the largest
// hour being m (at least 1): 3 for an empty hour, else (t / m) × (h − 4) kept
// within 3 ... h.
double focusBarHeight(qint64 t, qint64 m, double h);
// The day's studied time under the bars: "45m", "2h 5m".
QString focusStudiedText(qint64 totalSeconds);

class FocusDigits;
class FocusSubjectLabel;
class FocusHourlyBars;
class FocusStartPauseButton;
class FocusMascot;

class FocusView : public QWidget {
  Q_OBJECT
 public:
  // Shows and starts or pauses the timer of app, with its study data and mascots.
  explicit FocusView(AppContext& app, QWidget* parent = nullptr);
  ~FocusView() override;

  bool isLandscape() const { return landscape_; }
  FocusDigits* digits() const { return digits_; }
  FocusSubjectLabel* label() const { return label_; }
  FocusHourlyBars* bars() const { return bars_; }
  FocusStartPauseButton* button() const { return button_; }
  FocusMascot* mascot() const { return mascot_; }

  // Reads the timer, study-data and mascot holders again.
  void refresh();

 Q_SIGNALS:
  // A tap outside the button: the view asks to be closed.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void arrange(bool landscape);
  void noteTap(QEvent* event);
  AppContext& app_;
  QScrollArea* scroll_;
  FocusDigits* digits_;
  FocusSubjectLabel* label_;
  FocusMascot* mascot_;
  FocusHourlyBars* bars_;
  FocusStartPauseButton* button_;
  std::unique_ptr<ClockTimer> tick_;
  bool landscape_ = false;
  bool arranged_ = false;
  QPointF pressAt_;
  bool pressed_ = false;
};

// ---- the parts, for the view and its tests ----

class FocusDigits : public QWidget {
  Q_OBJECT
 public:
  explicit FocusDigits(QWidget* parent = nullptr);
  void setSeconds(qint64 seconds);
  void setDigitSize(double size);
  double digitSize() const { return size_; }
  // The size in use after fitting into the width (never above digitSize).
  double fittedSize() const { return fitted_; }
  // "00 : 10 : 00" as shown (target values, not mid-roll).
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  double naturalWidth(double size) const;
  QList<ui::RollingCounter*> counters_;
  double size_ = 64;
  double fitted_ = 64;
};

class FocusSubjectLabel : public QWidget {
  Q_OBJECT
 public:
  explicit FocusSubjectLabel(QWidget* parent = nullptr);
  void setState(const QString& text, bool running);
  QString text() const { return text_; }
  bool isRunning() const { return running_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool running_ = false;
};

class FocusMascot : public QWidget {
  Q_OBJECT
 public:
  explicit FocusMascot(QWidget* parent = nullptr);
  void setPictureHeight(int height);
  void setCandidates(const QStringList& images);
  const MascotPicture& picture() const { return *picture_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MascotPicture* picture_;
  int height_ = 120;
};

class FocusHourlyBars : public QWidget {
  Q_OBJECT
 public:
  explicit FocusHourlyBars(QWidget* parent = nullptr);
  // A list that is not exactly 24 values long counts as 24 zeros.
  void setHours(const QList<qint64>& hours);
  void setLandscape(bool landscape);
  const QList<qint64>& hours() const { return hours_; }
  double areaHeight() const { return landscape_ ? 96 : 72; }
  double barWidth() const { return landscape_ ? 6 : 4; }
  QList<double> barHeights() const;
  QString studiedText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<qint64> hours_ = QList<qint64>(24, 0);
  bool landscape_ = false;
};

class FocusStartPauseButton : public QWidget {
  Q_OBJECT
 public:
  explicit FocusStartPauseButton(QWidget* parent = nullptr);
  void setRunning(bool running);
  bool isRunning() const { return running_; }
  void click();
  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool onCircle(const QPointF& pos) const;
  bool running_ = false;
  bool down_ = false;
};

}  // namespace orv
