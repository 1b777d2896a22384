/*
 * Paints the small pieces that the progression screens share and supplies helpers for animation,
 * rebuilding and teardown. The animated widgets follow one pattern: a timer or a ping-pong
 * animation changes plain fields and asks for a repaint, and paintEvent draws from those fields
 * without changing them. The confetti keeps its own particle list and stops its timer once the
 * last particle has gone, while the claim pill pulses for as long as it lives. A screen that
 * rebuilds itself uses scheduleOnce to merge requests and retireWidget to drop the old parts.
 */
#include "progression/ui/ProgressionWidgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

#include "common/Clock.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

// ---------------------------------------------------------------------------
// ConfettiBurst

ConfettiBurst::ConfettiBurst(QWidget* parent, Options options) : QWidget(parent), options_(std::move(options)) {
  // The burst covers its whole parent, so without this it would swallow the clicks meant for the
  // widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // emitParticles picks a random index into this list, so it must not stay empty.
  if (options_.colors.empty()) options_.colors = {QColor(0xFFFFD740), Qt::white, QColor(0xFF64FFDA), QColor(0xFFFF4081)};
  frames_ = new QTimer(this);
  frames_->setInterval(16);
  connect(frames_, &QTimer::timeout, this, &ConfettiBurst::frame);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  raise();
}

// Returning false lets the parent handle its own resize as well. The parent's rect already holds
// the new size when the event arrives.
bool ConfettiBurst::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

// Can be called again during a burst: the emission period starts over and the particles still in
// flight are kept.
void ConfettiBurst::play() {
  startedMs_ = Clock::instance().nowMs();
  emitParticles();  // an explosive burst starts with one emission
  raise();
  show();
  frames_->start();
}

bool ConfettiBurst::isPlaying() const { return frames_->isActive(); }

void ConfettiBurst::emitParticles() {
  auto* rng = QRandomGenerator::global();
  const QPointF centre = rect().center();
  for (int i = 0; i < options_.particlesPerEmission; ++i) {
    Particle p;
    // A random direction with a random length gives the velocity in pixels per frame, so particles
    // leave the centre on all sides.
    const double angle = rng->bounded(2 * M_PI);
    const double force = options_.minForce + rng->bounded(options_.maxForce - options_.minForce);
    p.pos = centre;
    p.vel = QPointF(std::cos(angle) * force, std::sin(angle) * force);
    // Halving gives pieces 10 to 15 px long and 5 to 7.5 px thick.
    p.size = QSizeF(20 + rng->bounded(10.0), 10 + rng->bounded(5.0)) * 0.5;
    p.color = options_.colors[size_t(rng->bounded(int(options_.colors.size())))];
    p.angle = rng->bounded(360.0);
    // Between -10 and 10 degrees per frame, so pieces turn both ways.
    p.spin = rng->bounded(20.0) - 10;
    particles_.push_back(p);
  }
}

void ConfettiBurst::frame() {
  // With the default options about 94 frames fit into 1500 ms, and a chance of 0.04 each gives
  // three or four more emissions on average after the first.
  const bool emitting = Clock::instance().nowMs() - startedMs_ < options_.durationMs;
  if (emitting && QRandomGenerator::global()->generateDouble() < options_.emissionFrequency) emitParticles();
  // The margin is widest at the top because a particle thrown above the widget can still fall back
  // into view. One that leaves these bounds is dropped for good.
  const QRectF bounds = QRectF(rect()).adjusted(-60, -200, 60, 60);
  std::vector<Particle> alive;
  alive.reserve(particles_.size());
  for (Particle p : particles_) {
    // Motion advances per frame, not by elapsed time. With the defaults the speed shrinks by 5%
    // and then gains 1 px downwards, so a fall levels off near 20 px per frame (20 * 0.95 + 1 =
    // 20) and every particle ends up outside the bounds.
    p.vel *= (1 - options_.drag);
    p.vel.ry() += options_.gravity * 4;
    p.pos += p.vel;
    p.angle += p.spin;
    if (bounds.contains(p.pos)) alive.push_back(p);
  }
  particles_ = std::move(alive);
  // Both conditions are needed: the list can be empty while emissions are still due, and particles
  // outlast the emission period.
  if (!emitting && particles_.empty()) {
    frames_->stop();
    hide();
  }
  update();
}

void ConfettiBurst::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const Particle& c : particles_) {
    p.save();
    // Moving the origin to the particle first makes the piece rotate about its own centre.
    p.translate(c.pos);
    p.rotate(c.angle);
    p.setBrush(c.color);
    p.drawRect(QRectF(-c.size.width() / 2, -c.size.height() / 2, c.size.width(), c.size.height()));
    p.restore();
  }
}

