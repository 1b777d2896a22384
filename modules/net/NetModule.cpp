// The module orvane_net: Qt Network and Qt WebSockets behind the interface of
// src/platform/net/NetModule.h.
#include "platform/net/NetModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebSocket>

namespace {

using orv::net::HttpReply;
using orv::net::WebSocketLink;

// Connects a QWebSocket's signals to the callbacks held in events_. The connections are made once,
// in the constructor, and look events_ up when a signal fires, so setEvents can swap the callbacks
// at any time without reconnecting. An unset callback is skipped.
class QtWebSocketLink final : public WebSocketLink {
 public:
  QtWebSocketLink() {
    // Each event is copied before it runs: it may replace the events or destroy this link.
    QObject::connect(&socket_, &QWebSocket::connected, &socket_, [this] {
      if (auto f = events_.connected) f();
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, &socket_, [this] {
      if (auto f = events_.disconnected) f();
    });
    QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket_,
                     [this](QAbstractSocket::SocketError) {
                       if (auto f = events_.error) f();
                     });
    QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, &socket_, [this](const QByteArray& frame) {
      if (auto f = events_.binaryMessage) f(frame);
    });
  }
  void setEvents(Events events) override { events_ = std::move(events); }
  void open(const QUrl& url) override { socket_.open(url); }
  void abort() override { socket_.abort(); }
  void sendBinaryMessage(const QByteArray& frame) override { socket_.sendBinaryMessage(frame); }
  void flush() override { socket_.flush(); }
  bool isConnected() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
  QString errorString() const override { return socket_.errorString(); }
  void setMaxAllowedIncomingMessageSize(quint64 bytes) override { socket_.setMaxAllowedIncomingMessageSize(bytes); }
  // Adds the certificates found in pem to the accepted authorities. Call it before open, since the
  // configuration counts for the connection made afterwards. If pem holds no certificate, the
  // socket keeps the configuration it had.
  void trust(const QByteArray& pem) override {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty()) return;
    // Verification stays on; a server's certificate must still match its address.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the system's authorities are joined in;
    // without them, servers with publicly issued certificates would be refused.
    ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    socket_.setSslConfiguration(ssl);
  }

 private:
  // Declared before socket_ so that it is destroyed after it: a signal sent while the socket goes
  // down still finds valid callbacks.
  Events events_;
  QWebSocket socket_;
};

std::unique_ptr<WebSocketLink> makeWebSocket() { return std::make_unique<QtWebSocketLink>(); }

int countPemCertificates(const QByteArray& pem) { return int(QSslCertificate::fromData(pem, QSsl::Pem).size()); }

std::function<void()> post(const QUrl& url, const QByteArray& body, const QByteArray& authorization,
                           std::function<void(HttpReply)> done) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Authorization", authorization);
  // The manager lives for this request only (it owns the reply); both go from
  // the event loop, since an abort finishes the reply inside its own abort().
  auto* nam = new QNetworkAccessManager;
  QNetworkReply* reply = nam->post(request, body);
  QObject::connect(reply, &QNetworkReply::finished, nam, [nam, reply, done = std::move(done)] {
    HttpReply r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status counts as an answer, so a 404 gives status 404 and its body with error left
    // empty. The error text is set only when no status arrived, as with a failed connection.
    if (status.isValid()) {
      r.status = status.toInt();
      r.body = reply->readAll();
    } else {
      r.error = reply->errorString();
    }
    nam->deleteLater();
    done(std::move(r));
  });
  // The returned function cancels the request. Aborting still emits finished, so done runs for a
  // cancelled request too; once the reply is finished or deleted, calling it does nothing.
  return [guard = QPointer<QNetworkReply>(reply)] {
    if (guard && guard->isRunning()) guard->abort();
  };
}

const orv::net::NetModuleApi kApi{&makeWebSocket, &countPemCertificates, &post};

}  // namespace

extern "C" Q_DECL_EXPORT const orv::net::NetModuleApi* orvaneNetModule() { return &kApi; }
