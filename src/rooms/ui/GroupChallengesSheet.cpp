/*
 * Draws a room's challenge board as a sheet whose content is thrown away and built anew from
 * member fields. The press and choose methods set fields and call rebuild(), which empties the
 * layout and builds either the creation form or the day navigation with its list of cards. Changes
 * to the room's challenges arrive through followRoom and redraw the list too, but not while the
 * form is open. Starting and ending a challenge are coroutines that share busy_ as a lock: they
 * set it, redraw, wait for the RoomProvider, and redraw again if the sheet still exists.
 */
#include "rooms/ui/GroupChallengesSheet.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomForms.h"
#include "rooms/RoomProvider.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "studylog/ui/ReportWidgets.h"
#include "common/ui/Focus.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

namespace {

const QColor kBoardPanel(0x0D, 0x0D, 0x1A);
const QColor kBoardGreen(0x69, 0xF0, 0xAE);
const QColor kBoardRed(0xFF, 0x52, 0x52);
const QColor kBoardTeal(0x64, 0xFF, 0xDA);
const QColor kBoardAmber(0xFF, 0xD7, 0x40);
const QColor kBoardDim(255, 255, 255, 110);

// Any type other than "run" and "workout" gets the notepad, so the sheet's initial type "mcq" does
// too, and an unknown type still has an icon.
QString boardKindIcon(const QString& type) {
  if (type == QLatin1String("run")) return QStringLiteral("🏃");
  if (type == QLatin1String("workout")) return QStringLiteral("💪");
  return QStringLiteral("📝");
}

// fromRgba keeps the alpha stored in the kind's colour. Tinted backgrounds take only its red,
// green and blue and set an alpha of their own.
QColor boardKindColor(const RoomChallengeType& kind) { return QColor::fromRgba(kind.color); }

// A small coloured chip of text.
TextBlock* boardChip(const QString& text, const QColor& color, QWidget* parent) {
  auto* chip = new TextBlock(text, parent);
  chip->setTextFont(ui::uiFont(10, 800, 0.4));
  chip->setColor(color);
  chip->setAlignment(Qt::AlignCenter);  // the text paints itself: centred in the pill whatever the row's height
  chip->setAttribute(Qt::WA_StyledBackground);
  // The fill is the text colour at alpha 30 of 255, about 12 %, so a chip needs just one colour to
  // be given.
  chip->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,30);border-radius:8px;padding:2px 7px;")
                          .arg(color.red())
                          .arg(color.green())
                          .arg(color.blue()));
  return chip;
}

// A thin progress bar in a colour.
class BoardBar : public QWidget {
 public:
  // The value is a fraction of the full width, not a percentage. It is stored as given and limited
  // only when painted, so value() can return a number outside 0 to 1.
  BoardBar(double value, QColor color, QWidget* parent) : QWidget(parent), value_(value), color_(color) {
    setFixedHeight(6);
  }
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawRoundedRect(rect(), 3, 3);
    QRectF fill = rect();
    // A value of 1.4 fills the whole track and one of -0.2 gives width 0, which the test below
    // leaves undrawn.
    fill.setWidth(fill.width() * std::clamp(value_, 0.0, 1.0));
    p.setBrush(color_);
    if (fill.width() > 0) p.drawRoundedRect(fill, 3, 3);
  }

 private:
  double value_;
  QColor color_;
};

// A card that runs onTap when clicked (its texts let the clicks through).
class BoardTapCard : public ui::RoomCard {
 public:
  // onTap may be empty, so both the mouse and the keyboard path test it before the call. Either
  // path may lead to a rebuild that discards this very card, which works because clearBoardLayout
  // defers the deletion.
  BoardTapCard(QWidget* parent, qreal radius, std::function<void()> onTap)
      : ui::RoomCard(parent, radius), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    ui::makeKeyActivatable(this, [this] {
      if (onTap_) onTap_();
    });
  }

 protected:
  // The tap counts on release and only inside the card, so dragging off before letting go cancels
  // it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }
  // A plain QWidget ignores a press, which then passes to its parent along with the release.
  // Accepting it makes this card the receiver of the release that runs onTap_.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  std::function<void()> onTap_;
};

FlatButton* boardButton(const QString& text, const QColor& fill, const QColor& textColor, QWidget* parent) {
  auto* b = new FlatButton(text, parent);
  b->setFill(fill);
  b->setTextColor(textColor);
  b->setTextFont(ui::uiFont(14, 800));
  b->setPadding(10, 16);
  b->setCornerRadius(12);
  return b;
}

// Empties a layout but keeps the layout object itself. takeAt hands over each item, so the item is
// deleted here; a nested layout is its own item, so it is emptied by the recursion first and then
// freed by the same delete.
void clearBoardLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A rebuild is often started by a click on one of these widgets, so deleting at once would
      // destroy an object whose handler is still running. deleteLater waits for the event loop,
      // and hide() keeps the old widget from showing beside its replacement until then.
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearBoardLayout(l);
    delete item;
  }
}

}  // namespace

