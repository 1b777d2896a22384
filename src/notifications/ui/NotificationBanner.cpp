/*
 * Shows notifier messages as a card inside a window. attach finds or creates the window's banner
 * and connects the notifier's bannerRequested signal to showNotification, which stores the texts,
 * positions the card and starts the hide timer. sizeHint and paintEvent measure the text
 * separately, so their widths, fonts and gaps must agree or text is cut off.
 */
#include "notifications/ui/NotificationBanner.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "common/Clock.h"
#include "notifications/ui/NotifyIcons.h"
#include "platform/notifications/Notifier.h"

namespace orv {

namespace {
// Pixels. The padding is used three times across: left of the icon, between icon and text, and
// right of the text.
constexpr int kWidth = 360;
constexpr int kBannerPad = 14;
constexpr int kBannerIcon = 22;
constexpr int kMargin = 16;

QFont titleFont() {
  QFont f;
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  return f;
}
QFont bodyFont() {
  QFont f;
  f.setPixelSize(13);
  return f;
}
// The height of 10000 only leaves room for wrapping; the result is the space the text really
// needs.
QRect textRect(const QFontMetrics& fm, int width, const QString& text) {
  return fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
}
}  // namespace

NotificationBanner::NotificationBanner(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("notificationBanner"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  hide();
  hideTimer_ = Clock::instance().createTimer(this);
  hideTimer_->setSingleShot(true);
  connect(hideTimer_.get(), &ClockTimer::timeout, this, &QWidget::hide);
  // Lets eventFilter see the window's resizes. window is used here without a check, so it must not
  // be null.
  window->installEventFilter(this);
}

NotificationBanner::~NotificationBanner() = default;

NotificationBanner* NotificationBanner::attach(QWidget* window, notify::Notifier& notifier) {
  // Found by the object name set in the constructor; renaming it in one place would create a
  // second banner.
  auto* banner = window->findChild<NotificationBanner*>(QStringLiteral("notificationBanner"), Qt::FindDirectChildrenOnly);
  if (!banner) banner = new NotificationBanner(window);
  // With banner as context object, the connection ends when the banner is destroyed.
  connect(&notifier, &notify::Notifier::bannerRequested, banner,
          [banner](int, const QString& title, const QString& body, const QString&) {
            banner->showNotification(title, body);
          });
  return banner;
}

void NotificationBanner::showNotification(const QString& title, const QString& body) {
  title_ = title;
  body_ = body;
  // Needs the new texts, because the height depends on them.
  place();
  show();
  raise();
  // A banner that is already visible at the same size would otherwise keep its old text.
  update();
  hideTimer_->start(kShowMs);
}

QSize NotificationBanner::sizeHint() const {
  // 360 - 42 - 22 leaves 296 pixels for text. A 17-pixel title without body gives 21, raised to
  // the icon's 22, so the card is 50 high.
  const int textWidth = kWidth - 3 * kBannerPad - kBannerIcon;
  const int h = textRect(QFontMetrics(titleFont()), textWidth, title_).height() + 4 +
                (body_.isEmpty() ? 0 : textRect(QFontMetrics(bodyFont()), textWidth, body_).height());
  return {kWidth, std::max(h, kBannerIcon) + 2 * kBannerPad};
}

void NotificationBanner::place() {
  if (!parentWidget()) return;
  const QSize s = sizeHint();
  // In a window 1000 wide the card starts at x = 624.
  setGeometry(parentWidget()->width() - s.width() - kMargin, kMargin, s.width(), s.height());
}

bool NotificationBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// The base handler is not called, so the click stays with the banner instead of passing to the
// window beneath.
void NotificationBanner::mousePressEvent(QMouseEvent*) {
  hideTimer_->stop();
  hide();
}

void NotificationBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards centres the 1-pixel border on whole pixels, inside the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor(255, 255, 255, 26), 1));
  p.setBrush(QColor(0x1E1E2E));
  p.drawRoundedRect(card, 14, 14);
  ui::paintNotifyGlyph(p, ui::NotifyGlyph::Bell, QRectF(kBannerPad, kBannerPad, kBannerIcon, kBannerIcon), QColor(0x4FC3F7));
  const int x = 2 * kBannerPad + kBannerIcon;
  const int textWidth = width() - x - kBannerPad;
  p.setPen(Qt::white);
  p.setFont(titleFont());
  const QRect t = textRect(p.fontMetrics(), textWidth, title_).translated(x, kBannerPad);
  p.drawText(QRect(x, kBannerPad, textWidth, t.height()), Qt::TextWordWrap, title_);
  if (!body_.isEmpty()) {
    p.setPen(QColor(255, 255, 255, 179));
    p.setFont(bodyFont());
    p.drawText(QRect(x, kBannerPad + t.height() + 4, textWidth, height()), Qt::TextWordWrap, body_);
  }
}

}  // namespace orv
