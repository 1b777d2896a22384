/*
 * Turns a seat's data into a painted desk card, and presses on the card into taps, long presses
 * and warning taps reported by uid. A new seat is compared with the held one: a changed time
 * invalidates only the finished picture, any other shown change also drops the base picture
 * beneath it. The next paint rebuilds what was dropped and draws the time last. Pointer events run
 * through a detector that expects press, moves and release in that order. The free painting
 * functions save and restore the painter, so other painters of seats can share them.
 */
#include "rooms/ui/RoomSeatWidgets.h"

#include <QLineF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "common/Format.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "progression/Tiers.h"
#include "rooms/ui/RoomFormWidgets.h"

namespace orv {

namespace {
constexpr int kSeatLongPressMs = 500;
constexpr double kSeatDragSlop = 8;
const QColor kSeatAmber(0xFFC107);
const QColor kSeatCyan(0x18FFFF);
}  // namespace

SeatPressDetector::SeatPressDetector(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSeatLongPressMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!pressed_ || cancelled_) return;
    // Set before the signal, so the release that follows is no tap even if a receiver handles
    // events meanwhile.
    fired_ = true;
    Q_EMIT longPressed(pos_);
  });
}

void SeatPressDetector::press(const QPointF& pos) {
  pos_ = pos;
  pressed_ = true;
  cancelled_ = false;
  fired_ = false;
  // Starting a running timer restarts it, so each press gets the full time.
  timer_.start();
}

bool SeatPressDetector::move(const QPointF& pos) {
  // Measured from the press, not from the last move: (6, 5) away is 7.8 px and still a tap, (6, 6)
  // is 8.5 px and a drag. Coming back does not undo it; cancelled_ stays set until the next press.
  if (pressed_ && QLineF(pos, pos_).length() > kSeatDragSlop) {
    cancelled_ = true;
    timer_.stop();
  }
  return !cancelled_;
}

bool SeatPressDetector::release() {
  timer_.stop();
  // Worked out before pressed_ is cleared; a release without a press, or a second one, gives
  // false.
  const bool tap = pressed_ && !cancelled_ && !fired_;
  pressed_ = false;
  return tap;
}

QImage seatMascotPicture(const QString& source) {
  QImage image = ui::loadAssetImage(source);
  if (image.isNull()) image = ui::loadAssetImage(QStringLiteral("assets/images/orvy_free.png"));
  return image;
}

void paintFittedImage(QPainter& p, const QImage& image, const QRectF& box, double opacity) {
  if (image.isNull() || box.isEmpty()) return;
  QSizeF size = image.size();
  // A 200 × 100 image in a 50 × 50 box becomes 50 × 25, and the centring below puts it 12.5 px
  // under the box's top.
  size.scale(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                      size.height());
  p.save();
  // Multiplied, so a fade the caller has already set on the painter still counts.
  p.setOpacity(p.opacity() * opacity);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image);
  p.restore();
}

QRectF paintDeskLevelChip(QPainter& p, const QPointF& topLeft, int level, bool live, double height, bool sceneStyle) {
  const DeskBand band = deskLevelBand(level);
  QColor fill = deskBandColor(band);
  // Only the fill changes; the glow of a live seat keeps the band's own colour.
  if (sceneStyle && band == DeskBand::Grey) fill = QColor(0x42, 0x42, 0x42);
  fill.setAlphaF(band == DeskBand::Grey ? 0.55f : 0.85f);
  const QFont font = ui::uiFont(height * 0.62, 800);
  const QString text = QString::fromUtf8("🔥") + QString::number(level);
  const QFontMetricsF fm(font);
  // The chip grows with its text: at a height of 20 it is the text's width plus 10, 5 px at either
  // end. The returned rect leaves out the glow.
  const QRectF chip(topLeft, QSizeF(fm.horizontalAdvance(text) + height * 0.5, height));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (live) ui::drawBoxShadow(p, chip, height / 2, ui::withAlpha(deskBandColor(band), 0.6), 6, 0, {}, true);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(chip, height / 2, height / 2);
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(chip, Qt::AlignCenter, text);
  p.restore();
  return chip;
}

void paintTierBadge(QPainter& p, const QRectF& box, qint64 synapseScore) {
  const Tier& tier = tierForScore(synapseScore);
  const QColor band = tierBandColor(tier.level);
  const double radius = 0.28 * box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  ui::drawBoxShadow(p, box, radius, ui::withAlpha(band, 0.45), 5, 0, {}, true);
  p.setBrush(QColor(0x14, 0x14, 0x1E, 235));
  p.setPen(QPen(ui::withAlpha(band, 0.9), 1));
  p.drawRoundedRect(box, radius, radius);
  // The 2 px inset keeps the border clear: a 14 px badge holds a 10 px image.
  paintFittedImage(p, ui::loadAssetImage(tier.imagePath), box.adjusted(2, 2, -2, -2));
  p.restore();
}

