#pragma once
// The HTTPS function generateStudyPlan: a POST of {"data": {"prompt": …}} with
// "Authorization: Bearer <ID token, freshly refreshed>" to the configured
// address; the reply is {"result": {"text": …}} or {"error": {"message": …}}.
// Request and reply together must finish within 120 s (timed by the Clock).
//
// Without an address the request goes to the local route when there is one:
// the embedded back end's own generateStudyPlan, which gets the same body and
// header and answers in the same shape. With a server route the request goes
// over the cloud connection, and orvane-server calls the function.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace orv::auth {
class AuthService;
}

namespace orv::functions {

class StudyPlanClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kTimeoutMs = 120 * 1000;

  struct LocalReply {
    int status = 200;
    QByteArray body;
  };
  // Serves one request: its JSON body and its "Authorization" header.
  using LocalRoute = std::function<LocalReply(const QByteArray& body, const QByteArray& authorization)>;

  // Sends the request body to the back end, which calls the function (with the
  // caller it verified) and answers with its reply; an AppError says why the
  // function could not be reached.
  using ServerRoute = std::function<QCoro::Task<LocalReply>(QByteArray body)>;

  // url: the function's HTTPS address (empty: the local route, or not
  // configured when there is none). auth is not owned.
  StudyPlanClient(QString url, auth::AuthService* auth, QObject* parent = nullptr);
  StudyPlanClient(QString url, auth::AuthService* auth, LocalRoute local, QObject* parent = nullptr);
  // A client whose requests go through the back end (orvane-server), which
  // holds the function's address.
  StudyPlanClient(auth::AuthService* auth, ServerRoute route, QObject* parent = nullptr);
  ~StudyPlanClient() override;

  // One POST of body with the "Authorization" header to address, bounded by
  // kTimeoutMs on the Clock. Throws AppError with the reason it got no reply.
  static QCoro::Task<LocalReply> post(QString address, QByteArray body, QByteArray authorization);

  // The app's client (set at start-up; tests make their own). Not owned.
  static StudyPlanClient* instance();
  static void setInstance(StudyPlanClient* client);

  // The reply's result text, trimmed. Fails with an AppError whose message is
  // "You must be signed in to generate a plan.", "Failed to reach plan
  // service: " + reason (no address configured, network failure, time-out),
  // or "Failed to generate plan: " + the service's message (or "HTTP " and the
  // status). A failure to fetch the ID token is passed on as it is.
  QCoro::Task<QString> generate(QString prompt);

  const QString& url() const { return url_; }

 private:
  QString url_;
  QPointer<auth::AuthService> auth_;
  LocalRoute local_;
  ServerRoute serverRoute_;
};

}  // namespace orv::functions
