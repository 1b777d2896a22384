/*
 * Shows one deck: its counts, its cards as a list of tiles and its settings, with the sheets and
 * dialogs that change it. Actions go to the RecallProvider; its notifications lead back to
 * showCards(), which compares the card revision with the one shown and updates the counts, the
 * buttons and the tile list. The list knows a height for each card but makes widgets only near the
 * viewport. Its tops_ are running sums of heights_, so a changed height calls for updateTops()
 * before tiles are placed. Sheets and dialogs may outlive the page, so callbacks that reach back
 * to it hold a QPointer and test it first.
 */
#include "flashcards/ui/DeckScreen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardEmbeds.h"
#include "flashcards/ui/ClozeEditorScreen.h"
#include "flashcards/ui/OcclusionEditorScreen.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/ReviewScreen.h"

namespace orv::flashcards {

// One table for the whole program, handed out by reference, so an assignment to an entry changes
// which editor opens everywhere. An entry may be empty: the code here tests it before the call.
// The widget returned is pushed on the navigator.
RecallEditors& recallEditors() {
  static RecallEditors editors{
      [](RecallProvider& recall, const QString& deckId, const std::optional<FlashCard>& card) -> QWidget* {
        return new CardEditorScreen(recall, deckId, card);
      },
      [](RecallProvider& recall, const QString& deckId) -> QWidget* { return new ClozeEditorScreen(recall, deckId); },
      [](RecallProvider& recall, const QString& deckId) -> QWidget* { return new OcclusionEditorScreen(recall, deckId); }};
  return editors;
}

// ---- pictures --------------------------------------------------------------------

namespace {

// The picture of a reference as the card faces draw it (none while a web
// picture loads or when it is unavailable).
std::optional<QPixmap> deckScreenLocalPicture(const QString& reference) {
  const CardPicture picture = loadCardPicture(reference);
  if (picture.state != CardPicture::State::Ready) return std::nullopt;
  return QPixmap::fromImage(picture.image);
}

// Scales up as well as down. A 400 x 200 source in a 100 x 100 box becomes 100 x 50 without cover;
// with cover it becomes 200 x 100 and the middle is cut out from x = 50.
QPixmap deckScreenFit(const QPixmap& source, QSize box, bool cover) {
  const QSize scaled = source.size().scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  // The target size already has the source's proportions, so ignoring the aspect ratio here
  // distorts nothing and gives exactly the size the crop below counts on.
  QPixmap out = source.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (!cover) return out;
  return out.copy((out.width() - box.width()) / 2, (out.height() - box.height()) / 2, box.width(), box.height());
}

// A card's picture across the whole width it is given, with rounded corners:
// the thumbnail crops it to fill its fixed height (cover), the opened tile
// fits it inside (contain) at most kMaxHeight high.
class DeckScreenPicture : public QWidget {
 public:
  static constexpr int kThumbnailHeight = 120;
  static constexpr int kMaxHeight = 300;
  DeckScreenPicture(QPixmap source, bool cover, QWidget* parent) : QWidget(parent), source_(std::move(source)), cover_(cover) {
    setObjectName(cover ? QStringLiteral("cardThumbnail") : QStringLiteral("cardPicture"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the fitted picture lets its height depend on its width; the thumbnail has a fixed
    // height, and hasHeightForWidth() gives the same answer.
    policy.setHeightForWidth(!cover);
    setSizePolicy(policy);
    if (cover) setFixedHeight(kThumbnailHeight);
  }
  bool hasHeightForWidth() const override { return !cover_; }
  int heightForWidth(int width) const override {
    // A null pixmap has no width to divide by, so it gets the thumbnail's height.
    if (cover_ || source_.isNull()) return kThumbnailHeight;
    // An 800 x 400 picture given a width of 400 is 200 high; given 800 it would be 400 and is held
    // at 300, where paintEvent() centres it with room left at the sides.
    return std::min(kMaxHeight, int(std::ceil(double(width) * source_.height() / source_.width())));
  }
  QSize sizeHint() const override { return {source_.width(), heightForWidth(source_.width())}; }
  // Far smaller than the size hint, which is as wide as the pixmap; a narrow window can then
  // squeeze the picture instead of being held open by it.
  QSize minimumSizeHint() const override { return {48, cover_ ? kThumbnailHeight : 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (source_.isNull()) return;
    const QSizeF fitted = QSizeF(source_.size()).scaled(size(), cover_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    // Centres the picture. With cover the offset is negative on the side that overflows: 820 x 600
    // in a space of 400 x 120 is drawn about 293 high, starting near y = -86.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The intersection puts the round corners where the picture visibly ends: at the widget's edge
    // when it overflows, at the picture's own edge when it leaves empty bands.
    clip.addRoundedRect(target.intersected(QRectF(rect())), 10, 10);
    p.setClipPath(clip);
    p.drawPixmap(target, source_, QRectF(source_.rect()));
  }

 private:
  QPixmap source_;
  bool cover_;
};

// The size a face's picture is read at: as wide as the widest tile.
const QSize kDeckScreenPictureBox(820, 600);

QFrame* deckScreenDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,25);"));
  return line;
}

}  // namespace

// Looks only at the first picture of the face. An image is fitted as it is; an occlusion is
// composed from its base picture and its masks. Text-only faces, unreadable occlusion data and
// image faces whose picture is not ready give none, and callers leave the picture out.
std::optional<QPixmap> cardThumbnail(const QString& content, QSize box, bool cover) {
  const FacePicture picture = firstFacePicture(content);
  if (picture.kind == FacePicture::Kind::Image) {
    const std::optional<QPixmap> pm = deckScreenLocalPicture(picture.value);
    if (!pm) return std::nullopt;
    return deckScreenFit(*pm, box, cover);
  }
  if (picture.kind != FacePicture::Kind::Occlusion) return std::nullopt;
  const std::optional<OcclusionCardData> data = OcclusionCardData::fromJsonText(picture.value);
  if (!data) return std::nullopt;
  // Zero, negative, infinite and NaN aspects count as square, so the width computed next is
  // finite.
  const double aspect = data->aspect > 0 && std::isfinite(data->aspect) ? data->aspect : 1.0;
  // The canvas is always 1000 high: an aspect of 1.5 gives 1500 x 1000. Anything wider than 4:1 is
  // squeezed into 4000 x 1000, which limits the memory one card can take.
  QPixmap canvas(QSize(int(std::min(1000.0 * aspect, 4000.0)), 1000));
  // This colour stays visible when the base picture is not ready. The masks are drawn all the
  // same, so an occlusion card has a thumbnail even then, unlike an image card.
  canvas.fill(QColor(0x26, 0x26, 0x3A));
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<QPixmap> base = deckScreenLocalPicture(data->image))
    p.drawPixmap(canvas.rect(), base->scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  OcclusionMaskPainter(data->regions, data->target, data->reveal).paint(p, canvas.size());
  // The painter has to let go of the canvas before the canvas is read for scaling.
  p.end();
  return deckScreenFit(canvas, box, cover);
}

// ---- stats card ------------------------------------------------------------------

DeckStatsCard::DeckStatsCard(DeckCounts counts, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("deckStatsCard"));
  // A value no real count has, so the first setCounts() does not take its early return. Otherwise
  // a deck with nothing to study would get no minimum height and no accessible name.
  counts_.fresh = -1;
  setCounts(counts);
}

void DeckStatsCard::setCounts(DeckCounts counts) {
  // showCards() passes the counts after each change to the cards; equal counts cost no new layout
  // or repaint.
  if (counts.fresh == counts_.fresh && counts.due == counts_.due && counts.learning == counts_.learning) return;
  counts_ = counts;
  // sizeHint() reads counts_, so the new counts must be stored before this line.
  setMinimumHeight(sizeHint().height());
  updateGeometry();
  setAccessibleName(QStringLiteral("New %1, Due %2, Learning %3").arg(counts.fresh).arg(counts.due).arg(counts.learning));
  update();
}

// The 20 extra pixels make room for the bar that paintEvent() draws at y = 104, which it leaves
// out when the total is 0.
QSize DeckStatsCard::sizeHint() const { return {400, counts_.total() > 0 ? 132 : 112}; }

void DeckStatsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  const int values[] = {counts_.fresh, counts_.due, counts_.learning};
  const QColor colors[] = {kRecallBlue, kRecallRed, kRecallOrange};
  const char* labels[] = {"New", "Due", "Learning"};
  // 16 pixels stay free at each side: a card 400 wide has three cells of about 122.7.
  const qreal cell = (width() - 32) / 3.0;
  for (int i = 0; i < 3; ++i) {
    const qreal x = 16 + i * cell;
    const bool dim = values[i] == 0;
    p.setPen(dim ? QColor(255, 255, 255, 80) : QColor(Qt::white));
    p.setFont(recallFont(30, 700));
    p.drawText(QRectF(x, 16, cell, 40), Qt::AlignCenter, QString::number(values[i]));
    QColor dot = colors[i];
    if (dim) dot.setAlphaF(0.35);
    const QString label = QString::fromLatin1(labels[i]);
    p.setFont(recallFont(13, 500));
    // Measured after setFont(), because the painter's metrics follow its current font; before it
    // the width would be that of the large number font.
    const qreal tw = p.fontMetrics().horizontalAdvance(label);
    // Centres dot and label as one group. The 14 is the dot's diameter of 8 and a gap of 6; with a
    // label 30 wide in a cell of 122 the group starts 39 in.
    const qreal lx = x + (cell - tw - 14) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(lx + 4, 72), 4, 4);
    p.setPen(dim ? QColor(255, 255, 255, 80) : QColor(255, 255, 255, 190));
    p.drawText(QRectF(lx + 14, 62, tw + 4, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (i > 0) {
      p.setPen(QPen(QColor(255, 255, 255, 30), 1));
      p.drawLine(QPointF(x, 24), QPointF(x, 84));
    }
  }
  if (counts_.total() == 0) return;
  const std::vector<int> weights = counts_.barWeights();
  int sum = 0;
  for (int w : weights) sum += w;
  const QRectF bar(20, 104, width() - 40, 5);
  QPainterPath clip;
  clip.addRoundedRect(bar, 2.5, 2.5);
  // The clip rounds the two outer ends of the bar, while the segments inside meet with straight
  // edges.
  p.setClipPath(clip);
  qreal x = bar.left();
  for (int i = 0; i < 3; ++i) {
    if (weights[size_t(i)] == 0) continue;
    // Each segment takes its share of the sum: weights 2, 1 and 1 on a bar of 360 give 180, 90 and
    // 90. Zero weights are skipped, and x carries on from the last segment drawn.
    const qreal w = bar.width() * weights[size_t(i)] / sum;
    p.fillRect(QRectF(x, bar.top(), w, bar.height()), colors[i]);
    x += w;
  }
}

// ---- card tile -------------------------------------------------------------------

CardTile::CardTile(const FlashCard& card, bool due, QWidget* parent) : QWidget(parent), card_(card), due_(due) {
  setObjectName(QStringLiteral("cardTile"));
  setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(this, [this] { setExpanded(!expanded_); });
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  // Read at the size of the opened tile, not of the thumbnail; the picture widget crops it while
  // painting. The result also fixes hasThumbnail_, which buildBody() relies on later.
  const std::optional<QPixmap> thumb = cardThumbnail(card.frontContent(), kDeckScreenPictureBox, /*cover=*/false);
  hasThumbnail_ = thumb.has_value();
  if (thumb) left->addWidget(new DeckScreenPicture(*thumb, /*cover=*/true, this));
  preview_ = cardPreviewText(card.frontContent());
  // These two previews mean there is no text to show. With a thumbnail the header is then the
  // picture alone and headerText_ stays empty; without one, also when the picture is not ready,
  // the italic "Empty Card" takes its place.
  const bool pictureOnly = preview_ == QLatin1String("Image Card") || preview_ == QLatin1String("Empty Card");
  if (!pictureOnly) {
    headerText_ = preview_;
    auto* text = plainLabel(preview_, recallFont(15, 600), Qt::white, this);
    text->setObjectName(QStringLiteral("cardTileText"));
    text->setWordWrap(true);
    // Cuts the text after two lines: with a line spacing of 20 the label is at most 44 high. The
    // full preview is in the opened body.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 4);
    left->addWidget(text);
  } else if (!thumb) {
    headerText_ = QStringLiteral("Empty Card");
    QFont f = recallFont(15, 400);
    f.setItalic(true);
    auto* text = plainLabel(headerText_, f, QColor(255, 255, 255, 110), this);
    text->setObjectName(QStringLiteral("cardTileText"));
    left->addWidget(text);
  }
  header->addLayout(left, 1);
  const QColor chipColor = due ? kRecallRed : kRecallGreen;
  auto* chip = plainLabel(due ? QStringLiteral("Due") : QStringLiteral("Learned"), recallFont(11, 700), chipColor, this);
  chip->setObjectName(QStringLiteral("cardChip"));
  // The background is written with its alpha (#AARRGGBB); a plain name() would drop it and paint
  // the chip in its text colour.
  chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                          .arg(chipColor.name(), ui::withAlpha(chipColor, 0.15).name(QColor::HexArgb)));
  header->addWidget(chip, 0, Qt::AlignTop);
  col->addLayout(header);
  // A tile that is only a picture has no header text, so a screen reader gets the preview words
  // instead.
  setAccessibleName(headerText_.isEmpty() ? preview_ : headerText_);
  setAccessibleDescription(due ? QStringLiteral("Due") : QStringLiteral("Learned"));
}

// Runs at the first opening, from setExpanded(), so a tile that stays closed never reads its back
// or the back's picture. The body is made hidden; setExpanded() shows it.
void CardTile::buildBody() {
  body_ = new QWidget(this);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(10);
  if (hasThumbnail_)
    if (const std::optional<QPixmap> front = cardThumbnail(card_.frontContent(), kDeckScreenPictureBox, false))
      body->addWidget(new DeckScreenPicture(*front, /*cover=*/false, body_));
  // The same preview as in the header, but without its limit of two lines.
  auto* frontText = plainLabel(preview_, recallFont(14, 400), QColor(255, 255, 255, 150), body_);
  frontText->setObjectName(QStringLiteral("cardFrontPreview"));
  frontText->setWordWrap(true);
  body->addWidget(frontText);
  const std::optional<QPixmap> backPicture = cardThumbnail(card_.backContent(), kDeckScreenPictureBox, false);
  if (backPicture) {
    body->addWidget(deckScreenDivider(body_));
    body->addWidget(new DeckScreenPicture(*backPicture, /*cover=*/false, body_));
  }
  const QString backPreview = cardPreviewText(card_.backContent());
  if (!backPreview.isEmpty() && backPreview != QLatin1String("Card") && backPreview != QLatin1String("Image Card") &&
      backPreview != QLatin1String("Empty Card")) {
    // Front and back are parted by one divider: it stands above the back's picture if there is
    // one, otherwise above the back's text. A back with neither gets none.
    if (!backPicture) body->addWidget(deckScreenDivider(body_));
    auto* backText = plainLabel(backPreview, recallFont(15, 400), Qt::white, body_);
    backText->setObjectName(QStringLiteral("cardBackPreview"));
    backText->setWordWrap(true);
    body->addWidget(backText);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* details = new ui::FlatButton(QStringLiteral("Details"), body_);
  details->setObjectName(QStringLiteral("cardDetailsButton"));
  details->setFill(Qt::transparent);
  details->setPadding(8, 12);
  details->setIcon(recallIcon(RecallIcon::Info, Qt::white, 18));
  connect(details, &ui::FlatButton::clicked, this, &CardTile::detailsRequested);
  buttons->addWidget(details);
  auto* edit = new ui::FlatButton(QStringLiteral("Edit"), body_);
  edit->setObjectName(QStringLiteral("cardEditButton"));
  edit->setFill(Qt::transparent);
  edit->setPadding(8, 12);
  edit->setIcon(recallIcon(RecallIcon::Edit, Qt::white, 18));
  connect(edit, &ui::FlatButton::clicked, this, &CardTile::editRequested);
  buttons->addWidget(edit);
  body->addLayout(buttons);
  layout()->addWidget(body_);
  body_->hide();
  // Tab goes from the tile into its own buttons first.
  QWidget::setTabOrder(this, details);
  QWidget::setTabOrder(details, edit);
}

void CardTile::setExpanded(bool expanded) {
  // Setting the state a tile already has sends no signal, so listeners do not measure and place
  // tiles for nothing.
  if (expanded == expanded_) return;
  if (expanded && !body_) buildBody();
  expanded_ = expanded;
  // The body must be shown or hidden before the signal goes out: CardTileList answers it by
  // measuring this tile with heightAt(). A closed body is kept for the next opening.
  if (body_) body_->setVisible(expanded);
  Q_EMIT expandedChanged(expanded);
}

// The tile sits in no layout of its parent, so CardTileList asks here and sets the geometry
// itself. Wrapped text makes the height depend on the width; the layout's minimum is the floor.
int CardTile::heightAt(int width) const {
  const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
  return std::max(h, layout()->totalMinimumSize().height());
}

void CardTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(due_ ? ui::withAlpha(kRecallRed, 0.6) : QColor(255, 255, 255, 26), 1.2));
  p.setBrush(QColor(255, 255, 255, 14));
  // The inset of 0.6 is half the pen's width of 1.2, which keeps the whole stroke inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 16, 16);
}

