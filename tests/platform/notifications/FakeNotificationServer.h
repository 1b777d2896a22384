/*
 * Records the calls a notification client makes, so that a test can read them back from notifies
 * and closes in order of arrival. Requests are answered at once: ids come from a running counter,
 * a close is echoed as a signal, and the capabilities can be changed by the test beforehand.
 */
#pragma once
// A stand-in for the desktop's notification daemon, served on a private bus.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace orv::test {

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
    uint assignedId = 0;
  };
  std::vector<Call> notifies;
  std::vector<uint> closes;
  QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

 public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/, const QString& summary,
              const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int /*timeout*/) {
    // A nonzero replacesId is returned as it came and leaves the counter alone: two new
    // notifications get 1 and 2, and replacing 1 yields 1 again. Counting starts at 1 because 0
    // means "replaces nothing".
    const uint id = replacesId ? replacesId : ++lastId_;
    notifies.push_back({appName, replacesId, summary, body, hints, id});
    return id;
  }
  void CloseNotification(uint id) {
    closes.push_back(id);
    // Reason 3 is the interface's code for a notification closed by a CloseNotification call.
    Q_EMIT NotificationClosed(id, 3);
  }
  QStringList GetCapabilities() { return capabilities; }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    spec = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }

 Q_SIGNALS:
  void NotificationClosed(uint id, uint reason);

 private:
  uint lastId_ = 0;
};

}  // namespace orv::test
