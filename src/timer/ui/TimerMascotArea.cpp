// Stand-in until the mascot card is built: a soft disc that follows the pulse.
#include "timer/ui/TimerMascotArea.h"

#include <QPainter>

namespace orv {

TimerMascotArea::TimerMascotArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timerMascotArea"));
  setMinimumSize(220, 220);
}

void TimerMascotArea::setPulse(double pulse) {
  pulse_ = pulse;
  update();
}

void TimerMascotArea::setLastStopTime(const std::optional<QDateTime>& when) {
  lastStop_ = when;
  update();
}

void TimerMascotArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal r = qMin(width(), height()) * (0.32 + 0.02 * pulse_);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 24));
  p.drawEllipse(QRectF(rect()).center(), r, r);
}

}  // namespace orv
