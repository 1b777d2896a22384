#pragma once
// A number whose digits roll: when the value changes, each digit that differs
// slides from its old to its new value (300 ms by default), the new digit
// coming up from below when counting up. At least minDigits whole digits are
// shown (leading zeros), no fraction digits.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QWidget>

#include "common/ui/Paint.h"

class QVariantAnimation;

namespace orv::ui {

class RollingCounter : public QWidget {
  Q_OBJECT
 public:
  explicit RollingCounter(QWidget* parent = nullptr);

  void setValue(qint64 value);  // negative values show as 0
  qint64 value() const { return value_; }
  // The digits shown for the current value (e.g. "07").
  QString text() const;
  void setMinDigits(int digits);
  void setDigitFont(const QFont& font);
  void setColor(const QColor& color);
  void setDurationMs(int ms) { durationMs_ = ms; }
  // Redraws a roll at most this often (0: at every animation frame); the roll
  // keeps its duration and easing, only in fewer steps.
  void setMaxFramesPerSecond(int fps) { minFrameMs_ = fps > 0 ? 1000 / fps : 0; }
  bool isRolling() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QString digitsOf(qint64 v, int minDigits);
  // One digit drawn once into a picture of the cell's size, then copied at
  // every frame: large faces are filled as outlines, too costly to repeat.
  // The pictures are cut to their ink and shared by the counters drawing in
  // the same face, colour and cell (the clock's three pairs of digits).
  static const TrimmedPixmap& glyph(const QString& key, QChar digit, const QFont& font, const QColor& color,
                                    QSize cell, qreal dpr);
  qint64 value_ = 0;
  QString from_;
  QString to_;
  int minDigits_ = 2;
  QFont font_;
  QColor color_{Qt::white};
  int durationMs_ = 300;
  int minFrameMs_ = 0;
  qint64 lastFrameMs_ = 0;
  double progress_ = 1;
  bool up_ = true;
  QVariantAnimation* anim_;
};

}  // namespace orv::ui