// ---------------------------------------------------------------------------
// ClaimPill

ClaimPill::ClaimPill(Look look, const QColor& color, QWidget* parent) : QWidget(parent), look_(look), color_(color) {
  setCursor(Qt::PointingHandCursor);
  // One animation drives both effects: pulse_ swings between 0 and 1 for the glow, while spin_
  // only grows, so the busy arc keeps turning one way when the pulse reverses.
  anim_ = pingPongAnimation(this, 1400, [this](double v) {
    pulse_ = v;
    spin_ += 0.2;
    update();
  });
  anim_->start();
  setObjectName(QStringLiteral("claimButton"));
}

void ClaimPill::setLocked(bool locked) {
  locked_ = locked;
  setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

void ClaimPill::setBusy(bool busy) {
  busy_ = busy;
  update();
}

QSize ClaimPill::sizeHint() const { return look_ == Look::Tier ? QSize(92, 32) : QSize(72, 30); }

// Only the lock suppresses the signal. busy_ affects the drawing alone, so a handler has to allow
// for presses during a claim.
void ClaimPill::click() {
  if (!locked_) Q_EMIT pressed();
}

void ClaimPill::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the pill cancels the press, as with an ordinary button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void ClaimPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room inside the widget for the glow, which would otherwise be cut off at the
  // edge.
  const QRectF r = QRectF(rect()).adjusted(6, 4, -6, -4);
  QColor glow = look_ == Look::Profile ? QColor(0xFFFFD740) : color_;
  const double glowAlpha = look_ == Look::Profile ? 0.25 + 0.25 * pulse_ : 0.25 + 0.3 * pulse_;
  if (locked_) {
    // The painter keeps this opacity, so the mark and the text drawn later are dimmed too.
    p.setOpacity(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawPath(roundedRect(r, 10));
  } else {
    glow.setAlphaF(glowAlpha);
    drawBoxShadow(p, r, 10, glow, 12);
    QGradientStops stops;
    if (look_ == Look::Tier) {
      QColor end = color_;
      end.setAlphaF(0.8);
      stops = evenStops({color_, end});
    } else if (look_ == Look::Profile) {
      stops = evenStops({QColor(0xFFFFD54F), QColor(0xFFFFAB00)});
    } else {
      stops = evenStops({QColor(0xFFFFE082), QColor(0xFFFFC400)});
    }
    p.setPen(Qt::NoPen);
    p.setBrush(horizontalGradient(r, stops));
    p.drawPath(roundedRect(r, 10));
  }
  const QColor ink = locked_ ? QColor(255, 255, 255, 138) : QColor(Qt::black);
  QFont f = look_ == Look::Tier ? outfit(12, 800, 0.8) : uiFont(look_ == Look::Profile ? 11 : 11, 800, 0.8);
  p.setFont(f);
  const QFontMetricsF fm(f);
  const QString label = QStringLiteral("CLAIM");
  const bool icon = look_ == Look::Tier;
  const double iconW = icon ? 12 + 6 : 0;
  // Width of what gets centred. The Tier look has 18 px of mark and gap plus the text, so a 50 px
  // text makes 68 and starts 34 px left of the middle. The other looks show just the 14 px spinner
  // when busy.
  const double total = (busy_ && !icon) ? 14 : iconW + fm.horizontalAdvance(label);
  double x = r.center().x() - total / 2;
  const QRectF mark(x, r.center().y() - 6, 12, 12);
  if (busy_) {
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF s = icon ? mark : QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14);
    // Qt counts arc angles in sixteenths of a degree and positive means anticlockwise, hence the
    // minus. spin_ is in radians, about 57 degrees each, so a step of 0.2 turns the arc by roughly
    // 11 degrees.
    p.drawArc(s, int(-spin_ * 16 * 57), 270 * 16);
    // Without a mark the spinner replaces the text; in the Tier look it takes the place of the
    // mark and the text stays.
    if (!icon) return;
  } else if (icon) {
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    if (locked_) {  // a padlock
      p.drawRoundedRect(QRectF(mark.left() + 1, mark.top() + 5, 10, 7), 1.5, 1.5);
      p.drawArc(QRectF(mark.left() + 3, mark.top() + 0.5, 6, 9), 0, 180 * 16);
    } else {  // a gift-like star burst
      const QPointF c = mark.center();
      // Each line runs through the centre, so four of them 45 degrees apart make eight rays.
      for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a) * 5.5, std::sin(a) * 5.5), c - QPointF(std::cos(a) * 5.5, std::sin(a) * 5.5));
      }
    }
  }
  p.setPen(ink);
  p.drawText(QRectF(x + iconW, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

// ---------------------------------------------------------------------------
// AssetPicture

AssetPicture::AssetPicture(const QString& asset, int size, QWidget* parent)
    : QWidget(parent), image_(loadAssetImage(asset)), size_(size) {
  setFixedSize(size, size);
}

void AssetPicture::setGreyed(bool greyed, double opacity) {
  greyed_ = greyed;
  if (greyed) {
    opacity_ = opacity;
    // The grey copy is made on first use and kept, which works because image_ never changes after
    // construction.
    if (grey_.isNull() && !image_.isNull()) {
      // ARGB32 stores colours not multiplied by alpha and one QRgb per pixel. The loop relies on
      // both: it reads true colours and writes the alpha back unchanged.
      grey_ = image_.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < grey_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey_.scanLine(y));
        for (int x = 0; x < grey_.width(); ++x) {
          const int g = qGray(line[x]);
          line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
      }
    }
  }
  update();
}

void AssetPicture::setOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

void AssetPicture::setFallback(std::function<void(QPainter&, const QRectF&)> paint) { fallback_ = std::move(paint); }

void AssetPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Returns before the opacity is applied, so a fallback paints at full strength even when greyed.
  if (image_.isNull()) {
    if (fallback_) fallback_(p, box);
    return;
  }
  const QImage& img = greyed_ && !grey_.isNull() ? grey_ : image_;
  // Fits the whole picture without distortion: 200 x 100 in a 56 px box becomes 56 x 28, centred.
  QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
  p.setOpacity(opacity_);
  p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), img);
}

