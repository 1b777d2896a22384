#pragma once
// Painted widgets shared by the statistics pages: cards with a heading, figure
// tiles, glyph buttons, ring, bar and line charts and the month heat map.
// All text is plain text.
#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class QHBoxLayout;
class QLayout;
class QScrollArea;

namespace orv::ui {

// Empties a layout; its widgets are hidden and deleted later (one of them may be
// the sender of the signal that led here).
void clearLayout(QLayout* layout);
// A vertical scroll area that shows the page behind it, with a slim dark scroll bar.
QScrollArea* transparentScrollArea(QWidget* content, QWidget* parent = nullptr);
QLabel* textLabel(const QString& text, double px, int weight, const QColor& color, QWidget* parent = nullptr);
QColor primaryColor();
QColor argb(qint64 value);

// A rounded card; an optional small upper-case heading above its body.
class ReportCard : public QWidget {
  Q_OBJECT
 public:
  explicit ReportCard(const QString& heading = QString(), QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  void setFill(const QColor& fill) { fill_ = fill; update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
  QColor fill_{255, 255, 255, 13};
};

// A value over a small grey label.
QWidget* figureTile(const QString& label, const QString& value, const QColor& valueColor, const QString& objectName,
                    QWidget* parent = nullptr);

enum class Glyph { Back, Forward, Share, Sync, Add, Edit, Delete, Tune, Pencil, More, Check, Chevron, Close, Badge };
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color);

// A painted glyph that is not a button.
class GlyphIcon : public QWidget {
 public:
  GlyphIcon(Glyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
  QColor color_;
};

// A round painted icon button.
class GlyphButton : public QWidget {
  Q_OBJECT
 public:
  GlyphButton(Glyph glyph, const QString& tooltip, QWidget* parent = nullptr, int size = 36);
  void setColor(const QColor& color);
  void setEnabledLook(bool enabled);
  void click();
  QSize sizeHint() const override { return {size_, size_}; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Glyph glyph_;
  QColor color_{Qt::white};
  int size_;
};

struct RingSlice {
  double value = 0;
  QColor color;
  QString label;
};

// A ring with a hole, one section per slice, labels in small bold white text.
class RingChart : public QWidget {
  Q_OBJECT
 public:
  RingChart(QList<RingSlice> slices, int diameter, double holeRadius, QWidget* parent = nullptr);
  const QList<RingSlice>& slices() const { return slices_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<RingSlice> slices_;
  int diameter_;
  double hole_;
};

struct Bar {
  double fraction = 0;  // 0..1 of the band
  bool active = false;
  QString tooltip;
  QString label;  // under the bar (may be empty)
};

// Vertical bars on a common baseline in a band of bandHeight; each bar is
// fraction × bandHeight + 4 high; active bars in the primary colour with a glow.
class BarChart : public QWidget {
  Q_OBJECT
 public:
  BarChart(QList<Bar> bars, int bandHeight, QWidget* parent = nullptr);
  const QList<Bar>& bars() const { return bars_; }
  QRectF barRect(int index) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {int(bars_.size()) * 6, sizeHint().height()}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Bar> bars_;
  int band_;
  int labelHeight_;
};

// A line over points (x index, value) with horizontal grid lines, the area under
// the line shaded, dots where dotted says so and labels under chosen points.
class LineChart : public QWidget {
  Q_OBJECT
 public:
  LineChart(QList<double> values, QColor color, double areaOpacity, QList<bool> dots, QStringList labels,
            int height, QWidget* parent = nullptr);
  int dotCount() const;
  QSize sizeHint() const override { return {300, height_ + 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> values_;
  QColor color_;
  double areaOpacity_;
  QList<bool> dots_;
  QStringList labels_;
  int height_;
};

// A switch whose active colour is given (its track a lighter tint of it).
class ToggleSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit ToggleSwitch(const QColor& activeColor, QWidget* parent = nullptr);
  bool isOn() const { return on_; }
  void setOn(bool on);
  // Flips as a tap would and reports the new value.
  void toggle();
  QSize sizeHint() const override { return {44, 26}; }

 Q_SIGNALS:
  void toggled(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor color_;
  bool on_ = false;
};

// A legend row: a colour mark, a name cut with an ellipsis, a value at the right.
QWidget* legendRow(const QColor& color, const QString& name, const QString& value, QWidget* parent = nullptr);

// A flat top bar: the back arrow (pops the route of page), the bold title, actions at the right.
QWidget* pageTopBar(QWidget* page, const QString& title, const QList<QWidget*>& actions = {});

// A dialog panel on the dark surface 0xFF1E1E24 with a title; add rows to body().
class DialogPanel : public QWidget {
  Q_OBJECT
 public:
  explicit DialogPanel(const QString& title, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  // Adds a right-aligned row of buttons; Enter in a field of the panel (added
  // before) presses the last one.
  void addActions(const QList<QWidget*>& buttons);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
};
class FlatButton;
// A text button of a dialog: plain (Cancel) or filled with the colour.
FlatButton* dialogButton(const QString& text, const QColor& fill, QWidget* parent);

// A ring beside (or above, when narrow) its legend rows.
QWidget* ringWithLegend(RingChart* ring, const QList<QWidget*>& legend, int wideFrom, QWidget* parent = nullptr);

}  // namespace orv::ui