void CardTile::mouseReleaseEvent(QMouseEvent* e) {
  // Only a release inside the tile counts, so dragging off it before letting go leaves it as it
  // was.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) setExpanded(!expanded_);
}

// ---- the list of tiles -------------------------------------------------------------

namespace {

// Lies between tiles only; updateTops() takes it off again after the last one.
constexpr int kCardListGap = 12;

// A tile's height before it was ever made: one or two lines of text, and the
// thumbnail when the front looks as if it holds a picture. The tile's real
// height replaces it once the tile exists.
int cardListEstimate(const FlashCard& card) {
  const QString& front = card.frontContent();
  // The stored text is searched, not parsed, which keeps this cheap enough to run for a whole
  // deck. A wrong guess lasts only until the tile is made.
  const bool picture = front.contains(QLatin1String("\"image\"")) || front.contains(QLatin1String("\"occlusion\""));
  const int textLines = front.size() > 140 ? 2 : 1;
  // 28 is the tile's margins of 14 above and below, 128 the thumbnail of 120 with its spacing of
  // 8. A long front with a picture is put at 28 + 40 + 128 = 196.
  return 28 + textLines * 20 + (picture ? 128 : 0);
}

}  // namespace

CardTileList::CardTileList(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
  setObjectName(QStringLiteral("cardTileList"));
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // tops_ holds one entry more than there are cards, the last being the total height. An empty
  // list keeps this single 0, so back() and end() - 1 are valid from the start.
  tops_ = {0};
  setFixedHeight(0);
  // Scrolling makes the tiles that come near and drops those left behind.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTiles(); });
  scroll_->viewport()->installEventFilter(this);
}