// ---------------------------------------------------------------------------
// ProgressLine

ProgressLine::ProgressLine(double value, const QColor& fill, int height, QWidget* parent)
    : QWidget(parent), value_(std::clamp(value, 0.0, 1.0)), fill_(fill), height_(height) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF r(rect());
  p.setBrush(QColor(255, 255, 255, 20));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  if (value_ <= 0) return;
  p.setBrush(fill_);
  // The fill is at least as wide as it is high so that its ends stay round: 1% of a 200 px bar
  // would be 2 px, but a 6 px high bar draws 6.
  p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * value_), r.height()), r.height() / 2,
                    r.height() / 2);
}

// ---------------------------------------------------------------------------

QWidget* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                   Qt::Alignment alignment, bool elide) {
  auto* block = new TextBlock(text, parent);
  block->setTextFont(font);
  block->setColor(color);
  block->setAlignment(alignment);
  block->setElide(elide);
  return block;
}

QVariantAnimation* pingPongAnimation(QObject* parent, int durationMs, std::function<void(double)> onValue) {
  auto* anim = new QVariantAnimation(parent);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(durationMs);
  QObject::connect(anim, &QVariantAnimation::valueChanged, parent,
                   [onValue = std::move(onValue)](const QVariant& v) { onValue(v.toDouble()); });
  // Started again from the end in the other direction, the animation runs back from 1 to 0, and so
  // on without end. Calling stop() does not emit finished, so a stopped animation stays stopped.
  QObject::connect(anim, &QVariantAnimation::finished, parent, [anim] {
    anim->setDirection(anim->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                        : QAbstractAnimation::Forward);
    anim->start();
  });
  return anim;
}

// The flag is held by reference and must live as long as owner; a member of owner fits, since the
// timer drops the call when owner is destroyed.
void scheduleOnce(QObject* owner, bool& queued, std::function<void()> rebuild) {
  if (queued) return;
  queued = true;
  QTimer::singleShot(0, owner, [&queued, rebuild = std::move(rebuild)] {
    // Cleared before rebuild runs, so a request made during the rebuild queues another one instead
    // of being lost.
    queued = false;
    rebuild();
  });
}

QScrollArea* transparentScroll(QWidget* parent, const QString& name, QWidget* content) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The style rule below selects the content by this name, so its child widgets keep their own
  // backgrounds.
  content->setObjectName(name + QStringLiteral("Content"));
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #%1 { background: transparent; }").arg(content->objectName()));
  // The scroll area takes ownership of content.
  scroll->setWidget(content);
  return scroll;
}

void retireWidget(QWidget* widget) {
  if (!widget) return;
  markDisposed(widget);
  // Hidden before it loses its parent, because a widget without a parent counts as a window of its
  // own.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QFont outfit(double size, int weight, double spacing) {
  return familyFont(QStringLiteral("Outfit"), size, weight, spacing);
}

}  // namespace orv::ui