ui::TextBlock* sectionCaption(const QString& text, QWidget* parent) {
  auto* caption = new TextBlock(text, parent);
  caption->setTextFont(ui::uiFont(10, 800, 1.2));
  caption->setColor(QColor(255, 255, 255, 97));
  return caption;
}

GroupChallengesSheet::GroupChallengesSheet(RoomProvider& rooms, QString code, QWidget* parent)
    : QWidget(parent), rooms_(rooms), code_(std::move(code)) {
  setObjectName(QStringLiteral("groupChallengesSheet"));
  // Both the viewed day and body_ must be set before the first rebuild(), which reads the one and
  // fills the other.
  viewedDay_ = today();
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(18, 8, 18, 16);
  body_->setSpacing(10);
  // A challenge started or ended (by this admin or on another device) shows in
  // the list at once; the form is left alone while it is being filled in.
  followRoom(rooms_, this, code_, /*seats=*/false, [this] {
    const JoinedRoom* room = rooms_.room(code_);
    // Only the challenge map is compared, so a room update that leaves it equal causes no redraw.
    // With no room found, the current content stays.
    if (!createMode_ && room && room->activeChallenges != shownChallenges_) rebuild();
  });
  rebuild();
}

// The day comes from the provider's clock, not from QDate::currentDate(), so navigation, labels
// and date limits here agree on what today is.
QDate GroupChallengesSheet::today() const { return rooms_.services().clock->today(); }

// Today and yesterday are tested first, and other days are written out. The English locale is
// fixed so that month names match the English texts around them whatever the system language.
QString GroupChallengesSheet::dayLabel() const {
  const Clock& clock = *rooms_.services().clock;
  if (viewedDay_ == today()) return QStringLiteral("Today");
  if (viewedDay_ == clock.toLocal(clock.nowMs() - 24 * 3600 * 1000).date()) return QStringLiteral("Yesterday");
  return QLocale(QLocale::English).toString(viewedDay_, QStringLiteral("MMM d, yyyy"));
}

// Opens the form for admins and does nothing for others. The target goes back to the default of
// the current type, while type, frequency, date and deadline keep what was chosen last.
void GroupChallengesSheet::pressAdd() {
  if (!rooms_.isRoomAdmin(code_)) return;
  targetText_ = QString::number(roomChallengeTypeFor(type_).defaultTarget);
  createMode_ = true;
  rebuild();
}

// Leaves the form's fields as they are. The rebuild also brings in challenge changes that the room
// callback passed over while createMode_ was true.
void GroupChallengesSheet::pressBack() {
  createMode_ = false;
  rebuild();
}

// Moves by direction days, -1 or 1 from the arrows. A step past today is refused without a redraw,
// and there is no limit towards the past.
void GroupChallengesSheet::showDay(int direction) {
  const QDate next = viewedDay_.addDays(direction);
  if (next > today()) return;
  viewedDay_ = next;
  rebuild();
}

// Replaces a typed target with the new type's default, because the number is counted in the type's
// own unit. Choosing the current type again resets the target as well.
void GroupChallengesSheet::chooseType(const QString& type) {
  type_ = type;
  targetText_ = QString::number(roomChallengeTypeFor(type).defaultTarget);
  rebuild();
}

// A date picked earlier stays in date_ while another frequency is chosen, so it shows again on
// return to the date option.
void GroupChallengesSheet::chooseFrequency(const QString& frequency) {
  frequency_ = frequency;
  rebuild();
}

// Accepts today up to and including 365 days ahead, the same range as the calendar, and silently
// drops the rest. The check is repeated here because the day can change while the dialog is open,
// and callers can come without the dialog.
void GroupChallengesSheet::pickDate(const QDate& date) {
  if (date < today() || date > today().addDays(365)) return;
  date_ = date;
  rebuild();
}

// An invalid time changes only the switch and keeps the stored time; a valid one loses its
// seconds. Turning the deadline off keeps the time for when it is turned on again.
void GroupChallengesSheet::setDeadline(bool on, QTime time) {
  deadlineOn_ = on;
  if (time.isValid()) deadline_ = QTime(time.hour(), time.minute());
  rebuild();
}

void GroupChallengesSheet::setStrict(bool on) {
  strict_ = on;
  rebuild();
}

// One id is remembered, so opening a card closes the one that was open, and tapping the open card
// closes it. An empty expanded_ equals no id.
void GroupChallengesSheet::toggleCard(const QString& challengeId) {
  if (expanded_ == challengeId)
    expanded_.reset();
  else
    expanded_ = challengeId;
  rebuild();
}