// ---- DeskCard ----

DeskCard::DeskCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("deskCard"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The grid's particles drift beneath the cards, which Qt repaints wherever
  // one passes: a card's look is copied from a picture made at each change.
  cache_.setEnabled(true);
  connect(&press_, &SeatPressDetector::longPressed, this, [this](const QPointF& pos) {
    // A long press on the warning mark reports nothing, and as it has fired, its release is no tap
    // either.
    if (!warningRect().contains(pos)) Q_EMIT longPressed(seat_.uid);
  });
}

void DeskCard::setSeat(const SeatView& seat) {
  const QString mascot = seatMascotImage(seat);
  const int level = deskLevelFor(seat.participant.roomSecondsElapsed);
  const double glow = deskGlowFraction(seat.participant.roomSecondsElapsed);
  // The card but its time is as before: its picture stays.
  const bool timeOnly = seat.uid == seat_.uid && seat.displayName == seat_.displayName && seat.isMe == seat_.isMe &&
                        seat.isLive == seat_.isLive && seat.participant.warningTicket == seat_.participant.warningTicket &&
                        seat.participant.synapseScore == seat_.participant.synapseScore && mascot == mascot_ &&
                        level == level_ && glow == glow_;
  const bool same = timeOnly && seat.todaySeconds == seat_.todaySeconds;
  // Must run while seat_ still holds the old seat.
  if (seat.uid != seat_.uid) setObjectName(QStringLiteral("deskCard_") + seat.uid);
  seat_ = seat;
  mascot_ = mascot;
  level_ = level;
  glow_ = glow;
  if (!same) {
    // A null pixmap never matches the size of a card with pixels, so paintCard paints the base
    // anew.
    if (!timeOnly) base_ = QPixmap();
    cache_.invalidate();
    update();
  }
}

QString DeskCard::shownTime() const { return formatClock(seat_.todaySeconds); }

// A 100 × 150 card gets min(88, 90) = 88. The gaps and the two text rows take 45 px more, so where
// the height limits the mascot everything fits from 113 px upwards.
double DeskCard::mascotSize() const { return std::min(0.88 * width(), 0.6 * height()); }

QRectF DeskCard::stackRect() const {
  const double s = mascotSize();
  return QRectF((width() - s) / 2, 6, s, s);
}

QRectF DeskCard::warningRect() const {
  // The empty rect contains no point, so presses there count for the card itself.
  if (!seat_.participant.warningTicket) return {};
  const QRectF stack = stackRect();
  // A mascot of 88 gives 19.36; the limits take over below about 64 and above 100.
  const double d = std::clamp(0.22 * stack.width(), 14.0, 22.0);
  return QRectF(stack.right() - d, stack.top(), d, d);
}

void DeskCard::paintEvent(QPaintEvent* event) {
  cache_.paint(*this, [this](QPainter& p) { paintCard(p); }, 0, event->region());
}

void DeskCard::paintCard(QPainter& p) {
  // Into the cache's transparent picture (the card caches always): the base's
  // picture copied is the base painted.
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  // Catches a dropped base, a resize and a move to a screen with another pixel ratio.
  if (base_.size() != pixels || base_.devicePixelRatio() != dpr) {
    base_ = QPixmap(pixels);
    base_.setDevicePixelRatio(dpr);
    base_.fill(Qt::transparent);
    QPainter bp(&base_);
    paintCardBase(bp);
  }
  p.save();
  // Source replaces the target's pixels, transparent ones included, instead of blending. The
  // restore brings normal blending back for the time's text.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawPixmap(0, 0, base_);
  p.restore();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF stack = stackRect();
  const QColor dim(255, 255, 255, 130);
  // The same rect as the name's in paintCardBase; change both together or the time no longer sits
  // right under the name.
  const QRectF nameRect(0, stack.bottom() + 6, width(), 16);
  p.setFont(ui::familyFont(QStringLiteral("Roboto Mono"), 11, 600));
  p.setPen(seat_.isLive ? kSeatAmber : dim);
  p.drawText(QRectF(0, nameRect.bottom() + 2, width(), 15), Qt::AlignHCenter | Qt::AlignVCenter, shownTime());
}

