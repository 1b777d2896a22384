/*
 * Tests point an HTTP client at url(), choose the answer with reply() or silence(), then inspect
 * requests. Bytes gather per socket until a whole request is in; it is recorded before any answer
 * is sent. Everything runs on Qt signals, so the event loop must turn.
 */
#pragma once
#include <QHash>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace orv::test {

// A one-reply-per-request HTTP server on 127.0.0.1 with a canned answer
// (or none at all), recording what it was sent.
class CannedServer : public QObject {
 public:
  struct Request {
    QByteArray method, path, body;
    QMap<QByteArray, QByteArray> headers;
  };
  CannedServer() {
    // Port 0 lets the system pick a free port, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/generateStudyPlan").arg(server_.serverPort()); }
  void reply(int status, QByteArray body) {
    status_ = status;
    body_ = std::move(body);
  }
  // Requests are still recorded; a later reply() with a nonzero status resumes answering.
  void silence() { status_ = 0; }
  std::vector<Request> requests;

 private:
  void onData(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    // Splitting at \n leaves a trailing \r, which trimmed() removes.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = r.headers.value("content-length").toLongLong();
    // Waits for the next readyRead while the body is incomplete. With headers ending at 35 and a
    // content-length of 2, 41 bytes are needed; without that header the length is 0.
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length);
    requests.push_back(r);
    if (status_ == 0) return;  // never answers
    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  int status_ = 200;
  QByteArray body_;
};

}  // namespace orv::test
