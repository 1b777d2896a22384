/*
 * Draws the ladder of tiers, pays a tier's reward when its CLAIM button is pressed, and celebrates
 * a paid claim with an animated dialog. TiersTab works from two scores: the larger of cloud and
 * ledger decides how rows look, while the ledger's alone unlocks the buttons, because that is the
 * score a claim checks. A press runs through pressTierClaim to the ledger, whose change signal
 * queues a rebuild of the tab instead of running one on the spot. Each rebuild replaces the rows
 * as a whole, so whatever outlasts a press, such as the dialog, hangs on the tab and not on a row.
 */
#include "progression/ui/TierViews.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SynapseCoinIcon.h"
#include "common/ui/Widgets.h"
#include "progression/ScoreLedger.h"
#include "progression/Tiers.h"
#include "progression/ui/ProgressionWidgets.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

using namespace ui;

// Levels outside 1 to 9 are clamped before the table is indexed: 0 gives the grey of level 1, and
// 12 the cyan of level 9. A further tier needs its own entry here and a higher upper bound.
QColor tierColor(int level) {
  static const QRgb colors[] = {0xFF9CA3AF, 0xFF34D399, 0xFF60A5FA, 0xFFC084FC, 0xFFFBBF24,
                                0xFFF97316, 0xFFEC4899, 0xFFE11D48, 0xFF00E5FF};
  return QColor::fromRgba(colors[std::clamp(level, 1, 9) - 1]);
}

// The busy flag is set before the ledger is called and held until the dialog closes, so a second
// press meanwhile returns at the first line. A locked pill is turned away there too, without a
// message.
void pressTierClaim(ScoreLedger& ledger, ClaimPill* button, QWidget* context, int level) {
  if (!button || button->isBusy() || button->isLocked()) return;
  button->setBusy(true);
  // Score and claimed level are read before the claim, because the claim may change both. The
  // refusal text below must explain the state in which the button was pressed.
  const qint64 score = ledger.synapseScore();
  const int claimedBefore = ledger.claimedTierLevel();
  const qint64 paid = ledger.claimTierReward(level);
  if (!isMounted(button)) return;
  if (paid > 0) {
    const Tier* tier = tierAtLevel(level);
    ModalLayer* layer = tier ? showTierUnlockedDialog(context, paid, *tier) : nullptr;
    // The dialog can stay open while the tab rebuilds and drops the row that owns this button. The
    // guard and the button as the connection's context object both keep a late close from reaching
    // a deleted pill.
    QPointer<ClaimPill> guard(button);
    auto done = [guard] {
      if (guard && isMounted(guard.data())) guard->setBusy(false);
    };
    // Without a layer no closed signal will come, so the button is released at once; otherwise it
    // would stay busy.
    if (layer)
      QObject::connect(layer, &ModalLayer::closed, button, done);
    else
      done();
    return;
  }
  showSnack(context, tierClaimRefusal(level, score, claimedBefore));
  button->setBusy(false);
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// The tier picture inside a turning ring of light. Two animations write glowValue_ and popValue_
// and ask for a repaint, and paintEvent derives the whole picture from those two numbers. Nothing
// moves until start() is called; before that popValue_ is 0 and the picture has scale 0.
class TierEmblem : public QWidget {
 public:
  TierEmblem(const Tier& tier, QColor accent, QWidget* parent) : QWidget(parent), accent_(accent) {
    setFixedSize(150, 150);
    image_ = loadAssetImage(tier.imagePath);
    glow_ = pingPongAnimation(this, 3000, [this](double v) {
      glowValue_ = v;
      update();
    });
    // The animation keeps its default linear easing, so popValue_ is plain elapsed time from 0 to
    // 1. The curves are applied in paintEvent, where scale and turn each need a different one.
    pop_ = new QVariantAnimation(this);
    pop_->setStartValue(0.0);
    pop_->setEndValue(1.0);
    pop_->setDuration(900);
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      popValue_ = v.toDouble();
      update();
    });
  }
  void start() {
    pop_->start();
    glow_->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = QRectF(rect()).center();
    QColor clear = accent_, mid = accent_;
    clear.setAlphaF(0);
    mid.setAlphaF(0.55);
    p.setPen(Qt::NoPen);
    // The sweep fills a disc of radius 70 and the dark disc of radius 59 then covers its middle,
    // which leaves a ring 11 pixels wide. glowValue_ from 0 to 1 turns the bright part once
    // around.
    p.setBrush(sweepGradient(c, glowValue_ * 360.0, evenStops({clear, mid, clear})));
    p.drawEllipse(c, 70, 70);
    p.setBrush(QColor(0xFF14141F));
    p.drawEllipse(c, 59, 59);
    // Scale 0 -> 1.2 over the first 65 %, back to 1.0 over the rest; turn -0.15 rad -> 0.
    const double t = popValue_;
    // The branches meet at t = 0.65, which is 585 ms into the 900: the first ends at 1.2 * 1 and
    // the second starts at 1.2 - 0.2 * 0, so the size doesn't jump. Changing the peak in one
    // branch means changing it in the other.
    double scale = 1.0;
    if (t < 0.65)
      scale = 1.2 * cubicBezier(0.175, 0.885, 0.32, 1.275).valueForProgress(t / 0.65);
    else
      scale = 1.2 - 0.2 * cubicBezier(0.645, 0.045, 0.355, 1.0).valueForProgress((t - 0.65) / 0.35);
    const double turn = -0.15 * (1 - cubicBezier(0.215, 0.61, 0.355, 1.0).valueForProgress(t));
    // With no image the glow and the dark disc are still drawn, and only the picture is left out.
    if (image_.isNull()) return;
    // The origin moves to the centre first, so that turn and scale act around the middle of the
    // picture; the target rectangle is therefore centred on 0,0. QPainter::rotate takes degrees,
    // hence the conversion: the starting -0.15 rad is about -8.6 degrees.
    p.translate(c);
    p.rotate(turn * 180 / M_PI);
    p.scale(scale, scale);
    // Fits the image into 96 by 96 without distorting it: 200 by 100 becomes 96 by 48.
    const QSizeF s = QSizeF(image_.size()).scaled(QSizeF(96, 96), Qt::KeepAspectRatio);
    p.drawImage(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()), image_);
  }

 private:
  QColor accent_;
  QImage image_;
  QVariantAnimation* glow_;
  QVariantAnimation* pop_;
  double glowValue_ = 0;
  double popValue_ = 0;
};

