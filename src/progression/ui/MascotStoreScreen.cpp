/*
 * Shows the mascot packs as a grid of cards with the coin balance above, and lets the user
 * preview, buy or equip them. MascotStorePage::rebuild reads the provider and the ledger and hands
 * each card fixed values for owned, equipped and affordable; cards do not update themselves, so a
 * change in either source queues a new rebuild. The price button on a card and the one in the
 * preview sheet both end in act, which waits for buyOrEquipPack and then reports the result. That
 * wait can outlast the page, so the page is checked again before it is used.
 */
#include "progression/ui/MascotStoreScreen.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Navigator.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SynapseCoinIcon.h"
#include "common/ui/Widgets.h"
#include "progression/MascotProvider.h"
#include "progression/MascotStore.h"
#include "progression/ScoreLedger.h"
#include "progression/ui/ProgressionWidgets.h"

namespace orv {

using namespace ui;

namespace {

// Upper and lower case are treated alike. Any other rarity, an empty one included, gets the orange
// at the end.
QColor rarityColor(const QString& rarity) {
  const QString r = rarity.toLower();
  if (r == QLatin1String("epic")) return QColor(0xFFB47FFF);
  if (r == QLatin1String("rare")) return QColor(0xFF4FC3F7);
  if (r == QLatin1String("common")) return QColor(0xFF81C784);
  return QColor(0xFFFFB74D);
}

QWidget* rarityBadge(const QString& rarity, double size, QWidget* parent) {
  const QColor c = rarityColor(rarity);
  auto* badge = makeLabel(rarity.toUpper(), uiFont(size, 800, 0.8), c, parent, Qt::AlignCenter);
  badge->setAttribute(Qt::WA_StyledBackground);
  // The colour is written as #AARRGGBB because the plain form would lose the alpha and fill the
  // badge with the full colour of its own text.
  badge->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;padding:2px 6px;").arg(withAlpha(c, 0.15).name(QColor::HexArgb)));
  badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return badge;
}

// The price button: equipped, locked, or the accent gradient with its action.
class PackPriceButton : public QWidget {
 public:
  // Equipped wins over locked, and what is left is available. The state is fixed here; a change in
  // ownership or balance shows when the page builds new buttons.
  PackPriceButton(bool equipped, bool owned, bool locked, qint64 price, bool compact, std::function<void()> onAction,
                  QWidget* parent)
      : QWidget(parent), compact_(compact), onAction_(std::move(onAction)) {
    setObjectName(QStringLiteral("packPriceButton"));
    state_ = equipped ? PackButtonState::Equipped : locked ? PackButtonState::Locked : PackButtonState::Available;
    label_ = packButtonLabel(state_, owned, price, compact);
    setFixedHeight(compact ? 34 : 50);
    setCursor(state_ == PackButtonState::Locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  QString label() const { return label_; }
  PackButtonState state() const { return state_; }
  // Just the available state runs the action, so an equipped or locked button swallows the click.
  void click() {
    if (state_ == PackButtonState::Available && onAction_) onAction_();
  }

 protected:
  // Letting go outside the button cancels the click. The event is not passed on to the base class,
  // so it stays accepted and does not reach the PackCard below, which would open the preview as
  // well.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& t = currentTheme();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = compact_ ? 10 : 14;
    QColor ink = Qt::white;
    p.setPen(Qt::NoPen);
    if (state_ == PackButtonState::Equipped) {
      p.setBrush(Qt::white);
      ink = Qt::black;
    } else if (state_ == PackButtonState::Locked) {
      p.setBrush(QColor(255, 255, 255, 15));
      ink = QColor(255, 255, 255, 77);
    } else {
      // The shadow is painted first so that the button's body covers its inner part. Only a button
      // that can act has this glow.
      drawBoxShadow(p, r, radius, withAlpha(t.accent, 0.4), compact_ ? 12 : 18);
      p.setBrush(horizontalGradient(r, evenStops({t.accent, t.accentSecondary})));
    }
    p.drawRoundedRect(r, radius, radius);
    p.setPen(ink);
    p.setFont(uiFont(compact_ ? 12 : 15, 700));
    p.drawText(r, Qt::AlignCenter, label_);
  }

 private:
  bool compact_;
  PackButtonState state_;
  QString label_;
  std::function<void()> onAction_;
};

// A square of fixed size around a picture. view is public so that the preview sheet can swap the
// picture without building a new widget.
class PoseImage : public QWidget {
 public:
  PoseImage(const QString& image, int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    view = new NetworkOrAssetImage(image, size, size, this);
    l->addWidget(view);
  }
  NetworkOrAssetImage* view;
};

}  // namespace


namespace {

// A pose of the preview strip: its image over the first word of its label.
class PoseTile : public QWidget {
 public:
  PoseTile(const QString& image, const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setFixedSize(58, 74);
    setCursor(Qt::PointingHandCursor);
    auto* thumb = new PoseImage(image, 34, this);
    // The tile handles the tap, so the picture lets mouse events through to it. With a width of 58
    // and a picture of 34, the 12 in the next step centres it.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->move(12, 9);
  }
  // The tile does not decide on its own selection: the sheet calls this on all its tiles so that
  // one choice clears the others.
  void setSelected(bool on, const QColor& accent) {
    selected_ = on;
    accent_ = accent;
    update();
  }
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap) onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(selected_ ? withAlpha(accent_, 0.15) : QColor(255, 255, 255, 13));
    p.setPen(QPen(selected_ ? withAlpha(accent_, 0.7) : QColor(255, 255, 255, 20), selected_ ? 1.5 : 1));
    p.drawRoundedRect(r, 12, 12);
    p.setPen(Qt::white);
    p.setFont(uiFont(8.5, 600));
    p.drawText(QRectF(r.left(), r.bottom() - 24, r.width(), 20), Qt::AlignCenter, label_);
  }

