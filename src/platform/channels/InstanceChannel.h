#pragma once
// One running instance per profile, reached over a Unix-domain socket that
// only the same user can open (served with a QSocketNotifier, so that a start
// loads no Qt Network). A second launch either forwards its command-line
// arguments (links) to the running instance, or delivers a native channel call
// (`orvane --toggle-timer`), and exits.
//
// Wire format: one JSON object per line each way.
//   {"kind":"launch","arguments":[...]}                       -> {"ok":true}
//   {"kind":"call","channel":C,"method":M,"arguments":A}      -> {"ok":true,"result":R}
// Anything else, or a line over 64 KiB, gets {"ok":false,"error":...}.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QLockFile;
class QSocketNotifier;

namespace orv::channels {

// The socket name of the profile whose data lives in profileDataDir.
QString instanceServerName(const QString& profileDataDir);

// Held by the running instance of a profile for its whole life (a lock file in
// the profile's data folder; a lock left by a crashed process is taken over).
class InstanceLock {
 public:
  explicit InstanceLock(const QString& profileDataDir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool tryAcquire();
  bool isHeld() const { return held_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  bool held_ = false;
};

class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens on name (a path, or a name in the temp folder), replacing a socket
  // left behind by a process that died (call it while holding the profile's
  // InstanceLock). False when it cannot listen.
  bool listen(const QString& name);
  // The socket's path ("" when not listening).
  QString serverName() const;

 Q_SIGNALS:
  // A second launch forwarded its arguments (without the program name).
  void launchForwarded(const QStringList& arguments);

 private:
  class Connection;
  void close();
  void onNewConnection();
  QByteArray answer(const QByteArray& line);
  int fd_ = -1;
  QString path_;
  QSocketNotifier* notifier_ = nullptr;
};

enum class SendResult { Delivered, NoInstance, Failed };

// Client side, blocking (for the short-lived second process; needs a
// QCoreApplication and must not run on the thread of the server it talks to).
SendResult forwardLaunch(const QString& serverName, const QStringList& arguments, int timeoutMs = 3000);
SendResult sendChannelCall(const QString& serverName, const QString& channel, const QString& method,
                           const QVariant& arguments = {}, QVariant* result = nullptr, int timeoutMs = 3000);

}  // namespace orv::channels
