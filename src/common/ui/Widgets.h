#pragma once
// Basic painted widgets the screens build on: a text block with line height and
// letter spacing (always plain text), a flat rounded button, and the circular
// progress indicator.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QWidget>

class QScrollBar;
class QToolButton;

class QVariantAnimation;

namespace orv::ui {

// The app's vertical scrollbar on a dark page: 8 wide, a faint rounded handle,
// no arrows, no track (set on the bar itself, so nothing inside the scrolled
// content is restyled).
void styleThinScrollBar(QScrollBar* bar);

// Plain text (never rich text: texts from other users are shown as typed),
// wrapped to the width, with a line height factor (1.4 = 140 % of the font size).
class TextBlock : public QWidget {
  Q_OBJECT
 public:
  explicit TextBlock(const QString& text = QString(), QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setTextFont(const QFont& font);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  void setAlignment(Qt::Alignment alignment);
  void setLineHeight(double factor);  // 0 = the font's natural line spacing
  void setElide(bool elide);          // one line, cut with an ellipsis

  bool hasHeightForWidth() const override { return !elide_; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double lineStep() const;
  QString text_;
  QFont font_;
  QColor color_{Qt::white};
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
  double lineHeight_ = 0;
  bool elide_ = false;
};

// A flat rounded button: fill, text colour, corner radius and vertical padding.
class FlatButton : public QWidget {
  Q_OBJECT
 public:
  explicit FlatButton(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setFill(const QColor& fill);
  void setTextColor(const QColor& color);
  void setTextFont(const QFont& font);
  void setCornerRadius(qreal radius);
  void setPadding(int vertical, int horizontal);
  void setBorder(const QColor& color, qreal width);
  // An icon drawn before the text (the two centred together); a null icon removes it.
  void setIcon(const QIcon& icon, int size = 18);
  const QIcon& icon() const { return icon_; }
  QSize sizeHint() const override;
  // Presses the button as a click would (keyboard activation, tests).
  void click();

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString text_;
  QIcon icon_;
  int iconSize_ = 18;
  QColor fill_{255, 255, 255, 26};
  QColor textColor_{Qt::white};
  QColor border_{Qt::transparent};
  qreal borderWidth_ = 0;
  QFont font_;
  qreal radius_ = 12;
  int padV_ = 14;
  int padH_ = 16;
  bool hover_ = false;
  bool pressed_ = false;
};

// The circular progress indicator (indeterminate, spinning).
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr, int diameter = 36, qreal stroke = 4);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  qreal stroke_;
  QColor color_;
  QVariantAnimation* anim_;
  qreal phase_ = 0;
};

// The white arrow of a dark page's 56 px top bar ("backButton"): pops the
// route that page sits in.
QToolButton* pageBackButton(QWidget* page, QWidget* parent);

}  // namespace orv::ui
