#include "flashcards/ui/DeckScreen.h"

#include <QHBoxLayout>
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

QPixmap deckScreenFit(const QPixmap& source, QSize box, bool cover) {
  const QSize scaled = source.size().scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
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
    policy.setHeightForWidth(!cover);
    setSizePolicy(policy);
    if (cover) setFixedHeight(kThumbnailHeight);
  }
  bool hasHeightForWidth() const override { return !cover_; }
  int heightForWidth(int width) const override {
    if (cover_ || source_.isNull()) return kThumbnailHeight;
    return std::min(kMaxHeight, int(std::ceil(double(width) * source_.height() / source_.width())));
  }
  QSize sizeHint() const override { return {source_.width(), heightForWidth(source_.width())}; }
  QSize minimumSizeHint() const override { return {48, cover_ ? kThumbnailHeight : 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (source_.isNull()) return;
    const QSizeF fitted = QSizeF(source_.size()).scaled(size(), cover_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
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
  const double aspect = data->aspect > 0 && std::isfinite(data->aspect) ? data->aspect : 1.0;
  QPixmap canvas(QSize(int(std::min(1000.0 * aspect, 4000.0)), 1000));
  canvas.fill(QColor(0x26, 0x26, 0x3A));
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<QPixmap> base = deckScreenLocalPicture(data->image))
    p.drawPixmap(canvas.rect(), base->scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  OcclusionMaskPainter(data->regions, data->target, data->reveal).paint(p, canvas.size());
  p.end();
  return deckScreenFit(canvas, box, cover);
}

// ---- stats card ------------------------------------------------------------------

DeckStatsCard::DeckStatsCard(DeckCounts counts, QWidget* parent) : QWidget(parent), counts_(counts) {
  setObjectName(QStringLiteral("deckStatsCard"));
  setMinimumHeight(sizeHint().height());
  setAccessibleName(QStringLiteral("New %1, Due %2, Learning %3").arg(counts.fresh).arg(counts.due).arg(counts.learning));
}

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
    const qreal tw = p.fontMetrics().horizontalAdvance(label);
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
  p.setClipPath(clip);
  qreal x = bar.left();
  for (int i = 0; i < 3; ++i) {
    if (weights[size_t(i)] == 0) continue;
    const qreal w = bar.width() * weights[size_t(i)] / sum;
    p.fillRect(QRectF(x, bar.top(), w, bar.height()), colors[i]);
    x += w;
  }
}

// ---- card tile -------------------------------------------------------------------

CardTile::CardTile(const FlashCard& card, bool due, QWidget* parent) : QWidget(parent), card_(card), due_(due) {
  setObjectName(QStringLiteral("cardTile"));
  setCursor(Qt::PointingHandCursor);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  const std::optional<QPixmap> thumb = cardThumbnail(card.frontContent(), kDeckScreenPictureBox, /*cover=*/false);
  if (thumb) left->addWidget(new DeckScreenPicture(*thumb, /*cover=*/true, this));
  const QString preview = cardPreviewText(card.frontContent());
  const bool pictureOnly = preview == QLatin1String("Image Card") || preview == QLatin1String("Empty Card");
  if (!pictureOnly) {
    headerText_ = preview;
    auto* text = plainLabel(preview, recallFont(15, 600), Qt::white, this);
    text->setObjectName(QStringLiteral("cardTileText"));
    text->setWordWrap(true);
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
  chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                          .arg(chipColor.name(), ui::withAlpha(chipColor, 0.15).name(QColor::HexArgb)));
  header->addWidget(chip, 0, Qt::AlignTop);
  col->addLayout(header);

  body_ = new QWidget(this);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(10);
  if (thumb) body->addWidget(new DeckScreenPicture(*thumb, /*cover=*/false, body_));
  auto* frontText = plainLabel(preview, recallFont(14, 400), QColor(255, 255, 255, 150), body_);
  frontText->setObjectName(QStringLiteral("cardFrontPreview"));
  frontText->setWordWrap(true);
  body->addWidget(frontText);
  const std::optional<QPixmap> backPicture = cardThumbnail(card.backContent(), kDeckScreenPictureBox, false);
  if (backPicture) {
    body->addWidget(deckScreenDivider(body_));
    body->addWidget(new DeckScreenPicture(*backPicture, /*cover=*/false, body_));
  }
  const QString backPreview = cardPreviewText(card.backContent());
  if (!backPreview.isEmpty() && backPreview != QLatin1String("Card") && backPreview != QLatin1String("Image Card") &&
      backPreview != QLatin1String("Empty Card")) {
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
  col->addWidget(body_);
  body_->hide();
}

void CardTile::setExpanded(bool expanded) {
  expanded_ = expanded;
  body_->setVisible(expanded);
}

void CardTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(due_ ? ui::withAlpha(kRecallRed, 0.6) : QColor(255, 255, 255, 26), 1.2));
  p.setBrush(QColor(255, 255, 255, 14));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 16, 16);
}

void CardTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) setExpanded(!expanded_);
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
  connect(&recall_, &RecallProvider::changed, this, &DeckScreen::rebuild);
  rebuild();
  ui::postFrame(this, [this] { runRecallChange(QStringLiteral("Load deck cards"), [this] { recall_.loadDeckCards(deck_.id); }); });
}

void DeckScreen::rebuild() {
  // Keep an expanded tile expanded across rebuilds.
  QSet<QString> expanded;
  for (CardTile* t : columnWidget()->findChildren<CardTile*>())
    if (t->expanded()) expanded.insert(t->card().id());
  clearColumn();
  QWidget* host = columnWidget();
  const QDateTime now = Clock::instance().now();
  std::vector<FlashCard> cards;
  for (const FlashCard& c : recall_.deckCards())
    if (c.deckId() == deck_.id) cards.push_back(c);  // another deck's list until this one has loaded
  const DeckCounts counts = deckCounts(cards, now);
  column()->addWidget(new DeckStatsCard(counts, host));

  const bool any = counts.total() > 0;
  auto* review = new ui::FlatButton(any ? reviewButtonText(counts.total()) : QStringLiteral("Nothing due — all caught up"), host);
  review->setObjectName(QStringLiteral("reviewButton"));
  review->setProperty("active", any);
  review->setTextFont(recallFont(16, 700));
  if (any) {
    review->setFill(ui::currentTheme().accent);
    review->setTextColor(Qt::black);
    review->setIcon(recallIcon(RecallIcon::Play, Qt::black, 20), 20);
    connect(review, &ui::FlatButton::clicked, this, [this] { startReview(false); });
  } else {
    review->setFill(QColor(255, 255, 255, 14));
    review->setTextColor(QColor(255, 255, 255, 90));
    review->setCursor(Qt::ArrowCursor);
  }
  column()->addWidget(review);
  auto* cram = new ui::FlatButton(QStringLiteral("Cram all cards"), host);
  cram->setObjectName(QStringLiteral("cramButton"));
  cram->setFill(Qt::transparent);
  cram->setBorder(QColor(255, 255, 255, cards.empty() ? 30 : 90), 1);
  cram->setTextColor(QColor(255, 255, 255, cards.empty() ? 70 : 230));
  cram->setPadding(10, 20);
  cram->setIcon(recallIcon(RecallIcon::Shuffle, QColor(255, 255, 255, cards.empty() ? 70 : 230), 18));
  cram->setEnabled(!cards.empty());
  connect(cram, &ui::FlatButton::clicked, this, [this] { startReview(true); });
  column()->addWidget(cram, 0, Qt::AlignHCenter);

  column()->addWidget(sectionTitle(QStringLiteral("Cards"), false, host));
  if (cards.empty()) {
    auto* none = plainLabel(QStringLiteral("No cards in this deck yet."), recallFont(14, 400), QColor(255, 255, 255, 140), host);
    none->setObjectName(QStringLiteral("noCardsText"));
    column()->addWidget(none);
  }
  for (const FlashCard& card : cards) {
    auto* tile = new CardTile(card, showsDueChip(card, now), host);
    if (expanded.contains(card.id())) tile->setExpanded(true);
    connect(tile, &CardTile::detailsRequested, this, [this, card] { openCardDetails(card); });
    connect(tile, &CardTile::editRequested, this, [this, card] { openCardEditor(card); });
    column()->addWidget(tile);
  }

  column()->addWidget(sectionTitle(QStringLiteral("SETTINGS"), true, host));
  auto* perSession = new RecallTile(RecallIcon::Deck, QColor(255, 255, 255, 180), QStringLiteral("Cards per Session"), QString(), host);
  perSession->setObjectName(QStringLiteral("cardsPerSessionRow"));
  auto* value = plainLabel(QString::number(deck_.cardsPerSession), recallFont(15, 600), QColor(255, 255, 255, 200), perSession);
  value->setObjectName(QStringLiteral("cardsPerSessionValue"));
  perSession->addTrailing(value);
  auto* chevron = new QLabel;
  chevron->setPixmap(recallIcon(RecallIcon::Chevron, QColor(255, 255, 255, 120), 20).pixmap(20, 20));
  perSession->addTrailing(chevron);
  connect(perSession, &RecallTile::clicked, this, &DeckScreen::openCardsPerSessionDialog);
  column()->addWidget(perSession);
  column()->addStretch(1);
}

void DeckScreen::startReview(bool cram) {
  if (auto* nav = Navigator::of(this)) nav->push(new ReviewScreen(recall_, cram), QStringLiteral("ReviewScreen"));
}

