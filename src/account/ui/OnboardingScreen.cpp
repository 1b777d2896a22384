/*
 * Builds a three-page setup wizard whose state lives in the OnboardingFlow object. Clicks and
 * edits go to the flow, and its changed signal runs refresh, which reads the state back and pushes
 * it into the header, progress bar, pages, cards, chips and Continue button. The widgets keep just
 * display state, such as a running animation or a chosen flag, so a card or chip never selects
 * itself. The constructor builds the pages before it connects signals and calls refresh, because
 * the page builders create fields that both need. Sign-out bypasses the flow and goes straight to
 * AuthProvider.
 */
#include "account/ui/OnboardingScreen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "account/AuthProvider.h"
#include "account/OnboardingFlow.h"
#include "common/Diagnostics.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Icons.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "progression/MascotPack.h"
#include "progression/ui/MascotAssets.h"

namespace orv {

namespace {

// The page background, used again for text on amber surfaces so that it looks cut out of them.
const QColor kDark(0x0A, 0x0A, 0x14);

// color is a style sheet colour, so "white", "rgba(...)" and the "#rrggbb" from QColor::name() all
// work. Plain text format keeps Qt from reading the text as markup. Labels wrap and are centred by
// default; callers that need otherwise change that afterwards.
QLabel* onboardingLabel(const QString& text, int px, int weight, const QString& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  return l;
}

// Keeps only the characters a username may hold: a-z, A-Z, 0-9, "_" and ".".
QString usernameCharacters(const QString& text, int* cursor) {
  // cursor may be null; if given, it moves left by the number of characters dropped before it, so
  // it stays beside the same kept character. With "ab c!d" and cursor 5, the space and "!" go: the
  // result is "abcd" with cursor 3, still just after the "c". The ranges are plain ASCII, so
  // accented letters are dropped too. Filtering a filtered text changes nothing, which
  // onUsernameEdited relies on to stop after one repeat.
  QString out;
  int removedBefore = 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                    c == QLatin1Char('.');
    if (ok)
      out.append(c);
    else if (cursor && i < *cursor)
      ++removedBefore;
  }
  // Subtracted only after the loop, because the loop compares positions in the unfiltered text
  // with the original cursor.
  if (cursor) *cursor -= removedBefore;
  return out;
}

// A round tile with a glyph drawn in amber (the step icons).
class StepIcon : public QWidget {
 public:
  StepIcon(QString glyph, QWidget* parent) : QWidget(parent), glyph_(std::move(glyph)) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber = OnboardingScreen::kHighlight;
    p.setPen(QPen(ui::withAlpha(amber, 0.35), 1));
    p.setBrush(ui::withAlpha(amber, 0.12));
    // The 1 px inset leaves room for the outline, which the widget edge would otherwise cut: 64 px
    // gives a 62 px circle.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QFont f;
    f.setPixelSize(28);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(amber);
    p.drawText(rect(), Qt::AlignCenter, glyph_);
  }

 private:
  QString glyph_;
};

// Rows of items, each row centred, with gaps both ways.
class CentredFlowLayout : public QLayout {
 public:
  CentredFlowLayout(QWidget* parent, int gap) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }
  // The layout owns its items, and a QLayout subclass must delete them itself. The widgets inside
  // them belong to their parent widget and are not deleted here.
  ~CentredFlowLayout() override { qDeleteAll(items_); }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // value() gives null past the end, which is how Qt's layout code recognises the last item.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  // Ownership of the item passes to the caller.
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the same placement that setGeometry applies, so the height promised and the
  // height used can't differ.
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  // As wide as the widest item and as high as the highest, the least space in which a row of one
  // item fits.
  QSize minimumSize() const override {
    QSize s;
    for (const QLayoutItem* item : items_) s = s.expandedTo(item->sizeHint());
    return s;
  }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    place(r, true);
  }

 private:
  // Fills rows greedily and returns the total height; items are moved only if apply is true. With
  // width 300, gap 10 and items 120, 100 and 90 wide, all 42 high, the first row takes two (230),
  // since a third would need 330. It starts at x = 35, the second row at x = 105, and the result
  // is 42 + 10 + 42 = 94. No items give 0.
  int place(const QRect& r, bool apply) const {
    int y = r.y();
    int i = 0;
    while (i < items_.size()) {
      // Collect one row, then centre it.
      int rowWidth = 0, rowHeight = 0, end = i;
      while (end < items_.size()) {
        const QSize s = items_[end]->sizeHint();
        const int next = rowWidth + (end > i ? gap_ : 0) + s.width();
        // The first item of a row is taken even if it is too wide. Without the end > i test such
        // an item would leave the row empty and the outer loop would never advance.
        if (end > i && next > r.width()) break;
        rowWidth = next;
        rowHeight = std::max(rowHeight, s.height());
        ++end;
      }
      // An item wider than the space would give a negative offset; max keeps it at the left edge
      // instead.
      int x = r.x() + std::max(0, (r.width() - rowWidth) / 2);
      for (int k = i; k < end; ++k) {
        const QSize s = items_[k]->sizeHint();
        if (apply) items_[k]->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + gap_;
      }
      // The gap is added between rows only, so the returned height has no trailing space.
      y += rowHeight + (end < items_.size() ? gap_ : 0);
      i = end;
    }
    return y - r.y();
  }
  QList<QLayoutItem*> items_;
  int gap_;
};

