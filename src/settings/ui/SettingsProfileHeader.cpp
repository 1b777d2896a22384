/*
 * Draws the top of the settings drawer: avatar, name and email, navigation rows, and a stats row
 * with the store button. SettingsProfileHeader builds the children once and wires the callbacks of
 * Actions into them; the values shown then arrive through setState, which passes each one to the
 * child that displays it. Clicks go the other way: a mouse release that isTapRelease accepts runs
 * the child's callback. The email line differs, as it reacts to a press held for 500 ms. Several
 * setters skip unchanged values, which keeps repeated setState calls cheap.
 */
#include "settings/ui/SettingsProfileHeader.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/SynapseCoinIcon.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"
#include "settings/ui/SettingsTiles.h"

namespace orv {

using ui::withAlpha;

namespace {

constexpr int kAvatarBox = 80;  // the 66-px avatar plus room for its glow
constexpr int kSettingsAvatar = 66;
constexpr int kLongPressMs = 500;
const QColor kBadgeRed(0xE5, 0x39, 0x35);


// The circular store button at the end of the stats row.
class StoreButton : public QWidget {
 public:
  explicit StoreButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("storeButton"));
    setFixedSize(38, 38);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (isTapRelease(e, this) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(palette::purple, 0.35), 1));
    p.setBrush(withAlpha(palette::purple, 0.18));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    paintSettingsGlyph(p, SettingsGlyph::Store, QRectF(10, 10, 18, 18), QColor(0xE1, 0xBE, 0xE7));
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// -------------------------------------------------------------- SettingsAvatar

SettingsAvatar::SettingsAvatar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("profileAvatar"));
  setFixedSize(kAvatarBox, kAvatarBox);
  setCursor(Qt::PointingHandCursor);
  // The integer division makes this 19 / 2 + 4 = 13, so the image is 80 - 26 = 54 px square in the
  // middle of the box.
  const int inset = (kAvatarBox - 61) / 2 + 4;  // the black 61-px circle with a 4-px inset
  image_ = new ui::NetworkOrAssetImage(QString(), std::nullopt, std::nullopt, this);
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  image_->setGeometry(inset, inset, kAvatarBox - 2 * inset, kAvatarBox - 2 * inset);
}

// Keeps the current image when the source is unchanged, since setState passes it on every call.
void SettingsAvatar::setImage(const QString& source) {
  if (source != image_->source()) image_->setSource(source);
}
QString SettingsAvatar::imageSource() const { return image_->source(); }

void SettingsAvatar::setColors(const QColor& accent, const QColor& secondary) {
  if (accent == accent_ && secondary == secondary_) return;
  accent_ = accent;
  secondary_ = secondary;
  update();
}

// t counts whole turns of the ring's gradient: 0.25 rotates it by 90 degrees. Each call repaints.
void SettingsAvatar::setTurn(double t) {
  turn_ = t;
  update();
}

void SettingsAvatar::tap() {
  ui::hapticSelectionClick();
  if (onTap) onTap();
}

void SettingsAvatar::mouseReleaseEvent(QMouseEvent* e) {
  if (isTapRelease(e, this)) tap();
}

// Works from back to front: glow, gradient ring, black disc, badge. The ring is painted as a full
// disc of radius 33, and the black disc of 30.5 on top leaves a band of 2.5 px visible.
void SettingsAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal m = (kAvatarBox - kSettingsAvatar) / 2.0;
  const QRectF ring(m, m, kSettingsAvatar, kSettingsAvatar);
  ui::drawBoxShadow(p, ring, kSettingsAvatar / 2.0, withAlpha(secondary_, 0.42), 18, 2);
  p.setPen(Qt::NoPen);
  // The stops begin and end with the accent, so the sweep closes without a visible seam.
  p.setBrush(ui::sweepGradient(ring.center(), turn_ * 360.0,
                               ui::evenStops({accent_, secondary_, withAlpha(accent_, 0.25), accent_})));
  p.drawEllipse(ring);
  p.setBrush(Qt::black);
  p.drawEllipse(ring.center(), 30.5, 30.5);
  // The edit badge at the bottom right of the 66-px avatar.
  const QRectF badge(ring.right() - 20, ring.bottom() - 20, 20, 20);
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(accent_);
  p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
  paintSettingsGlyph(p, SettingsGlyph::Edit, QRectF(badge.center().x() - 5.5, badge.center().y() - 5.5, 11, 11),
                     Qt::black);
}

// ------------------------------------------------------------------ EmailLine

EmailLine::EmailLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("headerEmail"));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height depends on how the text wraps, so the layout has to ask heightForWidth.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

EmailLine::~EmailLine() = default;

void EmailLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // A new text may wrap into another number of lines, so the layout must ask for the height again.
  updateGeometry();
  update();
}

void EmailLine::setColor(const QColor& color) {
  color_ = color;
  update();
}

void EmailLine::longPress() {
  if (onLongPress) onLongPress();
}

// Splits the text into at most two lines for this width. heightForWidth and paintEvent both use
// it, so the height reserved matches the lines drawn. Empty text or a width of zero or less gives
// no lines and thus a height of 0.
QStringList EmailLine::lines(int width) const {
  if (text_.isEmpty() || width <= 0) return {};
  const QFont font = ui::uiFont(11);
  QTextLayout layout(text_, font);
  QTextOption option;
  // An email address normally has no spaces to break at, so breaks inside a word must be allowed.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList out;
  while (out.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    out.append(text_.mid(line.textStart(), line.textLength()));
    // If the second line stops short of the end, it is rebuilt from everything after the first
    // line and elided. With 50 characters, 24 on the first line and 22 on the second, 46 is less
    // than 50, so the 26 characters from index 24 on are shortened to fit.
    if (out.size() == 2 && line.textStart() + line.textLength() < text_.size())
      out.back() = QFontMetrics(font).elidedText(text_.mid(line.textStart()), Qt::ElideRight, width);
  }
  layout.endLayout();
  return out;
}

int EmailLine::heightForWidth(int width) const {
  return int(lines(width).size()) * QFontMetrics(ui::uiFont(11)).lineSpacing();
}

QSize EmailLine::sizeHint() const { return {160, heightForWidth(160)}; }

void EmailLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(ui::uiFont(11));
  p.setPen(color_);
  const int step = p.fontMetrics().lineSpacing();
  int y = 0;
  for (const QString& line : lines(width())) {
    p.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += step;
  }
}

// Each left press starts a fresh one-shot timer in place of the earlier one. longPress runs when
// the time is up, while the button is still down, and not on release.
void EmailLine::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressTimer_ = Clock::instance().createTimer();
  pressTimer_->setSingleShot(true);
  connect(pressTimer_.get(), &ClockTimer::timeout, this, [this] { longPress(); });
  pressTimer_->start(kLongPressMs);
}

// A release within 500 ms stops the timer, so a short click does nothing. The pointer is null
// until the first left press.
void EmailLine::mouseReleaseEvent(QMouseEvent*) {
  if (pressTimer_) pressTimer_->stop();
}

// ------------------------------------------------------------- SettingsNavRow

SettingsNavRow::SettingsNavRow(int glyph, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), glyph_(glyph), label_(label), onTap_(std::move(onTap)) {
  setFixedHeight(42);
  setCursor(Qt::PointingHandCursor);
}

// A count of zero or less hides the badge, because paintEvent draws it only above 0.
void SettingsNavRow::setBadgeCount(int count) {
  if (count == badge_) return;
  badge_ = count;
  update();
}

void SettingsNavRow::tap() {
  ui::hapticSelectionClick();
  if (onTap_) onTap_();
}

void SettingsNavRow::mouseReleaseEvent(QMouseEvent* e) {
  if (isTapRelease(e, this)) tap();
}

void SettingsNavRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 20));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  paintSettingsGlyph(p, SettingsGlyph(glyph_), QRectF(14, (height() - 18) / 2.0, 18, 18), withAlpha(Qt::white, 0.8));
  const QFont font = ui::uiFont(13, 600);
  p.setFont(font);
  p.setPen(Qt::white);
  // The label starts 12 px after the glyph (14 + 18 + 12 = 44) and ends 36 px from the right edge,
  // clear of the chevron that starts at 30.
  const QRectF textRect(44, 0, width() - 80, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, label_);
  if (badge_ > 0) {
    const QString count = QString::number(badge_);
    const QFont small = ui::uiFont(10, 700);
    // Adds 10 px of padding to the digits but keeps the badge at least as wide as it is high: a 6
    // px digit gives 16, raised to 18, a circle, while 13 px of digits give a 23 px pill.
    const qreal w = std::max(18.0, QFontMetricsF(small).horizontalAdvance(count) + 10);
    const QRectF badge(44 + QFontMetricsF(font).horizontalAdvance(label_) + 8, (height() - 18) / 2.0, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeRed);
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, count);
  }
  paintSettingsGlyph(p, SettingsGlyph::Chevron, QRectF(width() - 30, (height() - 16) / 2.0, 16, 16),
                     withAlpha(Qt::white, 0.4));
}

// ------------------------------------------------------ SettingsProfileHeader

