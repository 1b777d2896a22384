/*
 * Shows the attendance of a room's members as a ranked list, one painted row per member, by month
 * or by week. The constructor builds the fixed parts and starts one load of all members' day
 * totals; when it is done, rebuild fills the list. Switching the mode or stepping the period only
 * changes mode_ or focused_ and calls rebuild again, which makes all rows anew from totals_. The
 * rows hold finished values and do no counting themselves.
 */
#include "rooms/ui/RoomAttendanceSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Clock.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomProvider.h"
#include "rooms/RoomSeats.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomSheetWidgets.h"

namespace orv {

using ui::TextBlock;

namespace {
const QColor kAttendancePanel = QColor::fromRgba(0xFF10101A);
constexpr int kAttendanceFigures = 120;  // the width of the two figures at a month row's right
constexpr int kAttendanceCellGap = 4;

QString attendanceName(const RoomParticipant& p) { return p.nickname.isEmpty() ? p.name : p.nickname; }

// The rank and the name on a row's first line; returns the line's bottom.
qreal paintAttendanceHead(QPainter& p, const QRectF& box, int rank, const QString& name, bool isMe,
                          const QString& suffix, const QString& trailing) {
  const QRectF circle(box.left(), box.top(), 24, 24);
  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  p.setBrush(QColor(255, 255, 255, 12));
  p.drawEllipse(circle);
  p.setPen(QColor(255, 255, 255, 200));
  p.setFont(ui::uiFont(11, 800));
  p.drawText(circle, Qt::AlignCenter, QString::number(rank));
  p.setFont(ui::uiFont(12, 700));
  // The trailing text is measured first, in its own font, because the name gets only what is left.
  // p.font() is read after setFont for the same reason, so the order of these lines matters.
  const qreal trailingWidth = QFontMetricsF(p.font()).horizontalAdvance(trailing);
  p.setFont(ui::uiFont(14, isMe ? 800 : 600));
  const QFontMetricsF fm(p.font());
  // In a box 360 wide without a trailing text, the user's own name gets 360 - 24 - 12 - 12 - 20 =
  // 292. The 20 is for the badge, whose centre lies 10 behind the name and whose radius is 6.
  const qreal nameRoom = box.width() - circle.width() - 12 - trailingWidth - 12 - (isMe && suffix.isEmpty() ? 20 : 0);
  // A long trailing text in a narrow row can make the room negative, so the width for eliding is
  // held at zero or more.
  const QString shown = fm.elidedText(name + suffix, Qt::ElideRight, std::max<qreal>(0, nameRoom));
  p.setPen(isMe ? kSheetAmber : QColor(255, 255, 255, 230));
  const QRectF nameBox(circle.right() + 10, box.top(), nameRoom, 24);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
  // The user's own row is marked once: by the suffix if the caller gives one, as the week rows do,
  // otherwise by this badge.
  if (isMe && suffix.isEmpty()) {
    // A small badge after the user's name.
    const QPointF c(nameBox.left() + fm.horizontalAdvance(shown) + 10, nameBox.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(kSheetAmber);
    p.drawEllipse(c, 6, 6);
    p.setPen(QPen(QColor(0x10101A), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({c + QPointF(-3, 0), c + QPointF(-1, 2.4), c + QPointF(3, -2.4)}));
  }
  if (!trailing.isEmpty()) {
    p.setFont(ui::uiFont(12, 700));
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRectF(box.right() - trailingWidth, box.top(), trailingWidth, 24), Qt::AlignRight | Qt::AlignVCenter,
               trailing);
  }
  // The 24 is the circle's height and is also counted in AttendanceMonthRow::heightForWidth.
  return box.top() + 24;
}

// A small "i" in a circle before the information line.
class AttendanceInfoIcon : public QWidget {
 public:
  explicit AttendanceInfoIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c(255, 255, 255, 160);
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
    // With the round cap the point is drawn as a small disc, the dot of the "i".
    p.drawPoint(QPointF(8, 4.6));
  }
};

// The side of a square day cell, used for both measuring and painting so that the two agree. At
// width 360 the calendar has 228, less six gaps of 4, which gives 204 / 7, about 29.1. The upper
// limit of 36 is reached at width 408, the lower limit of 14 at 254; below that the cells shrink
// no further.
qreal attendanceCellSize(int width) {
  const qreal calendar = width - kAttendanceFigures - 12;
  return std::clamp((calendar - 6 * kAttendanceCellGap) / 7.0, 14.0, 36.0);
}
}  // namespace

AttendanceMonthRow::AttendanceMonthRow(int rank, const QString& name, bool isMe, AttendanceMonth month, QWidget* parent)
    : QWidget(parent), rank_(rank), name_(name), isMe_(isMe), month_(std::move(month)) {
  // The cells grow with the width and so does the row's height. The flag in the policy tells the
  // layout to ask heightForWidth.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize AttendanceMonthRow::sizeHint() const { return {360, heightForWidth(360)}; }

int AttendanceMonthRow::heightForWidth(int width) const {
  // Rounds up to whole weeks, with the empty slots before the first day included: lead 3 and 31
  // days give 40 / 7 = 5 rows, lead 6 and 31 days give 43 / 7 = 6.
  const int weeks = (month_.lead + month_.days + 6) / 7;
  const qreal cell = attendanceCellSize(width);
  // For five weeks at width 360 this is 50 + 145.7 + 16 + 16, cut to 227. The painted cells end
  // near 204, so the lost fraction falls into free space.
  return int(16 + 24 + 10 + weeks * cell + (weeks - 1) * kAttendanceCellGap + 16);
}

void AttendanceMonthRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0, 8, 0, -8);
  const qreal top = paintAttendanceHead(p, box, rank_, name_, isMe_, QString(), QString()) + 10;
  const qreal cell = attendanceCellSize(width());
  for (int i = 0; i < month_.days; ++i) {
    // Lead shifts the first day to its column. With lead 3, day 1 has slot 3 in the first row, and
    // day 5 has slot 7, the first column of the second row.
    const int slot = month_.lead + i;
    const QRectF r(box.left() + (slot % 7) * (cell + kAttendanceCellGap), top + (slot / 7) * (cell + kAttendanceCellGap),
                   cell, cell);
    // The index is not checked, so month_.cells must hold a state for each of the month's days.
    const AttendanceCell state = month_.cells[size_t(i)];
    QColor fill = QColor(255, 255, 255, 13);
    QColor text = QColor(255, 255, 255, 200);
    QString label = QString::number(i + 1);
    // An absent day keeps the defaults above: a faint fill and the day's number. A day that is not
    // counted loses its fill, and a day off swaps the number for a word.
    switch (state) {
      case AttendanceCell::NotCounted:
        fill = Qt::transparent;
        text = QColor(255, 255, 255, 50);
        break;
      case AttendanceCell::Present:
        fill = kSheetDeepOrange;
        text = Qt::white;
        break;
      case AttendanceCell::DayOff:
        text = QColor(255, 255, 255, 90);
        label = QStringLiteral("OFF");
        break;
      case AttendanceCell::Absent: break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(text);
    // Day numbers have at most two characters, so only "OFF" gets the smaller font it needs to fit
    // the cell.
    p.setFont(ui::uiFont(label.size() > 2 ? 7.5 : 10, state == AttendanceCell::Present ? 800 : 600));
    p.drawText(r, Qt::AlignCenter, label);
  }
  // The two figures at the right.
  const qreal fx = box.right() - kAttendanceFigures;
  const qreal mid = top + 4;
  // Each figure takes half of the reserved 120. At width 360 they start at 240 and 300, 12 to the
  // right of the calendar's end.
  auto figure = [&](qreal x, const QString& value, const QString& caption) {
    p.setPen(kSheetDeepOrange);
    p.setFont(ui::uiFont(20, 800));
    p.drawText(QRectF(x, mid, kAttendanceFigures / 2.0, 28), Qt::AlignCenter, value);
    p.setPen(QColor(255, 255, 255, 130));
    p.setFont(ui::uiFont(9.5, 600));
    p.drawText(QRectF(x, mid + 30, kAttendanceFigures / 2.0, 30), Qt::AlignHCenter | Qt::AlignTop, caption);
  };
  figure(fx, QString::number(month_.presentDays), QStringLiteral("Attendance\ndays"));
  figure(fx + kAttendanceFigures / 2.0, QString::number(month_.rate) + QLatin1Char('%'), QStringLiteral("Attendance\nrate"));
}

AttendanceWeekRow::AttendanceWeekRow(int rank, const QString& name, bool isMe, AttendanceWeek week, QWidget* parent)
    : QWidget(parent), rank_(rank), name_(name), isMe_(isMe), week_(std::move(week)) {
  // After the margins of 8 and the head with its gap, 118 leaves 68 for the day columns, whose
  // three lines of text need 58.
  setMinimumHeight(118);
}

void AttendanceWeekRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0, 8, 0, -8);
  const QString trailing =
      QStringLiteral("%1 Days   %2").arg(week_.presentDays).arg(formatDurationShort(week_.totalSeconds));
  const qreal top = paintAttendanceHead(p, box, rank_, name_, isMe_, isMe_ ? QStringLiteral(" ·you") : QString(), trailing) + 10;
  // The week has no figures beside it, so its seven columns share the full width: 48 each at width
  // 360.
  const qreal w = (box.width() - 6 * kAttendanceCellGap) / 7.0;
  for (int i = 0; i < int(week_.days.size()); ++i) {
    const AttendanceWeekDay& d = week_.days[size_t(i)];
    const QRectF r(box.left() + i * (w + kAttendanceCellGap), top, w, box.bottom() - top);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 10));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(QColor(255, 255, 255, 140));
    p.setFont(ui::uiFont(10, 600));
    p.drawText(QRectF(r.left(), r.top() + 4, r.width(), 16), Qt::AlignCenter, d.weekday);
    p.setPen(Qt::white);
    p.setFont(ui::uiFont(14, 600));
    p.drawText(QRectF(r.left(), r.top() + 20, r.width(), 22), Qt::AlignCenter, d.symbol);
    p.setPen(QColor(255, 255, 255, 170));
    p.setFont(ui::uiFont(9.5, 600));
    p.drawText(QRectF(r.left(), r.top() + 42, r.width(), 16), Qt::AlignCenter, d.time);
  }
}