bool CardTileList::eventFilter(QObject* watched, QEvent* event) {
  // A taller viewport shows more rows. Placing is queued so that it runs after the resize has been
  // dealt with, not in the middle of it.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    QMetaObject::invokeMethod(this, [this] { placeTiles(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void CardTileList::setCards(const std::vector<FlashCard>& cards, const QDateTime& now) {
  // Tiles whose card is unchanged at the same place stay; every other goes.
  std::map<int, CardTile*> keep;
  // Tiles are matched by position, not by id: a card put in at the front shifts the others by one,
  // and their tiles are made anew.
  for (auto [index, tile] : built_) {
    if (size_t(index) < cards.size() && cards[size_t(index)] == tile->card() && showsDueChip(cards[size_t(index)], now) == tile->due())
      keep.emplace(index, tile);
    else
      tile->deleteLater(), tile->hide();
  }
  built_ = std::move(keep);
  cards_ = cards;
  due_.assign(cards_.size(), 0);
  // resize() leaves the earlier entries alone, so the measured height of a kept tile is still at
  // its index when the loop below reads it.
  heights_.resize(cards_.size());
  for (size_t i = 0; i < cards_.size(); ++i) {
    due_[i] = showsDueChip(cards_[i], now);
    heights_[i] = built_.count(int(i)) ? heights_[i] : cardListEstimate(cards_[i]);
  }
  QSet<QString> ids;
  for (const FlashCard& c : cards_) ids.insert(c.id());
  // Which cards are open is remembered by id, so it survives tiles being dropped and cards
  // changing place. Cards no longer in the deck are forgotten here.
  expanded_.intersect(ids);
  updateTops();
  placeTiles();
}