// The only place that fills body_. It must run after any change to a field the sheet shows,
// because the widgets copy their values while being built and do not follow the fields later.
void GroupChallengesSheet::rebuild() {
  clearBoardLayout(body_);
  // The old line edit is already queued for deletion, so the pointer is cleared before it can
  // dangle. Only buildForm sets it again, so targetField() is null while the list shows.
  target_ = nullptr;
  const JoinedRoom* room = rooms_.room(code_);
  // The snapshot is taken in the same pass that draws the cards, so the room callback compares new
  // data with what is on screen.
  if (room) shownChallenges_ = room->activeChallenges;
  const bool admin = rooms_.isRoomAdmin(code_);

  // An empty strip that keeps the header clear of the grab bar. With the top margin of 8 it covers
  // y 8 to 18, and paintEvent draws the bar at y 8 to 12.
  auto* handle = new QWidget(this);
  handle->setFixedHeight(10);
  body_->addWidget(handle);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  if (createMode_) {
    auto* back = ui::roomBackButton(this);
    back->setObjectName(QStringLiteral("challengesBack"));
    connect(back, &FlatButton::clicked, this, &GroupChallengesSheet::pressBack);
    header->addWidget(back);
    auto* title = ui::roomText(QStringLiteral("New Challenge"), 20, 800, this);
    title->setObjectName(QStringLiteral("challengesTitle"));
    header->addWidget(title, 1);
  } else {
    auto* trophy = new TextBlock(QStringLiteral("🏆"), this);
    trophy->setTextFont(ui::uiFont(22, 400));
    header->addWidget(trophy);
    auto* title = ui::roomText(QStringLiteral("Group Challenges"), 20, 800, this);
    title->setObjectName(QStringLiteral("challengesTitle"));
    header->addWidget(title, 1);
    if (admin) {
      auto* add = boardButton(QStringLiteral("+ Add"), QColor(0xFF, 0xC1, 0x07), Qt::black, this);
      add->setObjectName(QStringLiteral("challengesAdd"));
      add->setPadding(7, 14);
      connect(add, &FlatButton::clicked, this, &GroupChallengesSheet::pressAdd);
      header->addWidget(add);
    }
  }
  body_->addLayout(header);

  if (createMode_) {
    buildForm(body_);
    return;
  }

  auto* nav = new QHBoxLayout;
  auto* prev = boardButton(QStringLiteral("‹"), QColor(255, 255, 255, 20), Qt::white, this);
  prev->setObjectName(QStringLiteral("challengesPrevDay"));
  prev->setFixedSize(36, 36);
  prev->setPadding(0, 0);
  connect(prev, &FlatButton::clicked, this, [this] { showDay(-1); });
  auto* label = ui::roomText(dayLabel(), 15, 700, this);
  label->setObjectName(QStringLiteral("challengesDayLabel"));
  label->setAlignment(Qt::AlignCenter);
  // The test is >= rather than == so that the next button also stays off if the clock is set back
  // to before the viewed day.
  const bool onToday = viewedDay_ >= today();
  auto* next = boardButton(QStringLiteral("›"), QColor(255, 255, 255, onToday ? 8 : 20),
                           QColor(255, 255, 255, onToday ? 60 : 255), this);
  next->setObjectName(QStringLiteral("challengesNextDay"));
  next->setFixedSize(36, 36);
  next->setPadding(0, 0);
  next->setEnabled(!onToday);
  connect(next, &FlatButton::clicked, this, [this] { showDay(1); });
  nav->addWidget(prev);
  nav->addWidget(label, 1);
  nav->addWidget(next);
  body_->addLayout(nav);
  buildList(body_, room);
}

// Puts the viewed day's challenges first and the remaining ones under a second caption, or shows a
// hint if the room has none or cannot be found.
void GroupChallengesSheet::buildList(QVBoxLayout* col, const JoinedRoom* room) {
  auto* scroll = ui::roomScrollArea(this);
  scroll->setObjectName(QStringLiteral("challengesList"));
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 4, 0, 4);
  list->setSpacing(10);
  ui::setRoomScrollContent(scroll, inner);
  col->addWidget(scroll, 1);

  const Clock& clock = *rooms_.services().clock;
  std::vector<RoomChallenge> all;
  if (room)
    for (auto it = room->activeChallenges.begin(); it != room->activeChallenges.end(); ++it)
      all.push_back(RoomChallenge::fromMap(it.key(), it.value()));
  // Newest first. The map delivers its entries in id order and the sort is stable, so challenges
  // with equal createdAt keep that order and do not swap places between rebuilds.
  std::stable_sort(all.begin(), all.end(),
                   [](const RoomChallenge& a, const RoomChallenge& b) { return a.createdAt > b.createdAt; });
  std::vector<RoomChallenge> ofDay, others;
  // Each challenge goes into exactly one group and both groups keep the newest-first order, so no
  // card appears twice.
  for (const RoomChallenge& c : all) (challengeBelongsToDay(c, viewedDay_, clock) ? ofDay : others).push_back(c);

  if (all.empty()) {
    list->addSpacing(40);
    auto* icon = new TextBlock(QStringLiteral("🏁"), inner);
    icon->setTextFont(ui::uiFont(42, 400));
    icon->setAlignment(Qt::AlignCenter);
    list->addWidget(icon);
    const bool admin = rooms_.isRoomAdmin(code_);
    auto* text = ui::roomText(admin ? QStringLiteral("No active challenges.\nTap + Add to create one.")
                                    : QStringLiteral("No active challenges right now."),
                              14, 500, inner, 150);
    text->setObjectName(QStringLiteral("challengesEmpty"));
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setLineHeight(1.4);
    list->addWidget(text);
    list->addStretch(1);
    return;
  }
  if (!ofDay.empty()) {
    const QString caption =
        viewedDay_ == today()
            ? QStringLiteral("TODAY'S CHALLENGES")
            : QStringLiteral("CHALLENGES ON ") + QLocale(QLocale::English).toString(viewedDay_, QStringLiteral("MMM d")).toUpper();
    auto* c = sectionCaption(caption, inner);
    c->setObjectName(QStringLiteral("challengesDayCaption"));
    list->addWidget(c);
    // The room can be dereferenced here and below: a group has entries only if the loop over the
    // room's challenges ran.
    for (const RoomChallenge& ch : ofDay) list->addWidget(challengeCard(ch, *room, inner));
  }
  // True exactly when others has entries. With 5 challenges of which 2 belong to the day, the
  // second caption heads the other 3; if all 5 belong to it, the caption is left out.
  if (ofDay.size() < all.size()) {
    auto* c = sectionCaption(QStringLiteral("ALL CHALLENGES"), inner);
    c->setObjectName(QStringLiteral("challengesAllCaption"));
    list->addWidget(c);
    for (const RoomChallenge& ch : others) list->addWidget(challengeCard(ch, *room, inner));
  }
  list->addStretch(1);
}

