/*
 * Builds the bottom sheet that explains a score: header, rules, multiplier, today's estimate, the
 * last seven days and the tier ladder. The constructor computes the figures once and lays out the
 * fixed sections from them, then fills the live parts, which are the season card and the ladder.
 * When the ledger reports changed values, the live parts alone are cleared and built again on the
 * next event loop turn. Two scores are in play: the one passed in decides what is displayed, while
 * the ledger's own score and claimed level also decide whether a claim is offered.
 */
#include "progression/ui/SynapseScoreSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QPointer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "progression/ScoreLedger.h"
#include "progression/ScoreSheet.h"
#include "progression/Tiers.h"
#include "progression/ui/ProgressionWidgets.h"
#include "progression/ui/TierViews.h"

namespace orv {

using namespace ui;

namespace {


QWidget* sectionTitle(const QString& text, QWidget* parent) {
  return makeLabel(text, uiFont(11, 700, 1.2), QColor(255, 255, 255, 97), parent);
}

// Rounded panel with a vertical layout that callers fill directly through column. The tint is
// fixed at construction, so a row that changes state is replaced by a new card.
class Card : public QWidget {
 public:
  explicit Card(QWidget* parent, QColor tint = QColor(255, 255, 255, 10)) : QWidget(parent), tint_(tint) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
  }
  QVBoxLayout* column;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(tint_);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    // The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }

 private:
  QColor tint_;
};

// The returned row has no owner until the caller adds it to a layout. The labels belong to parent
// from the start, so parent must be the widget that layout sits on.
QHBoxLayout* labelValue(const QString& label, const QString& value, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(makeLabel(label, uiFont(13), QColor(255, 255, 255, 153), parent));
  row->addStretch(1);
  row->addWidget(makeLabel(value, uiFont(13, 600), Qt::white, parent, Qt::AlignRight | Qt::AlignVCenter));
  return row;
}

class ScoreSheet : public QWidget {
 public:
  ScoreSheet(ScoreLedger& ledger, qint64 score, int streak, QMap<QDate, qint64> dayMap, bool own)
      : ledger_(ledger), score_(score), own_(own), figures_(scoreSheetFigures(streak, dayMap, Clock::instance().today())) {
    // The figures were taken from the streak, the day map and today's date in the initializer
    // above, so they stay as they were when the sheet opened.
    setObjectName(QStringLiteral("synapseScoreSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    auto* handle = makeDragHandle(this);
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    // Has no parent yet; transparentScroll hands it to the scroll area at the end of the setup.
    auto* list = new QWidget;
    column_ = new QVBoxLayout(list);
    column_->setContentsMargins(20, 12, 20, 32);
    column_->setSpacing(10);
    // Needs column_ to be attached to list already, since it takes its parent widget from there.
    // It also creates seasons_, which buildLive fills.
    buildFixed();
    // The ladder gets a host of its own so that buildLive can empty it without touching the fixed
    // sections.
    ladderHost_ = new QWidget(list);
    ladder_ = new QVBoxLayout(ladderHost_);
    ladder_->setContentsMargins(0, 0, 0, 0);
    ladder_->setSpacing(6);
    column_->addWidget(sectionTitle(QStringLiteral("TIER PROGRESSION"), list));
    column_->addWidget(ladderHost_);
    // Takes up spare height so that the sections stay packed at the top.
    column_->addStretch(1);
    outer->addWidget(transparentScroll(this, QStringLiteral("scoreSheetList"), list), 1);
    // Several changes in a row lead to one rebuild. The delay also means a claim pill is not
    // removed in the middle of its own press handler when that handler changes the ledger.
    // Connected before the reload below, so a signal raised by it is not missed.
    connect(&ledger, &ScoreLedger::valuesChanged, this, [this] { scheduleOnce(this, queued_, [this] { buildLive(); }); });
    // The claim pays by the ledger's score: when the profile's is ahead, bring
    // the ledger up to the cloud's values first.
    if (own_ && score_ > ledger.synapseScore()) ledger.reloadFromCloud();
    // Shows the values the ledger holds now; later ones arrive through the signal.
    buildLive();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    paintSheetBody(this, QColor(0xFF12121C));
  }

 private:
  // Runs once. Nothing made here is updated later except the contents of the season card.
  void buildFixed() {
    QWidget* parent = column_->parentWidget();
    column_->addWidget(makeLabel(QStringLiteral("Synapse Score"), uiFont(22, 800), palette::amberAccent, parent));
    column_->addWidget(makeLabel(QStringLiteral("Your cumulative study performance rating"), uiFont(13),
                                 QColor(255, 255, 255, 138), parent));
    // Header card.
    const Tier& tier = tierForScore(score_);
    // Null at the top of the ladder, where the header shows the max tier line instead of a bar.
    const Tier* next = nextTier(tier);
    auto* header = new Card(parent, withAlpha(palette::amberAccent, 0.08));
    header->setObjectName(QStringLiteral("scoreHeader"));
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new AssetPicture(tier.imagePath, 56, header));
    auto* texts = new QVBoxLayout;
    auto* points = makeLabel(QString::number(score_) + QStringLiteral(" pts"), uiFont(28, 900), palette::amberAccent, header);
    points->setObjectName(QStringLiteral("scorePoints"));
    texts->addWidget(points);
    auto* tierLine = makeLabel(QStringLiteral("T%1 · %2").arg(tier.level).arg(tier.title), uiFont(13, 600), Qt::white, header);
    tierLine->setObjectName(QStringLiteral("scoreTier"));
    texts->addWidget(tierLine);
    top->addLayout(texts, 1);
    header->column->addLayout(top);
    if (next) {
      // Share of the way from this tier's threshold to the next one. With thresholds of 1000 and
      // 3000, a score of 1500 gives 500 / 2000 = 0.25 and leaves 1500 pts to go. ProgressLine
      // clamps results outside 0 to 1.
      const double progress = double(score_ - tier.minScore) / double(next->minScore - tier.minScore);
      header->column->addWidget(new ProgressLine(progress, palette::amberAccent, 6, header));
      auto* toNext = makeLabel(QStringLiteral("%1 pts to %2").arg(next->minScore - score_).arg(next->title), uiFont(12),
                               QColor(255, 255, 255, 153), header);
      toNext->setObjectName(QStringLiteral("scoreToNext"));
      header->column->addWidget(toNext);
    } else {
      auto* max = makeLabel(QStringLiteral("✦ Max tier achieved"), uiFont(12, 600), palette::amberAccent, header);
      max->setObjectName(QStringLiteral("scoreToNext"));
      header->column->addWidget(max);
    }
    column_->addWidget(header);

    // On someone else's profile seasons_ stays null, and buildLive uses that to skip the section.
    // The card is added empty here to hold its place in the column.
    if (own_) {
      column_->addWidget(sectionTitle(QStringLiteral("SEASONS"), parent));
      seasons_ = new Card(parent);
      seasons_->setObjectName(QStringLiteral("seasonsCard"));
      column_->addWidget(seasons_);
    }

    column_->addWidget(sectionTitle(QStringLiteral("HOW IT WORKS"), parent));
    auto* rules = new Card(parent);
    rules->column->addLayout(labelValue(QStringLiteral("Base rate"), QStringLiteral("1 pt per minute studied"), rules));
    rules->column->addLayout(labelValue(QStringLiteral("7+ day streak"), QStringLiteral("1.2× daily multiplier"), rules));
    rules->column->addLayout(labelValue(QStringLiteral("30+ day streak"), QStringLiteral("1.5× daily multiplier"), rules));
    rules->column->addLayout(labelValue(QStringLiteral("Awarded"), QStringLiteral("At end of each study day"), rules));
    column_->addWidget(rules);

    column_->addWidget(sectionTitle(QStringLiteral("ACTIVE MULTIPLIER"), parent));
    auto* active = new Card(parent);
    auto* ar = new QHBoxLayout;
    // Compared as whole tenths, so 1.2× is 12 and counts as boosted while a plain 1× is 10 and
    // does not.
    const bool boosted = figures_.multiplierTenths > 10;
    auto* chip = makeLabel(figures_.multiplierText, uiFont(15, 800), boosted ? palette::orange : QColor(255, 255, 255, 138), active,
                           Qt::AlignCenter);
    // A custom widget needs this attribute for Qt to paint a style sheet background on it.
    chip->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the transparency in the colour string: white at alpha 20 becomes #14ffffff.
    // The default name() would drop the alpha and give a solid chip.
    chip->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;")
                            .arg((boosted ? withAlpha(palette::orange, 0.15) : QColor(255, 255, 255, 20)).name(QColor::HexArgb)));
    chip->setFixedSize(64, 36);
    ar->addWidget(chip);
    auto* at = new QVBoxLayout;
    auto* label = makeLabel(figures_.multiplierLabel, uiFont(14, 600), Qt::white, active);
    label->setObjectName(QStringLiteral("multiplierLabel"));
    at->addWidget(label);
    auto* hint = makeLabel(figures_.multiplierHint, uiFont(12), QColor(255, 255, 255, 138), active);
    hint->setObjectName(QStringLiteral("multiplierHint"));
    at->addWidget(hint);
    ar->addLayout(at, 1);
    active->column->addLayout(ar);
    column_->addWidget(active);

    column_->addWidget(sectionTitle(QStringLiteral("TODAY'S EARNINGS (ESTIMATED)"), parent));
    auto* today = new Card(parent);
    today->setObjectName(QStringLiteral("todayCard"));
    auto* tr = new QHBoxLayout;
    // Adds one centred value and caption pair to the row. The equal stretch shares the width
    // between the cells, and the object name identifies the value label.
    auto cell = [&](const QString& value, const QString& caption, const QColor& color, const QString& name) {
      auto* c = new QVBoxLayout;
      auto* v = makeLabel(value, uiFont(18, 800), color, today, Qt::AlignCenter);
      v->setObjectName(name);
      c->addWidget(v);
      c->addWidget(makeLabel(caption, uiFont(11), QColor(255, 255, 255, 120), today, Qt::AlignCenter));
      tr->addLayout(c, 1);
    };
    cell(formatStudied(figures_.todaySeconds), QStringLiteral("Studied"), palette::cyanAccent, QStringLiteral("todayStudied"));
    cell(figures_.multiplierText, QStringLiteral("Multiplier"), palette::orange, QStringLiteral("todayMultiplier"));
    cell(QStringLiteral("~%1 pts").arg(figures_.todayEstimate), QStringLiteral("Est. Score"), palette::amberAccent, QStringLiteral("todayEstimate"));
    today->column->addLayout(tr);
    column_->addWidget(today);
    // Tells the user why the estimate above is not yet part of the score in the header.
    column_->addWidget(makeLabel(QStringLiteral("Score is awarded at end-of-day rollover."), uiFont(11),
                                 QColor(255, 255, 255, 97), parent));

    auto* weekTitle = new QHBoxLayout;
    weekTitle->addWidget(sectionTitle(QStringLiteral("LAST 7 DAYS"), parent));
    weekTitle->addStretch(1);
    weekTitle->addWidget(makeLabel(QStringLiteral("+%1 pts this week").arg(figures_.weekPoints), uiFont(12, 600), palette::amberAccent, parent));
    column_->addLayout(weekTitle);
    auto* week = new Card(parent);
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Read again here only to highlight today's row; the entries themselves come from the figures
    // computed earlier.
    const QDate todayDate = Clock::instance().today();
    for (const DayScoreEntry& e : figures_.lastSevenDays) {
      auto* r = new QHBoxLayout;
      const bool isToday = e.date == todayDate;
      // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one: Sunday gives
      // index 6. The entries must hold valid dates, as an invalid one yields 0.
      auto* name = makeLabel(QString::fromLatin1(days[e.date.dayOfWeek() - 1]), uiFont(12, isToday ? 700 : 500),
                             isToday ? palette::amberAccent : QColor(255, 255, 255, 179), week);
      // Each row is a separate layout, so fixed widths for the name, time and points are what line
      // the bars up from row to row.
      name->setFixedWidth(40);
      r->addWidget(name);
      // A full bar stands for 14400 seconds, which is four hours. Two hours fill half of it, and
      // longer days stay at full because ProgressLine clamps.
      r->addWidget(new ProgressLine(double(e.seconds) / 14400.0, palette::amberAccent, 6, week), 1);
      auto* time = makeLabel(sheetDuration(e.seconds), uiFont(12), Qt::white, week, Qt::AlignRight | Qt::AlignVCenter);
      time->setFixedWidth(64);
      r->addWidget(time);
      // A day without study shows a dash instead of a gain of zero points.
      auto* pts = makeLabel(e.seconds > 0 ? QStringLiteral("+%1 pts").arg(e.points) : QStringLiteral("—"), uiFont(12, 600),
                            palette::amberAccent, week, Qt::AlignRight | Qt::AlignVCenter);
      pts->setFixedWidth(70);
      r->addWidget(pts);
      week->column->addLayout(r);
    }
    column_->addWidget(week);
  }