// The cheaper way in when the order and number of cards are the same. Only the listed positions
// are copied, so positions must name each card that differs; a different count falls back to
// setCards().
void CardTileList::replaceCards(const std::vector<int>& positions, const std::vector<FlashCard>& cards, const QDateTime& now) {
  if (cards.size() != cards_.size()) return setCards(cards, now);
  for (int i : positions) {
    if (i < 0 || size_t(i) >= cards_.size()) continue;
    // Card and due flag are stored first because makeTile() builds the new tile from them.
    cards_[size_t(i)] = cards[size_t(i)];
    due_[size_t(i)] = showsDueChip(cards_[size_t(i)], now);
    if (built_.count(i)) {
      // Noted before the drop, which moves the focus to the list; the replacement tile then takes
      // it back and keyboard users keep their place.
      const bool focused = built_[i]->hasFocus();
      dropTile(i);
      CardTile* tile = makeTile(i);
      if (focused) tile->setFocus(Qt::OtherFocusReason);
    }
  }
  // The chips of the other tiles in view follow the time as well.
  std::vector<int> stale;
  // Collected first and replaced afterwards, since dropTile() and makeTile() change built_ and
  // would upset a loop running over it.
  for (auto [index, tile] : built_)
    if (tile->due() != showsDueChip(cards_[size_t(index)], now)) stale.push_back(index);
  for (int i : stale) {
    due_[size_t(i)] = showsDueChip(cards_[size_t(i)], now);
    dropTile(i);
    makeTile(i);
  }
  updateTops();
  placeTiles();
}

QList<CardTile*> CardTileList::tiles() const {
  QList<CardTile*> out;
  // built_ is ordered by index, so the tiles come out in the order of the cards.
  for (auto [index, tile] : built_) out.append(tile);
  return out;
}

// Builds the tile from cards_ and due_, enters it in built_ and records its real height. It does
// not position it: callers have to run updateTops() if the height changed, and placeTiles() sets
// the geometry.
CardTile* CardTileList::makeTile(int index) {
  auto* tile = new CardTile(cards_[size_t(index)], due_[size_t(index)] != 0, this);
  // Read back by the expansion handler below and by focusNextPrevChild(). It stays right because a
  // tile is kept only while its card is at the same index.
  tile->setProperty("cardIndex", index);
  const QString id = cards_[size_t(index)].id();
  // Done before the signals are connected: the handler would otherwise measure and place tiles
  // while this one is not yet in built_.
  if (expanded_.contains(id)) tile->setExpanded(true);
  connect(tile, &CardTile::detailsRequested, this, [this, tile] { Q_EMIT detailsRequested(tile->card()); });
  connect(tile, &CardTile::editRequested, this, [this, tile] { Q_EMIT editRequested(tile->card()); });
  connect(tile, &CardTile::expandedChanged, this, [this, tile, id](bool open) {
    if (open) expanded_.insert(id);
    else expanded_.remove(id);
    const int i = tile->property("cardIndex").toInt();
    // Opening or closing moves all the rows below, hence this order: the tile's height, then the
    // tops made from it, then the geometry.
    remeasure(i);
    updateTops();
    placeTiles();
  });
  built_[index] = tile;
  // Looks the tile up in built_, so it has to follow the line above.
  remeasure(index);
  // A child added to a parent that is already visible stays hidden until it is shown.
  tile->show();
  return tile;
}

void CardTileList::dropTile(int index) {
  const auto it = built_.find(index);
  if (it == built_.end()) return;
  CardTile* tile = it->second;
  // Out of the map before the focus moves, so code that runs because of the focus change no longer
  // finds this tile.
  built_.erase(it);
  if (tile->hasFocus()) setFocus(Qt::OtherFocusReason);  // never leave the focus on a tile being deleted
  tile->hide();
  // Deleted later because the call can come from the tile's own expandedChanged signal, by way of
  // placeTiles(). Until then it is only hidden.
  tile->deleteLater();
}

void CardTileList::remeasure(int index) {
  const auto it = built_.find(index);
  if (it == built_.end()) return;
  // Before the first layout the list may be very narrow, and text wrapped at such a width would
  // give absurd heights; 200 is the least it is measured at.
  const int w = std::max(width(), 200);
  heights_[size_t(index)] = it->second->heightAt(w);
}

// Heights 48, 48 and 176 give tops 0, 60 and 120 and a total of 120 + 176 = 296. Must run after
// any change to heights_, since indexAt() and placeTiles() go by these sums.
void CardTileList::updateTops() {
  tops_.resize(cards_.size() + 1);
  int y = 0;
  for (size_t i = 0; i < cards_.size(); ++i) {
    tops_[i] = y;
    y += heights_[i] + kCardListGap;
  }
  tops_[cards_.size()] = cards_.empty() ? 0 : y - kCardListGap;
  // Setting the height only when it differs avoids a needless layout pass of the page.
  if (height() != tops_.back()) setFixedHeight(tops_.back());
}

// Gives the card whose row holds y, a gap counting with the tile above it. With tops 0, 60, 120
// and a total of 296, y = 70 gives 1; a negative y gives the first card and a y past the end the
// last.
int CardTileList::indexAt(int y) const {
  if (cards_.empty()) return 0;
  // The last entry is the total height, not a card, so the search stops before it.
  const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  return std::clamp(int(it - tops_.begin()) - 1, 0, int(cards_.size()) - 1);
}

// Makes the built tiles match the scroll position: drops those out of range, makes the missing
// ones, then sets all their geometries. Making tiles can resize the list and move the scroll bar,
// whose signal leads back here; placing_ stops that second entry.
void CardTileList::placeTiles() {
  if (placing_) return;
  placing_ = true;
  // The part of the list inside the viewport, with a screenful before and after it.
  const QWidget* viewport = scroll_->viewport();
  // The viewport's top edge in the list's own coordinates: a list 300 down the page, scrolled by
  // 1000, gives 700. With a viewport of 600 the tiles from 100 to 1900 are wanted. Outside the
  // scroll area there is nothing to map, so 0 is used.
  const int top = viewport->isAncestorOf(this) ? mapFrom(viewport, QPoint(0, 0)).y() : 0;
  // A viewport not laid out yet may have hardly any height; 400 makes sure the first tiles are
  // made anyway.
  const int span = std::max(viewport->height(), 400);
  int first = indexAt(top - span), last = indexAt(top + 2 * span);
  // indexAt() gives 0 for an empty list, which would name a card that does not exist. This range
  // is empty and also sends off whatever tiles are left.
  if (cards_.empty()) first = 0, last = -1;
  // dropTile() erases from built_, so the indexes are gathered before anything is dropped.
  std::vector<int> gone;
  for (auto [index, tile] : built_)
    if (index < first || index > last) gone.push_back(index);
  for (int i : gone) dropTile(i);
  bool grew = false;
  for (int i = first; i <= last; ++i) {
    if (built_.count(i)) continue;
    const int before = heights_[size_t(i)];
    makeTile(i);
    // True when a real height differs from the estimate in either direction, not only when it is
    // larger.
    grew |= heights_[size_t(i)] != before;
  }
  // The tops must hold the real heights before the geometries are set from them, or tiles would
  // overlap or leave holes.
  if (grew) updateTops();
  const int w = width();
  for (auto [index, tile] : built_) tile->setGeometry(0, tops_[size_t(index)], w, heights_[size_t(index)]);
  chainFocus();
  placing_ = false;
}

