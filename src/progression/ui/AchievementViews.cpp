/*
 * Builds the achievements tab, the badge strip, and the two modal views that announce an unlock.
 * The tab starts with a spinner, measures progress for what is still locked, then redraws its
 * whole list from the provider's state whenever that changes. A claim runs from a card's pill to
 * the provider and, if coins were paid, on to the dialog, whose closing frees the pill. The strip
 * redraws from the same change signal but needs no progress values. Dialog and pop-up are plain
 * content widgets that showDialog places in a ModalLayer.
 */
#include "progression/ui/AchievementViews.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SynapseCoinIcon.h"
#include "common/ui/Widgets.h"
#include "platform/prefs/Preferences.h"
#include "progression/Achievements.h"
#include "progression/AchievementsProvider.h"
#include "progression/Leaderboards.h"
#include "progression/ui/ProgressionWidgets.h"

namespace orv {

using namespace ui;

namespace {

// The top byte is the alpha: 0x3D is 61 of 255, white at about 24 percent. fromRgba is needed
// because the plain QColor constructor ignores that byte.
const QColor kLockedColor = QColor::fromRgba(0x3DFFFFFF);

QString englishDate(const QDateTime& t, const char* format) { return formatEnglishDate(t.date(), format); }

// The emoji in a round badge.
class EmojiBadge : public QWidget {
 public:
  EmojiBadge(const QString& emoji, int size, QColor ring, double opacity, QWidget* parent)
      : QWidget(parent), emoji_(emoji), ring_(ring), opacity_(opacity) {
    setFixedSize(size, size);
  }
  void setScale(double s) {
    scale_ = s;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QPointF c = QRectF(rect()).center();
    // The origin moves to the centre first, so scaling grows the badge from its middle instead of
    // from the top left corner.
    p.translate(c);
    p.scale(scale_, scale_);
    const double r = width() / 2.0 - 1.5;
    p.setBrush(QColor(255, 255, 255, 15));
    // A ring colour with zero alpha means no coloured ring: the badge gets a thin, faint white
    // outline instead.
    p.setPen(ring_.alpha() ? QPen(ring_, 1.5) : QPen(QColor(255, 255, 255, 26), 1));
    p.drawEllipse(QPointF(0, 0), r, r);
    QFont f;
    // The emoji follows the badge size: a 50 pixel badge gives 24 pixels, a 44 pixel one 21 after
    // truncation.
    f.setPixelSize(int(width() * 0.48));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(-r, -r, 2 * r, 2 * r), Qt::AlignCenter, emoji_);
  }

 private:
  QString emoji_;
  QColor ring_;
  double opacity_;
  double scale_ = 1;
};

// A card's frame: fill, outline and an optional glow.
class CardFrame : public QWidget {
 public:
  CardFrame(QColor fill, QColor outline, QColor glow, QWidget* parent)
      : QWidget(parent), fill_(fill), outline_(outline), glow_(glow) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A transparent glow skips the shadow. It is drawn before the fill and outline so that both
    // lie on top of it.
    if (glow_.alpha()) drawBoxShadow(p, r, 16, glow_, 14);
    p.setBrush(fill_);
    p.setPen(QPen(outline_, 1));
    p.drawRoundedRect(r, 16, 16);
  }

 private:
  QColor fill_, outline_, glow_;
};

