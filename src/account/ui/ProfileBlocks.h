#pragma once
// Small painted building blocks of the profile screen: colours from the room
// style, plain-text labels, frosted cards and pill chips.
#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace orv {
class ThemeProvider;
}

namespace orv::profileui {

// The room style's background colours and the current accent pair.
struct ProfileColors {
  QColor background0;
  QColor background1;
  QColor accent;
  QColor secondary;
};
// Those of theme's selected style and accent; without a theme, those of the
// applied app theme (which the root view keeps equal to the theme's).
ProfileColors currentProfileColors(const ThemeProvider* theme = nullptr);

// A plain-text label (text from other users is never read as markup).
QLabel* plainLabel(const QString& text, double sizePx, int weight, const QColor& color, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);

// A rounded card with a fill and a hairline border.
class Card : public QWidget {
  Q_OBJECT
 public:
  Card(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);
  void setColors(const QColor& fill, const QColor& border);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor border_;
  qreal radius_;
};

// A tappable widget: emits clicked on a left click (and on Space / Enter).
class Tappable : public QWidget {
  Q_OBJECT
 public:
  explicit Tappable(QWidget* parent = nullptr);
  void click() { Q_EMIT clicked(); }

 Q_SIGNALS:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A pill: optional fill and border, a plain-text label.
class Pill : public Tappable {
  Q_OBJECT
 public:
  Pill(const QString& text, QWidget* parent = nullptr);
  void setLook(const QColor& fill, const QColor& border, const QColor& textColor);
  void setTextFont(const QFont& font);
  void setPadding(int horizontal, int vertical);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor fill_{Qt::transparent};
  QColor border_{Qt::transparent};
  QColor textColor_{Qt::white};
  QFont font_;
  int padH_ = 12;
  int padV_ = 6;
};

}  // namespace orv::profileui