// The small square header buttons: sign out (step 0) and back (steps 1 and 2).
class HeaderButton : public QAbstractButton {
 public:
  enum class Kind { SignOut, Back };
  HeaderButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(kind == Kind::SignOut ? QStringLiteral("Sign out") : QStringLiteral("Back"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    // Hover and keyboard focus share one look, twice the resting opacity.
    p.setBrush(QColor(255, 255, 255, underMouse() || hasFocus() ? 26 : 13));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF box = QRectF(rect()).adjusted(10, 10, -10, -10);
    if (kind_ == Kind::Back) {
      ui::paintIcon(p, ui::Icon::ArrowBack, box, Qt::white);
      return;
    }
    // A door with an arrow leaving it.
    p.save();
    // The path below uses a 24 by 24 grid. The box is 20 px wide (40 less 10 on both sides), so
    // the scale is 20/24, and the pen width of 2 comes out at about 1.7 px.
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPainterPath path;
    path.moveTo(10, 4);
    path.lineTo(5, 4);
    path.lineTo(5, 20);
    path.lineTo(10, 20);
    path.moveTo(10, 12);
    path.lineTo(20, 12);
    path.moveTo(16, 8);
    path.lineTo(20, 12);
    path.lineTo(16, 16);
    p.strokePath(path, QPen(QColor(255, 255, 255, 200), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
  }

 private:
  Kind kind_;
};

}  // namespace

// ---- parts of the screen ----

class OnboardingScreen::ProgressBar : public QWidget {
 public:
  explicit ProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }
  // f is the filled share from 0 to 1 and is not clamped here. At one third, a 510 px bar is
  // filled for 170 px.
  void setFraction(double f) {
    fraction_ = f;
    update();
  }
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawRoundedRect(rect(), 3, 3);
    p.setBrush(kHighlight);
    p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
  }

 private:
  double fraction_ = 0;
};

// The three steps side by side; a change slides the new one in from the right
// while the old one leaves to the left (320 ms, ease-out cubic).
class OnboardingScreen::SlideStack : public QWidget {
 public:
  // The animation carries only a progress value t from 0 to 1; place turns it into positions. That
  // way a resize in mid-slide can be laid out again from the same t.
  explicit SlideStack(QWidget* parent) : QWidget(parent) {
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(320);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
      if (old_) old_->hide();
      old_ = nullptr;
      place(1.0);
    });
  }
  // The first page added is the one shown at the start. Visibility is set after setParent because
  // changing the parent hides a widget.
  void addPage(QWidget* page) {
    page->setParent(this);
    page->setVisible(pages_.isEmpty());
    pages_.append(page);
  }
  int current() const { return current_; }
  QWidget* page(int i) const { return pages_.value(i); }
  // index must name an added page; it is not checked. Asking for the current page does nothing, so
  // no slide starts.
  void setCurrent(int index) {
    if (index == current_) return;
    // Settles a slide still running before old_ is overwritten. If 0 to 1 is under way when 2 is
    // asked for, page 0 is hidden here and page 1 becomes the one that leaves; otherwise page 0
    // would stay visible.
    finish();
    old_ = pages_[current_];
    current_ = index;
    pages_[current_]->show();
    anim_->start();
    // Puts the new page just outside the right edge at once, rather than leaving it at its earlier
    // geometry until the next animation step.
    place(0.0);
  }
  // Stopping an animation before its end does not emit finished, so the clean-up of that handler
  // is repeated here.
  void finish() {
    if (anim_->state() == QAbstractAnimation::Running) {
      anim_->stop();
      if (old_) old_->hide();
      old_ = nullptr;
    }
    place(1.0);
  }

 protected:
  // A resize during a slide keeps the current progress; at rest, the current page fills the new
  // size.
  void resizeEvent(QResizeEvent*) override { place(anim_->state() == QAbstractAnimation::Running ? anim_->currentValue().toDouble() : 1.0); }

 private:
  // Both pages have the full width and move together, edge to edge. At width 500 and t = 0.25 the
  // old page is at x = -125 and the new one at 375. At least one page must have been added before
  // this runs.
  void place(double t) {
    const int w = width();
    if (old_) old_->setGeometry(int(-w * t), 0, w, height());
    pages_[current_]->setGeometry(int(w * (1.0 - t)), 0, w, height());
  }
  QList<QWidget*> pages_;
  QPointer<QWidget> old_;
  int current_ = 0;
  QVariantAnimation* anim_;
};