// The card inside the modal layer. It only shows the reward it is given and pays nothing itself,
// so it must be opened after the ledger has paid. start() passes on to the emblem.
class TierUnlockedDialog : public QWidget {
 public:
  TierUnlockedDialog(qint64 reward, const Tier& tier) {
    setObjectName(QStringLiteral("tierUnlockedDialog"));
    // Levels 1 to 6 get the amber accent and higher ones the purple. Title line, reward pill,
    // button, border, glow and confetti all take their colour from this one value.
    accent_ = tier.level <= 6 ? QColor(0xFFFFD740) : QColor(0xFFE040FB);
    setMaximumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 26, 24, 22);
    column->setSpacing(10);
    column->addWidget(makeLabel(QStringLiteral("TIER UNLOCKED"), uiFont(11, 800, 3), accent_, this, Qt::AlignCenter));
    emblem_ = new TierEmblem(tier, accent_, this);
    column->addWidget(emblem_, 0, Qt::AlignHCenter);
    auto* title = makeLabel(tier.title + QLatin1Char('!'), uiFont(28, 800), Qt::white, this, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("tierDialogTitle"));
    column->addWidget(title);
    auto* reached = makeLabel(QStringLiteral("Tier %1 reached").arg(tier.level), uiFont(13), QColor(255, 255, 255, 138),
                              this, Qt::AlignCenter);
    reached->setObjectName(QStringLiteral("tierDialogLevel"));
    column->addWidget(reached);

