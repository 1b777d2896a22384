/*
 * Paints one room as a card and works out the height the card needs. The sizes exist twice, once
 * in collapsedHeight and expandedExtra, which measure, and once in paintEvent, which draws, so a
 * change to one must be made to the other. setRoom turns a document into the cached fields,
 * setExpanded switches the state, and both then ask the layout for a new height, place the buttons
 * and repaint. A click, a key or a button just emits a signal with the room's id; the card doesn't
 * open itself, so setExpanded has to be called from outside.
 */
#include "rooms/ui/PublicRoomCard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "common/ui/Focus.h"

namespace orv {

namespace {
constexpr int kCardPad = 16;
constexpr int kCardBadge = 46;
const QColor kCardAmber(0xFFC107);
const QColor kCardGreen(0x69F0AE);
const QColor kCardLightBlue(0x40C4FF);

QFont cardNameFont() { return ui::uiFont(16, 800); }
QFont cardSmallFont() { return ui::uiFont(12, 600); }
QFont cardTextFont() { return ui::uiFont(13, 400); }

struct CardFigure {
  QString text;
  QColor color;
};

// Lays out chips (text with padding) in rows within width; returns their rects.
std::vector<QRectF> cardFlow(const QStringList& texts, const QFont& font, double left, double top, double width,
                             double padX, double height, double gapX, double gapY) {
  std::vector<QRectF> rects;
  const QFontMetricsF fm(font);
  double x = left, y = top;
  for (const QString& t : texts) {
    const double w = fm.horizontalAdvance(t) + 2 * padX;
    // The test x > left keeps the first chip of a row where it is, so a text wider than the whole
    // width gets a row of its own and leaves no empty row above it. With left 76 and width 200, a
    // chip of 90 and a gap of 12 put x at 178; a next chip of 110 would end at 288, past 276, and
    // wraps.
    if (x > left && x + w > left + width) {
      x = left;
      y += height + gapY;
    }
    rects.emplace_back(x, y, w, height);
    x += w + gapX;
  }
  return rects;
}
// Starts from top, so an empty list gives top back and takes no height.
double cardFlowBottom(const std::vector<QRectF>& rects, double top) {
  double b = top;
  for (const QRectF& r : rects) b = std::max(b, r.bottom());
  return b;
}
}  // namespace

PublicRoomCard::PublicRoomCard(const Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), accent_(ui::currentTheme().accent) {
  setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(this, [this] { Q_EMIT toggled(id_); });
  // The height follows from the width, because chips and description wrap. The Fixed vertical
  // policy keeps a layout from stretching the card beyond that height.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The header gives the two pointers no initial value. setAccent, makeButtons and placeButtons
  // test them for null, so they must be cleared before any of these can run.
  join_ = nullptr;
  inspect_ = nullptr;
}

// Called by placeButtons each time an expanded card is laid out; after the first call it returns
// at once, so each button is made and connected once. Both buttons are made together, so a
// non-null join_ means that inspect_ is set too.
void PublicRoomCard::makeButtons() {
  // Only an expanded card shows its buttons: they are made at the first expansion.
  if (join_) return;
  join_ = new ui::FlatButton(QStringLiteral("JOIN"), this);
  join_->setObjectName(QStringLiteral("publicRoomJoin"));
  join_->setTextFont(ui::uiFont(14, 800, 1));
  join_->setCornerRadius(12);
  join_->setPadding(12, 12);
  join_->setFill(accent_);
  join_->setTextColor(QColor(0x10, 0x10, 0x18));
  // The lambda reads id_ when the button is pressed, so after a further setRoom the signal carries
  // the new room's id.
  connect(join_, &ui::FlatButton::clicked, this, [this] { Q_EMIT joinPressed(id_); });
  inspect_ = new ui::FlatButton(QString::fromUtf8("👁  INSPECT"), this);
  inspect_->setObjectName(QStringLiteral("publicRoomInspect"));
  inspect_->setTextFont(ui::uiFont(14, 800, 1));
  inspect_->setCornerRadius(12);
  inspect_->setPadding(12, 12);
  inspect_->setFill(QColor(255, 255, 255, 20));
  inspect_->setBorder(QColor(255, 255, 255, 40), 1);
  connect(inspect_, &ui::FlatButton::clicked, this, [this] { Q_EMIT inspectPressed(id_); });
  // Tab goes from the card to its buttons, not to the end of the window where Qt puts new widgets.
  QWidget::setTabOrder(this, join_);
  QWidget::setTabOrder(join_, inspect_);
}

void PublicRoomCard::setRoom(const cloud::DocumentSnapshot& doc) {
  id_ = doc.id;
  setObjectName(QStringLiteral("publicRoomCard_") + doc.id);
  // The raw map is kept beside the parsed fields because paintEvent computes the seven daily cells
  // from it.
  data_ = doc.data;
  fields_ = PublicRoomFields::fromMap(doc.data);
  weekly_ = weeklyAttendancePercent(doc.data, clock_);
  // The hint is computed from fields_ and weekly_, so both are set before the layout is told to
  // ask again. placeButtons is called directly because a changed passcode alters the buttons even
  // when the card's size stays the same and no resize event comes.
  updateGeometry();
  placeButtons();
  update();
}

void PublicRoomCard::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  updateGeometry();
  placeButtons();
  update();
}