class OnboardingScreen::ContinueButton : public QAbstractButton {
 public:
  explicit ContinueButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(54);
    setCursor(Qt::PointingHandCursor);
    QFont f;
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    setFont(f);
    spinner_ = new ui::Spinner(this, 22, 2.5);
    spinner_->setColor(kDark);
    spinner_->hide();
  }
  // Affects only the look: the spinner replaces the text, which is kept for later. Blocking clicks
  // is up to refresh, which disables the button while saving.
  void setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    update();
  }
  bool busy() const { return busy_; }

 protected:
  // The spinner is not in a layout, so it is centred by hand: in a 500 by 54 button it sits at
  // (239, 16).
  void resizeEvent(QResizeEvent*) override { spinner_->move((width() - 22) / 2, (height() - 22) / 2); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kHighlight : QColor(255, 255, 255, 18));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    if (busy_) return;
    p.setPen(on ? kDark : QColor(255, 255, 255, 77));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  ui::Spinner* spinner_;
  bool busy_ = false;
};

// Spinner while a check is pending, a green check when available, a red cross when not.
class OnboardingScreen::StatusMark : public QWidget {
 public:
  explicit StatusMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 28);
    spinner_ = new ui::Spinner(this, 18, 2);
    spinner_->setColor(QColor(255, 255, 255, 160));
    spinner_->move(5, 5);
    spinner_->hide();
  }
  // A pending check takes precedence over an answer, both in painting and in state(). An empty
  // available means there is no answer, and nothing is drawn.
  void set(bool checking, std::optional<bool> available) {
    checking_ = checking;
    available_ = available;
    spinner_->setVisible(checking);
    update();
  }
  // "checking", "available", "taken" or "" (tests).
  QString state() const {
    if (checking_) return QStringLiteral("checking");
    if (!available_) return QString();
    return *available_ ? QStringLiteral("available") : QStringLiteral("taken");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (checking_ || !available_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = *available_ ? palette::softGreen : palette::softRed;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(c, 0.18));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    ui::paintIcon(p, *available_ ? ui::Icon::Check : ui::Icon::Close, QRectF(rect()).adjusted(6, 6, -6, -6), c);
  }

 private:
  ui::Spinner* spinner_;
  bool checking_ = false;
  std::optional<bool> available_;
};