    auto* pill = new QWidget(this);
    pill->setObjectName(QStringLiteral("rewardPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // The selector names the pill so that its border and background don't spread to the labels
    // inside. HexArgb is needed because the plain colour name drops the alpha, which would make
    // the fill opaque.
    pill->setStyleSheet(QStringLiteral("#rewardPill{background:%1;border:1px solid %2;border-radius:18px;}")
                            .arg(withAlpha(accent_, 0.10).name(QColor::HexArgb), withAlpha(accent_, 0.35).name(QColor::HexArgb)));
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(16, 6, 16, 6);
    pillRow->setSpacing(8);
    pillRow->addWidget(new SynapseCoinIcon(18, pill));
    auto* amount = makeLabel(QStringLiteral("+") + QString::number(reward), uiFont(22, 800), accent_, pill);
    amount->setObjectName(QStringLiteral("tierDialogReward"));
    pillRow->addWidget(amount);
    pillRow->addWidget(makeLabel(QStringLiteral("Synapses"), uiFont(13), QColor(255, 255, 255, 179), pill));
    column->addWidget(pill, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto* awesome = new FlatButton(QStringLiteral("Awesome"), this);
    awesome->setObjectName(QStringLiteral("awesomeButton"));
    awesome->setFill(accent_);
    awesome->setTextColor(Qt::black);
    awesome->setTextFont(uiFont(15, 700));
    awesome->setCornerRadius(14);
    column->addWidget(awesome);
    // Closing the layer is also what frees the CLAIM button, through the closed signal that
    // pressTierClaim listens to.
    connect(awesome, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
  }
  QColor accent() const { return accent_; }
  void start() { emblem_->start(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by a pixel so that the 1.2 pixel border isn't cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    drawBoxShadow(p, r, 24, withAlpha(accent_, 0.25), 30);
    p.setBrush(verticalGradient(r, evenStops({QColor(0xFF1B1B2A), QColor(0xFF0E0E18)})));
    p.setPen(QPen(withAlpha(accent_, 0.45), 1.2));
    p.drawRoundedRect(r, 24, 24);
  }

 private:
  QColor accent_;
  TierEmblem* emblem_;
};

}  // namespace

// Returns null when no layer could be shown; pressTierClaim relies on that to release its button.
// The confetti is built only once there is a layer to put it on.
ModalLayer* showTierUnlockedDialog(QWidget* context, qint64 reward, const Tier& tier) {
  auto* dialog = new TierUnlockedDialog(reward, tier);
  LayerOptions options;
  options.barrierColor = QColor(0, 0, 0, 179);
  options.insetHorizontal = 32;
  options.maxWidth = 400;
  ModalLayer* layer = showDialog(context, dialog, options);
  if (!layer) return nullptr;
  ConfettiBurst::Options confetti;
  confetti.durationMs = 1500;
  confetti.particlesPerEmission = 28;
  confetti.minForce = 12;
  confetti.maxForce = 28;
  confetti.colors = {dialog->accent(), Qt::white, withAlpha(dialog->accent(), 0.6), QColor(0xFF64FFDA), QColor(0xFFFF4081)};
  auto* burst = new ConfettiBurst(layer, confetti);
  burst->setObjectName(QStringLiteral("tierConfetti"));
  // Emblem and confetti start from the same callback so that the pop and the burst run together.
  postFrame(dialog, [dialog, burst] {
    dialog->start();
    burst->play();
  });
  return layer;
}

// ---------------------------------------------------------------------------
// The Tiers tab

namespace {

// One step of the ladder: the rail with its numbered circle and the card.
class TierRow : public QWidget {
 public:
  // shown decides whether the row looks reached and how far its progress bar is, while local only
  // decides whether the CLAIM button is unlocked. When the cloud is ahead, a row can therefore
  // look reached and still carry a locked button.
  TierRow(ScoreLedger& ledger, const Tier& tier, qint64 shown, qint64 local, int claimed, bool current, QWidget* parent)
      : QWidget(parent), tier_(tier), reached_(isTierReached(tier, shown)), current_(current) {
    setObjectName(QStringLiteral("tierRow%1").arg(tier.level));
    color_ = tierColor(tier.level);
    auto* row = new QHBoxLayout(this);
    // The left margin of 60 keeps the rail free. paintEvent draws the card with the same 60 and 6,
    // so these numbers must change together.
    row->setContentsMargins(60, 6, 0, 6);
    auto* card = new QVBoxLayout;
    card->setContentsMargins(14, 12, 14, 12);
    card->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* picture = new AssetPicture(tier.imagePath, 64, this);
    if (!reached_) picture->setGreyed(true, 0.35);
    const QColor fallbackInk = reached_ ? color_ : QColor(255, 255, 255, 61);
    // The ink is captured by value because the callback outlives this constructor.
    picture->setFallback([fallbackInk](QPainter& p, const QRectF& r) {
      p.setPen(QPen(fallbackInk, 3));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(12, 12, -12, -12));
    });
    top->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = makeLabel(tier.title, outfit(17, 700), reached_ ? color_ : QColor(255, 255, 255, 97), this);
    titleRow->addWidget(title);
    if (current) {
      auto* chip = makeLabel(QStringLiteral("CURRENT"), outfit(10, 800, 1), Qt::black, this, Qt::AlignCenter);
      chip->setObjectName(QStringLiteral("currentChip"));
      chip->setAttribute(Qt::WA_StyledBackground);
      chip->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(color_.name()));
      chip->setFixedSize(70, 20);
      titleRow->addWidget(chip);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(makeLabel(tier.minScore == 0 ? QStringLiteral("Starting tier")
                                                  : compactScore(tier.minScore) + QStringLiteral(" Synapse Score"),
                               outfit(13), QColor(255, 255, 255, 153), this));
    auto* rewardRow = new QHBoxLayout;
    rewardRow->setSpacing(5);
    rewardRow->addWidget(new SynapseCoinIcon(13, this));
    rewardRow->addWidget(makeLabel(QStringLiteral("+%1 reward").arg(tier.reward), outfit(12, 600), QColor(255, 255, 255, 179), this));
    rewardRow->addStretch(1);
    texts->addLayout(rewardRow);
    top->addLayout(texts, 1);
    // The CLAIM button of a reached tier whose reward is unpaid: enabled from
    // the moment the score the claim checks (the ledger's) completes the tier.
    if (reached_ && tier.level > claimed && tier.reward > 0) {
      auto* claim = new ClaimPill(ClaimPill::Look::Tier, color_, this);
      claim->setObjectName(QStringLiteral("tierClaim%1").arg(tier.level));
      claim->setLocked(!isTierCompleted(tier, local));
      const int level = tier.level;
      // parentTab() is called at the press and not here: during construction the list has no
      // parent yet, so the walk upwards wouldn't find the tab.
      QObject::connect(claim, &ClaimPill::pressed, this, [&ledger, claim, this, level] { pressTierClaim(ledger, claim, parentTab(), level); });
      top->addWidget(claim, 0, Qt::AlignVCenter);
    }
    card->addLayout(top);
    if (current) {
      const Tier* next = nextTier(tier);
      // Share of the way from this tier's threshold to the next. With thresholds 1000 and 3000 and
      // a score of 1500 it is 500 / 2000 = 0.25. Without the casts the integer division would give
      // 0 until the next tier. The top tier has no next one and shows a full bar.
      const double value = next ? double(shown - tier.minScore) / double(next->minScore - tier.minScore) : 1.0;
      card->addWidget(new ProgressLine(value, color_, 6, this));
      card->addWidget(makeLabel(next ? compactScore(shown) + QStringLiteral(" / ") + compactScore(next->minScore)
                                     : QStringLiteral("Max tier reached!"),
                                outfit(12, 600), QColor(255, 255, 255, 153), this));
    }
    row->addLayout(card, 1);
  }

 protected:
  // Finds the tab to serve as context for the dialog and the snack, since this row may be replaced
  // by the rebuild that follows a claim. Outside a tab it falls back to the direct parent.
  QWidget* parentTab() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (qobject_cast<TiersTab*>(w)) return w;
    return parentWidget();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(60, 6, -1, -6);
    if (current_) {
      p.setBrush(withAlpha(color_, 0.12));
      p.setPen(QPen(withAlpha(color_, 0.55), 1.2));
    } else if (reached_) {
      p.setBrush(QColor(255, 255, 255, 8));
      p.setPen(QPen(withAlpha(color_, 0.2), 1));
    } else {
      p.setBrush(QColor(255, 255, 255, 5));
      p.setPen(QPen(QColor(255, 255, 255, 15), 1));
    }
    p.drawRoundedRect(card, 18, 18);
    // Rail: the circle and the connector to the next row.
    const QPointF c(24, rect().center().y());
    if (tier_.level < 9) {
      // The connector runs from the circle's lower edge to a pixel past the row's end. In a row
      // 100 high the centre is at 49, so it covers 72 to 101 and the next row's upper piece
      // continues it. This needs the list's spacing of 0. The last level has no lower piece and
      // the first no upper one.
      const QRectF line(c.x() - 1, c.y() + 23, 2, height() - c.y() - 23 + 1);
      const QGradientStops stops = reached_ ? evenStops({withAlpha(color_, 0.6), withAlpha(color_, 0.15)})
                                            : evenStops({QColor(255, 255, 255, 26), QColor(255, 255, 255, 10)});
      p.fillRect(line, verticalGradient(line, stops));
    }
    if (tier_.level > 1) {
      const QRectF up(c.x() - 1, 0, 2, c.y() - 23);
      p.fillRect(up, QColor(255, 255, 255, 14));
    }
    // The glow comes before the circle so that it lies beneath it.
    if (current_) drawBoxShadow(p, QRectF(c.x() - 23, c.y() - 23, 46, 46), 23, withAlpha(color_, 0.5), 14);
    p.setBrush(reached_ ? withAlpha(color_, 0.18) : QColor(255, 255, 255, 10));
    p.setPen(QPen(reached_ ? color_ : QColor(255, 255, 255, 38), current_ ? 2.5 : 1.5));
    p.drawEllipse(c, 23, 23);
    p.setPen(reached_ ? color_ : QColor(255, 255, 255, 97));
    p.setFont(outfit(16, 800));
    p.drawText(QRectF(c.x() - 23, c.y() - 23, 46, 46), Qt::AlignCenter, QString::number(tier_.level));
  }

 private:
  Tier tier_;
  QColor color_;
  bool reached_;
  bool current_;
};

}  // namespace

// The first rebuild runs before the fetch, so the tab has content at once: the ladder if the
// ledger already has a score, otherwise the spinner.
TiersTab::TiersTab(ScoreLedger& ledger, QWidget* parent) : QWidget(parent), ledger_(ledger) {
  setObjectName(QStringLiteral("tiersTab"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  connect(&ledger_, &ScoreLedger::valuesChanged, this, &TiersTab::scheduleRebuild);
  rebuild();
  fetchHallOfFameScore();
}

qint64 TiersTab::shownScore() const { return std::max(cloudScore_, ledger().synapseScore()); }

// The score the user's document holds, read by the ledger (the tab itself
// never talks to the store).
void TiersTab::fetchHallOfFameScore() {
  // The lambda takes its pointers as parameters, not captures: parameters are copied into the
  // coroutine's frame, while captures would vanish with the temporary lambda at the first
  // suspension. Both are QPointers because tab or ledger may be destroyed during the wait.
  [](QPointer<TiersTab> self, QPointer<ScoreLedger> ledger) -> QCoro::Task<void> {
    std::optional<qint64> score;
    try {
      if (ledger) score = co_await ledger->cloudScore();
    } catch (const std::exception& e) {
      reportError(e, QString(), QStringLiteral("HallOfFame synapseScore fetch failed"));
    }
    if (!self || !isMounted(self.data())) co_return;
    // Cleared after a failed fetch as well, so the spinner gives way to a ladder built from the
    // ledger's score alone.
    self->loading_ = false;
    if (score)
      self->applyCloudScore(*score);
    else
      self->scheduleRebuild();
  }(QPointer<TiersTab>(this), QPointer<ScoreLedger>(&ledger()));
}

// With 5000 in the cloud and 4200 in the ledger, the rows show 5000 at once, while the buttons go
// by 4200 until the ledger has caught up. A lower cloud score changes nothing visible, as
// shownScore() takes the larger.
void TiersTab::applyCloudScore(qint64 score) {
  cloudScore_ = score;
  loading_ = false;
  // The claim pays by the ledger's score: when the cloud is ahead, bring the
  // ledger up to the cloud's values first, so the buttons and the claim agree.
  if (score > ledger().synapseScore()) ledger().reloadFromCloud();
  scheduleRebuild();
}

void TiersTab::scheduleRebuild() {
  // Later, not inside the ledger's notification: a claim button that caused it
  // is still shown while its press is handled.
  scheduleOnce(this, rebuildQueued_, [this] { rebuild(); });
}

void TiersTab::rebuild() {
  const qint64 shown = shownScore();
  const qint64 local = ledger().synapseScore();
  const int claimed = ledger().claimedTierLevel();
  // These four values are all that the content depends on. If none has changed, the present rows
  // stay, along with any busy button. A new input to the rows must be added to this string, or its
  // changes won't appear.
  const QString state = QStringLiteral("%1/%2/%3/%4").arg(shown).arg(local).arg(claimed).arg(loading_);
  if (state == shownState_ && content_) return;
  shownState_ = state;
  if (content_) {
    body_->removeWidget(content_);
    retireWidget(content_);
  }
  QWidget* content = nullptr;
  // The spinner is only for a score of 0 that may still turn out higher. Once loading is over, 0
  // is a real score and gets the ladder.
  if (loading_ && shown == 0) {
    content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    auto* spinner = new Spinner(content);
    spinner->setObjectName(QStringLiteral("tiersSpinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
  } else {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 80);
    column->setSpacing(0);
    const Tier& current = tierForScore(shown);
    for (const Tier& tier : tierTable())
      column->addWidget(new TierRow(ledger(), tier, shown, local, claimed, tier.level == current.level, list));
    column->addStretch(1);
    content = transparentScroll(this, QStringLiteral("tierList"), list);
  }
  content_ = content;
  body_->addWidget(content);
}

}  // namespace orv
