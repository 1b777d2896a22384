/*
 * Builds the translucent white controls that make up the room pages, dialogs and sheets. The free
 * functions return ready-styled texts, buttons and scroll areas created under the parent they are
 * given; the classes paint their own backgrounds. Data goes in through setters and user actions
 * come out as signals: a click on a chip or stepper changes nothing in it until its owner calls
 * setSelected or setValue. The busy layer instead follows its parent by itself, through an event
 * filter.
 */
#include "rooms/ui/RoomFormWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

QString roomFieldStyle() {
  return QStringLiteral(
      "QLineEdit,QPlainTextEdit{background:rgba(255,255,255,14);border:1px solid rgba(255,255,255,30);"
      "border-radius:14px;padding:12px 14px;color:white;font-size:15px;"
      "selection-background-color:rgba(255,255,255,60);}"
      "QLineEdit:focus,QPlainTextEdit:focus{border:1px solid rgba(255,255,255,90);}");
}

TextBlock* roomSectionCaption(const QString& text, QWidget* parent) {
  auto* caption = new TextBlock(text, parent);
  caption->setTextFont(uiFont(11, 800, 1.6));
  caption->setColor(QColor(255, 255, 255, 140));
  return caption;
}

FlatButton* roomBackButton(QWidget* parent, bool close) {
  auto* back = new FlatButton(close ? QStringLiteral("✕") : QStringLiteral("←"), parent);
  back->setTextFont(uiFont(18, 700));
  back->setPadding(8, 8);
  back->setFixedSize(44, 44);
  back->setCornerRadius(22);
  back->setFill(QColor(255, 255, 255, 22));
  back->setBorder(QColor(255, 255, 255, 36), 1);
  return back;
}

QString roomAvatarLetter(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

RoomLetterAvatar::RoomLetterAvatar(const QString& name, int diameter, const QColor& fill, double fontSize,
                                   QWidget* parent)
    : QWidget(parent), letter_(roomAvatarLetter(name)), fill_(fill), fontSize_(fontSize) {
  setFixedSize(diameter, diameter);
  setProperty("letter", letter_);
}

void RoomLetterAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawEllipse(rect());
  p.setPen(Qt::white);
  p.setFont(uiFont(fontSize_, 800));
  p.drawText(rect(), Qt::AlignCenter, letter_);
}

void RoomCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 255, 255, 14));
  p.setPen(QPen(QColor(255, 255, 255, 32), 1));
  // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the widget:
  // a 100 px wide card is outlined from 0.5 to 99.5 and the stroke spans 0 to 100.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

TextBlock* roomText(const QString& text, double size, int weight, QWidget* parent, int alpha) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(uiFont(size, weight));
  t->setColor(QColor(255, 255, 255, alpha));
  return t;
}

// The theme's accent is read once here, so a chip that must change colour later needs setAccent.
// Key activation emits the same signal as the mouse.
RoomChip::RoomChip(const QString& text, QWidget* parent) : QWidget(parent), text_(text), accent_(currentTheme().accent) {
  setCursor(Qt::PointingHandCursor);
  makeKeyActivatable(this, [this] { Q_EMIT clicked(); });
  // Never squeezed by a tall neighbour (a wrapped description): a chip keeps its height.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Makes Qt repaint the chip when the pointer enters or leaves, which the hover fill in
  // paintEvent relies on.
  setAttribute(Qt::WA_Hover);
}

void RoomChip::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void RoomChip::setAccent(const QColor& accent) {
  accent_ = accent;
  update();
}

// Measured with the unselected weight whatever the state, so selecting a chip does not shift its
// neighbours. A text 50 px wide gives 82 by 36.
QSize RoomChip::sizeHint() const {
  const QFontMetrics fm(uiFont(13, 600));
  return {fm.horizontalAdvance(text_) + 32, 36};
}

void RoomChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = selected_ ? accent_ : QColor(255, 255, 255, underMouse() ? 26 : 14);
  // fill is a copy, so the accent is thinned for the background while the border below still gets
  // it at full strength.
  if (selected_) fill.setAlpha(60);
  p.setBrush(fill);
  p.setPen(QPen(selected_ ? accent_ : QColor(255, 255, 255, 36), selected_ ? 1.5 : 1));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setFont(uiFont(13, selected_ ? 700 : 600));
  p.setPen(selected_ ? QColor(Qt::white) : QColor(255, 255, 255, 190));
  p.drawText(rect(), Qt::AlignCenter, text_);
}

// Dragging off the chip before letting go cancels the click, as the release point must lie inside
// it.
void RoomChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

RoomStepper::RoomStepper(const QString& title, const QString& caption, const QString& unit, QWidget* parent)
    : QWidget(parent), unit_(unit) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(4);
  auto* heading = new TextBlock(title, this);
  heading->setTextFont(uiFont(15, 700));
  auto* sub = new TextBlock(caption, this);
  sub->setTextFont(uiFont(12));
  sub->setColor(QColor(255, 255, 255, 130));
  col->addWidget(heading);
  col->addWidget(sub);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  auto makeButton = [this](const QString& text) {
    auto* b = new FlatButton(text, this);
    b->setTextFont(uiFont(18, 700));
    b->setFixedSize(36, 36);
    b->setPadding(4, 4);
    b->setCornerRadius(18);
    return b;
  };
  minus_ = makeButton(QStringLiteral("−"));
  plus_ = makeButton(QStringLiteral("+"));
  valueText_ = new TextBlock(QString(), this);
  valueText_->setTextFont(uiFont(22, 800));
  valueText_->setAlignment(Qt::AlignCenter);
  row->addWidget(minus_);
  row->addWidget(valueText_, 1);
  row->addWidget(plus_);
  col->addLayout(row);
  // The signal gives a direction, not an amount: the owner works out the new number and its limits
  // and passes them to setValue. The enabled test holds back a step the last setValue ruled out.
  connect(minus_, &FlatButton::clicked, this, [this] {
    if (minus_->isEnabled()) Q_EMIT stepped(-1);
  });
  connect(plus_, &FlatButton::clicked, this, [this] {
    if (plus_->isEnabled()) Q_EMIT stepped(1);
  });
}

// Nothing is clamped here; value and the two flags must agree. With unit "h", setValue(1, false,
// true) shows "1 h", fades the minus and leaves the plus usable. Before the first call the number
// is blank while value() returns 0.
void RoomStepper::setValue(int value, bool canLower, bool canRaise) {
  value_ = value;
  valueText_->setText(QString::number(value) + QLatin1Char(' ') + unit_);
  minus_->setEnabled(canLower);
  plus_->setEnabled(canRaise);
  minus_->setTextColor(canLower ? QColor(Qt::white) : QColor(255, 255, 255, 60));
  plus_->setTextColor(canRaise ? QColor(Qt::white) : QColor(255, 255, 255, 60));
}

void RoomStepper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 255, 255, 12));
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// The parent must not be null, as it is used at once. Watching its events stands in for a layout,
// which would place the layer beside the form's widgets rather than over them.
RoomBusyLayer::RoomBusyLayer(QWidget* parent) : QWidget(parent), spinner_(new Spinner(this)) {
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  hide();
}

void RoomBusyLayer::setBusy(bool busy) {
  setGeometry(parentWidget()->rect());
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  setVisible(busy);
  if (busy) raise();
}

bool RoomBusyLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    // Needs the geometry set just above: in a 400 px wide layer a 40 px spinner goes to x = 180.
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  }
  // False lets the parent go on to handle its own resize.
  return false;
}

void RoomBusyLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 120));
}

// QWidget ignores mouse events by default, which would hand them on to the parent; accepting them
// ends their path here.
void RoomBusyLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }
void RoomBusyLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