void CardTileList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // updateTops() changes the height itself; only a new width wraps the text differently and calls
  // for measuring again.
  if (e->size().width() == e->oldSize().width()) return;
  for (auto [index, tile] : built_) remeasure(index);
  updateTops();
  // Queued, so the tiles are placed once the layout pass that sent this event is over.
  QMetaObject::invokeMethod(this, [this] { placeTiles(); }, Qt::QueuedConnection);
}

// Names the widgets just before and after the list in the Tab order. Either may be null; that end
// of the chain is then left alone.
void CardTileList::setFocusNeighbours(QWidget* before, QWidget* after) {
  before_ = before;
  after_ = after;
  chainFocus();
}

void CardTileList::chainFocus() {
  // Tiles made later would otherwise join the end of the window's focus chain.
  QWidget* prev = before_;
  // Runs in card order and goes through the buttons of opened tiles only. With tile 1 open the
  // chain is before_, tile 0, tile 1, Details, Edit, tile 2 and so on to after_.
  for (auto [index, tile] : built_) {
    if (prev) QWidget::setTabOrder(prev, tile);
    prev = tile;
    if (QWidget* last = tile->expanded() ? tile->findChild<ui::FlatButton*>(QStringLiteral("cardEditButton")) : nullptr) {
      QWidget::setTabOrder(tile, tile->findChild<ui::FlatButton*>(QStringLiteral("cardDetailsButton")));
      QWidget::setTabOrder(tile->findChild<ui::FlatButton*>(QStringLiteral("cardDetailsButton")), last);
      prev = last;
    }
  }
  if (prev && after_) QWidget::setTabOrder(prev, after_);
}

CardTile* CardTileList::showTile(int index) {
  if (index < 0 || index >= count()) return nullptr;
  if (!built_.count(index)) {
    // Scroll the row into view first so that it and its neighbours are made.
    const QPoint at = mapTo(scroll_->widget(), QPoint(0, tops_[size_t(index)]));
    // Aims at the middle of the row with half its height and 24 more as margin: a row at 5000, 100
    // high, asks for 5050 with 74 around it, so 4976 to 5124 comes into view.
    scroll_->ensureVisible(0, at.y() + heights_[size_t(index)] / 2, 0, heights_[size_t(index)] / 2 + 24);
    // Called directly because the scroll bar sends no signal when its value did not have to
    // change.
    placeTiles();
    if (!built_.count(index)) makeTile(index), placeTiles();
  }
  CardTile* tile = built_.at(index);
  // The first scroll may have used an estimated height; this one goes by the tile's real geometry.
  scroll_->ensureWidgetVisible(tile, 0, 24);
  return tile;
}