void DeckScreen::openAddSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Add a card"), QStringLiteral("addCardSheet"));
  QPointer<DeckScreen> self(this);
  sheet->addRow(RecallIcon::Text, Qt::white, QStringLiteral("Basic card"), QStringLiteral("A front question and a back answer."),
                [self] {
                  if (self) self->openCardEditor(std::nullopt);
                }, QStringLiteral("basicCardRow"));
  const RecallEditors& editors = recallEditors();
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
  header->addSpacing(close->sizeHint().width());
  sheet->body()->addLayout(header);
  sheet->body()->addWidget(sectionTitle(QStringLiteral("FSRS Details"), true, sheet));
  const QTimeZone zone = Clock::instance().timeZone();
  auto local = [&](const QDateTime& t) { return t.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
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
    v->setObjectName(QStringLiteral("detail") + QString(label).remove(QLatin1Char(' ')));
    row->addWidget(v);
    sheet->body()->addLayout(row);
  }
  sheet->body()->addWidget(deckScreenDivider(sheet));
  QPointer<DeckScreen> self(this);
  sheet->addRow(RecallIcon::Edit, Qt::white, QStringLiteral("Edit Content"), QString(), [self, card] {
    if (self) self->openCardEditor(card);
  }, QStringLiteral("editContentRow"));
  sheet->addRow(RecallIcon::Delete, kRecallRed, QStringLiteral("Delete Card"), QString(), [self, card] {
    if (!self) return;
    confirmDelete(self, QStringLiteral("Delete Card"), QStringLiteral("Are you sure you want to delete this card?"), [self, card] {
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
                                        if (value <= 0 || !self) return false;
                                        runRecallChange(QStringLiteral("Cards per session"),
                                                        [&] { self->recall_.setCardsPerSession(self->deck_.id, value); });
                                        // The screen shows the value it was opened with: close it too.
                                        QMetaObject::invokeMethod(self.data(), [self] {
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
  for (QAction* a : menu->actions()) {
    connect(a, &QAction::triggered, this, [self, v = a->data().toString()] {
      if (!self) return;
      if (v == QLatin1String("share")) self->openShareSheet();
      if (v == QLatin1String("rename")) self->openRenameDialog();
      if (v == QLatin1String("move")) self->openMoveToFolderSheet();
      if (v == QLatin1String("delete")) self->confirmDeleteDeck();
    });
  }
  menu->popup(mapToGlobal(QPoint(width() - 200, 56)));
  return menu;
}

namespace {

// Runs a share and reports its outcome in the window (the sheet is gone by then).
void deckScreenShare(QWidget* context, std::function<QCoro::Task<void>()> share) {
  QPointer<QWidget> window = context->window();
  (void)[](QPointer<QWidget> window, std::function<QCoro::Task<void>()> share) -> QCoro::Task<void> {
    try {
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
  const DeckShareChannels& channels = deckShareChannels();
  QPointer<DeckScreen> self(this);
  RecallProvider* recall = &recall_;
  const std::vector<DeckShareRoom> rooms = channels.roomTargets();
  for (const DeckShareRoom& room : rooms) {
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
    QMetaObject::invokeMethod(self.data(), [self] {
      if (auto* nav = self ? Navigator::of(self) : nullptr) nav->popRouteOf(self);
    }, Qt::QueuedConnection);
  });
  if (dialog) dialog->setObjectName(QStringLiteral("renameDeckDialog"));
}

void DeckScreen::openMoveToFolderSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Move to Folder"), QStringLiteral("moveToFolderSheet"));
  QPointer<DeckScreen> self(this);
  sheet->addRow(RecallIcon::Deck, Qt::white, QStringLiteral("No Folder (Top Level)"), QString(), [self] {
    if (self) runRecallChange(QStringLiteral("Move deck"), [&] { self->recall_.moveDeck(self->deck_.id, std::nullopt); });
  }, QStringLiteral("topLevelRow"));
  const std::vector<DeckFolder> folders = recall_.folders();
  if (!folders.empty()) {
    sheet->body()->addWidget(deckScreenDivider(sheet));
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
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
      connect(row, &RecallTile::clicked, sheet, [self, sheet, id = folder.id] {
        if (self) runRecallChange(QStringLiteral("Move deck"), [&] { self->recall_.moveDeck(self->deck_.id, id); });
        ui::closeEnclosingLayer(sheet);
      });
      rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    scroll->setMinimumHeight(int(std::min<size_t>(folders.size(), 5)) * 64);
    sheet->body()->addWidget(scroll);
  }
  showRecallSheet(this, sheet);
}

void DeckScreen::confirmDeleteDeck() {
  QPointer<DeckScreen> self(this);
  confirmDelete(this, QStringLiteral("Delete Deck"),
                QStringLiteral("Are you sure you want to delete \"%1\" and all its cards?").arg(deck_.name), [self] {
                  if (!self) return;
                  runRecallChange(QStringLiteral("Delete deck"), [&] { self->recall_.deleteDeck(self->deck_.id); });
                  if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
                });
}

}  // namespace orv::flashcards