// The opacity dims only the coin; the text is dimmed through the alpha of its colour. The effect
// is created only below 1, so a fully opaque coin carries none, and the coin owns the effect once
// it is set.
QWidget* coinsLine(const QString& text, int coinSize, const QColor& color, double opacity, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* coin = new SynapseCoinIcon(coinSize, w);
  if (opacity < 1) {
    auto* effect = new QGraphicsOpacityEffect(coin);
    effect->setOpacity(opacity);
    coin->setGraphicsEffect(effect);
  }
  row->addWidget(coin);
  row->addWidget(makeLabel(text, outfit(12, 600), color, w));
  row->addStretch(1);
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// The tab

AchievementsTab::AchievementsTab(AchievementsProvider& achievements, QWidget* parent)
    : QWidget(parent), provider_(achievements) {
  setObjectName(QStringLiteral("achievementsTab"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  connect(&provider(), &AchievementsProvider::changed, this, &AchievementsTab::scheduleRebuild);
  rebuild();  // the spinner
  // Progress is measured from the event loop, after the constructor has returned with the spinner
  // in place. Using this as context cancels the call if the tab is destroyed first.
  QTimer::singleShot(0, this, [this] { loadAchievementProgress(); });
}

// Takes one snapshot of progress for the achievements not yet unlocked; later rebuilds reuse it.
// The stored day counts are read once and handed to each metric calculation, instead of being
// fetched again for each achievement.
void AchievementsTab::loadAchievementProgress() {
  const AchievementsProvider& p = provider();
  const TimerFigures figures = p.figures();
  const Preferences& prefs = p.prefs();
  const StoredDayCounts counts = storedDayCounts(prefs);
  for (const Achievement& a : achievementTable())
    if (!p.unlockedAt().contains(a.id)) progressById_.insert(a.id, achievementMetricValue(a, figures, prefs, &counts));
  // Must be cleared before rebuild(), which would otherwise put up another spinner instead of the
  // list.
  isLoading_ = false;
  rebuild();
}

// Rebuilds through scheduleOnce and its queued flag instead of directly, because rebuild()
// replaces every card. Should a change arrive while a pill's handler is still inside
// claimAchievement, a direct rebuild would retire that very pill under it.
void AchievementsTab::scheduleRebuild() { scheduleOnce(this, rebuildQueued_, [this] { rebuild(); }); }

void AchievementsTab::rebuild() {
  // content_ holds whatever the tab shows, spinner or list, so either can be swapped for the
  // other. It is a QPointer and reads as null on the first run or if the widget is already gone.
  if (content_) {
    body_->removeWidget(content_);
    retireWidget(content_);
  }
  // A provider change during loading also ends here, so no section is built from missing progress
  // values.
  if (isLoading_) {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    auto* spinner = new Spinner(holder);
    spinner->setObjectName(QStringLiteral("achievementsSpinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    content_ = holder;
    body_->addWidget(holder);
    return;
  }
  const AchievementsProvider& p = provider();
  // The same three inputs go to achievementStatus for each card below, which keeps a card's look
  // in line with the section it was sorted into.
  const AchievementSections s = sortAchievements(p.unlockedAt(), p.claimedIds(), progressById_);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(16, 16, 16, 80);
  column->setSpacing(10);

  // Summary card.
  const bool pending = s.pendingCoins > 0;
  auto* summary = new CardFrame(pending ? withAlpha(palette::amberAccent, 0.10) : QColor(255, 255, 255, 10),
                                pending ? withAlpha(palette::amberAccent, 0.5) : QColor(255, 255, 255, 20), Qt::transparent, list);
  summary->setObjectName(QStringLiteral("achievementSummary"));
  auto* sc = new QVBoxLayout(summary);
  sc->setContentsMargins(18, 14, 18, 14);
  auto* first = makeLabel(QStringLiteral("%1 / %2 unlocked").arg(s.claimed.size()).arg(achievementTable().size()),
                          outfit(18, 700), Qt::white, summary);
  first->setObjectName(QStringLiteral("summaryCount"));
  sc->addWidget(first);
  auto* second = makeLabel(pending ? QStringLiteral("%1 waiting · +%2 coins pending").arg(s.ready.size()).arg(s.pendingCoins)
                                   : QStringLiteral("Keep going to unlock more"),
                           outfit(13, 500), pending ? palette::amberAccent : QColor(255, 255, 255, 138), summary);
  second->setObjectName(QStringLiteral("summaryPending"));
  sc->addWidget(second);
  column->addWidget(summary);

  // Adds one header and its cards to the column, or nothing at all when the group is empty. It
  // captures locals by reference and therefore must not outlive this call; handlers that do
  // outlive it capture their own values.
  auto section = [&](const QString& title, const QColor& color, const std::vector<const Achievement*>& items,
                     const QString& name) {
    if (items.empty()) return;
    auto* header = new QWidget(list);
    header->setObjectName(name);
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(2, 10, 2, 2);
    hr->setSpacing(8);
    auto* bar = new QWidget(header);
    bar->setFixedSize(4, 16);
    bar->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha in the style sheet; the default colour name would drop it and turn
    // the translucent LOCKED bar solid white.
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(color.name(QColor::HexArgb)));
    hr->addWidget(bar);
    hr->addWidget(makeLabel(title, outfit(12, 800, 1.2), color, header));
    auto* count = makeLabel(QString::number(items.size()), outfit(11, 700), color, header, Qt::AlignCenter);
    count->setAttribute(Qt::WA_StyledBackground);
    count->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(withAlpha(color, 0.15).name(QColor::HexArgb)));
    count->setFixedSize(30, 18);
    hr->addWidget(count);
    hr->addStretch(1);
    column->addWidget(header);
    for (const Achievement* a : items) {
      const AchStatus status = achievementStatus(*a, p.unlockedAt(), p.claimedIds(), progressById_);
      // These defaults are the locked look, and each status overrides only what differs. Claimable
      // and in-progress cards get a 50 pixel badge, claimed and locked ones stay at 44; only
      // claimable cards glow.
      QColor fill(255, 255, 255, 8), outline(255, 255, 255, 20), glow(Qt::transparent);
      int badge = 44;
      double badgeOpacity = 1;
      if (status == AchStatus::claimable) {
        fill = withAlpha(palette::amberAccent, 0.08);
        outline = withAlpha(palette::amberAccent, 0.6);
        glow = withAlpha(palette::amberAccent, 0.18);
        badge = 50;
      } else if (status == AchStatus::inProgress) {
        outline = withAlpha(palette::tealAccent, 0.35);
        badge = 50;
      } else if (status == AchStatus::claimed) {
        outline = withAlpha(palette::greenAccent, 0.2);
        badgeOpacity = 0.85;
      } else {
        badgeOpacity = 0.4;
      }
      auto* card = new CardFrame(fill, outline, glow, list);
      card->setObjectName(QStringLiteral("achievement_") + a->id);
      auto* cr = new QHBoxLayout(card);
      cr->setContentsMargins(14, 12, 14, 12);
      cr->setSpacing(12);
      cr->addWidget(new EmojiBadge(a->emoji, badge, status == AchStatus::claimable ? palette::amberAccent : QColor(Qt::transparent),
                                   badgeOpacity, card),
                    0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(4);
      const bool dim = status == AchStatus::locked;
      QString title = a->title;
      if (status == AchStatus::claimed) title += QStringLiteral("  ✓");
      texts->addWidget(makeLabel(title, outfit(15, status == AchStatus::claimable ? 700 : 600),
                                 status == AchStatus::claimable ? palette::amberAccent
                                 : status == AchStatus::claimed ? QColor(Qt::white)
                                 : dim                          ? QColor(255, 255, 255, 110)
                                                                : QColor(Qt::white),
                                 card));
      auto* desc = makeLabel(a->description, outfit(12), dim ? QColor(255, 255, 255, 80) : QColor(255, 255, 255, 150),
                             card, Qt::AlignLeft | Qt::AlignTop, status == AchStatus::claimed);
      texts->addWidget(desc);
      if (status == AchStatus::claimable) {
        texts->addWidget(coinsLine(QStringLiteral("+%1 coins").arg(a->coins), 14, palette::amberAccent, 1, card));
      } else if (status == AchStatus::inProgress) {
        // Bar and percentage come from the same fraction, so the two cannot disagree.
        const double fraction = progressFraction(*a, progressById_);
        texts->addWidget(new ProgressLine(fraction, palette::tealAccent, 5, card));
        auto* line = new QHBoxLayout;
        auto* percent = makeLabel(QString::number(progressPercent(fraction)) + QLatin1Char('%'), outfit(11, 600), palette::tealAccent, card);
        percent->setObjectName(QStringLiteral("progressPercent"));
        line->addWidget(percent);
        line->addStretch(1);
        line->addWidget(coinsLine(QStringLiteral("+%1").arg(a->coins), 12, QColor(255, 255, 255, 150), 1, card));
        texts->addLayout(line);
      } else if (status == AchStatus::claimed) {
        texts->addWidget(makeLabel(QStringLiteral("Claimed · ") + englishDate(p.unlockedAt().value(a->id), "MMM d, yyyy") +
                                       QStringLiteral("  ·  +") + QString::number(a->coins),
                                   outfit(11, 500), withAlpha(palette::greenAccent, 0.8), card));
      } else {
        texts->addWidget(coinsLine(QStringLiteral("+%1").arg(a->coins), 11, QColor(255, 255, 255, 80), 0.4, card));
      }
      cr->addLayout(texts, 1);
      if (status == AchStatus::claimable) {
        auto* claim = new ClaimPill(ClaimPill::Look::Achievement, palette::amberAccent, card);
        claim->setObjectName(QStringLiteral("claim_") + a->id);
        const QString id = a->id;
        connect(claim, &ClaimPill::pressed, this, [this, claim, id] {
          // The busy flag drops further presses from the moment a claim starts until its dialog
          // has closed, so one pill cannot start two claims at once.
          if (claim->isBusy()) return;
          claim->setBusy(true);
          const qint64 coins = provider().claimAchievement(id);
          // The claim can change what the tab shows, so the pill is checked again before the
          // dialog opens or its state is touched.
          if (!isMounted(claim)) return;
          if (coins > 0) {
            ModalLayer* layer = showAchievementUnlockedDialog(this, achievementById(id), coins);
            // The rebuild that follows a successful claim can remove this pill while the dialog is
            // still open, so the closing handler must go through a guarded pointer.
            QPointer<ClaimPill> guard(claim);
            auto done = [guard] {
              if (guard && isMounted(guard.data())) guard->setBusy(false);
            };
            // Without a layer there is no closed signal to wait for, so the pill is released at
            // once; otherwise it would stay busy.
            if (layer)
              connect(layer, &ModalLayer::closed, claim, done);
            else
              done();
            return;
          }
          // No coins were paid: the pill becomes usable again and no dialog appears.
          claim->setBusy(false);
        });
        cr->addWidget(claim, 0, Qt::AlignVCenter);
      }
      column->addWidget(card);
    }
  };
  section(QStringLiteral("READY TO CLAIM"), palette::amberAccent, s.ready, QStringLiteral("sectionReady"));
  section(QStringLiteral("IN PROGRESS"), palette::tealAccent, s.inProgress, QStringLiteral("sectionInProgress"));
  section(QStringLiteral("CLAIMED"), palette::greenAccent, s.claimed, QStringLiteral("sectionClaimed"));
  section(QStringLiteral("LOCKED"), kLockedColor, s.locked, QStringLiteral("sectionLocked"));
  column->addStretch(1);
  auto* scroll = transparentScroll(this, QStringLiteral("achievementList"), list);
  // Remembering the scroll area is enough for the next rebuild, since the list inside it goes with
  // it.
  content_ = scroll;
  body_->addWidget(scroll);
}

QWidget* createAchievementsTab(AchievementsProvider& provider) { return new AchievementsTab(provider); }

// ---------------------------------------------------------------------------
// The strip

namespace {
// A horizontal row of badges for the unlocked achievements. Unlike the tab, it rebuilds directly
// on each change: it has no pills whose handlers could be running at that moment, and it has no
// loading phase.
class AchievementsStrip : public QWidget {
 public:
  explicit AchievementsStrip(AchievementsProvider& provider) : provider_(provider) {
    setObjectName(QStringLiteral("achievementsStrip"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&provider_, &AchievementsProvider::changed, this, [this] { rebuild(); });
    rebuild();
  }
  void rebuild() {
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    while (QLayoutItem* item = column_->takeAt(0)) {
      if (QWidget* w = item->widget()) retireWidget(w);
      delete item;
    }
    const AchievementsProvider& p = provider_;
    if (p.unlockedAt().isEmpty()) {
      // setFixedHeight pins both the minimum and the maximum height. Once something is unlocked,
      // both limits have to be lifted again below, or the strip would stay collapsed.
      setFixedHeight(0);
      return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    column_->addWidget(makeLabel(QStringLiteral("Achievements"), outfit(17, 700), Qt::white, this));
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(10);
    const QColor primary = currentTheme().accent;
    // Going through the table gives the badges the table's order, not the order in which they were
    // unlocked.
    for (const Achievement& a : achievementTable()) {
      if (!p.unlockedAt().contains(a.id)) continue;
      auto* badge = new CardFrame(withAlpha(primary, 0.12), withAlpha(primary, 0.4), Qt::transparent, row);
      badge->setObjectName(QStringLiteral("stripBadge_") + a.id);
      badge->setFixedSize(110, 130);
      auto* bl = new QVBoxLayout(badge);
      bl->setContentsMargins(8, 10, 8, 10);
      bl->setSpacing(4);
      bl->addWidget(makeLabel(a.emoji, [] { QFont f; f.setPixelSize(28); return f; }(), Qt::white, badge, Qt::AlignCenter));
      bl->addWidget(makeLabel(a.title, outfit(12, 600), Qt::white, badge, Qt::AlignCenter));
      bl->addStretch(1);
      bl->addWidget(makeLabel(englishDate(p.unlockedAt().value(a.id), "d MMM yyyy"), outfit(10), QColor(255, 255, 255, 140),
                              badge, Qt::AlignCenter));
      rl->addWidget(badge);
    }
    rl->addStretch(1);
    auto* scroll = transparentScroll(this, QStringLiteral("achievementsStripRow"), row);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(140);
    column_->addWidget(scroll);
  }

 private:
  AchievementsProvider& provider_;
  QVBoxLayout* column_;
};
}  // namespace

QWidget* createAchievementsStrip(AchievementsProvider& provider) { return new AchievementsStrip(provider); }

// ---------------------------------------------------------------------------
// The dialog after a claim

namespace {
// The content shown after a paid claim. Building it does not start the badge animation;
// showAchievementUnlockedDialog calls start() once the dialog is in its layer.
class AchievementUnlockedDialog : public QWidget {
 public:
  AchievementUnlockedDialog(const Achievement& a, qint64 coins) {
    setObjectName(QStringLiteral("achievementUnlockedDialog"));
    setMaximumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(makeLabel(QStringLiteral("ACHIEVEMENT UNLOCKED"), outfit(11, 800, 3), palette::amberAccent, this, Qt::AlignCenter));
    badge_ = new EmojiBadge(a.emoji, 92, palette::amberAccent, 1, this);
    // Keeps the badge invisible until start() runs, so it does not flash at full size first.
    badge_->setScale(0);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    auto* title = makeLabel(a.title, outfit(24, 800), Qt::white, this, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("achievementDialogTitle"));
    column->addWidget(title);
    column->addWidget(makeLabel(a.description, outfit(13), QColor(255, 255, 255, 160), this, Qt::AlignCenter));
    auto* pill = new QWidget(this);
    pill->setObjectName(QStringLiteral("coinsPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // The #coinsPill selector limits the border to the pill itself; a bare rule would also apply
    // to the labels inside it.
    pill->setStyleSheet(QStringLiteral("#coinsPill{border:1px solid %1;border-radius:18px;}").arg(withAlpha(palette::amberAccent, 0.5).name(QColor::HexArgb)));
    auto* pr = new QHBoxLayout(pill);
    pr->setContentsMargins(14, 6, 14, 6);
    pr->setSpacing(6);
    pr->addWidget(new SynapseCoinIcon(16, pill));
    auto* amount = makeLabel(QStringLiteral("+") + QString::number(coins), outfit(18, 800), palette::amberAccent, pill);
    amount->setObjectName(QStringLiteral("achievementDialogCoins"));
    pr->addWidget(amount);
    pr->addWidget(makeLabel(QStringLiteral("Coins"), outfit(13), QColor(255, 255, 255, 179), pill));
    column->addWidget(pill, 0, Qt::AlignHCenter);
    auto* nice = new FlatButton(QStringLiteral("Nice"), this);
    nice->setObjectName(QStringLiteral("niceButton"));
    nice->setFill(palette::amberAccent);
    nice->setTextColor(Qt::black);
    nice->setTextFont(outfit(15, 700));
    nice->setCornerRadius(14);
    column->addWidget(nice);
    connect(nice, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
    pop_ = new QVariantAnimation(this);
    pop_->setStartValue(0.0);
    pop_->setEndValue(1.0);
    pop_->setDuration(700);
    // Time runs evenly from 0 to 1 over 700 ms and is split at 0.7. The first 490 ms take the
    // scale from 0 to 1.25, and the last 210 ms bring it back to 1. Both parts give 1.25 at the
    // split, so there is no jump: the second is 1.25 - 0.25 * 0 there and 1.25 - 0.25 * 1 at the
    // end. The first curve has a control value above 1, so the scale briefly passes 1.25 on the
    // way.
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double t = v.toDouble();
      badge_->setScale(t < 0.7 ? 1.25 * cubicBezier(0.175, 0.885, 0.32, 1.275).valueForProgress(t / 0.7)
                               : 1.25 - 0.25 * cubicBezier(0.645, 0.045, 0.355, 1.0).valueForProgress((t - 0.7) / 0.3));
    });
  }
  void start() { pop_->start(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    drawBoxShadow(p, r, 24, withAlpha(palette::amberAccent, 0.22), 28);
    p.setBrush(QColor(0xFF16161F));
    p.setPen(QPen(withAlpha(palette::amberAccent, 0.4), 1));
    p.drawRoundedRect(r, 24, 24);
  }

 private:
  EmojiBadge* badge_;
  QVariantAnimation* pop_;
};

// Has no button and no timer of its own; how it closes is left to its layer and to
// showAchievementUnlockedPopup.
class AchievementUnlockedPopup : public QWidget {
 public:
  explicit AchievementUnlockedPopup(const Achievement& a) {
    setObjectName(QStringLiteral("achievementUnlockedPopup_") + a.id);
    setMaximumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(8);
    QFont emoji;
    emoji.setPixelSize(64);
    column->addWidget(makeLabel(a.emoji, emoji, Qt::white, this, Qt::AlignCenter));
    QFont bold;
    bold.setPixelSize(15);
    bold.setBold(true);
    column->addWidget(makeLabel(QStringLiteral("Achievement Unlocked!"), bold, QColor(0xFFFFC107), this, Qt::AlignCenter));
    QFont big;
    big.setPixelSize(22);
    big.setBold(true);
    column->addWidget(makeLabel(a.title, big, Qt::white, this, Qt::AlignCenter));
    QFont body;
    body.setPixelSize(14);
    column->addWidget(makeLabel(a.description, body, QColor(255, 255, 255, 204), this, Qt::AlignCenter));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF1C1C2E));
    p.drawRoundedRect(QRectF(rect()), 20, 20);
  }
};
}  // namespace

ModalLayer* showAchievementUnlockedDialog(QWidget* context, const Achievement& achievement, qint64 coins) {
  auto* dialog = new AchievementUnlockedDialog(achievement, coins);
  LayerOptions options;
  options.barrierColor = QColor(0, 0, 0, 179);
  options.insetHorizontal = 40;
  options.maxWidth = 400;
  ModalLayer* layer = showDialog(context, dialog, options);
  // Callers must handle the null: the claim handler uses it to release its pill at once.
  if (!layer) return nullptr;
  ConfettiBurst::Options confetti;
  confetti.durationMs = 1200;
  confetti.particlesPerEmission = 22;
  confetti.minForce = 10;
  confetti.maxForce = 22;
  confetti.colors = {palette::amberAccent, Qt::white, palette::tealAccent, QColor(0xFFFF4081)};
  // The burst is a child of the layer, not of the dialog, so it can spread beyond the dialog's
  // edges and is destroyed together with the layer.
  auto* burst = new ConfettiBurst(layer, confetti);
  burst->setObjectName(QStringLiteral("achievementConfetti"));
  // Badge and confetti start together on a posted frame, so the short animations do not run before
  // the dialog has been laid out.
  postFrame(dialog, [dialog, burst] {
    dialog->start();
    burst->play();
  });
  return layer;
}

ModalLayer* showAchievementUnlockedPopup(QWidget* context, const Achievement& achievement) {
  auto* popup = new AchievementUnlockedPopup(achievement);
  ModalLayer* layer = showDialog(context, popup);
  if (!layer) return nullptr;
  // Ten seconds later this popup closes, if it is still open; it never closes
  // another popup or a screen that came on top.
  ClockTimer* timer = Clock::instance().createTimer(layer).release();  // owned by the layer
  timer->setSingleShot(true);
  QPointer<ModalLayer> guard(layer);
  // A tap outside may already have begun closing the layer when the time is up; the isClosing
  // check avoids a second close.
  QObject::connect(timer, &ClockTimer::timeout, layer, [guard] {
    if (guard && !guard->isClosing()) guard->close();
  });
  timer->start(10000);
  return layer;
}

}  // namespace orv
