/*
 * Builds the small shared parts of the rooms' sheets. Free functions create or paint single
 * pieces; addRoomSheetList appends a spinner and a scrolling list to a caller's column and hands
 * back pointers, and clearRoomSheetRows empties those rows before they are filled again.
 * RoomSegmented reports presses through chosen but leaves the selection alone, so its owner
 * answers by calling setSelected.
 */
#include "rooms/ui/RoomSheetWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/Fonts.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

const Clock& roomClock(const RoomProvider& rooms) {
  return rooms.services().clock ? *rooms.services().clock : Clock::instance();
}

void paintRoomSheetPanel(QWidget* widget, const QColor& fill, qreal radius) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = QRectF(widget->rect());
  // The path reaches one radius below the widget and the clip cuts it off there, which leaves the
  // bottom edge square. With a height of 300 and a radius of 24 the path is 324 high, and its
  // lower arcs fall between 300 and 324, out of sight.
  path.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
  p.setClipRect(r);
  p.fillPath(path, fill);
}

namespace {
class RoomSheetHandle : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {40, 4}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 51));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
  }
};
}  // namespace

QWidget* roomSheetHandle(QWidget* parent) {
  auto* handle = new RoomSheetHandle(parent);
  handle->setFixedSize(40, 4);
  return handle;
}

ui::FlatButton* roomArrowButton(int direction, QWidget* parent) {
  auto* b = new ui::FlatButton(direction < 0 ? QStringLiteral("‹") : QStringLiteral("›"), parent);
  b->setTextFont(ui::uiFont(22, 600));
  b->setTextColor(QColor(255, 255, 255, 200));
  b->setFill(QColor(255, 255, 255, 13));
  // Half of the 36 px side, which makes the button a circle.
  b->setCornerRadius(18);
  b->setPadding(0, 0);
  b->setFixedSize(36, 36);
  return b;
}

QWidget* roomSheetDivider(QWidget* parent, int alpha) {
  auto* divider = new QWidget(parent);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,%1);").arg(alpha));
  return divider;
}

RoomSheetList addRoomSheetList(QVBoxLayout* column, QWidget* sheet, const QColor& spinnerColor, const QString& listName,
                               int bottomSpace, int spacing) {
  RoomSheetList out;
  out.spinner = new ui::Spinner(sheet, 32, 3);
  out.spinner->setColor(spinnerColor);
  column->addWidget(out.spinner, 0, Qt::AlignHCenter);
  auto* scroll = ui::roomScrollArea(sheet);
  out.list = new QWidget;
  out.list->setObjectName(listName);
  out.rows = new QVBoxLayout(out.list);
  out.rows->setContentsMargins(0, 0, 0, bottomSpace);
  out.rows->setSpacing(spacing);
  ui::setRoomScrollContent(scroll, out.list);
  // The stretch of 1 gives the list the height left over, while the spinner above keeps its own.
  column->addWidget(scroll, 1);
  return out;
}

void clearRoomSheetRows(QVBoxLayout* rows) {
  // takeAt gives up ownership of the item and returns null once the layout is empty. A spacer has
  // no widget, and deleting null does nothing. Since widgets die at once, don't call this from a
  // signal of one of the rows.
  while (QLayoutItem* item = rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

RoomSegmented::RoomSegmented(const QStringList& options, const QString& namePrefix, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(2);
  for (int i = 0; i < options.size(); ++i) {
    auto* b = new ui::FlatButton(options[i], this);
    b->setObjectName(namePrefix + options[i]);
    b->setCornerRadius(10);
    b->setPadding(6, 12);
    // The index is captured by value, so each button keeps reporting its own position.
    connect(b, &ui::FlatButton::clicked, this, [this, i] { Q_EMIT chosen(i); });
    row->addWidget(b);
    buttons_.push_back(b);
  }
  setSelected(0);
}

// Restyles the buttons without emitting chosen, so a handler of chosen can call it without a loop.
// An index outside the options is stored but highlights nothing.
void RoomSegmented::setSelected(int index) {
  selected_ = index;
  for (int i = 0; i < int(buttons_.size()); ++i) {
    const bool on = i == index;
    QColor tint = kSheetAmber;
    tint.setAlphaF(0.16f);
    buttons_[size_t(i)]->setFill(on ? tint : QColor(Qt::transparent));
    buttons_[size_t(i)]->setTextColor(on ? kSheetAmber : QColor(0x9E9E9E));
    buttons_[size_t(i)]->setTextFont(ui::uiFont(12, on ? 700 : 500));
  }
}

void RoomSegmented::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 13));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace orv