void DeskCard::paintCardBase(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF stack = stackRect();
  const double s = stack.width();
  const bool live = seat_.isLive;
  if (live) {
    const double d = 1.05 * s;
    const QRectF glowRect(stack.center().x() - d / 2, stack.center().y() - d / 2, d, d);
    QColor c = seat_.isMe ? kSeatCyan : kSeatAmber;
    // At a glow_ of 0.5 the alpha is 0.11, the shadow's rect reaches 2 px beyond the disc and its
    // blur is 13.
    c.setAlphaF(float(0.07 + 0.08 * glow_));
    ui::drawBoxShadow(p, glowRect.adjusted(-(1 + 2 * glow_), -(1 + 2 * glow_), 1 + 2 * glow_, 1 + 2 * glow_), d / 2, c,
                      10 + 6 * glow_, 0, {}, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(glowRect);
  }
  paintFittedImage(p, seatMascotPicture(mascot_), stack, live ? 1.0 : 0.55);
  const double chipH = std::clamp(0.2 * s, 14.0, 20.0);
  paintDeskLevelChip(p, stack.topLeft(), level_, live, chipH, false);
  // The same formula as in warningRect, so badge, star and warning mark are equally large. Each
  // takes its own corner of the mascot, with the level chip in the fourth.
  const double badge = std::clamp(0.22 * s, 14.0, 22.0);
  paintTierBadge(p, QRectF(stack.left(), stack.bottom() - badge, badge, badge), seat_.participant.synapseScore);
  if (seat_.isMe) {
    const QRectF star(stack.right() - badge, stack.bottom() - badge, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(kSeatAmber);
    p.drawRoundedRect(star, badge / 2, badge / 2);
    p.setPen(Qt::black);
    p.setFont(ui::uiFont(badge * 0.6, 800));
    p.drawText(star, Qt::AlignCenter, QString::fromUtf8("★"));
  }
  if (seat_.participant.warningTicket) {
    // Painted in the rect the mouse handlers test, so the visible mark and its hit area stay
    // together.
    const QRectF mark = warningRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF9800));
    p.drawEllipse(mark);
    p.setPen(Qt::white);
    p.setFont(ui::uiFont(mark.height() * 0.65, 900));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
  }
  const QColor dim(255, 255, 255, 130);
  // Being one's own seat outranks being live: that name stays amber when idle, while the time in
  // paintCard dims.
  const QColor nameColor = seat_.isMe ? kSeatAmber : live ? QColor(Qt::white) : dim;
  QFont nameFont = ui::uiFont(12, live ? 700 : 500);
  p.setFont(nameFont);
  p.setPen(nameColor);
  const QRectF nameRect(0, stack.bottom() + 6, width(), 16);
  p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter, shownName());
}

void DeskCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press_.press(event->position());
}

// The result can be ignored, as the detector itself remembers that the press became a drag.
void DeskCard::mouseMoveEvent(QMouseEvent* event) { press_.move(event->position()); }

void DeskCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The place of the press decides, not that of the release: a press on the mark let go just
  // outside it still opens the warning.
  const QPointF at = press_.pressPos();
  if (!press_.release()) return;
  if (warningRect().contains(at))
    Q_EMIT warningTapped(seat_.uid);
  else
    Q_EMIT tapped(seat_.uid);
}

void DeskCard::keyPressEvent(QKeyEvent* event) {
  if (ui::isActivationKey(event)) {
    Q_EMIT tapped(seat_.uid);
  } else if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
    Q_EMIT longPressed(seat_.uid);
  } else if (event->key() == Qt::Key_W && !warningRect().isEmpty()) {
    Q_EMIT warningTapped(seat_.uid);
  } else {
    // Unused keys, W without a warning among them, go to the base class, which leaves them for the
    // parent.
    QWidget::keyPressEvent(event);
  }
}

// ---- OfficialWarningDialog ----

void showOfficialWarningDialog(QWidget* context, const QString& name) {
  auto* panel = new ui::RoomDialogPanel(
      QStringLiteral("Official Warning"),
      name + QStringLiteral(" has received an official warning from the room admin.\n\nPlease follow the room rules "
                            "to avoid being removed."));
  panel->setObjectName(QStringLiteral("officialWarningDialog"));
  panel->setIconText(QString::fromUtf8("⚠️"));
  panel->setCentered(true);
  ui::FlatButton* ok = panel->addButton(QStringLiteral("Understood"), Qt::black, QColor(0xFF9800));
  ok->setObjectName(QStringLiteral("officialWarningOk"));
  // With the panel as context the connection ends when the panel is destroyed.
  QObject::connect(ok, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  ui::showDialog(context, panel);
}

}  // namespace orv
