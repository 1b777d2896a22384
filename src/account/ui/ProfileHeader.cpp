/*
 * Paints the parts of the profile header with QPainter, from values passed in at construction.
 * Where a widget has both sizeHint and paintEvent, the two repeat the same font and offsets and
 * must be changed together, or text is cut off or sits off centre. ProfileAvatar::setSpin and
 * LiveDot::setPulse take animation values from outside and request a repaint; no timer runs here.
 * Clicks leave as Tappable::clicked, or as editRequested from the bio card, and what follows is up
 * to the code connected to them.
 */
#include "account/ui/ProfileHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/Palette.h"
#include "common/ui/Widgets.h"
#include "progression/Tiers.h"

namespace orv::profileui {

using ui::withAlpha;

namespace {
// Fully opaque, so it hides the middle of the avatar's gradient circle and leaves a ring.
const QColor kDisc = QColor::fromRgba(0xFF0F0F1A);
constexpr int kAvatar = 110;
constexpr int kAvatarPad = 16;  // room for the ring's glow and the edit badge
}  // namespace

// Draws the pencil upright around the origin, then lets the 45 degree turn point its tip to the
// lower left. Only the width of b sets the scale, so b should be square. The save and restore keep
// the moved axes from the caller's later drawing.
void paintPencil(QPainter& p, const QRectF& b, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = b.width();
  p.translate(b.center());
  p.rotate(45);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const qreal w = s * 0.22, len = s * 0.62;
  // The shaft ends at 0.28 of len below the centre and the tip starts at 0.32, which leaves a thin
  // gap between them: about 0.4 px for a 16 px pencil.
  p.drawRect(QRectF(-w / 2, -len / 2, w, len * 0.78));
  QPainterPath tip;
  tip.moveTo(-w / 2, len / 2 - len * 0.18);
  tip.lineTo(w / 2, len / 2 - len * 0.18);
  tip.lineTo(0, len / 2 + s * 0.06);
  tip.closeSubpath();
  p.drawPath(tip);
  p.restore();
}

EditButton::EditButton(int glyphPx, const QColor& color, QWidget* parent)
    : Tappable(parent), glyph_(glyphPx), color_(color) {
  // Adds 6 px on each side of the glyph as extra tap area; an 18 px glyph gives a 30 px button.
  setFixedSize(glyphPx + 12, glyphPx + 12);
}

void EditButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintPencil(p, QRectF((width() - glyph_) / 2.0, (height() - glyph_) / 2.0, glyph_, glyph_), color_);
}

// ---- avatar ----

ProfileAvatar::ProfileAvatar(const QString& image, const AvatarRingStyle& ring, bool editBadge,
                             const ProfileColors& colors, QWidget* parent)
    : Tappable(parent), ring_(ring), badge_(editBadge), colors_(colors) {
  setObjectName(QStringLiteral("profileAvatar"));
  // 110 + 2 * 16 = 142 px a side.
  setFixedSize(kAvatar + 2 * kAvatarPad, kAvatar + 2 * kAvatarPad);
  const QRectF a = avatarRect();
  image_ = new ui::NetworkOrAssetImage(image, 88, 88, this);
  image_->setObjectName(QStringLiteral("profileAvatarImage"));
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Centres the image in the avatar by hand, as there is no layout: (110 - 88) / 2 = 11.
  image_->setGeometry(int(a.left() + 11), int(a.top() + 11), 88, 88);
}

QRectF ProfileAvatar::avatarRect() const { return QRectF(kAvatarPad, kAvatarPad, kAvatar, kAvatar); }

QString ProfileAvatar::imageSource() const { return image_->source(); }

// The value counts turns: 0.25 starts the gradient at 90 degrees. Only the ring's square and 2 px
// around it are repainted, since the glow outside does not change with the spin.
void ProfileAvatar::setSpin(double value) {
  spin_ = value;
  update(avatarRect().adjusted(-2, -2, 2, 2).toRect());
}