// A starter pack: its normal pose and its label. The chosen card has an amber
// border and fill and grows to 1.04 (180 ms, ease-out-back).
class OnboardingScreen::PackCard : public QAbstractButton {
 public:
  // slot is the parent that the row layout sizes, while the card places itself inside it. Growing
  // the card therefore leaves the slot and its neighbours where they are.
  PackCard(const MascotPack& pack, const QString& label, QWidget* slot) : QAbstractButton(slot), pack_(pack) {
    setObjectName(QStringLiteral("packCard_") + pack.id);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    image_ = new ui::NetworkOrAssetImage(imageForPose(pack, OrvyPose::normal), std::nullopt, std::nullopt, this);
    // Clicks on the picture must reach the card beneath it, since the card is the button.
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(180);
    anim_->setEasingCurve(QEasingCurve::OutBack);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      scale_ = v.toDouble();
      place();
    });
    // No layout manages the card, so it watches its slot and follows each resize through
    // eventFilter.
    slot->installEventFilter(this);
  }
  const MascotPack& pack() const { return pack_; }
  bool chosen() const { return chosen_; }
  double scale() const { return scale_; }
  void setChosen(bool chosen) {
    // refresh calls this for every card on each change of the flow, so an unchanged value must not
    // restart the animation.
    if (chosen == chosen_) return;
    chosen_ = chosen;
    anim_->stop();
    // Starts from the scale on show, not from an end value, so a quick change of mind does not
    // jump: a card caught at 1.02 shrinks from 1.02 to 1.0.
    anim_->setStartValue(scale_);
    anim_->setEndValue(chosen ? 1.04 : 1.0);
    anim_->start();
    update();
  }
  void finish() {
    anim_->stop();
    scale_ = chosen_ ? 1.04 : 1.0;
    place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    // Returning false lets the slot handle the event itself as well.
    return false;
  }
  void resizeEvent(QResizeEvent*) override {
    // Leaves a strip under the picture for the label, which paintEvent draws there. In a 210 px
    // high card the picture is 138 px high and ends at 154, and the label starts at 158.
    const int labelH = 40;
    image_->setGeometry(16, 16, width() - 32, height() - 32 - labelH);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(chosen_ ? QPen(kHighlight, 2) : QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(chosen_ ? ui::withAlpha(kHighlight, 0.10) : QColor(255, 255, 255, 10));
    p.drawRoundedRect(r, 20, 20);
    QFont f;
    f.setPixelSize(17);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(chosen_ ? kHighlight : QColor(255, 255, 255, 220));
    p.drawText(QRect(0, height() - 52, width(), 40), Qt::AlignCenter, text());
  }

 private:
  // Scales about the centre of the slot. At 1.04 a slot 200 wide gives a card 208 wide at x = -4.
  // Ease-out-back overshoots, so the scale may briefly pass its end value.
  void place() {
    auto* slot = parentWidget();
    const QSizeF full = slot->size();
    const QSizeF s = full * scale_;
    setGeometry(QRectF(QPointF((full.width() - s.width()) / 2, (full.height() - s.height()) / 2), s).toRect());
  }
  MascotPack pack_;
  ui::NetworkOrAssetImage* image_;
  QVariantAnimation* anim_;
  double scale_ = 1.0;
  bool chosen_ = false;
};

// A pill with the category's emoji and text; the chosen one is filled amber
// with dark text (the change animates over 180 ms).
class OnboardingScreen::CategoryChip : public QAbstractButton {
 public:
  CategoryChip(const StudyCategory& category, QWidget* parent) : QAbstractButton(parent), category_(category.name) {
    setObjectName(QStringLiteral("categoryChip"));
    setProperty("category", category.name);
    setText(category.emoji + QStringLiteral("  ") + category.name);
    setCursor(Qt::PointingHandCursor);
    QFont f;
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(180);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      t_ = v.toDouble();
      update();
    });
  }
  const QString& category() const { return category_; }
  bool chosen() const { return chosen_; }
  void setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    // Same pattern as PackCard: go on from the current blend t_, where 0 is the resting look and 1
    // the chosen one.
    anim_->stop();
    anim_->setStartValue(t_);
    anim_->setEndValue(chosen ? 1.0 : 0.0);
    anim_->start();
  }
  void finish() {
    anim_->stop();
    t_ = chosen_ ? 1.0 : 0.0;
    update();
  }
  // CentredFlowLayout places chips at exactly this size. The 36 px give 18 px of room on either
  // side of the text, so a 100 px text makes a chip of 136 by 42.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 36, 42}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Blends each channel, alpha included, so fill, border and text change in step. Halfway, the
    // fill's alpha lies midway between 13 and 255, at 134.
    auto mix = [this](const QColor& a, const QColor& b) {
      return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t_, a.greenF() + (b.greenF() - a.greenF()) * t_,
                              a.blueF() + (b.blueF() - a.blueF()) * t_, a.alphaF() + (b.alphaF() - a.alphaF()) * t_);
    };
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(mix(QColor(255, 255, 255, 31), kHighlight), 1));
    p.setBrush(mix(QColor(255, 255, 255, 13), kHighlight));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(mix(QColor(255, 255, 255, 220), kDark));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QString category_;
  QVariantAnimation* anim_;
  double t_ = 0;
  bool chosen_ = false;
};

