#pragma once
// Qt Network and Qt WebSockets (with the Kerberos libraries and libproxy they
// bring) are reached through a module of their own (orvane_net, next to the
// executable), opened the first time a connection is made: a start on the
// embedded back end loads none of them. Only Qt Core types cross: the
// module's side is modules/net/NetModule.cpp.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace orv::net {

// One WebSocket carrying binary messages. The events are called on the thread
// that made it, from its event loop.
class WebSocketLink {
 public:
  struct Events {
    std::function<void()> connected;
    std::function<void()> disconnected;
    std::function<void()> error;  // see isConnected() for whether it is still up
    std::function<void(const QByteArray&)> binaryMessage;
  };
  virtual ~WebSocketLink() = default;
  // Replaces the events ({}: none, as before destroying the link's owner).
  virtual void setEvents(Events events) = 0;
  virtual void open(const QUrl& url) = 0;
  virtual void abort() = 0;
  virtual void sendBinaryMessage(const QByteArray& frame) = 0;
  virtual void flush() = 0;
  virtual bool isConnected() const = 0;
  virtual QString errorString() const = 0;
  virtual void setMaxAllowedIncomingMessageSize(quint64 bytes) = 0;
  // Trusts the PEM certificates in pem beside the system's (for wss://).
  virtual void trust(const QByteArray& pem) = 0;
};

// An HTTP POST's outcome: the status (0 with error when no reply came) and the body.
struct HttpReply {
  int status = 0;
  QByteArray body;
  QString error;
};

// The module's functions, looked up as kNetModuleSymbol.
struct NetModuleApi {
  std::unique_ptr<WebSocketLink> (*makeWebSocket)();
  // How many PEM certificates pem holds.
  int (*countPemCertificates)(const QByteArray& pem);
  // Posts body (application/json) with the "Authorization" header; done is
  // called once, from the event loop. The function returned aborts the
  // request (done then gets the abort's error); it may be called after done.
  std::function<void()> (*post)(const QUrl& url, const QByteArray& body, const QByteArray& authorization,
                                std::function<void(HttpReply)> done);
};
using NetModuleEntry = const NetModuleApi* (*)();
inline constexpr char kNetModuleSymbol[] = "orvaneNetModule";

// A program that links Qt Network itself (orvane-server) hands in the
// module's functions compiled into it, and no module is opened.
void useNetModule(const NetModuleApi* api);

// The module, opened on the first call (next to the executable, else where
// the build put it); null with problem set when it cannot be opened.
const NetModuleApi* netModule(QString* problem = nullptr);

}  // namespace orv::net