// Qt's own focus chain knows only tiles that exist, so it would leave the list at the last one
// built. Steps from card to card are therefore worked out by index; steps within an opened tile
// are left to Qt.
bool CardTileList::focusNextPrevChild(bool next) {
  // From a card (or its buttons) to the neighbouring card, whether or not its tile exists yet.
  QWidget* focused = QApplication::focusWidget();
  CardTile* tile = nullptr;
  // Climbs from the focused widget, which may be a button inside a tile, and stops at the list. No
  // tile on the way means the default handling applies.
  for (QWidget* w = focused; w && w != this; w = w->parentWidget())
    if (auto* t = qobject_cast<CardTile*>(w)) tile = t;
  if (!tile) return QWidget::focusNextPrevChild(next);
  const int index = tile->property("cardIndex").toInt();
  const bool onTile = focused == tile;
  if (!next && !onTile) return QWidget::focusNextPrevChild(next);  // a button back to its tile or the other button
  if (next && tile->expanded() && (onTile || focused->objectName() == QLatin1String("cardDetailsButton")))
    return QWidget::focusNextPrevChild(next);  // into the opened tile's buttons
  const int target = index + (next ? 1 : -1);
  if (target < 0 || target >= count()) {
    // Past the first or last card the focus goes to the neighbour set by setFocusNeighbours(), or
    // to Qt's choice if that widget is gone.
    QWidget* out = next ? after_.data() : before_.data();
    if (!out) return QWidget::focusNextPrevChild(next);
    out->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  CardTile* to = showTile(target);
  if (!to) return false;
  QWidget* land = to;
  // Going backwards enters an opened tile at its far end, the Edit button, so that Shift+Tab
  // mirrors the order of Tab.
  if (!next && to->expanded())
    if (auto* edit = to->findChild<ui::FlatButton*>(QStringLiteral("cardEditButton"))) land = edit;
  land->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// ---- deck screen -----------------------------------------------------------------

DeckScreen::DeckScreen(RecallProvider& recall, Deck deck, QWidget* parent)
    : RecallPage(deck.name, /*withBack=*/true, parent), recall_(recall), deck_(std::move(deck)) {
  setObjectName(QStringLiteral("deckScreen"));
  titleLabel()->setFont(recallFont(22, 700));
  auto* add = recallIconButton(RecallIcon::Plus, QStringLiteral("Add card"), this);
  add->setObjectName(QStringLiteral("deckAddButton"));
  connect(add, &QToolButton::clicked, this, &DeckScreen::openAddSheet);
  actions()->addWidget(add);
  auto* more = recallIconButton(RecallIcon::More, QStringLiteral("Deck options"), this);
  more->setObjectName(QStringLiteral("deckMenuButton"));
  connect(more, &QToolButton::clicked, this, [this] { openMenu(); });
  actions()->addWidget(more);

  // The page is made once; the provider's notifications bring its parts up to date.
  QWidget* host = columnWidget();
  stats_ = new DeckStatsCard(DeckCounts{}, host);
  column()->addWidget(stats_);
  review_ = new ui::FlatButton(QStringLiteral("Nothing due — all caught up"), host);
  review_->setObjectName(QStringLiteral("reviewButton"));
  review_->setTextFont(recallFont(16, 700));
  connect(review_, &ui::FlatButton::clicked, this, [this] {
    // The button stays enabled even with nothing due and only looks inert; this property, set by
    // showCards(), decides whether a click does anything.
    if (review_->property("active").toBool()) startReview(false);
  });
  column()->addWidget(review_);
  cram_ = new ui::FlatButton(QStringLiteral("Cram all cards"), host);
  cram_->setObjectName(QStringLiteral("cramButton"));
  cram_->setFill(Qt::transparent);
  cram_->setPadding(10, 20);
  connect(cram_, &ui::FlatButton::clicked, this, [this] { startReview(true); });
  column()->addWidget(cram_, 0, Qt::AlignHCenter);
  column()->addWidget(sectionTitle(QStringLiteral("Cards"), false, host));
  noCards_ = plainLabel(QStringLiteral("No cards in this deck yet."), recallFont(14, 400), QColor(255, 255, 255, 140), host);
  noCards_->setObjectName(QStringLiteral("noCardsText"));
  column()->addWidget(noCards_);
  list_ = new CardTileList(scrollArea(), host);
  column()->addWidget(list_);
  connect(list_, &CardTileList::detailsRequested, this, &DeckScreen::openCardDetails);
  connect(list_, &CardTileList::editRequested, this, [this](const FlashCard& card) { openCardEditor(card); });

  column()->addWidget(sectionTitle(QStringLiteral("SETTINGS"), true, host));
  auto* perSession = new RecallTile(RecallIcon::Deck, QColor(255, 255, 255, 180), QStringLiteral("Cards per Session"), QString(), host);
  perSession->setObjectName(QStringLiteral("cardsPerSessionRow"));
  // deck_ is a copy taken when the page opened, so this number does not follow later changes.
  auto* value = plainLabel(QString::number(deck_.cardsPerSession), recallFont(15, 600), QColor(255, 255, 255, 200), perSession);
  value->setObjectName(QStringLiteral("cardsPerSessionValue"));
  perSession->addTrailing(value);
  auto* chevron = new QLabel;
  chevron->setPixmap(recallIcon(RecallIcon::Chevron, QColor(255, 255, 255, 120), 20).pixmap(20, 20));
  perSession->addTrailing(chevron);
  connect(perSession, &RecallTile::clicked, this, &DeckScreen::openCardsPerSessionDialog);
  column()->addWidget(perSession);
  column()->addStretch(1);
  // Needs both neighbours to exist, so it comes after the settings row is made.
  list_->setFocusNeighbours(cram_, perSession);

  new RecallFollower(this, recall_, [this] { showCards(); });
  // Shows at once what the provider already holds; the load below starts only after a frame, and
  // its result arrives through the follower.
  showCards();
  ui::postFrame(this, [this] { runRecallChange(QStringLiteral("Load deck cards"), [this] { recall_.loadDeckCards(deck_.id); }); });
}

// Runs for each notification and must be cheap when the cards are the same. The revision decides
// whether there is anything to do, and the provider's list of replaced positions whether a few
// tiles or the whole list are renewed.
void DeckScreen::showCards() {
  const std::vector<FlashCard>& all = recall_.deckCards();
  const bool mine = all.empty() || all.front().deckId() == deck_.id;  // another deck's list until this one has loaded
  const quint64 revision = recall_.deckCardsRevision();
  if (shownAny_ && revision == shownRevision_) return;  // the notification was not about the cards
  const QDateTime now = Clock::instance().now();
  // Static, so that the reference below still points at something that exists after this
  // statement.
  static const std::vector<FlashCard> kNoCards;
  const std::vector<FlashCard>& cards = mine ? all : kNoCards;
  // Asked only once a revision has been shown; the first call has nothing to compare with and sets
  // the whole list. A missing answer also means the whole list.
  const std::optional<std::vector<int>> replaced = shownAny_ ? recall_.deckCardsReplacedSince(shownRevision_) : std::nullopt;
  // The positions refer to the provider's list, so they are of no use when that list belongs to
  // another deck and an empty one is shown instead.
  if (replaced && mine) list_->replaceCards(*replaced, cards, now);
  else list_->setCards(cards, now);
  shownRevision_ = revision;
  shownAny_ = true;

  const DeckCounts counts = deckCounts(cards, now);
  stats_->setCounts(counts);
  const bool any = counts.total() > 0;
  review_->setText(any ? reviewButtonText(counts.total()) : QStringLiteral("Nothing due — all caught up"));
  // The click handler reads this, so it has to be set together with the look below.
  review_->setProperty("active", any);
  if (any) {
    review_->setFill(ui::currentTheme().accent);
    review_->setTextColor(Qt::black);
    review_->setIcon(recallIcon(RecallIcon::Play, Qt::black, 20), 20);
    review_->setCursor(Qt::PointingHandCursor);
    review_->setFocusPolicy(Qt::StrongFocus);
  } else {
    review_->setFill(QColor(255, 255, 255, 14));
    review_->setTextColor(QColor(255, 255, 255, 90));
    review_->setIcon(QIcon());
    review_->setCursor(Qt::ArrowCursor);
    review_->setFocusPolicy(Qt::NoFocus);  // inert: Tab passes it by
  }
  const bool empty = cards.empty();
  cram_->setBorder(QColor(255, 255, 255, empty ? 30 : 90), 1);
  cram_->setTextColor(QColor(255, 255, 255, empty ? 70 : 230));
  cram_->setIcon(recallIcon(RecallIcon::Shuffle, QColor(255, 255, 255, empty ? 70 : 230), 18));
  // Cramming needs only that there are cards, due or not, so it is tied to the list and not to the
  // counts.
  cram_->setEnabled(!empty);
  noCards_->setVisible(empty);
  list_->setVisible(!empty);
}

void DeckScreen::startReview(bool cram) {
  // Without a navigator above the page nothing is created, so no screen is left without an owner.
  if (auto* nav = Navigator::of(this)) nav->push(new ReviewScreen(recall_, cram), QStringLiteral("ReviewScreen"));
}

void DeckScreen::openAddSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Add a card"), QStringLiteral("addCardSheet"));
  // The sheet's rows can be clicked after the page has gone; each callback tests this pointer
  // before it uses the page.
  QPointer<DeckScreen> self(this);
  sheet->addRow(RecallIcon::Text, Qt::white, QStringLiteral("Basic card"), QStringLiteral("A front question and a back answer."),
                [self] {
                  if (self) self->openCardEditor(std::nullopt);
                }, QStringLiteral("basicCardRow"));
  const RecallEditors& editors = recallEditors();
  // A kind of card without an editor gets no row. The callback asks the table again, as the entry
  // may have changed while the sheet was open.
  if (editors.clozeEditor)
    sheet->addRow(RecallIcon::Cloze, Qt::white, QStringLiteral("Cloze card"),
                  QStringLiteral("Hide words in a sentence — one card per blank."), [self] {
                    if (self && recallEditors().clozeEditor)
                      if (auto* nav = Navigator::of(self))
                        nav->push(recallEditors().clozeEditor(self->recall_, self->deck_.id), QStringLiteral("ClozeEditorScreen"));
                  }, QStringLiteral("clozeCardRow"));
  if (editors.occlusionEditor)
    sheet->addRow(RecallIcon::Image, Qt::white, QStringLiteral("Image occlusion"),
                  QStringLiteral("Hide parts of an image — great for diagrams."), [self] {
                    if (self && recallEditors().occlusionEditor)
                      if (auto* nav = Navigator::of(self))
                        nav->push(recallEditors().occlusionEditor(self->recall_, self->deck_.id),
                                  QStringLiteral("OcclusionEditorScreen"));
                  }, QStringLiteral("occlusionCardRow"));
  showRecallSheet(this, sheet);
}

// With no card the editor starts a new one in this deck; with a card it edits that one. Navigator
// and editor entry are both checked before the widget is made, so it always has somewhere to go.
void DeckScreen::openCardEditor(const std::optional<FlashCard>& card) {
  auto* nav = Navigator::of(this);
  if (!nav) return;
  if (!recallEditors().cardEditor) return;
  nav->push(recallEditors().cardEditor(recall_, deck_.id, card), QStringLiteral("CardEditorScreen"));
}

void DeckScreen::openCardDetails(const FlashCard& card) {
  auto* sheet = new SheetPanel(QString(), QStringLiteral("cardDetailsSheet"));
  auto* header = new QHBoxLayout;
  auto* close = new ui::FlatButton(QStringLiteral("Close"), sheet);
  close->setObjectName(QStringLiteral("cardDetailsClose"));
  close->setFill(Qt::transparent);
  close->setPadding(6, 8);
  connect(close, &ui::FlatButton::clicked, sheet, [sheet] { ui::closeEnclosingLayer(sheet); });
  header->addWidget(close);
  auto* title = plainLabel(QStringLiteral("Card Details"), recallFont(17, 700), Qt::white, sheet);
  title->setAlignment(Qt::AlignCenter);
  header->addWidget(title, 1);
  // As wide as the Close button on the other side, which keeps the title in the middle of the
  // sheet.
  header->addSpacing(close->sizeHint().width());
  sheet->body()->addLayout(header);
  sheet->body()->addWidget(sectionTitle(QStringLiteral("FSRS Details"), true, sheet));
  const QTimeZone zone = Clock::instance().timeZone();
  auto local = [&](const QDateTime& t) { return t.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
  // The first entry is a filler, so that a state's number is its index. The clamp to 1–3 below
  // keeps any other number inside the array.
  const char* stateNames[] = {"", "learning", "review", "relearning"};
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("State"), QString::fromLatin1(stateNames[std::clamp(int(card.state()), 1, 3)])},
      {QStringLiteral("Due"), local(card.due())},
      {QStringLiteral("Stability"), QString::number(card.stability().value_or(0), 'f', 2) + QStringLiteral(" days")},
      {QStringLiteral("Difficulty"), QString::number(card.difficulty().value_or(0), 'f', 2)},
      {QStringLiteral("Last Review"), card.lastReview() ? local(*card.lastReview()) : QStringLiteral("Never")},
  };
  for (const auto& [label, value] : rows) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label, recallFont(14, 400), QColor(255, 255, 255, 160), sheet));
    row->addStretch(1);
    auto* v = plainLabel(value, recallFont(14, 600), Qt::white, sheet);
    // "Last Review" becomes "detailLastReview". The label is copied because remove() changes the
    // string it is called on.
    v->setObjectName(QStringLiteral("detail") + QString(label).remove(QLatin1Char(' ')));
    row->addWidget(v);
    sheet->body()->addLayout(row);
  }
  sheet->body()->addWidget(deckScreenDivider(sheet));
  QPointer<DeckScreen> self(this);
  sheet->addRow(RecallIcon::Edit, Qt::white, QStringLiteral("Edit Content"), QString(), [self, card] {
    if (self) self->openCardEditor(card);
  }, QStringLiteral("editContentRow"));
  // The card is captured by value: the reference came from a tile, which may be replaced or
  // scrolled away while the sheet is open.
  sheet->addRow(RecallIcon::Delete, kRecallRed, QStringLiteral("Delete Card"), QString(), [self, card] {
    if (!self) return;
    confirmDelete(self, QStringLiteral("Delete Card"), QStringLiteral("Are you sure you want to delete this card?"), [self, card] {
      // Tested a second time, as the page may have gone while the question was on screen.
      if (self) runRecallChange(QStringLiteral("Delete card"), [&] { self->recall_.deleteCard(card.id(), self->deck_.id); });
    });
  }, QStringLiteral("deleteCardRow"));
  showRecallSheet(this, sheet);
}