// ---- the screen ----

namespace {
// Wraps a page so that it scrolls vertically when the window is low. The content follows the
// viewport's width and nothing fills its background, so the gradient of the screen shows through.
// The scroll area owns content and is itself returned without a parent; addPage gives it one.
QScrollArea* scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget switched it on
  return scroll;
}

// Lays out the part the steps share: icon, title and one line of text. The returned layout belongs
// to step; the caller adds its own widgets below and ends with a stretch, which keeps everything
// at the top.
QVBoxLayout* stepColumn(QWidget* step, QWidget* icon, const QString& title, const QString& line) {
  auto* v = new QVBoxLayout(step);
  v->setContentsMargins(0, 28, 0, 16);
  v->setSpacing(8);
  v->addWidget(icon, 0, Qt::AlignHCenter);
  v->addSpacing(8);
  auto* t = onboardingLabel(title, 26, QFont::ExtraBold, QStringLiteral("white"), step);
  t->setObjectName(QStringLiteral("stepTitle"));
  v->addWidget(t);
  v->addWidget(onboardingLabel(line, 14, QFont::Normal, QStringLiteral("rgba(255,255,255,140)"), step));
  v->addSpacing(20);
  return v;
}
}  // namespace

OnboardingScreen::OnboardingScreen(AuthProvider& auth, OnboardingFlow* flow, QWidget* parent)
    : QWidget(parent), auth_(auth), flow_(flow ? flow : new OnboardingFlow(auth.accountService(), auth.store())) {
  setObjectName(QStringLiteral("onboardingScreen"));
  // Comes before buildPackStep, which creates the mascot images.
  ensureImageResources();
  // Makes the screen own the flow, whether it was passed in or created here, so a caller must not
  // delete it.
  flow_->setParent(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(560);
  outer->addStretch(1);
  // The large stretch gives the column nearly all of a narrow window. Once it reaches its 560 px
  // limit the two outer stretches share the rest: in a 1000 px window, 220 px on each side.
  outer->addWidget(column, 100);
  outer->addStretch(1);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(24, 20, 24, 24);
  v->setSpacing(0);

  auto* header = new QHBoxLayout;
  signOutButton_ = new HeaderButton(HeaderButton::Kind::SignOut, column);
  signOutButton_->setObjectName(QStringLiteral("onboardingSignOut"));
  backButton_ = new HeaderButton(HeaderButton::Kind::Back, column);
  backButton_->setObjectName(QStringLiteral("onboardingBack"));
  header->addWidget(signOutButton_);
  header->addWidget(backButton_);
  header->addStretch(1);
  stepLabel_ = onboardingLabel(QString(), 13, QFont::DemiBold, QStringLiteral("rgba(255,255,255,153)"), column);
  stepLabel_->setObjectName(QStringLiteral("stepLabel"));
  header->addWidget(stepLabel_);
  v->addLayout(header);
  v->addSpacing(16);
  progress_ = new ProgressBar(column);
  progress_->setObjectName(QStringLiteral("onboardingProgress"));
  v->addWidget(progress_);

  stack_ = new SlideStack(column);
  // The order added is the step number, as refresh passes the flow's step straight to setCurrent.
  stack_->addPage(scrolling(buildUsernameStep()));
  stack_->addPage(scrolling(buildPackStep()));
  stack_->addPage(scrolling(buildCategoryStep()));
  v->addWidget(stack_, 1);
  v->addSpacing(12);

  continue_ = new ContinueButton(column);
  continue_->setObjectName(QStringLiteral("continueButton"));
  v->addWidget(continue_);

  connect(signOutButton_, &QAbstractButton::clicked, this, &OnboardingScreen::signOut);
  connect(backButton_, &QAbstractButton::clicked, flow_, &OnboardingFlow::goBackStep);
  // Step 2 is the last one, so the button saves there instead of advancing.
  connect(continue_, &QAbstractButton::clicked, this, [this] {
    if (flow_->step() == 2)
      flow_->saveOnboarding();
    else
      flow_->advanceStep();
  });
  // Enter in the username field continues, as the button would.
  connect(username_, &QLineEdit::returnPressed, this, [this] {
    if (continue_->isEnabled()) continue_->click();
  });
  connect(flow_, &OnboardingFlow::changed, this, &OnboardingScreen::refresh);
  connect(flow_, &OnboardingFlow::snackRequested, this, [this](const QString& text) { ui::showSnack(this, text); });
  // Fills in labels, colours and button states for the first time. It must come last, since it
  // touches every widget made above. A flow that is already past step 0 slides to its step here.
  refresh();
}

OnboardingScreen::~OnboardingScreen() = default;

QWidget* OnboardingScreen::buildUsernameStep() {
  auto* step = new QWidget;
  step->setObjectName(QStringLiteral("usernameStep"));
  auto* v = stepColumn(step, new StepIcon(QStringLiteral("@"), step), QStringLiteral("Choose your username"),
                       QStringLiteral("3–24 chars · letters, numbers, _ and . only"));
  auto* field = new QWidget(step);
  field->setObjectName(QStringLiteral("usernameFieldBox"));
  field->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the fill and border on this box; without it the children would inherit
  // the rule.
  field->setStyleSheet(QStringLiteral("#usernameFieldBox { background: rgba(255,255,255,13);"
                                      " border: 1px solid rgba(255,255,255,31); border-radius: 16px; }"));
  field->setMinimumHeight(58);
  auto* h = new QHBoxLayout(field);
  h->setContentsMargins(18, 4, 12, 4);
  h->setSpacing(2);
  auto* at = onboardingLabel(QStringLiteral("@"), 18, QFont::Bold, QStringLiteral("rgba(255,191,0,230)"), field);
  at->setWordWrap(false);
  h->addWidget(at);
  username_ = new QLineEdit(field);
  username_->setObjectName(QStringLiteral("usernameField"));
  username_->setPlaceholderText(QStringLiteral("yourusername"));
  username_->setFrame(false);
  username_->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: white; font-size: 18px; }"));
  QPalette pal = username_->palette();
  pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 90));
  username_->setPalette(pal);
  h->addWidget(username_, 1);
  mark_ = new StatusMark(field);
  mark_->setObjectName(QStringLiteral("usernameMark"));
  h->addWidget(mark_);
  v->addWidget(field);
  v->addSpacing(6);
  status_ = onboardingLabel(QString(), 13, QFont::Medium, QStringLiteral("white"), step);
  status_->setObjectName(QStringLiteral("usernameStatus"));
  status_->setAlignment(Qt::AlignLeft);
  status_->setContentsMargins(6, 0, 6, 0);
  v->addWidget(status_);
  v->addStretch(1);
  // Typing, pasting and setText all emit textChanged, so no text reaches the flow without passing
  // the filter.
  connect(username_, &QLineEdit::textChanged, this, &OnboardingScreen::onUsernameEdited);
  return step;
}

