#pragma once
// The desktop's local-notification facility: channels, showing a notification
// under a stable id (showing the same id again replaces it) and closing it.
// Implementations must not block the UI thread.
#include <QObject>
#include <QString>

namespace orv::notify {

enum class Importance { Default, High };

struct Channel {
  QString id;
  QString name;
  QString description;
  Importance importance = Importance::High;
  bool bigText = false;  // body shown in the expanded form
};

struct Notification {
  int id = 0;
  QString title;
  QString body;  // plain text; a notifier that renders markup escapes it
  Channel channel;
};

class Notifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Notifier() override = default;

  // Prepares the facility; throws when it cannot be used at all.
  virtual void initialize() = 0;
  // Registers a channel where the facility groups notifications by channel.
  virtual void createChannel(const Channel& channel) = 0;
  virtual void show(const Notification& notification) = 0;
  virtual void close(int id) = 0;

 Q_SIGNALS:
  // A notification that no desktop notification service accepted; the app
  // window shows it as an in-app banner instead.
  void bannerRequested(int id, const QString& title, const QString& body, const QString& channelId);
};

}  // namespace orv::notify
