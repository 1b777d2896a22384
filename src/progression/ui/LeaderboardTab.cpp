/*
 * Shows one period's board and lets the user step through earlier periods. A read begun by the
 * constructor or by an arrow comes back through applyResult, which stores the entries and the own
 * entry; rebuild then replaces the old content with a spinner, an empty message or the list from
 * buildList. Cards and rows hold their own copies of the entries, and a click on them goes through
 * openProfile, which climbs the parent chain to the tab. Set the state before calling rebuild,
 * since the widgets are made from periodOffset_, isLoading_, showAll_ and entries_ as they stand
 * at that moment.
 */
#include "progression/ui/LeaderboardTab.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "progression/Leaderboards.h"
#include "progression/ui/ProgressionWidgets.h"

namespace orv {

using namespace ui;

namespace {

// Marks second place both on the podium and in the early-leaders card.
const QColor kSlate(0xFF94A3B8);
const QColor kBronze(0xFFCD7F32);

// An empty result counts as "no user": openProfile ignores such an entry, and the own-row
// comparisons first check that the signed-in uid is not empty.
QString entryUid(const cloud::Map& e) { return e.value(QStringLiteral("uid")).toString(); }

// The profile of a board's entry, opened as the tab that shows the board opens profiles.
void openProfile(QWidget* from, const cloud::Map& entry) {
  const QString uid = entryUid(entry);
  if (uid.isEmpty()) return;
  // Rows and cards are not given the opener, so it is looked up through their parents. They must
  // therefore sit somewhere below a LeaderboardPeriodTab; without one the click has no effect. The
  // widget passed on is the clicked one, not the tab.
  for (QWidget* w = from; w; w = w->parentWidget()) {
    if (auto* tab = qobject_cast<LeaderboardPeriodTab*>(w)) {
      if (const auto& open = tab->profileOpener()) open(from, uid);
      return;
    }
  }
}

// One place on the board: "#rank", the name with its category, the time.
class BoardRow : public QWidget {
 public:
  BoardRow(int rank, cloud::Map entry, bool highlighted, QWidget* parent = nullptr)
      : QWidget(parent), rank_(rank), entry_(std::move(entry)), highlighted_(highlighted) {
    setObjectName(QStringLiteral("boardRow"));
    // The taller height makes room for the second text line that paintEvent draws when the entry
    // has a category; both places must test the same condition.
    setFixedHeight(category().isEmpty() ? 58 : 68);
    // The hand cursor appears just for entries that openProfile would act on.
    setCursor(entryUid(entry_).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  int rank() const { return rank_; }

 protected:
  QString category() const { return entry_.value(QStringLiteral("category")).toString(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) openProfile(this, entry_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& t = currentTheme();
    // The 3 pixels taken off at top and bottom are the visible gap between rows, and they still
    // belong to the row for clicks.
    const QRectF r = QRectF(rect()).adjusted(0, 3, 0, -3);
    if (highlighted_) {
      p.setBrush(withAlpha(t.accent, 0.15));
      p.setPen(QPen(withAlpha(t.accent, 0.5), 1));
    } else {
      p.setBrush(QColor(255, 255, 255, 20));
      p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.setPen(QColor(255, 255, 255, 179));
    p.setFont(uiFont(15, 700));
    p.drawText(QRectF(r.left() + 14, r.top(), 44, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("#") + QString::number(rank_));
    const QString time = formatHoursMinutes(entrySeconds(entry_));
    const QFont timeFont = uiFont(14, 700);
    // The time is measured first because the name gets what is left. In a row 360 wide with a
    // timeW of 60, the name starts at 62 and may use 360 - 62 - 60 - 20 = 218 pixels before it is
    // elided. The floor of 10 keeps the width positive in a very narrow row.
    const double timeW = QFontMetricsF(timeFont).horizontalAdvance(time) + 16;
    p.setFont(timeFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.right() - timeW - 8, r.top(), timeW, r.height()), Qt::AlignVCenter | Qt::AlignRight, time);
    const double nameX = r.left() + 62;
    const double nameW = std::max(10.0, r.width() - (nameX - r.left()) - timeW - 20);
    const QFont nameFont = uiFont(15, highlighted_ ? 700 : 500);
    p.setFont(nameFont);
    p.setPen(highlighted_ ? t.accent : QColor(Qt::white));
    const QString name = QFontMetricsF(nameFont).elidedText(displayNameOf(entry_), Qt::ElideRight, nameW);
    const QString cat = category();
    if (cat.isEmpty()) {
      p.drawText(QRectF(nameX, r.top(), nameW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
      return;
    }
    // With a category the row is 68 high and r runs from 3 to 65: the name takes 13 to 35 and the
    // category 35 to 53.
    p.drawText(QRectF(nameX, r.top() + 10, nameW, 22), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.setFont(uiFont(12, 600));
    p.setPen(QColor(255, 255, 255, 140));
    p.drawText(QRectF(nameX, r.top() + 32, nameW, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(uiFont(12, 600)).elidedText(cat, Qt::ElideRight, nameW));
  }

 private:
  int rank_;
  cloud::Map entry_;
  bool highlighted_;
};

// The top three: second, first, third, aligned at their bottoms.
class PodiumCard : public QWidget {
 public:
  // top must hold at least three entries in rank order, because painting and clicks index places 0
  // to 2 without checking the size. buildList picks this card just when the board has three or
  // more entries.
  PodiumCard(std::vector<cloud::Map> top, QString ownUid, QWidget* parent = nullptr)
      : QWidget(parent), top_(std::move(top)), own_(std::move(ownUid)) {
    setObjectName(QStringLiteral("podiumCard"));
    // The first place sets the height: bar 120, time 20, name 24, gap 4 and picture 180 make 348,
    // which leaves 20 of the 368 pixels free at the top.
    setFixedHeight(180 + 52 + 120 + 16);
    for (int place = 1; place <= 3; ++place)
      images_[place - 1] = loadAssetImage(QStringLiteral("assets/images/rank%1.png").arg(place));
  }

 protected:
  struct Place {
    int number, imageH, barH;
    QColor bar, name;
    int nameSize, rankSize;
  };
  // Sizes and colours by place, not by column. The bars of 120, 80 and 60 give the steps of the
  // podium; a number other than 1 or 2 gets the look of third place.
  static Place place(int number) {
    if (number == 1) return {1, 180, 120, palette::gold, QColor(0xFFFFC107), 14, 22};
    if (number == 2) return {2, 80, 80, kSlate, QColor(0xFF78909C), 12, 17};
    return {3, 80, 60, kBronze, QColor(0xFF8D6E63), 12, 17};
  }
  // Both painting and clicks use this rectangle, so what is seen and what is hit stay the same. At
  // a width of 360 each third is 120 wide, and the middle column covers x 124 to 236.
  QRectF column(int index) const {  // index 0..2 in the order second, first, third
    const double w = width() / 3.0;
    return QRectF(index * w + 4, 0, w - 8, height());
  }
  // Turns a column into a place; the entry is then at place - 1. The left column, index 0, is
  // place 2 and so shows top_[1].
  static int placeAt(int index) { return index == 0 ? 2 : index == 1 ? 1 : 3; }
  void mouseReleaseEvent(QMouseEvent* e) override {
    for (int i = 0; i < 3; ++i)
      if (column(i).contains(e->position())) openProfile(this, top_[size_t(placeAt(i) - 1)]);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeColors& t = currentTheme();
    for (int i = 0; i < 3; ++i) {
      const Place pl = place(placeAt(i));
      const cloud::Map& e = top_[size_t(pl.number - 1)];
      const QRectF col = column(i);
      // y starts at the top of the bar and climbs as each part is placed above the last. For first
      // place in the 368 high card it goes from 248 to 228 for the time and 204 for the name, and
      // the picture box spans 20 to 200.
      double y = col.bottom() - pl.barH;
      const QRectF bar(col.left(), y, col.width(), pl.barH);
      QColor top = pl.bar, bottom = pl.bar, border = pl.bar;
      top.setAlphaF(0.45);
      bottom.setAlphaF(0.15);
      border.setAlphaF(0.5);
      QPainterPath path;
      // The shape reaches 12 pixels below the bar and the clip cuts that part off, so the upper
      // corners are round and the foot is straight. The clip has to be undone before the texts and
      // the picture, which lie partly outside the bar.
      path.addRoundedRect(bar.adjusted(0, 0, 0, 12), 12, 12);
      p.save();
      p.setClipRect(bar);
      p.setBrush(verticalGradient(bar, evenStops({top, bottom})));
      p.setPen(QPen(border, 1));
      p.drawPath(path);
      p.restore();
      p.setPen(pl.bar);
      p.setFont(uiFont(pl.rankSize, 800));
      p.drawText(bar, Qt::AlignCenter, QStringLiteral("#") + QString::number(pl.number));
      y -= 20;
      p.setFont(uiFont(11));
      p.setPen(QColor(255, 255, 255, 153));
      p.drawText(QRectF(col.left(), y, col.width(), 18), Qt::AlignCenter, formatHoursMinutes(entrySeconds(e)));
      y -= 24;
      // Without the check for an empty own_, an entry that has no uid would be marked as "You"
      // while nobody is signed in.
      const bool mine = !own_.isEmpty() && entryUid(e) == own_;
      const QFont nameFont = uiFont(pl.nameSize, 700);
      p.setFont(nameFont);
      p.setPen(mine ? t.accent : pl.name);
      // The podium columns are narrow, so just the part of the name before the first space is
      // shown: "Ada Maria" becomes "Ada".
      const QString first = displayNameOf(e).section(QLatin1Char(' '), 0, 0);
      p.drawText(QRectF(col.left(), y, col.width(), 22), Qt::AlignCenter,
                 QFontMetricsF(nameFont).elidedText(mine ? QStringLiteral("You") : first, Qt::ElideRight, col.width()));
      const QImage& img = images_[pl.number - 1];
      const QRectF box(col.left(), y - pl.imageH - 4, col.width(), pl.imageH);
      if (!img.isNull()) {
        // The picture keeps its proportions and stands on the bottom of its box. In a box 112 wide
        // and 180 high, a square picture becomes 112 by 112 and the free space stays above it. A
        // picture that did not load is skipped, and the rest of the column is still drawn.
        const QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center().x() - s.width() / 2, box.bottom() - s.height(), s.width(), s.height()), img);
      }
    }
  }

 private:
  std::vector<cloud::Map> top_;
  QString own_;
  // Indexed by place - 1, not by column, and filled once in the constructor so that painting loads
  // nothing.
  QImage images_[3];
};

// One or two entries: the first places with the promise of a podium.
class EarlyLeadersCard : public QWidget {
 public:
  // Meant for one or two entries, as the texts and the two medal colours assume. With two the
  // height is 130 + 128 + 40 = 298: the rows end at 240 and the hint starts at 262.
  EarlyLeadersCard(std::vector<cloud::Map> top, QString ownUid, QWidget* parent = nullptr)
      : QWidget(parent), top_(std::move(top)), own_(std::move(ownUid)) {
    setObjectName(QStringLiteral("earlyLeadersCard"));
    setFixedHeight(130 + int(top_.size()) * 64 + 40);
  }
  QString caption() const { return top_.size() == 1 ? QStringLiteral("First to the board!") : QStringLiteral("Early leaders"); }
  QString hint() const {
    return top_.size() == 1 ? QStringLiteral("2 more spots on the podium waiting...")
                            : QStringLiteral("1 more spot on the podium waiting...");
  }

 protected:
  // Shared by painting and clicks, so a change here moves both. Rows start every 64 pixels and are
  // 56 high, which leaves a gap of 8 where a click opens nothing.
  QRectF rowRect(int i) const { return QRectF(16, 120 + i * 64, width() - 32, 56); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    for (int i = 0; i < int(top_.size()); ++i)
      if (rowRect(i).contains(e->position())) openProfile(this, top_[size_t(i)]);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor gold = palette::gold;
    gold.setAlphaF(0.85);
    paintIcon(p, Icon::Trophy, QRectF(width() / 2.0 - 28, 16, 56, 56), gold);
    p.setPen(Qt::white);
    p.setFont(uiFont(17, 700));
    p.drawText(QRectF(0, 80, width(), 30), Qt::AlignCenter, caption());
    for (int i = 0; i < int(top_.size()); ++i) {
      const cloud::Map& e = top_[size_t(i)];
      const bool mine = !own_.isEmpty() && entryUid(e) == own_;
      const QColor c = i == 0 ? palette::gold : kSlate;
      const QRectF r = rowRect(i);
      p.setBrush(withAlpha(c, mine ? 0.15 : 0.08));
      p.setPen(QPen(withAlpha(c, 0.5), mine ? 1.5 : 1));
      p.drawRoundedRect(r, 14, 14);
      // A medal: a disc with the place number.
      const QRectF medal(r.left() + 12, r.center().y() - 14, 28, 28);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(medal);
      p.setPen(Qt::black);
      p.setFont(uiFont(13, 800));
      p.drawText(medal, Qt::AlignCenter, QString::number(i + 1));
      p.setPen(c);
      p.setFont(uiFont(15, 700));
      const QString name = mine ? QStringLiteral("You") : displayNameOf(e);
      // Of the 160 pixels held back, 52 lie left of the text for the medal, and the other 108 keep
      // the name clear of the time at the right edge.
      const double textW = r.width() - 160;
      p.drawText(QRectF(r.left() + 52, r.top() + 6, textW, 24), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(uiFont(15, 700)).elidedText(name, Qt::ElideRight, textW));
      p.setFont(uiFont(12, 500));
      p.setPen(withAlpha(c, 0.8));
      p.drawText(QRectF(r.left() + 52, r.top() + 28, textW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                 i == 0 ? QStringLiteral("1st Place") : QStringLiteral("2nd Place"));
      p.setPen(c);
      p.setFont(uiFont(14, 700));
      p.drawText(r.adjusted(0, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight, formatHoursMinutes(entrySeconds(e)));
    }
    p.setPen(QColor(255, 255, 255, 97));
    p.setFont(uiFont(12));
    p.drawText(QRectF(0, height() - 36, width(), 24), Qt::AlignCenter, hint());
  }

 private:
  std::vector<cloud::Map> top_;
  QString own_;
};

FlatButton* arrowButton(const QString& glyph, QWidget* parent) {
  auto* b = new FlatButton(glyph, parent);
  b->setFill(Qt::transparent);
  b->setTextFont(uiFont(18, 700));
  b->setPadding(6, 12);
  return b;
}

}  // namespace

// The header parts and body_ must exist before rebuild, which writes to all of them. isLoading_
// starts as true, so that first rebuild shows the spinner, and the read begins after it. With
// startReading false the spinner stays until applyResult or a period change.
LeaderboardPeriodTab::LeaderboardPeriodTab(LeaderboardReader* reader, const QString& scope, QWidget* parent,
                                           bool startReading, ProfileOpener openProfile)
    : QWidget(parent), reader_(reader), openProfile_(std::move(openProfile)), scope_(scope) {
  setObjectName(QStringLiteral("leaderboardTab_") + scope);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(12);

  // Header: previous, the period, next.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("periodHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(QStringLiteral("#periodHeader{background:rgba(255,255,255,13);border:1px solid "
                                       "rgba(255,255,255,20);border-radius:14px;}"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(6, 4, 6, 4);
  prev_ = arrowButton(QStringLiteral("‹"), header);
  prev_->setObjectName(QStringLiteral("previousPeriod"));
  next_ = arrowButton(QStringLiteral("›"), header);
  next_->setObjectName(QStringLiteral("nextPeriod"));
  label_ = makeLabel(QString(), outfit(15, 600), Qt::white, header, Qt::AlignCenter);
  label_->setObjectName(QStringLiteral("periodLabel"));
  row->addWidget(prev_);
  row->addWidget(label_, 1);
  row->addWidget(next_);
  column->addWidget(header);
  connect(prev_, &FlatButton::clicked, this, &LeaderboardPeriodTab::previousPeriod);
  connect(next_, &FlatButton::clicked, this, &LeaderboardPeriodTab::nextPeriod);

  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  column->addLayout(body_, 1);
  rebuild();
  if (startReading) startRead();
}

// No reader, or one that has been destroyed and so nulled the QPointer, gives an empty uid, the
// same as nobody being signed in.
QString LeaderboardPeriodTab::signedInUid() const {
  const LeaderboardReader* boards = reader();
  return boards ? boards->signedInUid() : QString();
}

// Each call takes a new generation number, even if it then stops for lack of a user, so that an
// answer to an earlier call is dropped. If two quick steps back start reads 2 and 3, a late answer
// to 2 no longer matches readGeneration_ and cannot overwrite the newer period.
void LeaderboardPeriodTab::startRead() {
  const quint64 generation = ++readGeneration_;
  const QString uid = signedInUid();
  if (uid.isEmpty()) return;  // without a user the spinner stays
  // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
  // parameters into its own frame, whereas captures would die with the temporary lambda while the
  // read is still waiting.
  [](QPointer<LeaderboardPeriodTab> self, QPointer<LeaderboardReader> boards, QString scope, int offset, QString uid,
     quint64 generation) -> QCoro::Task<void> {
    if (!boards) co_return;
    const auto result = co_await boards->read(scope, offset, uid);
    // The tab may have been closed or moved to another period during the wait. self has to be
    // tested first, as the other two tests use it.
    if (!self || !isMounted(self.data()) || generation != self->readGeneration_) co_return;
    if (result) {
      self->applyResult(*result);
    } else {
      self->isLoading_ = false;
      self->rebuild();
    }
  }(QPointer<LeaderboardPeriodTab>(this), QPointer<LeaderboardReader>(reader()), scope_, periodOffset_, uid, generation);
}

// Replaces the entries and the own entry together, so a result without an own entry also removes
// the pinned row of the last one.
void LeaderboardPeriodTab::applyResult(const LeaderboardResult& result) {
  entries_ = result.entries;
  ownEntry_ = result.own;
  isLoading_ = false;
  rebuild();
}

// Offset 0 is the current period and earlier ones count down: from 0 this goes to -1, and it stops
// at oldestPeriodOffset. isLoading_ is set before rebuild so that the spinner, not the places of
// the period just left, stands under the new label.
void LeaderboardPeriodTab::previousPeriod() {
  if (periodOffset_ <= oldestPeriodOffset(scope_)) return;
  --periodOffset_;
  isLoading_ = true;
  rebuild();
  startRead();
}

// The mirror of previousPeriod; offset 0 is the upper limit, so no future period can be reached.
void LeaderboardPeriodTab::nextPeriod() {
  if (periodOffset_ >= 0) return;
  ++periodOffset_;
  isLoading_ = true;
  rebuild();
  startRead();
}

// Needs no read: the further entries are already in entries_ and boardLayout merely lets more of
// them through. showAll_ then stays set when the period changes.
void LeaderboardPeriodTab::pressSeeMore() {
  showAll_ = true;
  rebuild();
}

// Makes the whole content anew instead of updating it. The label, the arrows and the content are
// all derived from the current state here, so a caller has nothing else to refresh.
void LeaderboardPeriodTab::rebuild() {
  const QString label = periodLabel(scope_, periodOffset_, Clock::instance().now());
  static_cast<TextBlock*>(label_)->setText(label);
  const bool canPrev = periodOffset_ > oldestPeriodOffset(scope_);
  const bool canNext = periodOffset_ < 0;
  prev_->setEnabled(canPrev);
  next_->setEnabled(canNext);
  prev_->setTextColor(QColor(255, 255, 255, canPrev ? 179 : 51));
  next_->setTextColor(QColor(255, 255, 255, canNext ? 179 : 51));

  // The See More button, whose click leads here through pressSeeMore, is a child of the old
  // content. Deleting that content on the spot would destroy the button while it is still sending
  // its signal.
  if (content_) {
    body_->removeWidget(content_);
    retireWidget(content_);
  }
  // Emptied before the branches below, so that a loading or empty board reports no ranks;
  // buildList fills them again.
  rowRanks_.clear();
  pinnedRank_.reset();
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Loading is tested before the entries because entries_ can still hold the previous period's
  // places while a read runs.
  if (isLoading_) {
    auto* spinner = new Spinner(content);
    spinner->setObjectName(QStringLiteral("boardSpinner"));
    spinner->setColor(currentTheme().accent);
    column->addSpacing(24);
    column->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
  } else if (entries_.empty()) {
    column->addStretch(1);
    struct TrophyIcon : QWidget {
      using QWidget::QWidget;
      void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIcon(p, Icon::Trophy, QRectF(rect()), QColor(255, 255, 255, 31));
      }
    };
    auto* trophy = new TrophyIcon(content);
    trophy->setFixedSize(64, 64);
    column->addWidget(trophy, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    const QString text = periodOffset_ == 0 ? QStringLiteral("No data yet for this period.")
                                            : QStringLiteral("No data for ") + label + QLatin1Char('.');
    auto* message = makeLabel(text, uiFont(15), QColor(255, 255, 255, 97), content, Qt::AlignCenter);
    message->setObjectName(QStringLiteral("emptyMessage"));
    column->addWidget(message);
    if (periodOffset_ == 0) {
      auto* hint = makeLabel(QStringLiteral("Study today to appear on the board!"), uiFont(12), QColor(255, 255, 255, 61),
                             content, Qt::AlignCenter);
      hint->setObjectName(QStringLiteral("emptyHint"));
      column->addSpacing(6);
      column->addWidget(hint);
    }
    // One part of stretch above and two below put the message about a third of the way down the
    // free space.
    column->addStretch(2);
  } else {
    column->addWidget(buildList(), 1);
  }
  content_ = content;
  body_->addWidget(content, 1);
}

// Expects at least one entry, which rebuild ensures. The list scrolls inside holder, and the own
// row is added beside the scroll area, not in it, so that it stays in view. Also records the shown
// ranks for shownRowRanks and pinnedRank.
QWidget* LeaderboardPeriodTab::buildList() {
  const QString uid = signedInUid();
  const int n = int(entries_.size());
  const BoardLayout layout = boardLayout(n, showAll_);

  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 4, 0, 80);
  column->setSpacing(6);
  // entries_ is taken to be in rank order, so the first layout.podium entries go to the card and
  // the rows carry on from there.
  std::vector<cloud::Map> top(entries_.begin(), entries_.begin() + layout.podium);
  if (n >= 3)
    column->addWidget(new PodiumCard(top, uid, list));
  else
    column->addWidget(new EarlyLeadersCard(top, uid, list));
  for (int i = 1; i <= layout.rows; ++i) {
    // i counts rows from 1, while entries_ counts from 0. After a podium of three, the first row
    // is entry 3 with rank 4.
    const int index = layout.podium + i - 1;
    const cloud::Map& e = entries_[size_t(index)];
    const int rank = layout.podium + i;
    column->addWidget(new BoardRow(rank, e, !uid.isEmpty() && entryUid(e) == uid, list));
    rowRanks_.push_back(rank);
  }
  if (layout.seeMore) {
    auto* more = new FlatButton(QStringLiteral("See More"), list);
    more->setObjectName(QStringLiteral("seeMore"));
    more->setFill(Qt::transparent);
    more->setTextColor(currentTheme().accent);
    connect(more, &FlatButton::clicked, this, &LeaderboardPeriodTab::pressSeeMore);
    column->addWidget(more, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  outer->addWidget(transparentScroll(holder, QStringLiteral("boardList"), list), 1);

  if (ownEntry_) {
    const int rank = int(ownEntry_->value(QStringLiteral("rank")).toInt(0));
    // The own row is pinned when its place lies beyond what the list shows. With 10 places shown,
    // rank 27 is pinned, while rank 8 is already among the rows or on the card and would appear
    // twice.
    if (rank > layout.shown) {
      auto* pinned = new QWidget(holder);
      pinned->setObjectName(QStringLiteral("pinnedOwnRow"));
      pinned->setAttribute(Qt::WA_StyledBackground);
      pinned->setStyleSheet(QStringLiteral("#pinnedOwnRow{background:#161622;border-top:1px solid rgba(0,0,0,90);}"));
      auto* row = new QVBoxLayout(pinned);
      row->setContentsMargins(0, 8, 0, 8);
      row->addWidget(new BoardRow(rank, *ownEntry_, true, pinned));
      outer->addWidget(pinned);
      pinnedRank_ = rank;
    }
  }
  return holder;
}

}  // namespace orv
