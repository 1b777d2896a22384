/*
 * Builds and paints the bottom sheet that ranks a room's members by study time. The constructor
 * makes the lasting widgets, calls rebuild for a first state without rows and starts the loading
 * of the day totals, which ends in a second rebuild and a signal. Choosing a period or stepping
 * the date only changes that state and calls rebuild, which works out the whole board afresh and
 * replaces the rows. Rows are painted by hand from values fixed when they are made, so new figures
 * need new rows.
 */
#include "rooms/ui/RoomRankingsSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSheetWidgets.h"

namespace orv {

using ui::TextBlock;

namespace {
const QColor kRankingsPanel = QColor::fromRgba(0xFF0D0D1A);

TextBlock* rankingsText(const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(ui::uiFont(size, weight));
  t->setColor(color);
  return t;
}

// "Total" / "Average": a grey label over a bold deep-orange figure.
QWidget* rankingsFigureCard(const QString& label, TextBlock** value, const QString& name, QWidget* parent) {
  // The figure's label goes back through value for later updates; the card owns it, so that
  // pointer is good only while the card lives.
  auto* card = new ui::RoomCard(parent, 14);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 10, 14, 10);
  col->setSpacing(4);
  col->addWidget(rankingsText(label, 12, 500, QColor(0x9E9E9E), card));
  *value = rankingsText(QStringLiteral("0:00:00"), 18, 800, kSheetDeepOrange, card);
  (*value)->setObjectName(name);
  col->addWidget(*value);
  return card;
}
}  // namespace

RankingRowView::RankingRowView(int rank, const QString& name, bool isMe, bool live, double fraction,
                               const QString& time, QWidget* parent)
    : QWidget(parent), rank_(rank), name_(name), isMe_(isMe), live_(live), fraction_(fraction), time_(time) {
  setMinimumHeight(62);
}

// fromRgba is needed for the default case: QColor made straight from a QRgb would ignore the alpha
// byte 0x3D (61 of 255) and give solid white.
QColor RankingRowView::medalColor(int rank) {
  switch (rank) {
    case 1: return QColor::fromRgba(0xFFFFCC00);
    case 2: return QColor::fromRgba(0xFFB0BEC5);
    case 3: return QColor::fromRgba(0xFFBF8D5B);
    default: return QColor::fromRgba(0x3DFFFFFF);
  }
}

// Works inwards from both edges: the circle has a fixed place at the left, the time is measured at
// the right, and the name and bar share what remains.
void RankingRowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0, 3, 0, -3);
  if (isMe_) {
    QColor tint = kSheetAmber;
    tint.setAlphaF(0.08f);
    QColor edge = kSheetAmber;
    edge.setAlphaF(0.45f);
    p.setBrush(tint);
    p.setPen(QPen(edge, 1));
    // Inset by half the pen's width, so the 1-pixel edge falls inside the box and is not cut off
    // at the sides.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  } else {
    p.setBrush(QColor(255, 255, 255, 8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 14, 14);
  }
  // The rank circle.
  const QColor medal = medalColor(rank_);
  QColor medalFill = medal;
  // Scales the medal's own alpha, so the fill stays fainter than the ring for the translucent
  // colour past rank 3 too: 0.24 * 0.14 is about 0.03.
  medalFill.setAlphaF(medal.alphaF() * 0.14f);
  const QRectF circle(box.left() + 12, box.center().y() - 16, 32, 32);
  p.setBrush(medalFill);
  p.setPen(QPen(medal, 1.5));
  p.drawEllipse(circle);
  // Past rank 3 the medal colour is mostly transparent, so the number takes a stronger white.
  p.setPen(rank_ <= 3 ? medal : QColor(255, 255, 255, 200));
  p.setFont(ui::uiFont(13, 800));
  p.drawText(circle, Qt::AlignCenter, QString::number(rank_));

  // The time at the right.
  p.setFont(ui::uiFont(14, 800));
  // Measured with the font just set, so the time keeps its full width and a long name gives way
  // instead.
  const QFontMetricsF timeMetrics(p.font());
  const qreal timeWidth = timeMetrics.horizontalAdvance(time_);
  const QRectF timeBox(box.right() - 14 - timeWidth, box.top(), timeWidth, box.height());
  p.setPen(kSheetDeepOrange);
  p.drawText(timeBox, Qt::AlignVCenter | Qt::AlignRight, time_);

  // The name (plain text, elided), the live dot, the bar.
  const qreal left = circle.right() + 12;
  // In a row 320 wide with a time 60 wide, left is 56, timeBox starts at 246 and right is 232.
  // That leaves 176 for the bar and, with the live dot, 162 for the name.
  const qreal right = timeBox.left() - 14;
  const QString shown = isMe_ ? name_ + QStringLiteral(" ·you") : name_;
  p.setFont(ui::uiFont(14, isMe_ ? 700 : 600));
  const QFontMetricsF nameMetrics(p.font());
  // Room for the dot: its centre lies 8 past the text and its radius is 3.5, so it ends 11.5 past
  // it.
  const qreal dotSpace = live_ ? 14 : 0;
  const QString elided = nameMetrics.elidedText(shown, Qt::ElideRight, std::max<qreal>(0, right - left - dotSpace));
  p.setPen(isMe_ ? kSheetAmber : QColor(255, 255, 255, 220));
  const QRectF nameBox(left, box.top() + 10, right - left, nameMetrics.height());
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, elided);
  if (live_) {
    // Measured from the elided text, so the dot follows the name as shown and not the end of the
    // column.
    const qreal x = left + nameMetrics.horizontalAdvance(elided) + 8;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4ADE80));
    p.drawEllipse(QPointF(x, nameBox.center().y()), 3.5, 3.5);
  }
  const QRectF track(left, nameBox.bottom() + 8, std::max<qreal>(0, right - left), 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 20));
  p.drawRoundedRect(track, 2.5, 2.5);
  // fraction_ must not exceed 1, or the fill would run past the track; 0.5 of a track 176 wide
  // fills 88. At zero only the track shows.
  if (fraction_ > 0) {
    const QRectF filled(track.left(), track.top(), track.width() * fraction_, track.height());
    p.setBrush(ui::horizontalGradient(filled, ui::evenStops({kSheetDeepOrange, kSheetAmber})));
    p.drawRoundedRect(filled, 2.5, 2.5);
  }
}

