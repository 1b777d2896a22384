#pragma once
// What the rooms' forms share: the section caption, the text-field
// style, the round back button, the stepper of the ground rules, a chip, the
// covering busy layer and the screen header (back button, caption, title,
// subtitle).
#include <QColor>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace orv::ui {

class FlatButton;
class SnackMessage;
class Spinner;
class TextBlock;

// The style sheet of the forms' QLineEdit and QPlainTextEdit.
QString roomFieldStyle();

// A caption in small bold capitals with letter spacing ("NAME IT").
TextBlock* roomSectionCaption(const QString& text, QWidget* parent = nullptr);

// A round button with an arrow (or a cross when close is set).
FlatButton* roomBackButton(QWidget* parent, bool close = false);

// A frosted rounded card (white at 5 %, a faint border) around its children.
class RoomCard : public QWidget {
 public:
  explicit RoomCard(QWidget* parent = nullptr, qreal radius = 16) : QWidget(parent), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
};

// The letter of a name's avatar: its first character upper-cased, "?" for an empty name.
QString roomAvatarLetter(const QString& name);

// A round avatar showing the letter of a name (also as its "letter" property),
// white, bold, on a disc of fill.
class RoomLetterAvatar : public QWidget {
 public:
  RoomLetterAvatar(const QString& name, int diameter, const QColor& fill, double fontSize, QWidget* parent = nullptr);
  QString letter() const { return letter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString letter_;
  QColor fill_;
  double fontSize_;
};

// Plain text in the UI font, white at alpha.
TextBlock* roomText(const QString& text, double size, int weight, QWidget* parent, int alpha = 255);

// A chip: highlighted in the accent colour while selected.
class RoomChip : public QWidget {
  Q_OBJECT
 public:
  RoomChip(const QString& text, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setAccent(const QColor& accent);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  void click() { Q_EMIT clicked(); }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  QColor accent_;
  bool selected_ = false;
};

// "Daily goal" / "Room size": title, caption, minus, the value with its unit, plus.
class RoomStepper : public QWidget {
  Q_OBJECT
 public:
  RoomStepper(const QString& title, const QString& caption, const QString& unit, QWidget* parent = nullptr);
  void setValue(int value, bool canLower, bool canRaise);
  int value() const { return value_; }
  FlatButton* minus() const { return minus_; }
  FlatButton* plus() const { return plus_; }

 Q_SIGNALS:
  void stepped(int direction);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextBlock* valueText_;
  FlatButton* minus_;
  FlatButton* plus_;
  QString unit_;
  int value_ = 0;
};

// Dims the whole of its parent, shows a spinner and takes every press while shown.
class RoomBusyLayer : public QWidget {
  Q_OBJECT
 public:
  explicit RoomBusyLayer(QWidget* parent);
  void setBusy(bool busy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Spinner* spinner_;
};

// A vertically scrolling, see-through area (no frame, no horizontal bar).
QScrollArea* roomScrollArea(QWidget* parent);
// Puts content into area, keeping it see-through (setWidget fills it otherwise).
void setRoomScrollContent(QScrollArea* area, QWidget* content);

// A snack of the rooms (4 s); background, when valid, replaces the theme's.
SnackMessage* roomSnack(QWidget* context, const QString& text, const QColor& background = QColor());
// The error snack of the room sheets: red, the error's text without its first "Exception: ".
void roomErrorSnack(QWidget* context, const QString& errorText);

// The rooms' dialog: a dark rounded panel (#10101A, radius 20) with an optional
// icon line, a title, a text and a row of buttons added with addButton. Texts
// are plain text.
class RoomDialogPanel : public QWidget {
  Q_OBJECT
 public:
  RoomDialogPanel(const QString& title, const QString& text, QWidget* parent = nullptr);
  // A button at the end of the row; solid fill when fill is valid, else text only.
  FlatButton* addButton(const QString& label, const QColor& color, const QColor& fill = QColor());
  void setIconText(const QString& glyph);
  void setCentered(bool centered);
  // Space for extra content between the text and the buttons.
  QVBoxLayout* body() const { return body_; }
  TextBlock* titleBlock() const { return title_; }
  TextBlock* textBlock() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextBlock* icon_;
  TextBlock* title_;
  TextBlock* text_;
  QVBoxLayout* body_;
  QHBoxLayout* buttons_;
};

// The panel of the rooms' bottom sheets: dark, rounded top corners, a handle bar.
class RoomSheetPanel : public QWidget {
 public:
  explicit RoomSheetPanel(QWidget* parent = nullptr, const QColor& fill = QColor(0x12, 0x12, 0x1C));
  QVBoxLayout* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QVBoxLayout* content_;
};

}  // namespace orv::ui