  // Whole minutes only, the rest is cut off: 5430 seconds gives 1h 30m.
  static QString formatStudied(qint64 seconds) { return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60); }

  // Empties a layout but keeps the layout itself for refilling. Deleting an item does not delete
  // the widget it holds, so widgets are retired separately.
  void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* w = item->widget()) retireWidget(w);
      // Rows are nested layouts whose widgets belong to the card and not to the row, so they must
      // be emptied first. A nested layout is its own item, and the delete below frees it.
      if (QLayout* l = item->layout()) clear(l);
      delete item;
    }
  }

  // The parts that follow the ledger while the sheet is open.
  void buildLive() {
    // Rebuilds from scratch instead of patching rows, so it can run any number of times. The
    // constructor calls it once and the ledger's signal calls it after that.
    const ScoreLedger& t = ledger_;
    if (seasons_) {
      clear(seasons_->column);
      auto* current = makeLabel(QStringLiteral("Current · Season %1").arg(ScoreLedger::currentSeasonNumber()), uiFont(14, 700),
                                Qt::white, seasons_);
      current->setObjectName(QStringLiteral("currentSeason"));
      seasons_->column->addWidget(current);
      seasons_->column->addWidget(makeLabel(QStringLiteral("Tiers reset every May 1. Your peak tier is archived as a season badge."),
                                            uiFont(12), QColor(255, 255, 255, 138), seasons_));
      for (const SeasonHistoryEntry& e : t.seasonHistory()) {
        auto* r = new QHBoxLayout;
        const Tier* tier = tierAtLevel(int(e.tierLevel));
        // A season whose stored level matches no tier in the table still gets its row, just
        // without a picture.
        if (tier) r->addWidget(new AssetPicture(tier->imagePath, 26, seasons_));
        r->addWidget(makeLabel(QStringLiteral("Season %1").arg(e.season), uiFont(13), Qt::white, seasons_));
        r->addStretch(1);
        r->addWidget(makeLabel(e.tierTitle, uiFont(13, 700), palette::amberAccent, seasons_));
        seasons_->column->addLayout(r);
      }
    }
    clear(ladder_);
    // The ladder marks progress by the score passed in, the same one the header shows, so the two
    // agree even when the ledger's score differs.
    const Tier& current = tierForScore(score_);
    for (const Tier& tier : tierTable()) {
      const bool reached = isTierReached(tier, score_);
      const bool completed = isTierCompleted(tier, score_);
      // Offered only when the claim would pay: judged by the ledger's score.
      const bool claimable = own_ && isTierClaimable(tier, t.synapseScore(), t.claimedTierLevel()) && completed;
      const bool isCurrent = tier.level == current.level;
      // The claimable tint wins over the current one when a tier is both.
      auto* row = new Card(ladderHost_, claimable   ? withAlpha(palette::amberAccent, 0.10)
                                        : isCurrent ? QColor(255, 255, 255, 16)
                                                    : QColor(255, 255, 255, 6));
      row->setObjectName(QStringLiteral("sheetTier%1").arg(tier.level));
      auto* r = new QHBoxLayout;
      auto* pic = new AssetPicture(tier.imagePath, 32, row);
      // Tiers not yet reached keep their place in the ladder with a faded picture.
      if (!reached) pic->setOpacity(0.3);
      r->addWidget(pic);
      auto* texts = new QVBoxLayout;
      texts->addWidget(makeLabel(QStringLiteral("T%1 · %2").arg(tier.level).arg(tier.title), uiFont(14, isCurrent ? 700 : 600),
                                 isCurrent ? palette::amberAccent : reached ? QColor(Qt::white) : QColor(255, 255, 255, 97), row));
      texts->addWidget(makeLabel(claimable ? QStringLiteral("+%1 synapses · %2 pts").arg(tier.reward).arg(tier.minScore)
                                           : QStringLiteral("%1 pts").arg(tier.minScore),
                                 uiFont(12), claimable ? palette::amberAccent : QColor(255, 255, 255, 138), row));
      r->addLayout(texts, 1);
      // Exactly one mark ends the row, and the first match wins: claim pill, CURRENT, tick,
      // padlock. A current tier that can be claimed therefore shows the pill, and its title colour
      // still marks it as current.
      if (claimable) {
        auto* claim = new ClaimPill(ClaimPill::Look::Profile, palette::amberAccent, row);
        claim->setObjectName(QStringLiteral("sheetClaim%1").arg(tier.level));
        const int level = tier.level;
        // The handler gets the pill itself as well as the level. The raw pointer is valid whenever
        // the lambda runs, because the pill is the sender of the signal.
        connect(claim, &ClaimPill::pressed, this, [this, claim, level] { pressTierClaim(ledger_, claim, this, level); });
        r->addWidget(claim);
      } else if (isCurrent) {
        r->addWidget(makeLabel(QStringLiteral("CURRENT"), uiFont(10, 800, 1), palette::amberAccent, row));
      } else if (completed) {
        r->addWidget(makeLabel(QStringLiteral("✓"), uiFont(16, 800), QColor(0xFF4CAF50), row));
      } else {
        r->addWidget(makeLabel(QStringLiteral("🔒"), uiFont(13), QColor(255, 255, 255, 51), row));
      }
      row->column->addLayout(r);
      ladder_->addWidget(row);
    }
  }

  // Held by reference, so the ledger has to outlive the sheet.
  ScoreLedger& ledger_;
  // Not updated while the sheet is open, even when the ledger's score changes.
  qint64 score_;
  bool own_;
  ScoreSheetFigures figures_;
  QVBoxLayout* column_ = nullptr;
  Card* seasons_ = nullptr;
  QWidget* ladderHost_ = nullptr;
  QVBoxLayout* ladder_ = nullptr;
  // True while a rebuild is waiting. scheduleOnce refers to it from its timer, which is tied to
  // this sheet, so the flag and the pending call end together.
  bool queued_ = false;
};

}  // namespace

ModalLayer* openSynapseScoreSheet(ScoreLedger& ledger, QWidget* context, qint64 profileScore, int streak,
                                  const QMap<QDate, qint64>& dayMap, bool ownProfile) {
  // Created without a parent and passed to showBottomSheet below.
  auto* sheet = new ScoreSheet(ledger, profileScore, streak, dayMap, ownProfile);
  LayerOptions options;
  options.barrierColor = QColor(0, 0, 0, 138);
  options.maxHeightFraction = 0.95;
  // The sheet takes 72% of the window's height, so a window 1000 px high gives 720 px. Without a
  // context the height is left to the layout.
  if (QWidget* window = context ? context->window() : nullptr) sheet->setFixedHeight(int(window->height() * 0.72));
  return showBottomSheet(context, sheet, options);
}

}  // namespace orv