void PublicRoomCard::setAccent(const QColor& accent) {
  accent_ = accent;
  if (join_) join_->setFill(accent);
  update();
}

// Order and endings matter here: cardFigureIcon and paintEvent recognise a figure by its index or
// its suffix. Three of eight members, a goal of 6 and no attendance give "3/8", "6h" and the total
// ending in " logged". The goal and the attendance are left out when zero, so the total may stand
// at index 1 or 2.
QStringList PublicRoomCard::figureTexts() const {
  QStringList t;
  t << QString::number(fields_.participantCount) + QLatin1Char('/') + QString::number(fields_.capacity);
  if (fields_.dailyTimeGoal >= 1) t << QString::number(fields_.dailyTimeGoal) + QLatin1Char('h');
  t << formatRoomStudyTotal(fields_.totalStudySeconds) + QStringLiteral(" logged");
  if (weekly_ > 0) t << QString::number(weekly_) + QStringLiteral("% attendance (7d)");
  return t;
}

namespace {
// Each figure with its icon: members, the goal ("6h"), the total ("… logged"), attendance.
QString cardFigureIcon(const QString& text, int index) {
  // The member count is known by its place, the total and the attendance by their endings, and
  // what remains is the goal. A new figure needs a test of its own, or it gets the goal's icon.
  if (index == 0) return QString::fromUtf8("👥 ");
  if (text.endsWith(QLatin1String(" logged"))) return QString::fromUtf8("⏱ ");
  if (text.endsWith(QLatin1String("(7d)"))) return QString::fromUtf8("✓ ");
  return QString::fromUtf8("🎯 ");
}
QStringList cardFigureLabels(const QStringList& texts) {
  QStringList out;
  for (int i = 0; i < texts.size(); ++i) out << cardFigureIcon(texts[i], i) + texts[i];
  return out;
}
}  // namespace

// Follows paintEvent step by step. At width 480 the text column starts at 76 and is 388 wide; the
// name ends at 38, a category pill at 64, one row of figures at 86 and the description line at
// 108, so the card is 124 high.
int PublicRoomCard::collapsedHeight(int width) const {
  const double colLeft = kCardPad + kCardBadge + 14;
  const double colW = width - colLeft - kCardPad;
  double y = kCardPad + 22;
  if (!fields_.category.isEmpty()) y += 6 + 20;
  const auto rects = cardFlow(cardFigureLabels(figureTexts()), cardSmallFont(), colLeft, y + 6, colW, 0, 16, 12, 4);
  y = cardFlowBottom(rects, y + 6);
  // An expanded card shows the full description further down, so this line is not counted and the
  // result is then the top of the expanded part.
  if (!expanded_ && !fields_.description.isEmpty()) y += 6 + 16;
  // The badge ends at 62, so a card with little text is still at least 78 high.
  return int(std::max<double>(y, kCardPad + kCardBadge) + kCardPad);
}