QScrollArea* roomScrollArea(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea{background:transparent;}"
      "QScrollBar:vertical{background:transparent;width:8px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,50);border-radius:4px;min-height:30px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

void setRoomScrollContent(QScrollArea* area, QWidget* content) {
  // The area now owns content and deletes any widget it held before. The background reset must
  // come after this call, which switches filling on.
  area->setWidget(content);
  content->setAutoFillBackground(false);
}

SnackMessage* roomSnack(QWidget* context, const QString& text, const QColor& background) {
  SnackMessage* snack = showSnack(context, text);
  // A null from showSnack is passed on, so callers must test the result before using it.
  if (snack && background.isValid()) snack->setColors(background, Qt::white);
  return snack;
}

void roomErrorSnack(QWidget* context, const QString& errorText) {
  QString text = errorText;
  // The 11 is the length of the prefix, which may sit anywhere: "Save failed: Exception: no
  // network" becomes "Save failed: no network".
  if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0) text.remove(at, 11);
  roomSnack(context, text, QColor(0xFF5252));
}

RoomDialogPanel::RoomDialogPanel(const QString& title, const QString& text, QWidget* parent) : QWidget(parent) {
  setMaximumWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(10);
  icon_ = new TextBlock(QString(), this);
  icon_->setTextFont(uiFont(34));
  icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  icon_->hide();
  column->addWidget(icon_);
  title_ = new TextBlock(title, this);
  title_->setObjectName(QStringLiteral("roomDialogTitle"));
  title_->setTextFont(uiFont(19, 800));
  column->addWidget(title_);
  text_ = new TextBlock(text, this);
  text_->setObjectName(QStringLiteral("roomDialogText"));
  text_->setTextFont(uiFont(14));
  text_->setColor(QColor(255, 255, 255, 190));
  text_->setLineHeight(1.4);
  // A hidden text takes no room in the column, so a dialog with a title alone has no gap here.
  text_->setVisible(!text.isEmpty());
  column->addWidget(text_);
  body_ = new QVBoxLayout;
  body_->setSpacing(8);
  column->addLayout(body_);
  column->addSpacing(6);
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(8);
  buttons_->addStretch();
  column->addLayout(buttons_);
}

FlatButton* RoomDialogPanel::addButton(const QString& label, const QColor& color, const QColor& fill) {
  auto* b = new FlatButton(label, this);
  b->setTextFont(uiFont(14, 700));
  b->setPadding(10, 18);
  b->setCornerRadius(12);
  b->setTextColor(color);
  b->setFill(fill.isValid() ? fill : QColor(Qt::transparent));
  buttons_->addWidget(b);
  return b;
}

void RoomDialogPanel::setIconText(const QString& glyph) {
  icon_->setText(glyph);
  icon_->setVisible(!glyph.isEmpty());
}

void RoomDialogPanel::setCentered(bool centered) {
  const Qt::Alignment a = (centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
  title_->setAlignment(a);
  text_->setAlignment(a);
  if (centered) {
    // A second stretch at the end of the row balances the one from the constructor and centres the
    // buttons between them. Buttons added later would land behind it, so call this once, after the
    // last addButton.
    buttons_->insertStretch(-1);
  }
}

void RoomDialogPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x10, 0x10, 0x1A));
  p.setPen(QPen(QColor(255, 255, 255, 24), 1));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

RoomSheetPanel::RoomSheetPanel(QWidget* parent, const QColor& fill) : QWidget(parent), fill_(fill) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 10, 20, 24);
  outer->setSpacing(0);
  auto* handle = new QWidget(this);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background:rgba(255,255,255,60);border-radius:2px;"));
  outer->addWidget(handle, 0, Qt::AlignHCenter);
  outer->addSpacing(14);
  content_ = new QVBoxLayout;
  content_->setSpacing(6);
  outer->addLayout(content_);
}

void RoomSheetPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(fill_);
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  // The path runs 24 px below the widget, as far as the corner radius, so the lower corners and
  // bottom border are cut off: at a height of 300 it ends at 324 and starts curving at 300.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 24), 24, 24);
}

}  // namespace orv::ui