// Works from back to front: glow, full gradient circle, disc, badge. The image is a child widget,
// so it is drawn after all of these.
void ProfileAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF a = avatarRect();
  const QPointF c = a.center();
  ui::drawBoxShadow(p, a, kAvatar / 2.0, withAlpha(ring_.colors[0], ring_.glow * 0.5), 20, 2);
  // The last stop repeats the first colour, so the sweep closes without a visible seam.
  const QGradientStops stops = {{0.0, ring_.colors[0]}, {1.0 / 3, ring_.colors[1]}, {2.0 / 3, ring_.colors[2]},
                                {1.0, ring_.colors[0]}};
  p.setPen(Qt::NoPen);
  p.setBrush(ui::sweepGradient(c, 360.0 * spin_, stops));
  p.drawEllipse(a);
  p.setBrush(kDisc);
  // Radius 52 inside the circle's 55 leaves a ring 3 px wide.
  p.drawEllipse(c, 52, 52);
  // The badge is paint only, so a tap on it is a tap on the avatar. It ends at x = 136, inside the
  // widget's 142.
  if (badge_) {
    // Its bottom on the avatar's bottom, its right side 10 px beyond the avatar's right edge.
    const QRectF badge(a.right() + 10 - 28, a.bottom() - 28, 28, 28);
    p.setBrush(colors_.background0);
    p.setPen(QPen(colors_.accent, 2));
    p.drawEllipse(badge.adjusted(1, 1, -1, -1));
    paintPencil(p, QRectF(badge.center().x() - 8, badge.center().y() - 8, 16, 16), colors_.accent);
  }
}

// ---- chips ----

ProfileStatChip::ProfileStatChip(const QString& text, const QString& tooltip, const QColor& color, bool tappable,
                                 QWidget* parent)
    : Pill(text, parent), tappable_(tappable), color_(color) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setTextFont(ui::uiFont(13, 600));
  setPadding(12, 7);
  if (tappable) {
    setLook(withAlpha(color, 0.12), withAlpha(color, 0.35), Qt::white);
  } else {
    setLook(withAlpha(Qt::white, 0.07), withAlpha(Qt::white, 0.10), Qt::white);
    setCursor(Qt::ArrowCursor);
  }
}

QSize ProfileStatChip::sizeHint() const {
  QSize s = Pill::sizeHint();
  // Extra width for the chevron, which Pill's own size knows nothing of.
  if (tappable_) s.rwidth() += 16;
  return s;
}