// rooms is kept by reference and must outlive the sheet. The user's id is read once here, so the
// rows and the board keep comparing against that same id.
RoomRankingsSheet::RoomRankingsSheet(RoomProvider& rooms, std::vector<RoomParticipant> participants,
                                     QString roomName, TodaySecondsOf todaySeconds, QWidget* parent)
    : QWidget(parent),
      rooms_(rooms),
      participants_(std::move(participants)),
      roomName_(std::move(roomName)),
      userId_(rooms.roomUserId()),
      todaySeconds_(std::move(todaySeconds)),
      selected_(roomClock(rooms).now()) {
  setObjectName(QStringLiteral("roomRankingsSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 10, 20, 0);
  col->setSpacing(0);
  col->addWidget(roomSheetHandle(this), 0, Qt::AlignHCenter);
  col->addSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(rankingsText(QStringLiteral("🏆"), 24, 400, Qt::white, this), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* room = rankingsText(roomName_, 12, 500, QColor(0x9E9E9E), this);
  room->setObjectName(QStringLiteral("rankingsRoomName"));
  room->setElide(true);
  names->addWidget(room);
  title_ = rankingsText(QString(), 18, 800, Qt::white, this);
  title_->setObjectName(QStringLiteral("rankingsTitle"));
  names->addWidget(title_);
  // The stretch gives the names all spare width, which pushes the rank chip to the right edge.
  header->addLayout(names, 1);
  rankChip_ = rankingsText(QString(), 12, 800, kSheetAmber, this);
  rankChip_->setObjectName(QStringLiteral("rankingsMyRank"));
  header->addWidget(rankChip_, 0, Qt::AlignVCenter);
  col->addLayout(header);
  col->addSpacing(14);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  auto* back = roomArrowButton(-1, this);
  back->setObjectName(QStringLiteral("rankingsPrevious"));
  auto* next = roomArrowButton(+1, this);
  next->setObjectName(QStringLiteral("rankingsNext"));
  connect(back, &ui::FlatButton::clicked, this, [this] { stepDate(-1); });
  connect(next, &ui::FlatButton::clicked, this, [this] { stepDate(+1); });
  controls->addWidget(back);
  controls->addWidget(next);
  controls->addStretch();
  // The labels must stand in the order of RankingsPeriod's values: the chosen index is cast
  // straight to the enum, and rebuild casts it back to mark the segment.
  selector_ = new RoomSegmented({QStringLiteral("Today"), QStringLiteral("Weekly"), QStringLiteral("Monthly")},
                                QStringLiteral("rankingsPeriod_"), this);
  connect(selector_, &RoomSegmented::chosen, this, [this](int i) { selectPeriod(RankingsPeriod(i)); });
  controls->addWidget(selector_);
  col->addLayout(controls);
  col->addSpacing(14);

  auto* figures = new QHBoxLayout;
  figures->setSpacing(12);
  figures->addWidget(rankingsFigureCard(QStringLiteral("Total"), &total_, QStringLiteral("rankingsTotal"), this), 1);
  figures->addWidget(rankingsFigureCard(QStringLiteral("Average"), &average_, QStringLiteral("rankingsAverage"), this), 1);
  col->addLayout(figures);
  col->addSpacing(14);
  col->addWidget(roomSheetDivider(this));
  col->addSpacing(8);

  const RoomSheetList sheetList = addRoomSheetList(col, this, kSheetAmber, QStringLiteral("rankingsRows"), 80, 6);
  spinner_ = sheetList.spinner;
  list_ = sheetList.list;
  rows_ = sheetList.rows;

  // Has to come after all the widgets are made, since rebuild writes through pointers that have no
  // default value. loading_ is still true, so this pass shows the spinner and adds no rows.
  rebuild();
  // Loaded once, when the sheet is made.
  (void)loadRankingTotals();
}

RoomRankingsSheet::~RoomRankingsSheet() = default;

// Nobody awaits this task; the coroutine carries on after the constructor has dropped its handle.
QCoro::Task<void> RoomRankingsSheet::loadRankingTotals() {
  // Lives in the coroutine's frame, not in the sheet, so it can still be asked after the wait
  // whether the sheet exists. No member may be touched before that check.
  QPointer<RoomRankingsSheet> guard(this);
  QHash<QString, DayTotals> loaded = co_await loadRoomMembersDays(rooms_.services(), participants_, false);
  // A sheet closed meanwhile drops the result.
  if (!guard) co_return;
  totals_ = std::move(loaded);
  // Cleared before rebuild, which would otherwise leave the rows out. The signal comes last, so
  // its listeners find the finished board.
  loading_ = false;
  rebuild();
  Q_EMIT totalsLoaded();
}

// There is no early return for the period already shown, so calling this again still brings an
// older date back to now.
void RoomRankingsSheet::selectPeriod(RankingsPeriod period) {
  period_ = period;
  selected_ = roomClock(rooms_).now();
  rebuild();
}

void RoomRankingsSheet::stepDate(int direction) {
  selected_ = stepRankingsDate(period_, selected_, direction, roomClock(rooms_).now());
  rebuild();
}

void RoomRankingsSheet::rebuild() {
  const Clock& clock = roomClock(rooms_);
  // Read once, so the board and the title cannot fall on different sides of midnight.
  const QDateTime now = clock.now();
  board_ = buildRankingsBoard(participants_, userId_, period_, selected_, now, totals_, todaySeconds_);
  title_->setText(rankingsTitle(period_, selected_, now));
  // A rank of 0 means the user has none; hiding the label also stops paintEvent from drawing the
  // chip behind it.
  rankChip_->setVisible(board_.myRank > 0);
  rankChip_->setText(board_.myRank > 0 ? QStringLiteral("My rank  #%1").arg(board_.myRank) : QString());
  selector_->setSelected(int(period_));
  total_->setText(formatHms(board_.total));
  average_->setText(formatHms(board_.average));
  spinner_->setVisible(loading_);

  clearRoomSheetRows(rows_);
  if (!loading_) {
    // Rank is the position in the board's order, so two members with equal seconds still get
    // different numbers, such as 1 and 2.
    for (size_t i = 0; i < board_.rows.size(); ++i) {
      const RankingEntry& e = board_.rows[i];
      const QString name = e.participant.nickname.isEmpty() ? e.participant.name : e.participant.nickname;
      auto* row = new RankingRowView(int(i) + 1, name, e.participant.uid == userId_, e.participant.isLive(clock),
                                     rankingBarFraction(e.seconds, board_.leaderSeconds), formatHms(e.seconds), list_);
      row->setObjectName(QStringLiteral("rankingsRow_") + e.participant.uid);
      rows_->addWidget(row);
    }
  }
  // Takes up the spare height below, so that a few rows stay together at the top.
  rows_->addStretch();
}

void RoomRankingsSheet::paintEvent(QPaintEvent*) {
  paintRoomSheetPanel(this, kRankingsPanel, 24);
  // The amber chip behind the user's rank.
  if (rankChip_->isVisible()) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = kSheetAmber;
    tint.setAlphaF(0.15f);
    QColor edge = kSheetAmber;
    edge.setAlphaF(0.5f);
    p.setBrush(tint);
    p.setPen(QPen(edge, 1));
    // The label is a direct child of the sheet, so its geometry is already in the painter's
    // coordinates. A label of 80 by 16 gets a chip of 100 by 26, painted beneath it because
    // children paint after their parent.
    p.drawRoundedRect(QRectF(rankChip_->geometry()).adjusted(-10, -5, 10, 5), 12, 12);
  }
}

void openRoomRankings(QWidget* from, RoomProvider& rooms, std::vector<RoomParticipant> participants,
                      const QString& roomName, TodaySecondsOf todaySeconds) {
  auto* sheet = new RoomRankingsSheet(rooms, std::move(participants), roomName, std::move(todaySeconds));
  ui::LayerOptions options;
  options.maxHeightFraction = 0.72;
  // The same share as the maximum above, so the height stays put when rows replace the spinner:
  // 576 in a window 800 high. Change both together. Without from there is no minimum.
  if (from && from->window()) sheet->setMinimumHeight(int(from->window()->height() * 0.72));
  ui::showBottomSheet(from, sheet, options);
}

}  // namespace orv