// Builds one card for the viewed day: the head with the count and the bar are always there, and
// the member rows and the admin's end button are added only for the expanded challenge. Members
// are sorted into done and not done first, since the count needs the totals even on a closed card.
QWidget* GroupChallengesSheet::challengeCard(const RoomChallenge& ch, const JoinedRoom& room, QWidget* parent) {
  const RoomChallengeType& kind = ch.kind();
  const QColor color = boardKindColor(kind);
  const Clock& clock = *rooms_.services().clock;
  const bool passed = isChallengeDeadlinePassed(ch, clock);
  const bool viewedIsToday = viewedDay_ == today();
  const QString viewedKey = dayKey(viewedDay_);

  // The handlers below run long after buildList's local vector, and with it ch, is gone. They
  // therefore capture a copy of the id.
  const QString id = ch.id;
  auto* card = new BoardTapCard(parent, 16, [this, id] { toggleCard(id); });
  card->setObjectName(QStringLiteral("challengeCard_") + ch.id);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(8);

  // Head: icon, title and chips; the count at the right.
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* icon = new TextBlock(boardKindIcon(kind.type), card);
  icon->setTextFont(ui::uiFont(20, 400));
  icon->setFixedSize(40, 40);
  icon->setAlignment(Qt::AlignCenter);
  icon->setAttribute(Qt::WA_StyledBackground);
  icon->setStyleSheet(
      QStringLiteral("background:rgba(%1,%2,%3,40);border-radius:12px;").arg(color.red()).arg(color.green()).arg(color.blue()));
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* titleCol = new QVBoxLayout;
  titleCol->setSpacing(5);
  auto* title = ui::roomText(ch.title, 15, 800, card);
  title->setObjectName(QStringLiteral("challengeTitle"));
  titleCol->addWidget(title);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(5);
  chips->addWidget(ch.isEveryday() ? boardChip(QStringLiteral("↻ Everyday"), kBoardTeal, card)
                                   : boardChip(QStringLiteral("📅 Once"), kBoardDim, card));
  // Once the deadline has passed, the closed chip takes the place of the time instead of standing
  // beside it.
  if (ch.deadline)
    chips->addWidget(passed ? boardChip(QStringLiteral("CLOSED"), kBoardRed, card)
                            : boardChip(QStringLiteral("⏰ By ") + *ch.deadline, kBoardAmber, card));
  if (ch.isStrict) chips->addWidget(boardChip(QStringLiteral("STRICT"), kBoardRed, card));
  chips->addStretch(1);
  titleCol->addLayout(chips);
  head->addLayout(titleCol, 1);

  // Points into room.participants instead of copying members. That holds only during this call, so
  // handlers connected here must not capture a Row.
  struct Row {
    const RoomParticipant* member;
    ChallengeMemberState state;
  };
  std::vector<Row> done, notDone;
  for (const RoomParticipant& m : room.participants) {
    const ChallengeMemberState s = challengeMemberState(m, ch.id, viewedKey, viewedIsToday);
    (s.completed ? done : notDone).push_back({&m, s});
  }
  // Those closest to finishing come first, and equal progress keeps the room's order. The done
  // group is not sorted and stays in the room's order.
  std::stable_sort(notDone.begin(), notDone.end(),
                   [](const Row& a, const Row& b) { return a.state.progress > b.state.progress; });
  const int members = int(room.participants.size());
  auto* countCol = new QVBoxLayout;
  countCol->setSpacing(0);
  auto* count = new TextBlock(QStringLiteral("%1/%2").arg(done.size()).arg(members), card);
  count->setObjectName(QStringLiteral("challengeCount"));
  count->setTextFont(ui::uiFont(18, 900));
  count->setColor(color);
  count->setAlignment(Qt::AlignRight);
  countCol->addWidget(count);
  auto* doneLabel = new TextBlock(QStringLiteral("done"), card);
  doneLabel->setTextFont(ui::uiFont(10, 600));
  doneLabel->setColor(color);
  doneLabel->setAlignment(Qt::AlignRight);
  countCol->addWidget(doneLabel);
  head->addLayout(countCol);
  col->addLayout(head);
  // The cast keeps the division from being done in integers: 3 of 8 gives 0.375 instead of 0. A
  // room with no members gives an empty bar rather than a division by zero.
  col->addWidget(new BoardBar(members ? double(done.size()) / members : 0.0, color, card));

  if (expanded_ == ch.id) {
    auto memberRow = [&](const Row& row) {
      const RoomParticipant& m = *row.member;
      const QString shown = m.nickname.isEmpty() ? m.name : m.nickname;
      const bool me = m.uid == rooms_.roomUserId();
      auto* w = new QWidget(card);
      w->setObjectName(QStringLiteral("challengeMember_") + m.uid);
      w->setAttribute(Qt::WA_StyledBackground);
      // The rule names the row's own object, so the highlight is not inherited by the texts and
      // chip inside it. The selector has to match the object name set above.
      if (me)
        w->setStyleSheet(QStringLiteral("#challengeMember_%1{background:rgba(%2,%3,%4,30);border-radius:10px;}")
                             .arg(m.uid)
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
      auto* r = new QHBoxLayout(w);
      r->setContentsMargins(8, 5, 8, 5);
      r->setSpacing(8);
      auto* avatar = new TextBlock(row.state.completed ? QStringLiteral("✅")
                                                       : ui::roomAvatarLetter(shown),
                                   w);
      avatar->setObjectName(QStringLiteral("challengeMemberAvatar"));
      avatar->setTextFont(ui::uiFont(13, 800));
      avatar->setFixedSize(26, 26);
      avatar->setAlignment(Qt::AlignCenter);
      r->addWidget(avatar);
      auto* name = ui::roomText(shown, 13, me ? 800 : 500, w);
      name->setObjectName(QStringLiteral("challengeMemberName"));
      if (me) name->setColor(color);
      r->addWidget(name, 1);
      if (me) r->addWidget(boardChip(QStringLiteral("You"), color, w), 0, Qt::AlignVCenter);
      if (!row.state.completed) {
        // A target of 0 or less becomes 1, which keeps the division valid and the clamp's bounds
        // in order.
        const double target = ch.target > 0 ? ch.target : 1;
        // With a target of 50, progress 20 gives a bar of 0.4, or 28 of its 70 pixels. Progress 65
        // on a row not marked completed shows as 50 with a full bar.
        const double amount = std::clamp(row.state.progress, 0.0, target);
        auto* bar = new BoardBar(amount / target, color, w);
        bar->setFixedWidth(70);
        r->addWidget(bar);
        auto* value = ui::roomText(challengeAmountText(kind.type, amount) + QLatin1Char(' ') + kind.unit, 12, 600, w, 170);
        value->setObjectName(QStringLiteral("challengeMemberAmount"));
        r->addWidget(value);
      }
      return w;
    };
    if (!done.empty()) {
      auto* c = ui::roomText(passed ? QStringLiteral("✅  Completed in time") : QStringLiteral("✅  Completed"), 12, 800, card);
      c->setObjectName(QStringLiteral("challengeDoneCaption"));
      c->setColor(kBoardGreen);
      col->addWidget(c);
      for (const Row& row : done) col->addWidget(memberRow(row));
    }
    if (!notDone.empty()) {
      auto* c = ui::roomText(passed ? QStringLiteral("❌  Not completed") : QStringLiteral("⏳  In progress"), 12, 800, card);
      c->setObjectName(QStringLiteral("challengeNotDoneCaption"));
      c->setColor(passed ? kBoardRed : kBoardDim);
      col->addWidget(c);
      for (const Row& row : notDone) col->addWidget(memberRow(row));
    }
    if (rooms_.isRoomAdmin(code_)) {
      auto* end = boardButton(QStringLiteral("End Challenge"), QColor(0xFF, 0x52, 0x52, 40), kBoardRed, card);
      end->setObjectName(QStringLiteral("challengeEnd"));
      end->setEnabled(!busy_);
      // The cast drops the returned task but does not stop it: a QCoro task starts at the call and
      // runs to its end without an owner.
      connect(end, &FlatButton::clicked, this, [this, id] {
        if (!busy_) (void)endFromCard(id);
      });
      col->addWidget(end);
    }
  }
  return card;
}

// pressAdd lets only admins in, but the role can be lost while the form is open, so each build
// checks it again and shows a notice in place of the form.
void GroupChallengesSheet::buildForm(QVBoxLayout* col) {
  if (!rooms_.isRoomAdmin(code_)) {
    auto* only = ui::roomText(QStringLiteral("Only the admin can create challenges."), 14, 600, this, 160);
    only->setObjectName(QStringLiteral("challengesOnlyAdmin"));
    col->addSpacing(30);
    col->addWidget(only, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return;
  }
  auto* scroll = ui::roomScrollArea(this);
  scroll->setObjectName(QStringLiteral("challengesForm"));
  auto* inner = new QWidget;
  auto* form = new QVBoxLayout(inner);
  form->setContentsMargins(0, 4, 0, 4);
  form->setSpacing(10);
  ui::setRoomScrollContent(scroll, inner);
  col->addWidget(scroll, 1);

  form->addWidget(sectionCaption(QStringLiteral("CHALLENGE TYPE"), inner));
  auto* kinds = new QHBoxLayout;
  for (const RoomChallengeType& k : roomChallengeTypes()) {
    const bool chosen = k.type == type_;
    const QColor c = boardKindColor(k);
    auto* tile = new FlatButton(boardKindIcon(k.type) + QStringLiteral("\n") + k.label, inner);
    tile->setObjectName(QStringLiteral("challengeType_") + k.type);
    tile->setFill(chosen ? QColor(c.red(), c.green(), c.blue(), 50) : QColor(255, 255, 255, 12));
    tile->setBorder(chosen ? c : QColor(255, 255, 255, 30), chosen ? 1.5 : 1);
    tile->setTextColor(chosen ? c : QColor(255, 255, 255, 170));
    tile->setTextFont(ui::uiFont(13, 700));
    tile->setPadding(12, 8);
    // The handler gets its own copy of the type, since the rebuild it causes replaces this tile
    // and the loop variable is long gone by then.
    const QString type = k.type;
    connect(tile, &FlatButton::clicked, this, [this, type] { chooseType(type); });
    kinds->addWidget(tile, 1);
  }
  form->addLayout(kinds);

  form->addWidget(sectionCaption(QStringLiteral("TARGET"), inner));
  auto* targetRow = new QHBoxLayout;
  // Each other choice in the form replaces this field, so it starts from targetText_ and typed
  // text survives.
  target_ = new QLineEdit(targetText_, inner);
  target_->setObjectName(QStringLiteral("challengeTarget"));
  target_->setStyleSheet(ui::roomFieldStyle());
  // Typing updates the text without a rebuild, which would replace the field under the cursor
  // after each key. The text is checked only in startFromForm.
  connect(target_, &QLineEdit::textChanged, this, [this](const QString& t) { targetText_ = t; });
  targetRow->addWidget(target_, 1);
  auto* unit = ui::roomText(roomChallengeTypeFor(type_).unit, 15, 700, inner, 180);
  unit->setObjectName(QStringLiteral("challengeUnit"));
  targetRow->addWidget(unit);
  form->addLayout(targetRow);

  form->addWidget(sectionCaption(QStringLiteral("FREQUENCY"), inner));
  struct Option {
    QString value, title, subtitle;
  };
  // The values are what frequency_ holds. "today" is a choice of this form alone: startFromForm
  // sends it as a specific day with today's key.
  const std::vector<Option> options = {
      {"today", "📅 Today only", "One-time challenge for today"},
      {"everyday", "↻ Every day", "Repeats daily — progress resets at midnight"},
      {"specific_day", "🗓 Pick a date", "One-time challenge for a specific date"},
  };
  for (const Option& o : options) {
    const bool chosen = o.value == frequency_;
    const QString value = o.value;
    auto* tile = new BoardTapCard(inner, 12, [this, value] { chooseFrequency(value); });
    tile->setObjectName(QStringLiteral("challengeFrequency_") + o.value);
    auto* r = new QHBoxLayout(tile);
    r->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ui::roomText(o.title, 14, 700, tile, chosen ? 255 : 190));
    texts->addWidget(ui::roomText(o.subtitle, 12, 400, tile, 130));
    r->addLayout(texts, 1);
    auto* mark = new TextBlock(chosen ? QStringLiteral("●") : QStringLiteral("○"), tile);
    mark->setTextFont(ui::uiFont(16, 700));
    mark->setColor(chosen ? QColor(0xFF, 0xC1, 0x07) : QColor(255, 255, 255, 90));
    r->addWidget(mark);
    form->addWidget(tile);
  }
  if (frequency_ == kChallengeSpecificDay) {
    auto* dateTile = boardButton(date_ ? QLocale(QLocale::English).toString(*date_, QStringLiteral("ddd, d MMM yyyy"))
                                       : QStringLiteral("Tap to choose a date"),
                                 QColor(255, 255, 255, 16), Qt::white, inner);
    dateTile->setObjectName(QStringLiteral("challengeDate"));
    connect(dateTile, &FlatButton::clicked, this, &GroupChallengesSheet::openDatePicker);
    form->addWidget(dateTile);
  }

  // Adds a labelled switch whose handler changes a field and rebuilds the form. The lambda's
  // captures by reference are good only within this call, so onToggle must capture what it needs
  // by itself.
  auto switchRow = [&](const QString& name, const QString& title, const QString& subtitle, bool on,
                       std::function<void(bool)> onToggle) {
    auto* w = new QWidget(inner);
    w->setObjectName(name);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ui::roomText(title, 14, 700, w));
    texts->addWidget(ui::roomText(subtitle, 12, 400, w, 130));
    r->addLayout(texts, 1);
    auto* sw = new ui::ToggleSwitch(QColor(0xFF, 0xC1, 0x07), w);
    // The state is set before connecting, so a signal it might send reaches no handler. The other
    // order could start a rebuild in the middle of this one.
    sw->setOn(on);
    connect(sw, &ui::ToggleSwitch::toggled, this, std::move(onToggle));
    r->addWidget(sw);
    form->addWidget(w);
  };
  // Passes the stored time on purpose: without it the parameter's default of 23:59 would overwrite
  // the time chosen before.
  switchRow(QStringLiteral("challengeDeadlineRow"), QStringLiteral("Set a deadline"),
            QStringLiteral("Progress after deadline won't count"), deadlineOn_, [this](bool on) { setDeadline(on, deadline_); });
  if (deadlineOn_) {
    auto* tile = boardButton(QStringLiteral("Deadline: ") + challengeDeadlineText(deadline_.hour(), deadline_.minute()) +
                                 QStringLiteral("   ·   Tap to change"),
                             QColor(255, 255, 255, 16), Qt::white, inner);
    tile->setObjectName(QStringLiteral("challengeDeadline"));
    connect(tile, &FlatButton::clicked, this, &GroupChallengesSheet::openTimePicker);
    form->addWidget(tile);
  }
  switchRow(QStringLiteral("challengeStrictRow"), QStringLiteral("Strict Mode"),
            QStringLiteral("Members who fail by deadline are kicked (unless Day Off)"), strict_,
            [this](bool on) { setStrict(on); });
  form->addStretch(1);

  // The button goes into the outer column, not into the scrolled form, so it stays in view at the
  // bottom. While busy it has no text, which leaves room for the spinner.
  auto* startButton = boardButton(busy_ ? QString() : QStringLiteral("Start Challenge 🚀"), QColor(0xFF, 0xC1, 0x07),
                                  Qt::black, this);
  startButton->setObjectName(QStringLiteral("challengeStart"));
  startButton->setEnabled(!busy_);
  startButton->setPadding(14, 16);
  if (busy_) {
    auto* ring = new ui::Spinner(startButton, 18, 2.5);
    ring->setColor(Qt::black);
  }
  connect(startButton, &FlatButton::clicked, this, [this] {
    if (!busy_) (void)startFromForm();
  });
  col->addWidget(startButton);
}

