/*
 * Asks the plan service for a text and checks the answer's shape step by step. generate() requires
 * a signed-in user, refreshes the token, then takes one of three routes: the server route if set,
 * else the local function if no address is configured, else an HTTP POST. Each route yields a
 * status and a body, which are read the same way afterwards. The two asynchronous routes are
 * bounded by a timer, and both suspend the coroutine on a small shared state that the answer or
 * the time-out completes.
 */
#include "platform/functions/StudyPlanClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <memory>
#include <optional>

#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "platform/net/NetModule.h"

namespace orv::functions {

namespace {
StudyPlanClient* g_client = nullptr;
// The server route's answer or the time-out, whichever comes first.
struct PlanRouteRace {
  // Set once by the first finish(); later ones change nothing.
  bool done = false;
  std::optional<StudyPlanClient::LocalReply> reply;
  std::optional<AppError> error;
  std::coroutine_handle<> waiter;
  // With no waiter yet, as when the route answers without suspending, only done is set, and
  // await_ready then skips the suspension.
  void finish() {
    if (std::exchange(done, true)) return;
    // Resumed from the event loop, never inside the signal that finished it.
    if (auto h = std::exchange(waiter, {}))
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
};
struct PlanRouteAwaiter {
  std::shared_ptr<PlanRouteRace> race;
  bool await_ready() const { return race->done; }
  void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
  void await_resume() const {}
};
// The parameters are taken by value so that they live in this coroutine's frame: after a time-out
// the route may still be running, and it needs its callable and race until it ends. Exceptions are
// stored in race, because generate() drops the returned task and nobody would see them.
QCoro::Task<void> planRunRoute(StudyPlanClient::ServerRoute route, QByteArray body, std::shared_ptr<PlanRouteRace> race) {
  try {
    race->reply = co_await route(body);
  } catch (const AppError& e) {
    race->error = e;
  } catch (const std::exception& e) {
    race->error = AppError(QString::fromUtf8(e.what()));
  }
  race->finish();
}

AppError unreachable(const QString& why) { return AppError(QStringLiteral("Failed to reach plan service: ") + why); }
}  // namespace

StudyPlanClient::StudyPlanClient(QString url, auth::AuthService* auth, QObject* parent)
    : StudyPlanClient(std::move(url), auth, LocalRoute(), parent) {}

StudyPlanClient::StudyPlanClient(QString url, auth::AuthService* auth, LocalRoute local, QObject* parent)
    : QObject(parent), url_(std::move(url)), auth_(auth), local_(std::move(local)) {}

// Leaves the address and the local route empty; generate() looks at serverRoute_ first.
StudyPlanClient::StudyPlanClient(auth::AuthService* auth, ServerRoute route, QObject* parent)
    : QObject(parent), auth_(auth), serverRoute_(std::move(route)) {}

StudyPlanClient::~StudyPlanClient() = default;

QCoro::Task<StudyPlanClient::LocalReply> StudyPlanClient::post(QString address, QByteArray body, QByteArray authorization) {
  const QUrl url(address.trimmed());
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
    throw AppError(QStringLiteral("the configured address \"%1\" is not an HTTP(S) URL").arg(address));
  QString problem;
  const net::NetModuleApi* network = net::netModule(&problem);
  if (!network) throw AppError(problem);

  // The request's outcome; this call waits for it (the module answers from the event loop).
  struct PostWait {
    std::optional<net::HttpReply> reply;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
  };
  // Holds the wait by plain pointer (the frame's shared_ptr keeps it): g++ 12
  // destroys a co_await operand's temporary twice, which would release a
  // shared_ptr held in it one time too many.
  struct PostAwaiter {
    PostWait* wait;
    bool await_ready() const { return wait->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
    void await_resume() const {}
  };
  auto wait = std::make_shared<PostWait>();
  const std::function<void()> abort = network->post(url, body, authorization, [wait](net::HttpReply r) {
    // Stored before the resume, which runs the rest of post() right here. The exchange clears the
    // handle, so it cannot be resumed twice.
    wait->reply = std::move(r);
    if (auto h = std::exchange(wait->waiter, {})) h.resume();
  });
  auto timer = Clock::instance().createTimer();
  timer->setSingleShot(true);
  // The abort is queued: aborting finishes the reply, which resumes this call
  // and destroys the timer, and that must not happen while the timer is still
  // emitting its timeout.
  connect(timer.get(), &ClockTimer::timeout, timer.get(), [wait, abort] {
    // On this thread's event loop, after the timeout has been emitted.
    QTimer::singleShot(0, [wait, abort] {
      // The reply may have arrived between the timeout and this queued step; it then counts.
      if (wait->reply) return;
      // Set before abort(), since aborting resumes post(), which reads the flag.
      wait->timedOut = true;
      abort();
    });
  });
  timer->start(kTimeoutMs);
  co_await PostAwaiter{wait.get()};
  timer->stop();

  // Comes first, because an aborted request leaves a reply as well, and its error would hide the
  // real cause.
  if (wait->timedOut) throw AppError(QStringLiteral("no reply within 120 seconds"));
  // Status 0 means that no HTTP answer came. Others, such as 500, go back to generate(), which
  // reads the service's message from the body.
  if (!wait->reply->status) throw AppError(wait->reply->error);
  co_return LocalReply{wait->reply->status, wait->reply->body};
}

StudyPlanClient* StudyPlanClient::instance() { return g_client; }
void StudyPlanClient::setInstance(StudyPlanClient* client) { g_client = client; }

QCoro::Task<QString> StudyPlanClient::generate(QString prompt) {
  // Applies to every route, also to the server route, which is not handed the token.
  if (!auth_ || !auth_->currentUser()) throw AppError(QStringLiteral("You must be signed in to generate a plan."));
  const auth::IdTokenResult token = co_await auth_->getIdTokenResult(true);

  const QByteArray authorization = "Bearer " + token.token.toUtf8();
  const QByteArray body =
      QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("prompt"), prompt}}}})
          .toJson(QJsonDocument::Compact);

  LocalReply reply;
  if (serverRoute_) {
    // The server bounds its own call of the function; this bounds the whole
    // round trip, should the server never answer.
    auto race = std::make_shared<PlanRouteRace>();
    auto timer = Clock::instance().createTimer();
    timer->setSingleShot(true);
    connect(timer.get(), &ClockTimer::timeout, timer.get(), [race] {
      // Keeps a late timeout from putting an error over an answer that is already in but whose
      // resume is still queued.
      if (race->done) return;
      race->error = AppError(QStringLiteral("no reply within 120 seconds"));
      race->finish();
    });
    timer->start(kTimeoutMs);
    // The task starts at once and runs on by itself; its outcome comes back through race.
    planRunRoute(serverRoute_, body, race);
    // A named variable rather than a temporary in the co_await, because it holds a shared_ptr (see
    // PostAwaiter).
    PlanRouteAwaiter awaiter{race};
    co_await awaiter;
    timer->stop();
    // Checked before reply: after a time-out the route may still have stored an answer, and the
    // time-out wins. Without an error, finish() was reached with reply set.
    if (race->error) throw unreachable(race->error->text());
    reply = *race->reply;
  } else if (url_.trimmed().isEmpty() && local_) {
    // Runs synchronously, so no timer guards it.
    reply = local_(body, authorization);
  } else {
    if (url_.trimmed().isEmpty())
      throw unreachable(QStringLiteral("no address is configured (set studyPlanUrl in orvane.conf)"));
    try {
      reply = co_await post(url_, body, authorization);
    } catch (const AppError& e) {
      throw unreachable(e.text());
    }
  }
  const int status = reply.status;
  const QByteArray data = reply.body;
  // A body of {"error": {"message": "Busy"}} gives "Failed to generate plan: Busy"; if there is no
  // such text, a status of 503 gives "HTTP 503".
  if (status != 200) {
    QString message = QStringLiteral("HTTP %1").arg(status);
    const QJsonObject error = QJsonDocument::fromJson(data).object().value(QStringLiteral("error")).toObject();
    const QJsonValue m = error.value(QStringLiteral("message"));
    if (m.isString()) message = m.toString();
    throw AppError(QStringLiteral("Failed to generate plan: ") + message);
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
  if (!doc.isObject())
    throw AppError(QStringLiteral("The plan service's reply is not a JSON object: ") +
                   (parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("wrong type")));
  const QJsonValue result = doc.object().value(QStringLiteral("result"));
  // A missing "result" is accepted and leads to an empty plan, but null is rejected, since it is
  // neither undefined nor an object. The same holds for "text" below.
  if (!result.isUndefined() && !result.isObject())
    throw AppError(QStringLiteral("The plan service's reply has a \"result\" that is not an object."));
  const QJsonValue text = result.toObject().value(QStringLiteral("text"));
  if (!text.isUndefined() && !text.isString())
    throw AppError(QStringLiteral("The plan service's reply has a \"text\" that is not a text."));
  co_return text.toString().trimmed();
}

}  // namespace orv::functions