 private:
  QString label_;
  bool selected_ = false;
  QColor accent_;
};

// The preview sheet of one pack.
class PackPreviewSheet : public QWidget {
 public:
  // pack has been moved into pack_ by the time the body runs, so the body reads pack_ alone. The
  // picture, the pose label and the tiles must be in place before the closing select, which writes
  // to all three.
  PackPreviewSheet(MascotPack pack, bool owned, bool equipped, bool affordable, std::function<void()> action)
      : pack_(std::move(pack)) {
    setObjectName(QStringLiteral("packPreviewSheet"));
    const ThemeColors& t = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 16);
    column->setSpacing(10);
    auto* handle = makeDragHandle(this);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(rarityBadge(pack_.rarity, 11, this));
    titleRow->addWidget(makeLabel(pack_.name, uiFont(22, 800), t.text, this, Qt::AlignLeft | Qt::AlignVCenter, true), 1);
    column->addLayout(titleRow);
    if (!pack_.description.isEmpty())
      column->addWidget(makeLabel(pack_.description, uiFont(13), withAlpha(t.text, 0.5), this));
    column->addStretch(1);
    image_ = new PoseImage(pack_.imageForPose(OrvyPose::normal), 180, this);
    image_->setObjectName(QStringLiteral("previewImage"));
    column->addWidget(image_, 0, Qt::AlignHCenter);
    poseLabel_ = makeLabel(previewPoses().front().second, uiFont(14), withAlpha(t.text, 0.6), this, Qt::AlignCenter);
    poseLabel_->setObjectName(QStringLiteral("previewPoseLabel"));
    column->addWidget(poseLabel_);
    column->addStretch(1);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(8);
    strip->addStretch(1);
    for (const auto& [pose, label] : previewPoses()) {
      if (!pack_.hasPose(pose)) continue;  // no tile for a pose the pack lacks
      auto* tile = new PoseTile(pack_.imageForPose(pose), label.section(QLatin1Char(' '), 0, 0), this);
      tile->setObjectName(QStringLiteral("poseTile_") + poseName(pose));
      // The tap handler outlives this loop, so it keeps its own copies of the pose and its label.
      const OrvyPose chosen = pose;
      const QString text = label;
      tile->onTap = [this, chosen, text] { select(chosen, text); };
      tiles_.push_back({pose, tile});
      strip->addWidget(tile);
    }
    strip->addStretch(1);
    column->addLayout(strip);
    // Price matters just for a pack that is not owned. At a price of 500 and a balance of 300 a
    // new pack is locked, while an owned one can still be equipped.
    const bool locked = !owned && !affordable;
    auto* button = new PackPriceButton(equipped, owned, locked, pack_.price, false,
                                       [this, action, equipped] {
                                         // The action starts before the sheet closes. It belongs
                                         // to the page and not to the sheet, so the purchase goes
                                         // on when the sheet is gone.
                                         action();
                                         if (!equipped) closeEnclosingLayer(this);
                                       },
                                       this);
    column->addWidget(button);
    select(OrvyPose::normal, previewPoses().front().second);
  }
  int tileCount() const { return int(tiles_.size()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeColors& t = currentTheme();
    paintSheetBody(this, verticalGradient(QRectF(rect()), evenStops({withAlpha(t.gradient[0], 0.98), t.gradient[1]})));
  }

 private:
  // Changes picture, label and highlight in one place so that they agree. Taps on the tiles and
  // the first display both come through here.
  void select(OrvyPose pose, const QString& label) {
    image_->view->setSource(pack_.imageForPose(pose));
    static_cast<TextBlock*>(poseLabel_)->setText(label);
    const QColor accent = currentTheme().accent;
    for (auto& [p, tile] : tiles_) {
      const bool on = p == pose;
      tile->setSelected(on, accent);
    }
  }
  // A copy of its own, since taps need the pictures for as long as the sheet is open, even if the
  // grid behind it is rebuilt meanwhile.
  MascotPack pack_;
  PoseImage* image_;
  QWidget* poseLabel_;
  std::vector<std::pair<OrvyPose, PoseTile*>> tiles_;
};

// One pack of the grid.
class PackCard : public QWidget {
 public:
  // onAction goes to the price button, and onOpen answers clicks on the rest of the card. The
  // flags are a snapshot: they choose the frame, the "ON" mark and the button state once.
  PackCard(const MascotPack& pack, bool owned, bool equipped, bool affordable, std::function<void()> onAction,
           std::function<void()> onOpen, QWidget* parent)
      : QWidget(parent), equipped_(equipped), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("packCard_") + pack.id);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(rarityBadge(pack.rarity, 8.5, this));
    top->addStretch(1);
    // The mark is added after the stretch, which pushes it to the right edge while the rarity
    // stays on the left.
    if (equipped) top->addWidget(makeLabel(QStringLiteral("ON"), uiFont(10, 800), currentTheme().accent, this));
    column->addLayout(top);
    column->addStretch(1);
    column->addWidget(new PoseImage(pack.imageForPose(OrvyPose::normal), 104, this), 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(makeLabel(pack.name, uiFont(12.5, 700), Qt::white, this, Qt::AlignLeft | Qt::AlignVCenter, true));
    auto* thumbs = new QHBoxLayout;
    thumbs->setSpacing(4);
    for (OrvyPose pose : {OrvyPose::studying, OrvyPose::fire, OrvyPose::sleeping})
      thumbs->addWidget(new PoseImage(pack.imageForPose(pose), 26, this));
    thumbs->addStretch(1);
    column->addLayout(thumbs);
    button_ = new PackPriceButton(equipped, owned, !owned && !affordable, pack.price, true, std::move(onAction), this);
    column->addWidget(button_);
  }
  PackPriceButton* button() const { return button_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onOpen_) onOpen_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& t = currentTheme();
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Shadows come before the body, which is painted over them. The equipped pack gets a second,
    // coloured one on top of the dark one. The inset of 2 in r keeps the frame line inside the
    // widget.
    drawBoxShadow(p, r, 20, QColor(0, 0, 0, 90), 12, 0, QPointF(0, 4));
    if (equipped_) drawBoxShadow(p, r, 20, withAlpha(t.accentSecondary, 0.28), 18);
    p.setBrush(withAlpha(QColor(0xFF0D0D1A), 0.85));
    p.setPen(equipped_ ? QPen(t.accent, 1.5) : QPen(QColor(255, 255, 255, 26), 1));
    p.drawRoundedRect(r, 20, 20);
  }

 private:
  bool equipped_;
  std::function<void()> onOpen_;
  PackPriceButton* button_;
};

