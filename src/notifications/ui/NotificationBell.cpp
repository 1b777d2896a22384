/*
 * Draws the bell button with its unread dot and opens the inbox on a click. The dot's state lives
 * in a NotificationBellModel owned by the button as a child; its changed signal only requests a
 * repaint, and paintEvent then reads showDot. The store, auth service and thread factory are kept
 * to build the inbox screen later.
 */
#include "notifications/ui/NotificationBell.h"

#include <QPainter>

#include "common/ui/Navigator.h"
#include "notifications/Inbox.h"
#include "notifications/ui/NotificationInboxScreen.h"
#include "notifications/ui/NotifyIcons.h"
#include "platform/auth/AuthService.h"

namespace orv {

NotificationBell::NotificationBell(cloud::DocumentStore* store, auth::AuthService* auth, QWidget* parent,
                                   SupportThreadScreenFactory threads)
    : QAbstractButton(parent), store_(store), auth_(auth), threads_(std::move(threads)), model_(new NotificationBellModel(store, auth, this)) {
  setObjectName(QStringLiteral("notificationBell"));
  setToolTip(QStringLiteral("Notifications"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  // update is overloaded, so the version without arguments has to be picked explicitly.
  connect(model_, &NotificationBellModel::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, &NotificationBell::openInbox);
}

NotificationBell::~NotificationBell() = default;

bool NotificationBell::showsDot() const { return model_->showDot(); }

void NotificationBell::openInbox() {
  // Without a Navigator around the button a click does nothing; otherwise each click builds a new
  // screen.
  if (auto* nav = Navigator::of(this))
    nav->push(new NotificationInboxScreen(store_, auth_, nullptr, threads_), QStringLiteral("NotificationInboxScreen"));
}

void NotificationBell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, isDown() ? 40 : 20));
    p.drawEllipse(rect());
  }
  const QRectF icon(QPointF(width() / 2.0 - 12, height() / 2.0 - 12), QSizeF(24, 24));
  ui::paintNotifyGlyph(p, ui::NotifyGlyph::Bell, icon, Qt::white);
  if (model_->showDot()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF5C7A));
    // The dot is 9 pixels wide and ends 10 pixels from the right edge; at a width of 48 it covers
    // 29 to 38, over the icon's upper right.
    p.drawEllipse(QRectF(width() - 10 - 9, 10, 9, 9));
  }
}

}  // namespace orv