// Lets the user pick the day for a one-time challenge. Nothing changes until OK, and pickDate then
// stores the date and redraws the form.
void GroupChallengesSheet::openDatePicker() {
  auto* panel = new ui::DialogPanel(QStringLiteral("Choose a date"));
  auto* calendar = new QCalendarWidget(panel);
  calendar->setObjectName(QStringLiteral("challengeCalendar"));
  calendar->setMinimumDate(today());
  calendar->setMaximumDate(today().addDays(365));
  calendar->setSelectedDate(date_.value_or(today()));
  // Its month arrows and month and year buttons: Tab reaches them too.
  for (QToolButton* b : calendar->findChildren<QToolButton*>()) ui::makeKeyActivatable(b);
  panel->body()->addWidget(calendar);
  auto* cancel = new FlatButton(QStringLiteral("Cancel"), panel);
  cancel->setFill(Qt::transparent);
  auto* ok = new FlatButton(QStringLiteral("OK"), panel);
  ok->setObjectName(QStringLiteral("challengeCalendarOk"));
  // The dialog's handlers hang on the panel, not on the sheet, so the sheet may be gone when OK is
  // pressed. The QPointer turns null in that case.
  QPointer<GroupChallengesSheet> self(this);
  connect(cancel, &FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  connect(ok, &FlatButton::clicked, panel, [panel, calendar, self] {
    // The date is read before the layer closes, because the calendar is a child of the panel and
    // goes with it.
    const QDate picked = calendar->selectedDate();
    ui::closeEnclosingLayer(panel);
    if (self) self->pickDate(picked);
  });
  panel->addActions({cancel, ok});
  ui::showDialog(this, panel);
}

// Works like the date picker, with the value read before closing and the sheet held through a
// QPointer. OK also switches the deadline on, whatever its state was.
void GroupChallengesSheet::openTimePicker() {
  auto* panel = new ui::DialogPanel(QStringLiteral("Deadline"));
  auto* edit = new QTimeEdit(deadline_, panel);
  edit->setObjectName(QStringLiteral("challengeTimeEdit"));
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  panel->body()->addWidget(edit);
  auto* cancel = new FlatButton(QStringLiteral("Cancel"), panel);
  cancel->setFill(Qt::transparent);
  auto* ok = new FlatButton(QStringLiteral("OK"), panel);
  QPointer<GroupChallengesSheet> self(this);
  connect(cancel, &FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  connect(ok, &FlatButton::clicked, panel, [panel, edit, self] {
    const QTime picked = edit->time();
    ui::closeEnclosingLayer(panel);
    if (self) self->setDeadline(true, picked);
  });
  panel->addActions({cancel, ok});
  ui::showDialog(this, panel);
}

// Checks the form, turns its choices into the provider's arguments, then starts the challenge. The
// checks come before busy_ is set, so a rejected input leaves the form untouched apart from the
// message.
QCoro::Task<void> GroupChallengesSheet::startFromForm() {
  if (busy_) co_return;
  bool ok = false;
  const double target = targetText_.trimmed().toDouble(&ok);
  if (!ok || !(target > 0)) {
    ui::roomSnack(this, QStringLiteral("Please enter a valid target."));
    co_return;
  }
  if (frequency_ == kChallengeSpecificDay && !date_) {
    ui::roomSnack(this, QStringLiteral("Please pick a date."));
    co_return;
  }
  // Stays empty for an everyday challenge. The date option can use *date_ because the check above
  // has returned if it was missing.
  std::optional<QString> day;
  if (frequency_ == kChallengeSpecificDay) day = dayKey(*date_);
  if (frequency_ == QLatin1String("today")) day = dayKey(today());
  std::optional<QString> deadline;
  if (deadlineOn_) deadline = challengeDeadlineText(deadline_.hour(), deadline_.minute());
  // The form's three choices become two: "today" and the date option both go out as
  // kChallengeSpecificDay and differ only in the day key.
  const QString frequency = frequency_ == kChallengeEveryday ? kChallengeEveryday : kChallengeSpecificDay;
  // Set before the rebuild, so the new button is built disabled and with its spinner, and a second
  // press or an endFromCard call returns at once.
  busy_ = true;
  rebuild();
  ui::ScreenGuard guard(this);
  // The exception is kept and handled after the catch block, so success and failure both pass the
  // guard check first.
  std::exception_ptr failure;
  try {
    co_await rooms_.startChallenge(code_, day, deadline, frequency, strict_, target, type_);
  } catch (...) {
    failure = std::current_exception();
  }
  // The sheet can be closed during the wait. This test has to come before any member is touched,
  // since this would then point to a destroyed object.
  if (!guard) co_return;
  busy_ = false;
  if (failure) {
    ui::roomSnack(this, roomErrorDescription(failure));
  } else {
    // Only success leaves the form; after an error it stays open with its values for another try.
    // Strict mode is switched off so that it has to be chosen anew for each challenge, while the
    // other choices stay.
    createMode_ = false;
    strict_ = false;
  }
  // Needed for the list to show the new challenge, because the room callback does nothing while
  // createMode_ is true.
  rebuild();
}

// The id is taken by value because the rebuild below discards the card whose handler holds the
// caller's string. A reference could dangle after the first suspension.
QCoro::Task<void> GroupChallengesSheet::endFromCard(QString challengeId) {
  if (busy_) co_return;
  busy_ = true;
  rebuild();
  ui::ScreenGuard guard(this);
  std::exception_ptr failure;
  try {
    co_await rooms_.endChallenge(code_, challengeId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (failure) ui::roomSnack(this, roomErrorDescription(failure));
  busy_ = false;
  // A room update may have redrawn the list during the wait, while busy_ was still true. This pass
  // enables the end buttons again, also after an error.
  rebuild();
}

void GroupChallengesSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBoardPanel);
  // The shape reaches 24 pixels below the widget, as far as its corner radius. The lower rounded
  // corners are cut off there, so only the top ones look round.
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
  p.setBrush(QColor(255, 255, 255, 70));
  // The grab bar, 40 by 4 pixels and centred: on a sheet 400 wide it runs from x 180 to 220.
  p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

// Returns null if the sheet could not be shown, so callers must test the result before using it.
GroupChallengesSheet* openGroupChallenges(QWidget* from, RoomProvider& rooms, const QString& code) {
  // Created without a parent, so it belongs to this function until showBottomSheet takes it. If
  // that fails, nothing else would free it, hence the delete.
  auto* sheet = new GroupChallengesSheet(rooms, code);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.88;
  if (!ui::showBottomSheet(from, sheet, options)) {
    delete sheet;
    return nullptr;
  }
  // A fixed height keeps the sheet from changing size between list and form: a layer 800 high
  // gives 704. Without a layer, only the limit from the options applies. Both places use 0.88 and
  // must be changed together.
  if (const QWidget* layer = ui::ModalLayer::of(sheet)) sheet->setFixedHeight(int(layer->height() * 0.88));
  return sheet;
}

}  // namespace orv