class MascotStorePage : public GradientPage {
 public:
  // rebuild writes to balance_ and grid_, so it comes last, after the header and the grid exist.
  // The connections use the page as their context, so Qt drops them when the page is destroyed.
  explicit MascotStorePage(AppContext& app) : app_(app) {
    setObjectName(QStringLiteral("mascotStoreScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 8);
    auto* back = new FlatButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("storeBack"));
    back->setFixedSize(40, 40);
    back->setFill(QColor(255, 255, 255, 18));
    back->setBorder(QColor(255, 255, 255, 26), 1);
    back->setPadding(0, 0);
    // Closes the route this page is on. If the page is not inside a Navigator, the button does
    // nothing.
    connect(back, &FlatButton::clicked, this, [this] {
      if (Navigator* nav = Navigator::of(this)) nav->popRouteOf(this);
    });
    header->addWidget(back);
    header->addWidget(makeLabel(QStringLiteral("Orvie Store"), uiFont(20, 800), currentTheme().text, this), 1);
    auto* pill = new QWidget(this);
    pill->setObjectName(QStringLiteral("balancePill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(QStringLiteral("#balancePill{background:rgba(255,152,0,31);border:1px solid rgba(255,152,0,71);border-radius:16px;}"));
    auto* pr = new QHBoxLayout(pill);
    pr->setContentsMargins(10, 4, 12, 4);
    pr->addWidget(new SynapseCoinIcon(16, pill));
    balance_ = static_cast<TextBlock*>(makeLabel(QString(), uiFont(14, 800), QColor(0xFFFF9800), pill));
    balance_->setObjectName(QStringLiteral("storeBalance"));
    pr->addWidget(balance_);
    header->addWidget(pill);
    column->addLayout(header);
    gridHost_ = new QWidget;
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(16, 8, 16, 32);
    grid_->setSpacing(12);
    column->addWidget(transparentScroll(this, QStringLiteral("packGrid"), gridHost_), 1);

    glow_ = pingPongAnimation(this, 4000, [this](double v) {
      glowValue_ = v;
      // Repaints just the corner with the glow instead of the whole page on each step. The circle
      // in paintEvent spans x from width - 220 to width + 60 and y from -80 to 200; this area
      // starts at width - 260 and covers its visible part.
      update(QRect(width() - 260, -80, 280, 280));
    });
    glow_->start();
    // This signal, the ledger's and resizeEvent share queued_, so a purchase that changes both the
    // packs and the balance asks for one rebuild, not two.
    connect(&app_.mascot(), &MascotProvider::changed, this, [this] { scheduleOnce(this, queued_, [this] { rebuild(); }); });
    connect(&app_.score(), &ScoreLedger::valuesChanged, this, [this] { scheduleOnce(this, queued_, [this] { rebuild(); }); });
    rebuild();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const ThemeColors& t = currentTheme();
    p.fillRect(rect(), diagonalGradient(QRectF(rect()), evenStops({t.gradient[0], t.gradient[1]})));
    // The centre works out as width - 80 and 60, so on a page 400 wide it is (320, 60), and the
    // radius of 140 runs past the top and right edges. Moving or enlarging the circle means
    // adapting the repaint area in the constructor.
    const QPointF c(width() + 60 - 140, -80 + 140);
    QColor inner = t.accentSecondary;
    // The pulse runs from an alpha of 0.08 at glowValue_ 0 to 0.14 at 1.
    inner.setAlphaF(0.08 + 0.06 * glowValue_);
    QColor outer = inner;
    outer.setAlphaF(0);
    p.setPen(Qt::NoPen);
    p.setBrush(radialGradient(c, 140, evenStops({inner, outer})));
    p.drawEllipse(c, 140, 140);
    Q_UNUSED(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    GradientPage::resizeEvent(e);
    // Compares with the column count of the last rebuild, so a resize that keeps the count does
    // not build the cards again.
    const int columns = storeGridColumns(width());
    if (columns != columns_) scheduleOnce(this, queued_, [this] { rebuild(); });
  }

 private:
  // Takes down all cards and makes them anew from the current packs and balance. columns_ is set
  // here and nowhere else, which is what resizeEvent relies on.
  void rebuild() {
    MascotProvider& mascot = app_.mascot();
    const ScoreLedger& ledger = app_.score();
    balance_->setText(QString::number(ledger.synapseBalance()));
    // takeAt hands the layout item to the caller, so it has to be deleted here. Deleting the item
    // does not delete its widget, which is why the card is retired separately.
    while (QLayoutItem* item = grid_->takeAt(0)) {
      if (QWidget* w = item->widget()) retireWidget(w);
      delete item;
    }
    columns_ = storeGridColumns(width());
    const auto packs = mascot.allPacks();
    // 32 stands for the two side margins of 16, and 12 is the spacing between columns. At a width
    // of 400 with two columns, 400 - 32 - 12 = 356 gives cards 178 wide and int(178 / 0.62) = 287
    // high. The floor of 200 keeps the size sensible on a very narrow page.
    const int available = std::max(200, width() - 32 - 12 * (columns_ - 1));
    const int cellW = available / columns_;
    int i = 0;
    for (const MascotPack& pack : packs) {
      const bool owned = mascot.isPackOwned(pack.id);
      const bool equipped = mascot.equippedId() == pack.id;
      // A balance equal to the price is enough.
      const bool affordable = ledger.synapseBalance() >= pack.price;
      // Both handlers keep a copy of the pack, because packs ends with this function while the
      // cards live on. The preview opens with the same flags the card was built with.
      auto* card = new PackCard(
          pack, owned, equipped, affordable, [this, pack] { act(pack); },
          [this, pack, owned, equipped, affordable] { openPreview(pack, owned, equipped, affordable); }, gridHost_);
      card->setFixedSize(cellW, int(cellW / 0.62));
      // Fills row by row: with two columns the fifth pack, i = 4, lands in row 2, column 0.
      grid_->addWidget(card, i / columns_, i % columns_);
      ++i;
    }
    grid_->setRowStretch(grid_->rowCount(), 1);
  }

  // The sheet takes 80 percent of the window height, 640 of 800 for example, which stays under the
  // limit of 95 percent set in the options.
  void openPreview(const MascotPack& pack, bool owned, bool equipped, bool affordable) {
    auto* sheet = new PackPreviewSheet(pack, owned, equipped, affordable, [this, pack] { act(pack); });
    sheet->setFixedHeight(int(window()->height() * 0.8));
    LayerOptions options;
    options.maxHeightFraction = 0.95;
    showBottomSheet(this, sheet, options);
  }

  // Starts the purchase and returns at once. The coroutine gets its data as parameters, which are
  // kept in its frame; the pack is a copy, while the provider and the ledger are references that
  // must outlive the wait.
  void act(const MascotPack& pack) {
    [](QPointer<MascotStorePage> self, MascotProvider& mascot, ScoreLedger& ledger, MascotPack pack) -> QCoro::Task<void> {
      const PackActionResult result = co_await buyOrEquipPack(mascot, ledger, pack);
      // The user may have left the store during the wait. The purchase itself is finished by then;
      // just the message or the closing of the page is dropped.
      if (!self || !isMounted(self.data())) co_return;
      using Kind = PackActionResult::Kind;
      // Too few coins or a failure gives a message, and a purchase closes the store. Any other
      // result leaves the page open without a message.
      if (result.kind == Kind::NotEnoughCoins) {
        showSnack(self.data(), notEnoughCoinsMessage(pack.price));
      } else if (result.kind == Kind::Failed) {
        // The sentence about the Synapses is added just when the pack is still not owned; a failed
        // attempt to equip an owned pack had no price to mention.
        showSnack(self.data(), QStringLiteral("Could not save: ") + result.error +
                                   (mascot.isPackOwned(pack.id) ? QString() : QStringLiteral(" No Synapses were taken.")));
      } else if (result.kind == Kind::Bought) {
        if (Navigator* nav = Navigator::of(self.data())) nav->popRouteOf(self.data());
      }
    }(QPointer<MascotStorePage>(this), app_.mascot(), app_.score(), pack);
  }

  // Held by reference, so the context must outlive the page.
  AppContext& app_;
  TextBlock* balance_;
  QWidget* gridHost_;
  QGridLayout* grid_;
  QVariantAnimation* glow_;
  double glowValue_ = 0;
  int columns_ = 0;
  bool queued_ = false;
};

}  // namespace

QWidget* createMascotStoreScreen(AppContext& app) { return new MascotStorePage(app); }

// context can be any widget inside a Navigator; where none is found, no page is created.
void openMascotStore(AppContext& app, QWidget* context) {
  if (Navigator* nav = Navigator::of(context)) nav->push(createMascotStoreScreen(app), QStringLiteral("MascotStoreScreen"));
}

}  // namespace orv