void ProfileStatChip::paintEvent(QPaintEvent* event) {
  if (!tappable_) {
    Pill::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(color_, 0.35), 1));
  p.setBrush(withAlpha(color_, 0.12));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(ui::uiFont(13, 600));
  p.setPen(Qt::white);
  // At a width of 120 the text has x = 12 to 94, and the chevron spans 99.5 to 104, so a long text
  // is cut before it reaches the chevron.
  p.drawText(QRectF(12, 0, width() - 12 - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  // The chevron, at 70 %.
  p.setPen(QPen(withAlpha(color_, 0.70), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c(width() - 18, height() / 2.0);
  p.drawPolyline(QPolygonF({c + QPointF(-2.5, -4), c + QPointF(2, 0), c + QPointF(-2.5, 4)}));
}

ProfileTierChip::ProfileTierChip(qint64 score, const QColor& accent, QWidget* parent)
    : QWidget(parent), accent_(accent) {
  setObjectName(QStringLiteral("profileTierChip"));
  // The tier is looked up once; a new score needs a new chip.
  const Tier& tier = tierForScore(score);
  title_ = tier.title;
  image_ = ui::loadAssetImage(tier.imagePath, QSize(40, 40));
  setAccessibleName(title_);
}

QSize ProfileTierChip::sizeHint() const {
  const QFontMetrics fm(ui::uiFont(13, 600));
  // Left margin, icon, gap, title, right margin. A title 60 px wide gives 114, and paintEvent
  // starts the text at the same 12 + 20 + 8 = 40.
  return {12 + 20 + 8 + fm.horizontalAdvance(title_) + 14, 32};
}

void ProfileTierChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(accent_, 0.60), 1));
  p.setBrush(withAlpha(accent_, 0.12));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QRectF icon(12, (height() - 20) / 2.0, 20, 20);
  if (!image_.isNull()) {
    // Fits the image into the icon box without distortion: 40 × 30 becomes 20 × 15, centred.
    const QSizeF fitted = QSizeF(image_.size()).scaled(icon.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(icon.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
  } else {
    // The fallback mark: a white star.
    QPainterPath star;
    const QPointF c = icon.center();
    // Ten points, 36 degrees apart, alternate between radius 8 and 3.2 to form five spikes. The
    // first lies straight up, because y grows downwards and the angle starts at -90 degrees.
    for (int i = 0; i < 10; ++i) {
      const double rad = (i % 2 ? 3.2 : 8.0), ang = M_PI / 5 * i - M_PI / 2;
      const QPointF pt = c + QPointF(std::cos(ang) * rad, std::sin(ang) * rad);
      i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(star);
  }
  p.setFont(ui::uiFont(13, 600));
  p.setPen(Qt::white);
  p.drawText(QRectF(icon.right() + 8, 0, width() - icon.right() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
             title_);
}

// ---- study buddy ----

ProfileStudyBuddyButton::Kind ProfileStudyBuddyButton::kindFor(const BuddyView& viewer, const QString& profileUid) {
  // The order decides: an existing partnership wins over a pending request, and that over both add
  // states. The empty check keeps a viewer without a partner from matching an empty profileUid. A
  // viewer with partner "b" who looks at "a", with no request pending, gets AddDimmed.
  if (!viewer.partnerId.isEmpty() && viewer.partnerId == profileUid) return Kind::Buddy;
  if (viewer.pendingToProfile) return Kind::Requested;
  return viewer.partnerId.isEmpty() ? Kind::Add : Kind::AddDimmed;
}

ProfileStudyBuddyButton::ProfileStudyBuddyButton(Kind kind, const QColor& accent, QWidget* parent)
    : Tappable(parent), kind_(kind), accent_(accent) {
  setObjectName(QStringLiteral("profileStudyBuddyButton"));
  setAccessibleName(text());
  if (kind == Kind::Buddy || kind == Kind::Requested) setCursor(Qt::ArrowCursor);
}

QString ProfileStudyBuddyButton::text() const {
  switch (kind_) {
    case Kind::Buddy:
      return QStringLiteral("Study Buddy");
    case Kind::Requested:
      return QStringLiteral("Requested");
    default:
      return QStringLiteral("Add Study Buddy");
  }
}

QSize ProfileStudyBuddyButton::sizeHint() const {
  const QFontMetrics fm(ui::uiFont(14, 600));
  const bool add = kind_ == Kind::Add || kind_ == Kind::AddDimmed;
  // 16 px on each side of the text, and 22 more for the add-person mark.
  return {fm.horizontalAdvance(text()) + 32 + (add ? 22 : 0), 40};
}

// Buddy and Requested swallow the release, so it emits no click. AddDimmed passes it on: it looks
// faded but still emits clicked.
void ProfileStudyBuddyButton::mouseReleaseEvent(QMouseEvent* event) {
  if (kind_ == Kind::Buddy || kind_ == Kind::Requested) return;  // plain labels
  Tappable::mouseReleaseEvent(event);
}

void ProfileStudyBuddyButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool add = kind_ == Kind::Add || kind_ == Kind::AddDimmed;
  QColor fill = withAlpha(Qt::white, 0.10), fg = Qt::white;
  if (kind_ == Kind::Add) fill = accent_;
  if (kind_ == Kind::AddDimmed) fg = withAlpha(Qt::white, 0.54);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  const QFont font = ui::uiFont(14, 600);
  const QFontMetricsF fm(font);
  const double textW = fm.horizontalAdvance(text());
  // Centres mark and text as one group. With a width of 174 and a text of 120, the mark starts at
  // 16 and the text at 38.
  double x = (width() - textW - (add ? 22 : 0)) / 2.0;
  if (add) {
    // An add-person mark: a head, shoulders and a plus.
    const QPointF c(x + 7, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(fg);
    p.drawEllipse(c + QPointF(-1, -3.5), 3, 3);
    // Qt counts these angles in sixteenths of a degree, so this is the upper half of the ellipse:
    // the shoulders.
    p.drawPie(QRectF(c.x() - 7, c.y() + 1, 12, 10), 0, 180 * 16);
    p.setPen(QPen(fg, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(7, -3), c + QPointF(7, 3));
    p.drawLine(c + QPointF(4, 0), c + QPointF(10, 0));
    x += 22;
  }
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QRectF(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- bio ----

ProfileBioCard::ProfileBioCard(const QString& bio, bool ownProfile, const QColor& accent, QWidget* parent)
    : Card(withAlpha(Qt::white, 0.06), withAlpha(Qt::white, 0.10), 16, parent) {
  setObjectName(QStringLiteral("profileBioCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 10, 16);
  row->setSpacing(8);
  // An empty bio is replaced by a prompt that depends on whose profile it is, drawn fainter than a
  // real bio.
  const QString shown =
      !bio.isEmpty() ? bio : ownProfile ? QStringLiteral("Tap ✏️ to add a bio") : QStringLiteral("No bio yet.");
  text_ = new ui::TextBlock(shown, this);
  text_->setObjectName(QStringLiteral("profileBioText"));
  text_->setTextFont(ui::uiFont(14));
  text_->setLineHeight(1.5);
  text_->setColor(withAlpha(Qt::white, bio.isEmpty() ? 0.30 : 0.70));
  row->addWidget(text_, 1);
  // edit_ is created for the own profile only, so other code must not count on it for someone
  // else's.
  if (ownProfile) {
    edit_ = new EditButton(18, withAlpha(accent, 0.70), this);
    edit_->setObjectName(QStringLiteral("profileEditBio"));
    edit_->setToolTip(QStringLiteral("Edit bio"));
    connect(edit_, &Tappable::clicked, this, &ProfileBioCard::editRequested);
    row->addWidget(edit_, 0, Qt::AlignTop);
  }
}

// Returns the prompt when the bio is empty, so it is not a source for the text to edit.
QString ProfileBioCard::shownText() const { return text_->text(); }

// ---- studying now ----

LiveDot::LiveDot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("profileLiveDot"));
  setFixedSize(16, 16);
}

// Compares with the value last painted, not the one last set, so repeating a value already on
// screen costs no repaint.
void LiveDot::setPulse(double t) {
  t_ = t;
  if (t_ != painted_) update();
}

void LiveDot::paintEvent(QPaintEvent*) {
  painted_ = t_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double halo = 3 * t_ + 4;
  // The halo, blurred (sigma 3): a radial fade past its radius.
  QRadialGradient g(c, halo + 6);
  const QColor haloColor = withAlpha(palette::greenAccent, 0.5 * t_ + 0.3);
  g.setColorAt(0, haloColor);
  // The middle stop lies on the halo's own radius, at half strength. As t_ goes from 0 to 1 that
  // radius grows from 4 to 7 and the stop moves from 0.4 to about 0.54.
  g.setColorAt(halo / (halo + 6), withAlpha(haloColor, haloColor.alphaF() * 0.5));
  g.setColorAt(1, withAlpha(palette::greenAccent, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, halo + 6, halo + 6);
  p.setBrush(palette::greenAccent);
  p.drawEllipse(c, 5, 5);
}

StudyingNowCard::StudyingNowCard(qint64 secondsElapsed, const QColor& accent, QWidget* parent)
    : Card(withAlpha(accent, 0.08), withAlpha(accent, 0.25), 16, parent) {
  setObjectName(QStringLiteral("studyingNowCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(0);
  dot_ = new LiveDot(this);
  row->addWidget(dot_);
  row->addSpacing(12);
  auto* label = plainLabel(QStringLiteral("Studying now"), 12, 600, palette::greenAccent, this);
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  label->setFont(f);
  row->addWidget(label, 1);
  // The clock text is written once, and no member keeps the label, so a later change has to find
  // it by object name or build a new card.
  auto* time = plainLabel(formatStudyingClock(secondsElapsed), 16, 700, accent, this);
  time->setObjectName(QStringLiteral("studyingNowTime"));
  row->addWidget(time);
}

// ---- room buttons ----

ProfileGradientButton::ProfileGradientButton(const QString& label, bool filled, const ProfileColors& colors,
                                             QWidget* parent)
    : Tappable(parent), label_(label), filled_(filled), colors_(colors) {
  setAccessibleName(label);
}

QSize ProfileGradientButton::sizeHint() const {
  const QFontMetrics fm(ui::uiFont(14, 700));
  // Icon and gap take 22 of the 60, leaving 19 px on each side. A label of 100 gives 160, and
  // paintEvent then gets x = (160 - 122) / 2 = 19.
  return {fm.horizontalAdvance(label_) + 60, fm.height() + 28};
}

void ProfileGradientButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fg;
  // Both branches only choose pen, brush and text colour; the shared drawRoundedRect below paints
  // the shape with them. The shadow has to come before it, to lie underneath.
  if (filled_) {
    ui::drawBoxShadow(p, r, 14, withAlpha(colors_.secondary, 0.30), 12);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::diagonalGradient(r, ui::evenStops({colors_.accent, colors_.secondary})));
    fg = withAlpha(Qt::black, 0.87);
  } else {
    p.setPen(QPen(withAlpha(colors_.accent, 0.40), 1));
    p.setBrush(withAlpha(Qt::white, 0.06));
    fg = colors_.accent;
  }
  p.drawRoundedRect(r, 14, 14);
  const QFont font = ui::uiFont(14, 700);
  const QFontMetricsF fm(font);
  const double w = fm.horizontalAdvance(label_) + 22;
  const double x = (width() - w) / 2;
  // The icon: a door (filled) or an eye (outlined), 16 px.
  p.setPen(QPen(fg, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QRectF icon(x, (height() - 16) / 2.0, 16, 16);
  if (filled_) {
    p.drawRect(icon.adjusted(3, 1, -3, -1));
    // The pen's round cap turns this single point into a dot, the door's handle.
    p.drawPoint(QPointF(icon.right() - 5.5, icon.center().y()));
  } else {
    p.drawEllipse(icon.center(), 7, 4);
    p.drawEllipse(icon.center(), 1.8, 1.8);
  }
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QRectF(x + 22, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

}  // namespace orv::profileui