// The sheet keeps its own list of participants, so members who join or leave while it is open do
// not change it.
RoomAttendanceSheet::RoomAttendanceSheet(RoomProvider& rooms, std::vector<RoomParticipant> participants,
                                         int dailyGoal, QWidget* parent)
    : QWidget(parent),
      rooms_(rooms),
      participants_(std::move(participants)),
      userId_(rooms.roomUserId()),
      dailyGoal_(dailyGoal),
      focused_(roomClock(rooms).now()) {
  setObjectName(QStringLiteral("roomAttendanceSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 10, 20, 0);
  col->setSpacing(0);
  col->addWidget(roomSheetHandle(this), 0, Qt::AlignHCenter);
  col->addSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* icon = new TextBlock(QStringLiteral("📅"), this);
  icon->setTextFont(ui::uiFont(22));
  header->addWidget(icon, 0, Qt::AlignVCenter);
  header->addWidget(ui::roomText(QStringLiteral("Attendance"), 18, 800, this), 1, Qt::AlignVCenter);
  toggle_ = new RoomSegmented({QStringLiteral("Monthly"), QStringLiteral("Weekly")}, QStringLiteral("attendanceMode_"), this);
  // The index is cast straight to the mode and rebuild casts the mode back, so the order of the
  // two labels must match the values of AttendanceMode.
  connect(toggle_, &RoomSegmented::chosen, this, [this](int i) { selectMode(AttendanceMode(i)); });
  header->addWidget(toggle_);
  col->addLayout(header);
  col->addSpacing(12);

  auto* info = new QHBoxLayout;
  info->setSpacing(8);
  info->addWidget(new AttendanceInfoIcon(this), 0, Qt::AlignTop);
  auto* infoLine = ui::roomText(attendanceGoalLine(dailyGoal_), 12, 500, this, 170);
  infoLine->setObjectName(QStringLiteral("attendanceInfo"));
  info->addWidget(infoLine, 1);
  col->addLayout(info);
  col->addSpacing(12);

  auto* nav = new QHBoxLayout;
  auto* back = roomArrowButton(-1, this);
  back->setObjectName(QStringLiteral("attendancePrevious"));
  auto* next = roomArrowButton(+1, this);
  next->setObjectName(QStringLiteral("attendanceNext"));
  connect(back, &ui::FlatButton::clicked, this, [this] { stepPeriod(-1); });
  connect(next, &ui::FlatButton::clicked, this, [this] { stepPeriod(+1); });
  label_ = ui::roomText(QString(), 15, 700, this);
  label_->setObjectName(QStringLiteral("attendanceLabel"));
  label_->setAlignment(Qt::AlignCenter);
  nav->addWidget(back);
  nav->addWidget(label_, 1, Qt::AlignVCenter);
  nav->addWidget(next);
  col->addLayout(nav);
  col->addSpacing(10);
  col->addWidget(roomSheetDivider(this));

  col->addSpacing(8);
  const RoomSheetList sheetList = addRoomSheetList(col, this, kSheetLightBlue, QStringLiteral("attendanceRows"), 24, 0);
  spinner_ = sheetList.spinner;
  list_ = sheetList.list;
  rows_ = sheetList.rows;

  // Touches toggle_, label_, spinner_ and rows_, so it can run only once all of them exist. It
  // comes before the load so that the period's label is there while the load waits.
  rebuild();
  (void)loadAttendanceTotals();
}

RoomAttendanceSheet::~RoomAttendanceSheet() = default;

// The constructor drops the returned task; a QCoro task starts at once and runs on without it. The
// user may therefore close the sheet during the wait, and no member may be touched after the
// co_await until guard has been tested.
QCoro::Task<void> RoomAttendanceSheet::loadAttendanceTotals() {
  QPointer<RoomAttendanceSheet> guard(this);
  QHash<QString, DayTotals> loaded = co_await loadRoomMembersDays(rooms_.services(), participants_, true);
  if (!guard) co_return;
  // Today's day document lags behind a running session: the seat's count holds.
  const Clock& clock = roomClock(rooms_);
  for (const RoomParticipant& p : participants_) {
    // The lookup adds a zero for a member or day without an entry. The larger count wins: 3600
    // seconds in the document and 5400 at the seat give 5400.
    qint64& today = loaded[p.uid][clock.today()];
    today = std::max(today, participantSecondsToday(p, clock));
    // Takes the zero out again, so a day without study has no entry. The reference today is
    // invalid after the removal and must not be used further down.
    if (today == 0) loaded[p.uid].remove(clock.today());
  }
  // rebuild makes rows only when loading_ is false and reads totals_, so both are set first. The
  // signal comes last, when the rows are in place.
  totals_ = std::move(loaded);
  loading_ = false;
  rebuild();
  Q_EMIT totalsLoaded();
}

// Going to the other mode also returns to the current month or week, whatever period was shown
// before.
void RoomAttendanceSheet::selectMode(AttendanceMode mode) {
  mode_ = mode;
  focused_ = roomClock(rooms_).now();
  rebuild();
}

void RoomAttendanceSheet::stepPeriod(int direction) {
  // The present time goes along with the step as its reference. totals_ already holds the loaded
  // days, so no new load is started.
  focused_ = stepAttendancePeriod(mode_, focused_, direction, roomClock(rooms_).now());
  rebuild();
}

// The pointers lead into participants_ and hold only while that vector is unchanged; the callers
// use them at once and do not keep them.
std::vector<const RoomParticipant*> RoomAttendanceSheet::sortedMembers() const {
  std::vector<const RoomParticipant*> out;
  for (const RoomParticipant& p : participants_) out.push_back(&p);
  // Most studied days first (all loaded days); equal counts keep the screen's order.
  std::stable_sort(out.begin(), out.end(), [this](const RoomParticipant* a, const RoomParticipant* b) {
    // value() gives empty totals for a member without any, so such members go last. Members with
    // 3, 5 and 3 days come out as second, first, third. The period shown plays no part, so a rank
    // stays the same in both modes.
    return attendanceActiveDays(totals_.value(a->uid)) > attendanceActiveDays(totals_.value(b->uid));
  });
  return out;
}

// Sorts the same way as rebuild, so the uids follow the rows from top to bottom.
QStringList RoomAttendanceSheet::rowOrder() const {
  QStringList out;
  for (const RoomParticipant* p : sortedMembers()) out << p->uid;
  return out;
}

void RoomAttendanceSheet::rebuild() {
  const QDateTime now = roomClock(rooms_).now();
  toggle_->setSelected(int(mode_));
  label_->setText(attendancePeriodLabel(mode_, focused_));
  spinner_->setVisible(loading_);
  clearRoomSheetRows(rows_);
  if (!loading_) {
    // Ranks simply count up, so members with equal days still get different numbers.
    int rank = 0;
    for (const RoomParticipant* p : sortedMembers()) {
      ++rank;
      const AttendanceMember member = AttendanceMember::of(*p, now.timeZone());
      const DayTotals days = totals_.value(p->uid);
      const bool isMe = p->uid == userId_;
      QWidget* row = nullptr;
      // Both kinds of row are computed for the period that contains focused_, while now is passed
      // separately, because the period shown may lie in the past.
      if (mode_ == AttendanceMode::Monthly)
        row = new AttendanceMonthRow(rank, attendanceName(*p), isMe,
                                     attendanceMonth(member, days, focused_.date(), now, dailyGoal_), list_);
      else
        row = new AttendanceWeekRow(rank, attendanceName(*p), isMe,
                                    attendanceWeek(member, days, focused_.date(), now, dailyGoal_), list_);
      row->setObjectName(QStringLiteral("attendanceRow_") + p->uid);
      // The divider goes before each row but the first, so none is left below the last one.
      if (rank > 1) {
        rows_->addWidget(roomSheetDivider(list_, 15));
      }
      rows_->addWidget(row);
    }
  }
  // Takes up the free height, so a few rows stay at the top and are not spread over the list.
  rows_->addStretch();
}

void RoomAttendanceSheet::paintEvent(QPaintEvent*) { paintRoomSheetPanel(this, kAttendancePanel, 24); }

void openRoomAttendance(QWidget* from, RoomProvider& rooms, std::vector<RoomParticipant> participants, int dailyGoal) {
  auto* sheet = new RoomAttendanceSheet(rooms, std::move(participants), dailyGoal);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.8;
  // The minimum uses the same share as the maximum above, so the sheet does not change its height
  // when the rows replace the spinner. A window 900 high gives 720. Without a window to measure,
  // no minimum is set.
  if (from && from->window()) sheet->setMinimumHeight(int(from->window()->height() * 0.8));
  ui::showBottomSheet(from, sheet, options);
}

}  // namespace orv
