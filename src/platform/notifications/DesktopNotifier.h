#pragma once
// Notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous;
// when the bus is not connected or no service answers, the notification is
// handed to bannerRequested() so the window can show it itself.
#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <optional>

#include "platform/notifications/Notifier.h"

class QDBusMessage;

namespace orv::notify {

class DesktopNotifier final : public Notifier {
  Q_OBJECT
 public:
  explicit DesktopNotifier(QObject* parent = nullptr);
  // Talks to the service over the given connection (tests use a private bus).
  explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
  ~DesktopNotifier() override;

  void initialize() override;
  void createChannel(const Channel& channel) override;
  void show(const Notification& notification) override;
  void close(int id) override;

  // The service's id for one of our ids, 0 when none is showing (tests).
  uint serverId(int id) const { return slots_.value(id).serverId; }
  bool hasChannel(const QString& id) const { return channels_.contains(id); }
  // The service has told which body formats it takes (tests wait for it).
  bool capabilitiesKnown() const { return bodyMarkup_.has_value(); }

 Q_SIGNALS:
  // The service answered a Notify call (the notification is on screen).
  void delivered(int id, uint serverId);

 private Q_SLOTS:
  void onNotificationClosed(uint serverId, uint reason);

 private:
  void queryCapabilities();
  void fallBack(const Notification& n);

  // One slot per id of ours: the service's id once known, and what was asked
  // while a Notify call was still under way (a newer content, or a close).
  struct Slot {
    uint serverId = 0;
    bool inFlight = false;
    std::optional<Notification> queued;
    bool closeRequested = false;
  };
  void send(const Notification& n);

  QDBusConnection bus_;
  QHash<int, Slot> slots_;
  QSet<QString> channels_;
  std::optional<bool> bodyMarkup_;  // unknown until the service answers
  bool signalConnected_ = false;
};

}  // namespace orv::notify