void DeckScreen::openCardsPerSessionDialog() {
  QPointer<DeckScreen> self(this);
  auto* dialog = new TextPromptDialog(QStringLiteral("Cards per Session"), QStringLiteral("e.g. 10"),
                                      QString::number(deck_.cardsPerSession), QStringLiteral("Save"), [self](const QString& text) {
                                        const int value = parseCardsPerSession(text);
                                        // Zero or less counts as no valid number: nothing is saved
                                        // and the dialog is told so with false.
                                        if (value <= 0 || !self) return false;
                                        runRecallChange(QStringLiteral("Cards per session"),
                                                        [&] { self->recall_.setCardsPerSession(self->deck_.id, value); });
                                        // The screen shows the value it was opened with: close it too.
                                        QMetaObject::invokeMethod(self.data(), [self] {
                                          // Queued, so it runs after this callback has returned
                                          // and the dialog is done with it. The page may have gone
                                          // by then, hence the test.
                                          if (auto* nav = self ? Navigator::of(self) : nullptr) nav->popRouteOf(self);
                                        }, Qt::QueuedConnection);
                                        return true;
                                      });
  dialog->setObjectName(QStringLiteral("cardsPerSessionDialog"));
  dialog->field()->setInputMethodHints(Qt::ImhDigitsOnly);
  showTextPrompt(this, dialog);
}

// ---- deck menu -------------------------------------------------------------------

QMenu* DeckScreen::openMenu() {
  QMenu* menu = recallMenu(this, QStringLiteral("deckMenu"),
                           {{"Share Deck", "share"}, {"Rename Deck", "rename"}, {"Move to Folder", "move"},
                            {"Delete Deck", "delete", true}});
  QPointer<DeckScreen> self(this);
  // The data of an action holds the second word of its entry above; those words and the
  // comparisons below have to match.
  for (QAction* a : menu->actions()) {
    connect(a, &QAction::triggered, this, [self, v = a->data().toString()] {
      if (!self) return;
      if (v == QLatin1String("share")) self->openShareSheet();
      if (v == QLatin1String("rename")) self->openRenameDialog();
      if (v == QLatin1String("move")) self->openMoveToFolderSheet();
      if (v == QLatin1String("delete")) self->confirmDeleteDeck();
    });
  }
  // popup() returns at once, and the choice arrives later through triggered. The menu opens 200
  // pixels in from the right edge, below the button that asks for it.
  menu->popup(mapToGlobal(QPoint(width() - 200, 56)));
  return menu;
}

