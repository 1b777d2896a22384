/*
 * Keeps the screen on by asking the desktop's screensaver service for an inhibit and handing its
 * cookie back later. The wish (requested_), the call under way (pending_) and the cookie are kept
 * apart, because the reply arrives later through the event loop. Calls to enable() and disable()
 * may therefore overlap a request, and the reply handler settles the outcome.
 */
#include "platform/ScreenAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace orv {

namespace {
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

ScreenAwake::ScreenAwake(QObject* parent) : QObject(parent) {}

ScreenAwake& ScreenAwake::instance() {
  static ScreenAwake* awake = new ScreenAwake(nullptr);  // lives for the process
  return *awake;
}

void ScreenAwake::enable() {
  requested_ = true;
  // A second Inhibit would overwrite the first cookie, which could then no longer be released.
  if (cookie_ != 0 || pending_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("Inhibit"));
  msg << QStringLiteral("orvane") << QStringLiteral("Study session in progress");
  pending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    pending_ = false;
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;  // no screensaver service: silently nothing
    cookie_ = reply.value();
    if (!requested_) disable();  // released while the request was under way
  });
}

void ScreenAwake::disable() {
  requested_ = false;
  // While the request is still under way there is no cookie to release; the reply handler finds
  // requested_ false and calls this again.
  if (cookie_ == 0) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("UnInhibit"));
  msg << cookie_;
  cookie_ = 0;
  QDBusConnection::sessionBus().asyncCall(msg);
}

}  // namespace orv
