/*
 * Stacks a painted mark, a title and a wrapping subtitle in one centred column. MarkView draws the
 * mark and keeps its accent, which setAccent passes on and which triggers a repaint; the labels do
 * not depend on it. Both labels show plain text, so markup in a caller's string appears as typed.
 */
#include "account/ui/AuthHeader.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "account/ui/AuthWidgets.h"
#include "common/ui/AppTheme.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"

namespace orv {

// The logo (88 × 88, rounded, glowing in the accent) or the account tile
// (72 × 72, tinted with the accent, holding a person icon).
class AuthHeader::MarkView : public QWidget {
 public:
  MarkView(Mark mark, QWidget* parent) : QWidget(parent), mark_(mark) {
    const int side = mark == Mark::Logo ? 88 : 72;
    // Leaves 20 px on every side of the box for the glow, whose blur is 20: the logo's widget is
    // 128 px wide, the tile's 112.
    setFixedSize(side + 40, side + 40);
    if (mark == Mark::Logo) logo_ = ui::loadAssetImage(QStringLiteral("assets/images/logo.png"), QSize(side, side));
  }
  void setAccent(const QColor& c) {
    accent_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = mark_ == Mark::Logo ? 88 : 72;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const qreal radius = mark_ == Mark::Logo ? 24 : 20;
    ui::drawBoxShadow(p, box, radius, ui::withAlpha(accent_, 0.35), 20);
    p.save();
    // Rounds the corners of the square image and of the flat fills.
    p.setClipPath(ui::roundedRect(box, radius));
    // A logo image that is null falls back to the tinted fill, without the tile's border and icon.
    if (mark_ == Mark::Logo && !logo_.isNull()) {
      p.drawImage(box, logo_);
    } else {
      p.fillRect(box, QColor(0x0E0E18));
      p.fillRect(box, ui::withAlpha(accent_, 0.14));
    }
    p.restore();
    if (mark_ == Mark::AccountTile) {
      p.setPen(QPen(ui::withAlpha(accent_, 0.35), 1));
      p.setBrush(Qt::NoBrush);
      // Moved in by half the pen width so the 1 px line stays inside the box.
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
      // 72 less 20 on each side leaves a 32 px icon.
      paintAuthIcon(p, AuthIcon::Person, box.adjusted(20, 20, -20, -20), accent_);
    }
  }

 private:
  Mark mark_;
  QColor accent_{0x60A5FA};
  QImage logo_;
};

AuthHeader::AuthHeader(Mark mark, const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  mark_ = new MarkView(mark, this);
  v->addWidget(mark_, 0, Qt::AlignHCenter);
  auto* t = new QLabel(title, this);
  t->setObjectName(QStringLiteral("authTitle"));
  t->setTextFormat(Qt::PlainText);
  t->setAlignment(Qt::AlignCenter);
  QFont tf;
  tf.setPixelSize(28);
  tf.setWeight(QFont::ExtraBold);
  t->setFont(tf);
  t->setStyleSheet(QStringLiteral("color: white;"));
  v->addWidget(t);
  auto* s = new QLabel(subtitle, this);
  s->setObjectName(QStringLiteral("authSubtitle"));
  s->setTextFormat(Qt::PlainText);
  s->setAlignment(Qt::AlignCenter);
  s->setWordWrap(true);
  QFont sf;
  sf.setPixelSize(14);
  s->setFont(sf);
  s->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
  v->addWidget(s);
}

void AuthHeader::setAccent(const QColor& accent) { mark_->setAccent(accent); }

}  // namespace orv
