/*
 * Holds back further Notify calls for an id while one is under way, and settles what was asked
 * meanwhile when the reply arrives. show() and close() act at once on an idle slot but only record
 * the wish on a busy one; the reply handler in send() then stores the service's id and carries out
 * the close or sends the queued content. An entry leaves slots_ through close() or the service's
 * NotificationClosed signal.
 */
#include "platform/notifications/DesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace orv::notify {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }
}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : Notifier(parent), bus_(bus) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::initialize() {
  // A missing session bus or notification service is not a failure: those
  // notifications become in-app banners.
  if (!bus_.isConnected()) return;
  // A later initialize() retries a connection that failed but leaves an established one alone.
  if (!signalConnected_) {
    signalConnected_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint)));
  }
  queryCapabilities();
}

void DesktopNotifier::queryCapabilities() {
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> reply = *w;
    // An error reply leaves bodyMarkup_ as it was; while that is unset, send() goes on escaping.
    if (reply.isValid()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    w->deleteLater();
  });
}

void DesktopNotifier::createChannel(const Channel& channel) { channels_.insert(channel.id); }

void DesktopNotifier::show(const Notification& n) {
  if (!bus_.isConnected()) {
    fallBack(n);
    return;
  }
  Slot& slot = slots_[n.id];
  // A show overrides a close still waiting: with a call under way, close(5) then show(5) ends with
  // the new content queued.
  slot.closeRequested = false;
  if (slot.inFlight) {
    // The service has not told us its id yet; send the newest content once it has.
    slot.queued = n;
    return;
  }
  send(n);
}

void DesktopNotifier::send(const Notification& n) {
  Slot& slot = slots_[n.id];
  slot.inFlight = true;
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvane"));
  hints.insert(QStringLiteral("x-orvane-channel"), n.channel.id);
  // Bodies may hold other users' text: never let a markup-rendering service
  // interpret it. Until the service said it renders no markup, escape.
  const QString body = bodyMarkup_.value_or(true) ? n.body.toHtmlEscaped() : n.body;
  QDBusMessage msg = call(QStringLiteral("Notify"));
  // The second argument names the notification to replace: the first show passes 0, and if the
  // service answers 42, the next show of that id passes 42.
  msg << QStringLiteral("Orvane") << slot.serverId << QString() << n.title << body << QStringList() << hints
      << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(msg), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, n](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<uint> reply = *w;
    // Looked up again by id, because inserts into slots_ since the call may have moved the slot.
    Slot& s = slots_[n.id];
    // Cleared first, because close() below would otherwise only set closeRequested again.
    s.inFlight = false;
    if (!reply.isValid()) {
      s.serverId = 0;
      s.queued.reset();
      if (!s.closeRequested) fallBack(n);
      s.closeRequested = false;
      return;
    }
    s.serverId = reply.value();
    Q_EMIT delivered(n.id, s.serverId);
    if (s.closeRequested) {
      s.closeRequested = false;
      s.queued.reset();
      close(n.id);
    } else if (s.queued) {
      // The queue is emptied before sending, or the next reply would send the same content again.
      // Of three quick shows, the first and third go out.
      Notification next = *std::exchange(s.queued, std::nullopt);
      send(next);
    }
  });
}

void DesktopNotifier::close(int id) {
  auto it = slots_.find(id);
  if (it == slots_.end()) return;
  if (it->inFlight) {
    it->closeRequested = true;
    it->queued.reset();
    return;
  }
  const uint serverId = it->serverId;
  slots_.erase(it);
  if (serverId == 0 || !bus_.isConnected()) return;
  QDBusMessage msg = call(QStringLiteral("CloseNotification"));
  msg << serverId;
  bus_.asyncCall(msg);
}

void DesktopNotifier::onNotificationClosed(uint serverId, uint /*reason*/) {
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    // A slot with a replacement under way still holds the old id; erasing it would lose the queued
    // content or close.
    if (it->serverId == serverId && !it->inFlight) {
      slots_.erase(it);
      return;
    }
  }
}

void DesktopNotifier::fallBack(const Notification& n) { Q_EMIT bannerRequested(n.id, n.title, n.body, n.channel.id); }

}  // namespace orv::notify