// Measures from the divider downwards. Without a description and with one row of chips this is 12
// + 26 + 16 + 26 + 48 + 74 = 202.
int PublicRoomCard::expandedExtra(int width) const {
  const double inner = width - 2 * kCardPad;
  double y = 12;  // divider
  if (!fields_.description.isEmpty()) {
    const QFontMetricsF fm(cardTextFont());
    // The height of 10000 only gives the wrapped text room to be measured; the inner width decides
    // the line breaks and must be the one paintEvent uses.
    y += fm.boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, fields_.description).height() + 12;
  }
  QStringList chips;
  if (fields_.createdAt >= 1) chips << QStringLiteral("Started ") + roomStartDate(fields_.createdAt, clock_);
  if (fields_.dailyTimeGoal >= 1) chips << QStringLiteral("Daily goal: ") + QString::number(fields_.dailyTimeGoal) + "h";
  chips << QString::number(fields_.participantCount) + " / " + QString::number(fields_.capacity) + " members";
  if (fields_.hasPasscode) chips << QString::fromUtf8("🔒 Password protected");
  const auto rects = cardFlow(chips, cardSmallFont(), kCardPad, y, inner, 10, 26, 8, 8);
  y = cardFlowBottom(rects, y) + 16;
  y += 18 + 8;       // attendance title
  y += 30 + 4 + 14;  // cells and labels
  y += 14 + 44 + kCardPad;  // the buttons and the card's bottom padding
  return int(y);
}

int PublicRoomCard::heightForWidth(int width) const {
  return collapsedHeight(width) + (expanded_ ? expandedExtra(width) : 0);
}

QSize PublicRoomCard::sizeHint() const {
  // A card without a width yet is measured at 480, since wrapping at width zero would give a
  // useless height.
  const int w = width() > 0 ? width() : 480;
  return {w, heightForWidth(w)};
}

void PublicRoomCard::resizeEvent(QResizeEvent*) { placeButtons(); }

void PublicRoomCard::placeButtons() {
  if (!expanded_) {
    if (join_) join_->hide();
    if (inspect_) inspect_->hide();
    return;
  }
  makeButtons();
  // The text is set on each call, because setRoom may bring a room with a passcode to a card whose
  // buttons were made for one without.
  join_->setText((fields_.hasPasscode ? QString::fromUtf8("🔑  ") : QString::fromUtf8("➜  ")) + QStringLiteral("JOIN"));
  join_->show();
  inspect_->setVisible(!fields_.hasPasscode);
  // Uses the computed height and not height(), because the layout may not have resized the card
  // yet when setRoom or setExpanded calls this.
  const int h = heightForWidth(width());
  // At width 480 the total is 350 and left is 65. Two buttons get 170 each, at 65 and 245, and end
  // at 415; a single JOIN takes all 350.
  const int total = std::min(350, width() - 2 * kCardPad);
  const int left = (width() - total) / 2;
  const int top = h - kCardPad - 44;
  if (fields_.hasPasscode) {
    join_->setGeometry(left, top, total, 44);
  } else {
    const int each = (total - 10) / 2;
    join_->setGeometry(left, top, each, 44);
    inspect_->setGeometry(left + each + 10, top, each, 44);
  }
}

void PublicRoomCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of half a pixel puts the thin border on pixel centres and keeps it inside the
  // widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (expanded_) ui::drawBoxShadow(p, card, 18, ui::withAlpha(accent_, 0.18), 12);
  p.setBrush(QColor(0x16, 0x16, 0x22, 225));
  p.setPen(QPen(expanded_ ? ui::withAlpha(accent_, 0.7) : QColor(255, 255, 255, 26), expanded_ ? 1.4 : 1));
  p.drawRoundedRect(card, 18, 18);

  const QColor catColor = categoryColor(fields_.category);
  const QRectF badge(kCardPad, kCardPad, kCardBadge, kCardBadge);
  p.setPen(QPen(ui::withAlpha(catColor, 0.4), 1));
  p.setBrush(ui::withAlpha(catColor, 0.14));
  p.drawRoundedRect(badge, 12, 12);
  p.setFont(ui::uiFont(20));
  p.setPen(catColor);
  p.drawText(badge, Qt::AlignCenter, categoryIcon(fields_.category));

  const double colLeft = kCardPad + kCardBadge + 14;
  const double colW = width() - colLeft - kCardPad;
  // Name, passcode mark, indicator.
  const QString indicator = expanded_ ? QString::fromUtf8("▴") : QString::fromUtf8("▾");
  const double indW = 18;
  const double lockW = fields_.hasPasscode ? 20 : 0;
  p.setFont(cardNameFont());
  const QFontMetricsF nameFm(cardNameFont());
  // Room for the indicator, the lock and a gap of 4 is taken off before eliding. The lock follows
  // the name's end, so even behind the longest name it stops where the indicator starts.
  const QString name = nameFm.elidedText(fields_.name, Qt::ElideRight, colW - indW - lockW - 4);
  p.setPen(Qt::white);
  const QRectF nameRect(colLeft, kCardPad, nameFm.horizontalAdvance(name), 22);
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
  if (fields_.hasPasscode) {
    p.setFont(ui::uiFont(12));
    p.setPen(kCardAmber);
    p.drawText(QRectF(nameRect.right() + 4, kCardPad, lockW, 22), Qt::AlignCenter, QString::fromUtf8("🔒"));
  }
  p.setFont(ui::uiFont(14, 700));
  p.setPen(QColor(255, 255, 255, 150));
  p.drawText(QRectF(width() - kCardPad - indW, kCardPad, indW, 22), Qt::AlignCenter, indicator);
  double y = kCardPad + 22;
  if (!fields_.category.isEmpty()) {
    const QString pill = shortCategoryLabel(fields_.category);
    const QFont f = ui::uiFont(10, 700);
    const QRectF r(colLeft, y + 6, QFontMetricsF(f).horizontalAdvance(pill) + 16, 20);
    p.setPen(QPen(ui::withAlpha(catColor, 0.5), 1));
    p.setBrush(ui::withAlpha(catColor, 0.14));
    p.drawRoundedRect(r, 10, 10);
    p.setFont(f);
    p.setPen(catColor);
    p.drawText(r, Qt::AlignCenter, pill);
    y = r.bottom();
  }
  const QStringList figures = figureTexts();
  const QStringList labels = cardFigureLabels(figures);
  const auto rects = cardFlow(labels, cardSmallFont(), colLeft, y + 6, colW, 0, 16, 12, 4);
  p.setFont(cardSmallFont());
  for (int i = 0; i < labels.size(); ++i) {
    QColor c = QColor(255, 255, 255, 150);
    const QString& t = figures[i];
    // The endings are tested before the index, since without a goal the total stands at index 1.
    // The member count keeps the grey set above.
    if (t.endsWith(QLatin1String(" logged")))
      c = kCardAmber;
    else if (t.endsWith(QLatin1String("(7d)")))
      c = kCardGreen;
    else if (i == 1 && fields_.dailyTimeGoal >= 1)
      c = kCardLightBlue;
    p.setPen(c);
    p.drawText(rects[size_t(i)], Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
  }
  y = cardFlowBottom(rects, y + 6);
  if (!expanded_ && !fields_.description.isEmpty()) {
    p.setFont(cardTextFont());
    p.setPen(QColor(255, 255, 255, 110));
    const QFontMetricsF fm(cardTextFont());
    QString line = fields_.description;
    // A line break would make drawText start a second line, and the box has room for one.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(QRectF(colLeft, y + 6, colW, 16), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(line, Qt::ElideRight, colW));
  }
  if (!expanded_) return;

  // The expanded part.
  const double inner = width() - 2 * kCardPad;
  // The collapsed height already includes the bottom padding, so the divider lies 16 below the
  // last figure.
  double top = collapsedHeight(width());
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  p.drawLine(QPointF(kCardPad, top), QPointF(width() - kCardPad, top));
  top += 12;
  if (!fields_.description.isEmpty()) {
    p.setFont(cardTextFont());
    p.setPen(QColor(255, 255, 255, 200));
    const QFontMetricsF fm(cardTextFont());
    const QRectF r = fm.boundingRect(QRectF(kCardPad, top, inner, 10000), Qt::TextWordWrap, fields_.description);
    p.drawText(QRectF(kCardPad, top, inner, r.height()), Qt::TextWordWrap, fields_.description);
    top += r.height() + 12;
  }
  QStringList chips;
  if (fields_.createdAt >= 1) chips << QStringLiteral("Started ") + roomStartDate(fields_.createdAt, clock_);
  if (fields_.dailyTimeGoal >= 1) chips << QStringLiteral("Daily goal: ") + QString::number(fields_.dailyTimeGoal) + "h";
  chips << QString::number(fields_.participantCount) + " / " + QString::number(fields_.capacity) + " members";
  if (fields_.hasPasscode) chips << QString::fromUtf8("🔒 Password protected");
  const auto chipRects = cardFlow(chips, cardSmallFont(), kCardPad, top, inner, 10, 26, 8, 8);
  p.setFont(cardSmallFont());
  for (int i = 0; i < chips.size(); ++i) {
    const QRectF& r = chipRects[size_t(i)];
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(QColor(255, 255, 255, 12));
    p.drawRoundedRect(r, 13, 13);
    p.setPen(chips[i].contains(QLatin1String("Password")) ? kCardAmber : QColor(255, 255, 255, 200));
    p.drawText(r, Qt::AlignCenter, chips[i]);
  }
  top = cardFlowBottom(chipRects, top) + 16;
  p.setFont(ui::uiFont(12, 700));
  p.setPen(kCardGreen);
  p.drawText(QRectF(kCardPad, top, inner, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("▮ Attendance · last 7 days"));
  top += 18 + 8;
  const auto days = dailyAttendance(data_, clock_);
  // Seven cells have six steps between them, so the first cell starts at the left padding and the
  // last ends at the right one. At width 480 the step is 410 / 6, and the last cell runs from 426
  // to 464.
  const double step = (inner - 38) / 6.0;
  for (int i = 0; i < int(days.size()); ++i) {
    const auto& [label, percent] = days[size_t(i)];
    const QRectF cell(kCardPad + i * step, top, 38, 30);
    const bool on = percent > 0;
    p.setPen(QPen(on ? ui::withAlpha(kCardGreen, 0.6) : QColor(255, 255, 255, 24), 1));
    p.setBrush(on ? ui::withAlpha(kCardGreen, 0.14) : QColor(255, 255, 255, 10));
    p.drawRoundedRect(cell, 8, 8);
    p.setFont(ui::uiFont(11, 700));
    p.setPen(on ? kCardGreen : QColor(0x9E9E9E));
    p.drawText(cell, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
    p.setFont(ui::uiFont(10, 500));
    p.setPen(QColor(255, 255, 255, 120));
    // The box is 10 wider than the cell on both sides, so a label wider than its cell still stands
    // centred below it.
    p.drawText(QRectF(cell.left() - 10, cell.bottom() + 4, cell.width() + 20, 14), Qt::AlignCenter, label);
  }
}

void PublicRoomCard::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even when the pointer has left it. The
  // test of the position lets the user cancel by dragging off the card.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT toggled(id_);
}

}  // namespace orv