SettingsProfileHeader::SettingsProfileHeader(Actions actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("profileHeader"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 52, 20, 18);
  col->setSpacing(14);

  auto* top = new QHBoxLayout;
  top->setSpacing(7);  // 14 px from the 66-px ring: its box adds 7 px of room for the glow
  avatar_ = new SettingsAvatar(this);
  avatar_->onTap = actions.avatar;
  top->addWidget(avatar_, 0, Qt::AlignVCenter);
  auto* nameBlock = new QVBoxLayout;
  nameBlock->setSpacing(3);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  name_ = new ui::TextBlock(QString(), this);
  name_->setObjectName(QStringLiteral("headerName"));
  name_->setTextFont(ui::uiFont(17, 700, -0.4));
  name_->setElide(true);
  // The name takes the free width and is elided, so a long one does not push the edit button out.
  nameRow->addWidget(name_, 1);
  edit_ = new SettingsIconButton(actions.editName, this);
  nameRow->addWidget(edit_);
  // Equal stretches above and below centre the name and email beside the avatar.
  nameBlock->addStretch(1);
  nameBlock->addLayout(nameRow);
  email_ = new EmailLine(this);
  email_->onLongPress = actions.emailLongPress;
  nameBlock->addWidget(email_);
  nameBlock->addStretch(1);
  top->addLayout(nameBlock, 1);
  col->addLayout(top);

  // One container for the three rows, so that setState can hide them together.
  navRows_ = new QWidget(this);
  auto* nav = new QVBoxLayout(navRows_);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(8);
  viewProfile_ = new SettingsNavRow(int(SettingsGlyph::Person), QStringLiteral("View Profile"), actions.viewProfile, navRows_);
  viewProfile_->setObjectName(QStringLiteral("viewProfileRow"));
  studyBuddy_ = new SettingsNavRow(int(SettingsGlyph::Buddy), QStringLiteral("Study Buddy"), actions.studyBuddy, navRows_);
  studyBuddy_->setObjectName(QStringLiteral("studyBuddyRow"));
  storeRow_ = new SettingsNavRow(int(SettingsGlyph::Store), QStringLiteral("Orvie Store"), actions.store, navRows_);
  storeRow_->setObjectName(QStringLiteral("orvieStoreRow"));
  nav->addWidget(viewProfile_);
  nav->addWidget(studyBuddy_);
  nav->addWidget(storeRow_);
  col->addWidget(navRows_);

  auto* stats = new QHBoxLayout;
  stats->setSpacing(10);
  coins_ = new SettingsStatTile(new ui::SynapseCoinIcon(13), QStringLiteral("0"), QStringLiteral("COINS"), palette::orange, this);
  coins_->setObjectName(QStringLiteral("coinsTile"));
  // The flame is drawn: no emoji face is bundled.
  streak_ = new SettingsStatTile(new GlyphView(SettingsGlyph::Flame, palette::deepOrange, 13), QStringLiteral("0"),
                                 QStringLiteral("STREAK"), palette::deepOrange, this);
  streak_->setObjectName(QStringLiteral("streakTile"));
  stats->addWidget(coins_);
  stats->addWidget(streak_);
  stats->addStretch(1);
  // The store button opens the store without a haptic click.
  storeButton_ = new StoreButton(actions.store, this);
  stats->addWidget(storeButton_, 0, Qt::AlignVCenter);
  col->addLayout(stats);
}

QString SettingsProfileHeader::nameText() const { return name_->text(); }

// When signed out, the edit button, the email and the navigation rows are hidden, while the
// avatar, name, coins and streak stay. The header repaints itself only for a new secondary colour,
// the one value of the state that its own background uses.
void SettingsProfileHeader::setState(const State& s) {
  if (name_->text() != s.name) name_->setText(s.name);
  name_->setColor(s.text);
  edit_->setVisible(s.signedIn);
  email_->setVisible(s.signedIn);
  email_->setText(s.email);
  email_->setColor(withAlpha(s.text, 0.4));
  navRows_->setVisible(s.signedIn);
  studyBuddy_->setBadgeCount(s.pendingBuddyRequests);
  avatar_->setImage(s.mascotImage);
  avatar_->setColors(s.accent, s.secondary);
  coins_->setValueText(s.coins);
  streak_->setValueText(s.streak);
  if (secondary_ != s.secondary) {
    secondary_ = s.secondary;
    update();
  }
}

void SettingsProfileHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r(rect());
  p.fillRect(r, ui::verticalGradient(r, ui::evenStops({withAlpha(secondary_, 0.10), withAlpha(secondary_, 0.0)})));
  p.fillRect(QRectF(0, height() - 1, width(), 1), withAlpha(Qt::white, 0.07));
}

}  // namespace orv