QWidget* OnboardingScreen::buildPackStep() {
  auto* step = new QWidget;
  step->setObjectName(QStringLiteral("packStep"));
  auto* v = stepColumn(step, onboardingLabel(QStringLiteral("🎭"), 44, QFont::Normal, QStringLiteral("white"), step),
                       QStringLiteral("Pick your Orvy"), QStringLiteral("Your study companion on every session"));
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  const std::vector<MascotPack>& starters = starterPacks();
  for (const MascotPack& pack : starters) {
    auto* slot = new QWidget(step);
    // The limits are on the slot because the row layout sizes the slot, not the card.
    slot->setMinimumSize(150, 210);
    slot->setMaximumHeight(260);
    const QString label = pack.id == kDefaultPackId ? QStringLiteral("Orvo") : QStringLiteral("Orva");
    auto* card = new PackCard(pack, label, slot);
    // The click only tells the flow; the card's own look changes in refresh, by comparing pack
    // ids.
    connect(card, &QAbstractButton::clicked, this, [this, card] { flow_->selectStarterPack(card->pack()); });
    packs_.append(card);
    row->addWidget(slot, 1);
  }
  v->addLayout(row);
  v->addStretch(1);
  return step;
}

QWidget* OnboardingScreen::buildCategoryStep() {
  auto* step = new QWidget;
  step->setObjectName(QStringLiteral("categoryStep"));
  auto* v = stepColumn(step, new StepIcon(QStringLiteral("🎓"), step), QStringLiteral("What are you studying?"),
                       QStringLiteral("We'll personalize your experience"));
  auto* chips = new QWidget(step);
  auto* flow = new CentredFlowLayout(chips, 10);
  for (const StudyCategory& c : studyCategories()) {
    auto* chip = new CategoryChip(c, chips);
    connect(chip, &QAbstractButton::clicked, this, [this, chip] { flow_->selectCategory(chip->category()); });
    // Passes through QLayout to addItem, so the order of studyCategories() is the order on screen.
    flow->addWidget(chip);
    chips_.append(chip);
  }
  v->addWidget(chips);
  v->addStretch(1);
  return step;
}