namespace {

// Runs a share and reports its outcome in the window (the sheet is gone by then).
void deckScreenShare(QWidget* context, std::function<QCoro::Task<void>()> share) {
  // Held as a QPointer because the window can close while the share is still under way; the
  // outcome is then dropped.
  QPointer<QWidget> window = context->window();
  (void)[](QPointer<QWidget> window, std::function<QCoro::Task<void>()> share) -> QCoro::Task<void> {
    // The lambda takes window and share as parameters, not captures. Parameters live in the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    try {
      // share stays in the frame during the wait, and with it the deck and room code it has
      // captured.
      co_await share();
      if (window) ui::showSnack(window, QStringLiteral("Deck shared successfully."));
    } catch (const std::exception& e) {
      if (window) ui::showSnack(window, QStringLiteral("Failed to share: ") + recallErrorText(e));
    }
  }(window, std::move(share));
}

}  // namespace

void DeckScreen::openShareSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Share Deck"), QStringLiteral("shareDeckSheet"));
  const DeckShareChannels& channels = recall_.shareChannels();
  QPointer<DeckScreen> self(this);
  // A running share gets the provider and a copy of the deck, so it does not touch the page again
  // once it has started.
  RecallProvider* recall = &recall_;
  const std::vector<DeckShareRoom> rooms = channels.roomTargets();
  for (const DeckShareRoom& room : rooms) {
    // A room whose chat would refuse the message (chat off, not open to the
    // user) is shown, dimmed and inert, with the reason instead of failing later.
    const std::optional<QString> blocked = channels.roomChatBlocked ? channels.roomChatBlocked(room.code) : std::nullopt;
    if (blocked) {
      auto* row = new RecallTile(RecallIcon::Group, Qt::white, QStringLiteral("Share to ") + room.name, *blocked, sheet);
      row->setObjectName(QStringLiteral("shareToRoomBlockedRow"));
      row->setEnabled(false);
      row->setCursor(Qt::ArrowCursor);
      auto* dim = new QGraphicsOpacityEffect(row);
      dim->setOpacity(0.45);
      // The row takes over the effect and deletes it along with itself.
      row->setGraphicsEffect(dim);
      sheet->body()->addWidget(row);
      continue;
    }
    sheet->addRow(RecallIcon::Group, Qt::white, QStringLiteral("Share to ") + room.name, QString(), [self, recall, room] {
      if (!self) return;
      deckScreenShare(self, [recall, deck = self->deck_, code = room.code] { return shareDeckToRoom(*recall, deck, code); });
    }, QStringLiteral("shareToRoomRow"));
  }
  const bool buddy = channels.buddyTarget();
  if (buddy)
    sheet->addRow(RecallIcon::Person, Qt::white, QStringLiteral("Share to Study Buddy"), QString(), [self, recall] {
      if (!self) return;
      deckScreenShare(self, [recall, deck = self->deck_] { return shareDeckToBuddy(*recall, deck); });
    }, QStringLiteral("shareToBuddyRow"));
  // Blocked rooms count as rooms, so this text shows only when the sheet would otherwise have no
  // row at all.
  if (rooms.empty() && !buddy) {
    auto* none = plainLabel(QStringLiteral("You are not in any rooms or study buddy chats to share this deck."),
                            recallFont(14, 400), QColor(255, 255, 255, 150), sheet);
    none->setObjectName(QStringLiteral("noShareTargets"));
    none->setWordWrap(true);
    none->setAlignment(Qt::AlignCenter);
    sheet->body()->addWidget(none);
  }
  showRecallSheet(this, sheet);
}

void DeckScreen::openRenameDialog() {
  QPointer<DeckScreen> self(this);
  TextPromptDialog* dialog = showNameDialog(this, QStringLiteral("Rename Deck"), deck_.name, true, [self](const QString& name) {
    if (!self) return;
    runRecallChange(QStringLiteral("Rename deck"), [&] { self->recall_.renameDeck(self->deck_.id, name); });
    // The title and deck_ still hold the old name, so the page closes after a rename. That is
    // queued to let the dialog finish first.
    QMetaObject::invokeMethod(self.data(), [self] {
      if (auto* nav = self ? Navigator::of(self) : nullptr) nav->popRouteOf(self);
    }, Qt::QueuedConnection);
  });
  if (dialog) dialog->setObjectName(QStringLiteral("renameDeckDialog"));
}

void DeckScreen::openMoveToFolderSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Move to Folder"), QStringLiteral("moveToFolderSheet"));
  QPointer<DeckScreen> self(this);
  // No folder id means the top level; the folder rows below pass their own id to the same call.
  sheet->addRow(RecallIcon::Deck, Qt::white, QStringLiteral("No Folder (Top Level)"), QString(), [self] {
    if (self) runRecallChange(QStringLiteral("Move deck"), [&] { self->recall_.moveDeck(self->deck_.id, std::nullopt); });
  }, QStringLiteral("topLevelRow"));
  const std::vector<DeckFolder> folders = recall_.folders();
  if (!folders.empty()) {
    sheet->body()->addWidget(deckScreenDivider(sheet));
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from row to row
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    ui::styleThinScrollBar(scroll->verticalScrollBar());
    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const DeckFolder& folder : folders) {
      auto* row = new RecallTile(RecallIcon::Folder, kRecallAmber, folder.name, QString(), list);
      row->setObjectName(QStringLiteral("folderTargetRow"));
      row->setProperty("folderId", folder.id);
      // The sheet is the context object, so the connection ends with it. The id is copied because
      // folders is a local list.
      connect(row, &RecallTile::clicked, sheet, [self, sheet, id = folder.id] {
        if (self) runRecallChange(QStringLiteral("Move deck"), [&] { self->recall_.moveDeck(self->deck_.id, id); });
        // These rows sit in their own scroll area and are not made by addRow(), so they close the
        // sheet themselves.
        ui::closeEnclosingLayer(sheet);
      });
      rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    // Room for up to five rows of 64: two folders ask for 128, five or more for 320, and the rest
    // is reached by scrolling.
    scroll->setMinimumHeight(int(std::min<size_t>(folders.size(), 5)) * 64);
    sheet->body()->addWidget(scroll);
  }
  showRecallSheet(this, sheet);
}

void DeckScreen::confirmDeleteDeck() {
  // The page can go while the question is open, in which case a confirmation does nothing.
  QPointer<DeckScreen> self(this);
  confirmDelete(this, QStringLiteral("Delete Deck"),
                QStringLiteral("Are you sure you want to delete \"%1\" and all its cards?").arg(deck_.name), [self] {
                  if (!self) return;
                  runRecallChange(QStringLiteral("Delete deck"), [&] { self->recall_.deleteDeck(self->deck_.id); });
                  if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
                });
}

}  // namespace orv::flashcards
