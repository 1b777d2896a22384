#pragma once
// The HTTPS function generateStudyPlan: a POST of {"data": {"prompt": …}} with
// "Authorization: Bearer <ID token, freshly refreshed>" to the configured
// address; the reply is {"result": {"text": …}} or {"error": {"message": …}}.
// Request and reply together must finish within 120 s (timed by the Clock).
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace orv::auth {
class AuthService;
}

namespace orv::functions {

class StudyPlanClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kTimeoutMs = 120 * 1000;

  // url: the function's HTTPS address (empty: not configured). auth is not owned.
  StudyPlanClient(QString url, auth::AuthService* auth, QObject* parent = nullptr);
  ~StudyPlanClient() override;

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
};

}  // namespace orv::functions