// Runs for each change of the field. Disallowed characters are removed first, and the flow is
// asked only about text that needed no removal, so it never sees a disallowed character.
void OnboardingScreen::onUsernameEdited(const QString& text) {
  int cursor = username_->cursorPosition();
  const QString kept = usernameCharacters(text, &cursor);
  if (kept != text) {
    // Dropped characters: setText runs this again with the kept text.
    username_->setText(kept);
    // setText leaves the cursor at the end, so it is put back. Typing "-" in the middle of "abcd"
    // gives "ab-cd" with cursor 3, which becomes "abcd" with cursor 2.
    username_->setCursorPosition(std::clamp(cursor, 0, int(kept.size())));
    return;
  }
  flow_->checkUsernameInput(text);
}

// Copies the whole flow state into the widgets and may run any number of times. It does not write
// to the username field, so it can't disturb typing or set off onUsernameEdited.
void OnboardingScreen::refresh() {
  const int step = flow_->step();
  signOutButton_->setVisible(step == 0);
  backButton_->setVisible(step > 0);
  stepLabel_->setText(flow_->stepLabel());
  // Counts the current step as filled: one third at step 0, full at step 2. The 3.0 must match the
  // number of pages in the stack.
  progress_->setFraction((step + 1) / 3.0);
  // The signal also comes for changes within a step; only a real change of step may start a slide.
  if (step != shownStep_) {
    shownStep_ = step;
    stack_->setCurrent(step);
  }
  continue_->setText(flow_->continueLabel());
  continue_->setBusy(flow_->isSaving());
  // Disabled while saving, so neither a second click nor Enter can start another save.
  continue_->setEnabled(flow_->canContinue() && !flow_->isSaving());

  // Username step.
  mark_->set(flow_->isCheckingUsername(), flow_->usernameAvailable());
  const QString status = flow_->usernameStatus();
  status_->setVisible(!status.isEmpty());
  status_->setText(status);
  QString colour = QStringLiteral("rgba(255,255,255,102)");  // no answer
  if (flow_->isCheckingUsername())
    colour = QStringLiteral("rgba(200,200,210,220)");
  else if (flow_->usernameAvailable() == true)
    colour = palette::softGreen.name();
  else if (flow_->usernameAvailable() == false)
    colour = palette::softRed.name();
  // Replaces the label's entire style sheet, so the transparent background has to be repeated.
  status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));

  for (PackCard* card : packs_) card->setChosen(card->pack().id == flow_->selectedPackId());
  for (CategoryChip* chip : chips_) chip->setChosen(flow_->selectedCategory() == chip->category());
}

// Besides the slide, this settles the cards and chips, so what is on screen matches the flow's
// state at once.
void OnboardingScreen::finishAnimations() {
  stack_->finish();
  for (PackCard* card : packs_) card->finish();
  for (CategoryChip* chip : chips_) chip->finish();
}

// The lambda is a coroutine and outlives this call, so it takes parameters, which are copied into
// its frame; captures would vanish with the lambda object. The screen may be deleted during the
// wait, hence the QPointer and the test before showing an error. auth is held by reference and
// must outlive the sign-out.
void OnboardingScreen::signOut() {
  [](QPointer<OnboardingScreen> self, AuthProvider& auth) -> QCoro::Task<void> {
    try {
      co_await auth.signOut();  // the root view then shows the sign-in screen
    } catch (const std::exception& e) {
      if (self && ui::isMounted(self)) ui::showSnack(self, errorText(e));
    }
  }(this, auth_);
}

void OnboardingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kDark);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, 40);
  // The glow scales with the width but not below that of a 600 px window: 360 px at width 400, 600
  // px at width 1000.
  const qreal radius = std::max(width(), 600) * 0.6;
  QGradientStops stops;
  stops << QGradientStop(0, QColor(124, 58, 237, 64)) << QGradientStop(1, QColor(124, 58, 237, 0));
  p.fillRect(rect(), ui::radialGradient(centre, radius, stops));
}

}  // namespace orv
