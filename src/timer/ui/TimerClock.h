#pragma once
// The timer page's clock: three frosted tiles with hours, minutes and
// seconds, separated by glowing colon dots, in the chosen face and size, with
// rolling digits when flip digits are on. Without timelapse a "Total Today: "
// line sits under the tiles (hidden, keeping its place, while running). The
// row is scaled down to fit the box it is given, never up.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "common/ui/Paint.h"

class QVariantAnimation;

namespace orv {

class DisplaySettings;
class TimerProvider;
namespace ui {
class RollingCounter;
}

// The digits' text style: the face at size, weight 600, letter spacing −1.5.
QFont timerDigitStyle(const QString& face, double size);

// What the clock shows, taken from the timer and the theme.
struct ClockState {
  qint64 seconds = 0;     // the shown seconds
  qint64 todayTotal = 0;  // finished segments only (the "Total Today: " line)
  bool timelapse = true;
  bool running = false;
  QString face = QStringLiteral("Orbitron");
  double digitSize = 150;
  bool rolling = true;
  QColor accent{0x60A5FA};
  QColor accentSecondary{0x3B82F6};
  QColor text{Qt::white};
  static ClockState from(const TimerProvider& timer, const DisplaySettings& display);
};

class DigitTile;

// One row of tiles: hours : minutes : seconds.
class DigitRow : public QWidget {
  Q_OBJECT
 public:
  explicit DigitRow(QWidget* parent = nullptr);
  void setState(const ClockState& state);
  // The row's size at scale 1 for the state's digit size.
  QSizeF naturalSize() const;
  void setScale(double scale);  // <= 1
  double scale() const { return scale_; }
  QSize sizeHint() const override;
  // The texts of the three tiles ("01", "02", "05").
  QStringList tileTexts() const;
  bool usesRollingCounters() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Geometry;
  Geometry layoutAt(double scale) const;
  std::shared_ptr<Geometry> geometry_;  // of the current scale, set by placeTiles
  void placeTiles();
  ClockState state_;
  double scale_ = 1;
  bool configured_ = false;
  DigitTile* tiles_[3];
  // The tiles, their shadows and the colon dots, painted once per size and colours.
  struct CacheKey {
    QSize size;
    QRgb accent = 0, secondary = 0;
    double hoursWidth = 0, scale = 0;
    qreal dpr = 0;
    bool operator==(const CacheKey&) const = default;
  };
  ui::TrimmedPixmap colonCache_;
  CacheKey colonKey_;
};

class TimerClock : public QWidget {
  Q_OBJECT
 public:
  explicit TimerClock(QWidget* parent = nullptr);
  void setState(const ClockState& state);
  const ClockState& state() const { return state_; }
  DigitRow* row() const { return row_; }
  QString totalTodayText() const;
  bool showsTotalLine() const { return !state_.timelapse; }
  double totalLineOpacity() const { return lineOpacity_; }
  // The clock's size at scale 1, and its height when fitted to a width.
  QSizeF naturalSize() const;
  // Fits the row into a box (scale down only); returns the size used.
  QSize fitInto(const QSize& box);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double lineHeight() const;
  ClockState state_;
  DigitRow* row_;
  double lineOpacity_ = 1;
  QVariantAnimation* fade_;
};

}  // namespace orv
