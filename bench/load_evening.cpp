// An exam-season evening against orvane-server processes on one PostgreSQL
// database. N simulated students, each signed in on its own connection and
// spread over the server processes, do what the app does while they study:
//   - every minute: the timer's session anchor and the day document, and for a
//     member of a room its seat (the room page's mirror);
//   - every 5 minutes: the day's, week's and month's leaderboard entries;
//   - 1 in 5 paired with a buddy: the buddy status every 15 s;
//   - 1 in 10 in a study room of up to 50 members, listening to its seats and
//     chat, and writing a chat message about every 5 minutes;
//   - a flash card saved about every 2 minutes (a review's rating).
// Every student listens to its own anchor and day document, members to their
// room's seats and chat, buddies to the buddy's status. Delivery latency is
// the time from a write (its own lastUpdated or timestamp field, epoch ms of
// this machine) to another student's listener seeing it.
//
//   pg_virtualenv build/bench/bench_load_evening --students 1000 --servers 2 --seconds 120
//
// The program starts the servers and its worker processes itself, on loopback
// only, and stops them when the time is up (or after --seconds plus a minute
// at most). Students are seeded by the back end (service key); their own
// writes go through the access rules with ID tokens minted with the servers'
// signing key (a key file of the run's own), as the account service would
// mint them after a sign-in.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <queue>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "BenchAwait.h"
#include "flashcards/FlashCard.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/cloud/NetworkDocumentStore.h"
#include "rooms/RoomChat.h"
#include "rooms/RoomRecords.h"

using namespace orv;
using namespace orv::cloud;

namespace {

// The same executable plays two roles: main sends a process started with --worker to runWorker and
// any other to runCoordinator. The coordinator starts the servers, writes the starting documents,
// launches copies of itself as workers, and samples CPU and memory while they run. Each worker's
// LoadWorker drives its students from one queue ordered by time, in which each action puts its own
// next turn back. Writes go out through track, and listeners turn timestamps newer than the last
// one seen into latency samples. A worker reports on a single RESULT line of standard output,
// which the coordinator merges into the final table.
constexpr int kRoomSize = 50;
constexpr qint64 kMinuteMs = 60'000;

// The writing and the receiving student may live in different worker processes, so latency needs a
// clock they share. A timer started in one process could not be compared with another's.
qint64 wallMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Raises the soft limit on open files to the hard limit, which needs no privilege. A failure is
// ignored and leaves the old limit in force.
void raiseFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// The evening's cast, the same in every process for the same N.
struct Cast {
  // Everything else about the cast is computed from this number, so processes given the same count
  // agree on rooms and buddies without exchanging lists.
  int students = 0;
  // Pads to five digits, so student 42 is student00042. The count is capped at 50,000, which keeps
  // every id the same length.
  QString uid(int i) const { return QStringLiteral("student%1").arg(i, 5, 10, QLatin1Char('0')); }
  bool inRoom(int i) const { return i % 10 == 0; }
  // Every tenth student is a member, so a full room spans 500 indexes: students 0 to 490 fill room
  // 0, and student 500 gives (500 / 10) / 50 = 1.
  int roomOf(int i) const { return (i / 10) / kRoomSize; }
  // The room of the last possible member, plus one. 500 students give (499 / 10) / 50 + 1 = 1 room
  // and 501 give 2, because student 500 opens the second.
  int rooms() const { return students == 0 ? 0 : ((students - 1) / 10) / kRoomSize + 1; }
  // Four base-36 digits after the prefix: room 0 is LD0000 and room 35 is LD000Z. Qt writes such
  // digits in lower case, hence toUpper.
  QString roomCode(int r) const { return QStringLiteral("LD%1").arg(r, 4, 36, QLatin1Char('0')).toUpper(); }
  // Students 1, 2 (mod 10) are buddies of each other: 1 in 5 paired.
  std::optional<int> buddyOf(int i) const {
    // The last student may have no partner: with 2 students, index 1 would point at 2, which does
    // not exist. The other direction needs no check, since i - 1 is below i.
    if (i % 10 == 1 && i + 1 < students) return i + 1;
    if (i % 10 == 2) return i - 1;
    return std::nullopt;
  }
};

QString todayKey() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// A card's record as the flash-card sync sends it: its JSON map as cloud values.
Value loadCloudValue(const flashcards::Map& j) {
  // Recurses through objects and arrays. Null, and whatever no branch matches, becomes an empty
  // Value.
  if (j.is_object()) {
    Map m;
    for (auto it = j.begin(); it != j.end(); ++it) m.set(QString::fromStdString(it.key()), loadCloudValue(it.value()));
    return m;
  }
  if (j.is_array()) {
    Array a;
    for (const auto& e : j) a.push_back(loadCloudValue(e));
    return a;
  }
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_boolean()) return j.get<bool>();
  // Must come before the is_number test, which also accepts integers and would turn them into
  // doubles.
  if (j.is_number_integer()) return qint64(j.get<long long>());
  if (j.is_number()) return j.get<double>();
  return Value();
}

// ---- the worker: a share of the students ------------------------------------------------

struct WorkerStats {
  // The counters here change on the worker's own event loop, as writes are answered and listeners
  // fire, so they need no lock.
  qint64 writesOk = 0;
  qint64 writesFailed = 0;
  // Keyed by the kind of write, a space and the error code or text, so the same failure of two
  // kinds is counted apart.
  std::map<QString, qint64> errors;
  std::vector<float> latencyMs;  // cross-student deliveries
  // Goes up once for each student whose signIn has run, before any answer from a server.
  qint64 connected = 0;
};

// One simulated student and what its listeners have seen so far. Queued events and listener
// callbacks hold plain pointers to it, so it must stay at its address for the whole run.
struct Student {
  int index = 0;
  QString uid;
  std::unique_ptr<NetworkDocumentStore> store;
  // Declared after the store, so the registrations are destroyed before the store they came from.
  std::vector<ListenerRegistration> listeners;
  qint64 todaySeconds = 0;
  qint64 joinedAtMs = 0;
  qint64 lastChatMs = 0;
  // A missing or zero entry means the seat has not been seen yet, and its first timestamp then
  // serves only as a baseline.
  std::map<QString, qint64> seenSeat;  // uid -> lastUpdated seen
  // Zero until the first snapshot has arrived, then at least 1. newestChat follows the same rule.
  qint64 seenBuddy = 0;
  qint64 newestChat = 0;
};

class LoadWorker : public QObject {
 public:
  LoadWorker(const Cast& cast, std::vector<QUrl> servers, QByteArray secret, int worker, int workers, qint64 seededMs,
             qint64 startMs, qint64 endMs)
      : cast_(cast), servers_(std::move(servers)), secret_(std::move(secret)), seededMs_(seededMs), startMs_(startMs), endMs_(endMs) {
    // Deals the students out in turn: worker 1 of 4 gets 1, 5, 9 and so on, so the shares differ
    // by at most one. The worker count must be at least 1, or the loop would not advance.
    for (int i = worker; i < cast.students; i += workers) {
      auto s = std::make_unique<Student>();
      s->index = i;
      s->uid = cast.uid(i);
      s->joinedAtMs = startMs;
      students_.push_back(std::move(s));
    }
  }

  // Only fills the queue and starts the timer; nothing is sent until the caller runs the event
  // loop. Each later start time lies at least a second after the same student's sign-in, so the
  // queue hands out the sign-in first.
  void run() {
    // Students sign in over the first part of the evening, then each keeps its rhythm from a random phase.
    const qint64 ramp = std::min<qint64>(20'000, (endMs_ - startMs_) / 4);
    auto* rng = QRandomGenerator::global();
    for (size_t k = 0; k < students_.size(); ++k) {
      Student* s = students_[k].get();
      // Spreads the sign-ins evenly over the ramp. With 250 students and a 20 s ramp, student k =
      // 125 signs in 10 s after the start. The workers do this side by side.
      const qint64 at = startMs_ + ramp * qint64(k) / qint64(std::max<size_t>(1, students_.size()));
      schedule(at, [this, s] { signIn(*s); });
      // A random offset within the minute keeps the heartbeats from arriving at the servers in one
      // burst.
      const qint64 phase = at + 1000 + qint64(rng->bounded(int(kMinuteMs)));
      schedule(phase, [this, s] { minute(*s); });
      schedule(at + 1000 + rng->bounded(300'000), [this, s] { boards(*s); });
      if (cast_.buddyOf(s->index)) schedule(at + 1000 + rng->bounded(15'000), [this, s] { buddyStatus(*s); });
      if (cast_.inRoom(s->index)) schedule(at + 3000 + expo(300'000), [this, s] { chat(*s); });
      schedule(at + 1000 + expo(120'000), [this, s] { card(*s); });
    }
    connect(&tick_, &QTimer::timeout, this, [this] { step(); });
    tick_.start(5);
  }

  bool finished() const { return wallMs() >= endMs_; }
  WorkerStats& stats() { return stats_; }
  // Stopping the timer ends new writes, and clearing the registrations ends the callbacks that
  // point at the students.
  void stop() {
    tick_.stop();
    for (auto& s : students_) s->listeners.clear();
  }

 private:
  using Event = std::pair<qint64, std::function<void()>>;
  // std::priority_queue puts the largest element on top, so the comparison is reversed to bring
  // the earliest event there. It looks at the time alone, because std::function has no ordering.
  struct Later {
    bool operator()(const Event& a, const Event& b) const { return a.first > b.first; }
  };

  // Draws a wait from an exponential distribution, which gives independent, irregular arrivals
  // with the given mean. With a mean of 300,000 ms, u = 0.5 gives about 207,944 ms. The floor on u
  // keeps the logarithm finite and limits a wait to about 20.7 times the mean.
  static qint64 expo(double meanMs) {
    const double u = std::max(1e-9, QRandomGenerator::global()->generateDouble());
    return qint64(-meanMs * std::log(u));
  }
  void schedule(qint64 at, std::function<void()> f) { events_.push({at, std::move(f)}); }
  // Runs what is due at one fixed reading of the clock, so an action that queues itself for later
  // cannot keep the loop going. Once the end time is reached, the remaining events stay in the
  // queue unrun.
  void step() {
    const qint64 now = wallMs();
    while (!events_.empty() && events_.top().first <= now && now < endMs_) {
      // The action is copied and removed before it is called, because it pushes its own next turn.
      // That push may reorder the heap and make a reference to its top invalid.
      auto f = events_.top().second;
      events_.pop();
      f();
    }
  }

  // A write counted when it is answered.
  void track(const char* kind, QCoro::Task<void> task) {
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would belong to the temporary lambda, which is gone once this
    // statement ends, while the coroutine is still waiting for its answer. The statistics are
    // reached by pointer, so the worker must outlive its writes.
    [](QCoro::Task<void> t, WorkerStats* st, QString what) -> QCoro::Task<void> {
      try {
        co_await t;
        ++st->writesOk;
      } catch (const CloudError& e) {
        ++st->writesFailed;
        ++st->errors[what + QLatin1Char(' ') + e.code()];
      } catch (const std::exception& e) {
        ++st->writesFailed;
        // The text is cut to 60 characters because it becomes part of a map key and is printed in
        // the summary.
        ++st->errors[what + QLatin1Char(' ') + QString::fromUtf8(e.what()).left(60)];
      }
    }(std::move(task), &stats_, QString::fromLatin1(kind));
  }
  void delivered(qint64 writtenMs) {
    // Timestamps from before the start, such as those of the seeded seats, are not part of the
    // measured evening.
    if (writtenMs >= startMs_) stats_.latencyMs.push_back(float(wallMs() - writtenMs));
  }

  void signIn(Student& s) {
    // Spreads the students over the servers by index. With two servers, buddies 1 and 2 are
    // connected to different ones, so their statuses have to cross from one server process to the
    // other.
    s.store = std::make_unique<NetworkDocumentStore>(servers_[size_t(s.index) % servers_.size()]);
    const QString uid = s.uid;
    const QByteArray secret = secret_;
    // Signs a new token on each call, with times in seconds as JWT claims require. The lambda
    // holds its own copies of the id and the key, so it does not depend on the Student.
    s.store->setIdTokenSource([uid, secret](bool) {
      const qint64 now = wallMs();
      QVariantMap payload{{QStringLiteral("sub"), uid},
                          {QStringLiteral("user_id"), uid},
                          {QStringLiteral("sign_in_provider"), QStringLiteral("password")},
                          {QStringLiteral("email"), uid + QStringLiteral("@example.com")},
                          {QStringLiteral("email_verified"), true},
                          {QStringLiteral("iat"), now / 1000},
                          {QStringLiteral("exp"), (now + auth::kIdTokenLifetimeMs) / 1000}};
      return auth::signIdToken(payload, secret);
    });
    ++stats_.connected;
    NetworkDocumentStore& store = *s.store;
    // The callbacks for the student's own documents do nothing: these listeners add delivery work
    // for the server but no latency samples.
    s.listeners.push_back(store.listenDocument(QStringLiteral("users/%1/currentSession/state").arg(s.uid), this,
                                               [](const DocumentSnapshot&) {}));
    s.listeners.push_back(store.listenDocument(QStringLiteral("users/%1/dailyStats/%2").arg(s.uid, todayKey()), this,
                                               [](const DocumentSnapshot&) {}));
    if (cast_.inRoom(s.index)) {
      const QString code = cast_.roomCode(cast_.roomOf(s.index));
      Student* me = &s;
      s.listeners.push_back(store.listenQuery(Query(RoomPaths::participants(code)), this, [this, me](const QuerySnapshot& q) {
        for (const auto& doc : q.docs) {
          // The student's own seat is left out, since only deliveries between students are
          // measured.
          if (doc.id == me->uid) continue;
          const qint64 at = doc.get(QStringLiteral("lastUpdated")).toInt(0);
          qint64& seen = me->seenSeat[doc.id];
          // The first timestamp of a seat only sets the baseline. If 1000 is seen first and 61000
          // next, the second counts as a delivery, while a repeated 61000 does not.
          if (seen != 0 && at > seen) delivered(at);
          seen = std::max(seen, at);
        }
      }));
      s.listeners.push_back(store.listenQuery(
          Query(RoomPaths::messages(code)).orderBy(QStringLiteral("timestamp")).limitToLast(kRoomChatWindow), this,
          [this, me](const QuerySnapshot& q) {
            // The new mark is collected apart from the old one, so each message in the snapshot is
            // compared with the state before it. Two new messages with the same timestamp
            // therefore both count.
            qint64 newest = me->newestChat;
            for (const auto& doc : q.docs) {
              const qint64 at = doc.get(QStringLiteral("timestamp")).toInt(0);
              if (me->newestChat != 0 && at > me->newestChat && doc.get(QStringLiteral("senderId")).toString() != me->uid)
                delivered(at);
              newest = std::max(newest, at);
            }
            // The floor of 1 records that a first snapshot has come even if the chat was empty.
            // With 0, the first message ever sent would be taken for a baseline and not measured.
            me->newestChat = std::max<qint64>(newest, 1);
          }));
    }
    if (const auto buddy = cast_.buddyOf(s.index)) {
      Student* me = &s;
      s.listeners.push_back(store.listenDocument(QStringLiteral("users/") + cast_.uid(*buddy), this, [this, me](const DocumentSnapshot& d) {
        const qint64 at = d.get(QStringLiteral("partnerStatus.lastUpdated")).toInt(0);
        if (me->seenBuddy != 0 && at > me->seenBuddy) delivered(at);
        // The same floor as for the chat: the seeded user document has no partnerStatus, so the
        // first snapshot yields 0 and the buddy's first status must still count.
        me->seenBuddy = std::max<qint64>(std::max(me->seenBuddy, at), 1);
      }));
    }
  }

  // The timer's minute: anchor heartbeat, the day document, the room seat.
  void minute(Student& s) {
    // The next turn is queued before anything else, so an early return does not end the rhythm.
    // The other repeated actions do the same.
    schedule(wallMs() + kMinuteMs, [this, ps = &s] { minute(*ps); });
    if (!s.store) return;
    // Adds a minute per call, but the value reported never exceeds the time since the start. A
    // first call after 30 s raises the counter to 60 and reports min(60, 30) = 30; the next, at 90
    // s, raises it to 120 and reports 90.
    s.todaySeconds = std::min<qint64>(s.todaySeconds + 60, (wallMs() - s.joinedAtMs) / 1000 + 60);
    const qint64 today = std::min<qint64>(s.todaySeconds, std::max<qint64>(0, (wallMs() - s.joinedAtMs) / 1000));
    track("anchor", s.store->setMerge(QStringLiteral("users/%1/currentSession/state").arg(s.uid),
                            Map{{"isRunning", true},
                                {"accumulatedSeconds", today},
                                {"subjectId", Value()},
                                {"mode", "stopwatch"},
                                {"lastDeviceId", "load-" + s.uid},
                                {"runStartedAt", Value::serverTimestamp()},
                                {"lastHeartbeat", Value::serverTimestamp()}}));
    track("day", s.store->setMerge(QStringLiteral("users/%1/dailyStats/%2").arg(s.uid, todayKey()),
                            Map{{"totalSeconds", today}, {"longestSession", today}, {"timestamp", Value::serverTimestamp()}}));
    if (cast_.inRoom(s.index)) {
      const QString code = cast_.roomCode(cast_.roomOf(s.index));
      // lastUpdated is taken from this machine's clock because the other members' listeners
      // subtract it from their own reading. joinedAt repeats the value the seat was seeded with,
      // so the update leaves it unchanged.
      track("seat", s.store->update(RoomPaths::participant(code, s.uid),
                            Map{{"name", s.uid},
                                {"nickname", s.uid},
                                {"currentTask", "Pharmacology revision"},
                                {"secondsElapsed", today},
                                {"isRunning", true},
                                {"lastUpdated", wallMs()},
                                {"roomSecondsElapsed", today},
                                {"joinedAt", seededMs_}}));
    }
  }

  void boards(Student& s) {
    schedule(wallMs() + 5 * kMinuteMs, [this, ps = &s] { boards(*ps); });
    if (!s.store) return;
    const QDate d = QDate::currentDate();
    // Reads the counter without advancing it, so entries written before the student's first minute
    // carry 0 seconds.
    const qint64 today = std::min<qint64>(s.todaySeconds, std::max<qint64>(0, (wallMs() - s.joinedAtMs) / 1000));
    // The week is named by its Monday. Qt numbers Monday 1 and Sunday 7, so a Wednesday goes back
    // 1 - 3 = -2 days and a Sunday goes back 6.
    const QString week = d.addDays(1 - d.dayOfWeek()).toString(QStringLiteral("yyyy-MM-dd"));
    const QString month = d.toString(QStringLiteral("yyyy-MM"));
    // The three boards share one record and differ only in the field that names the period and in
    // its key.
    auto entry = [&](const char* field, const QString& key) {
      return Map{{"uid", s.uid},     {"name", s.uid},         {"photoUrl", ""}, {QString::fromLatin1(field), key},
                 {"totalSeconds", today}, {"appVersion", "load"}, {"timestamp", Value::serverTimestamp()}};
    };
    // The document id joins period and student, so later turns replace the entry within the period
    // and a new period starts another.
    track("daily board", s.store->set(QStringLiteral("leaderboard_daily/%1_%2").arg(todayKey(), s.uid), entry("dateStr", todayKey())));
    track("weekly board", s.store->set(QStringLiteral("leaderboard_weekly/%1_%2").arg(week, s.uid), entry("weekStr", week)));
    track("monthly board", s.store->set(QStringLiteral("leaderboard_monthly/%1_%2").arg(month, s.uid), entry("monthStr", month)));
  }

  void buddyStatus(Student& s) {
    schedule(wallMs() + 15'000, [this, ps = &s] { buddyStatus(*ps); });
    if (!s.store) return;
    const qint64 today = std::min<qint64>(s.todaySeconds, std::max<qint64>(0, (wallMs() - s.joinedAtMs) / 1000));
    track("buddy status", s.store->setMerge(QStringLiteral("users/") + s.uid,
                            Map{{"partnerStatus", Map{{"isRunning", true},
                                                      {"totalSeconds", today},
                                                      {"sessionSeconds", today},
                                                      {"orvy", ""},
                                                      {"orvyPoses", Map{}},
                                                      {"lastUpdated", wallMs()}}}}));
  }

  // A chat message as the room's send writes it: the message and the sender's day count in one transaction.
  void chat(Student& s) {
    // An exponential wait can be close to zero, so the floor keeps one student's messages at least
    // 2.5 s apart.
    schedule(wallMs() + std::max<qint64>(2500, expo(300'000)), [this, ps = &s] { chat(*ps); });
    if (!s.store) return;
    const QString code = cast_.roomCode(cast_.roomOf(s.index));
    // The time keeps one student's messages apart, and the index separates students who write in
    // the same millisecond.
    const QString id = QStringLiteral("m%1%2").arg(wallMs()).arg(s.index);
    const QString messagePath = RoomPaths::messages(code) + QLatin1Char('/') + id;
    const QString countPath = RoomPaths::chatCount(code, s.uid);
    const QString day = todayKey();
    Map message{{"senderId", s.uid}, {"senderName", s.uid}, {"text", "Anyone up for 25 more minutes?"},
                {"timestamp", wallMs()}, {"type", "chat"}};
    // The values are captured by copy because the transaction can still be waiting for its read
    // after chat has returned and its locals are gone.
    track("chat", s.store->runTransaction([message, id, messagePath, countPath, day](Transaction& tx) -> QCoro::Task<void> {
      const DocumentSnapshot counted = co_await tx.get(countPath);
      // A missing counter or one from another day starts again at 1; a count of 4 from today
      // becomes 5.
      const bool sameDay = counted.exists && counted.get(QStringLiteral("day")) == Value(day);
      tx.set(messagePath, message);
      tx.set(countPath, Map{{"day", day},
                            {"count", sameDay ? counted.get(QStringLiteral("count")).toInt(0) + 1 : 1},
                            {"messageId", id},
                            {"lastChatAt", Value::serverTimestamp()}});
    }));
  }

  void card(Student& s) {
    schedule(wallMs() + expo(120'000), [this, ps = &s] { card(*ps); });
    if (!s.store) return;
    // Only 200 ids are drawn from, so over time a save replaces an existing card as well as adding
    // new ones.
    const QString id = QStringLiteral("card%1").arg(QRandomGenerator::global()->bounded(200));
    const flashcards::FlashCard c = flashcards::FlashCard::createCard(id, QStringLiteral("pharmacology"),
                                                                      QStringLiteral("Mechanism of action of vancomycin?"),
                                                                      QStringLiteral("Binds D-Ala-D-Ala, blocking cell-wall synthesis."));
    track("card", s.store->set(QStringLiteral("users/%1/recall_cards/%2").arg(s.uid, id), loadCloudValue(c.toMap()).map()));
  }

  Cast cast_;
  std::vector<QUrl> servers_;
  QByteArray secret_;
  qint64 seededMs_;  // the seats' joinedAt
  qint64 startMs_;
  qint64 endMs_;
  // Filled in the constructor and not changed afterwards. The unique_ptr keeps each Student at a
  // fixed address, which the queued lambdas rely on.
  std::vector<std::unique_ptr<Student>> students_;
  std::priority_queue<Event, std::vector<Event>, Later> events_;
  QTimer tick_;
  WorkerStats stats_;
};

// Rebuilds the run from the coordinator's arguments and does not return: it ends the process once
// the result is printed. Start and end are absolute times, so all workers keep to the same
// schedule however long each took to launch.
int runWorker(const QCommandLineParser& p, const Cast& cast) {
  std::vector<QUrl> servers;
  for (const QString& u : p.value(QStringLiteral("urls")).split(QLatin1Char(','))) servers.emplace_back(u);
  const QByteArray secret = QByteArray::fromHex(p.value(QStringLiteral("secret")).toLatin1());
  const qint64 start = p.value(QStringLiteral("start-at")).toLongLong();
  const qint64 end = p.value(QStringLiteral("end-at")).toLongLong();
  LoadWorker worker(cast, servers, secret, p.value(QStringLiteral("worker")).toInt(), p.value(QStringLiteral("workers")).toInt(),
                    p.value(QStringLiteral("seeded-at")).toLongLong(), start, end);
  worker.run();
  while (!worker.finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Answers still in flight get two seconds, then count as failed.
  const qint64 grace = wallMs() + 2000;
  while (wallMs() < grace) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.stop();
  WorkerStats& st = worker.stats();
  QJsonObject out{{"ok", st.writesOk}, {"failed", st.writesFailed}, {"connected", st.connected}};
  QJsonObject errors;
  for (const auto& [code, n] : st.errors) errors.insert(code, n);
  out.insert(QStringLiteral("errors"), errors);
  // At most 20,000 deliveries per worker go to the report, sampled evenly.
  QJsonArray lat;
  const size_t n = st.latencyMs.size();
  const size_t stride = std::max<size_t>(1, n / 20000);
  for (size_t i = 0; i < n; i += stride) lat.append(double(st.latencyMs[i]));
  out.insert(QStringLiteral("latency"), lat);
  // The full number of deliveries, taken before sampling, so the total stays exact when the
  // latency list is thinned.
  out.insert(QStringLiteral("deliveries"), qint64(n));
  // Compact JSON contains no line breaks, so the report stays on one line, which the coordinator
  // finds by its prefix.
  std::printf("RESULT %s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  // _Exit does not flush the standard streams, so without this the report could be lost in the
  // buffer of the pipe.
  std::fflush(stdout);
  std::_Exit(0);  // thousands of sockets: the OS closes them faster than their destructors
}

// ---- the coordinator ----------------------------------------------------------------------

struct ProcSample {
  double cpuSeconds = 0;
  qint64 rssKb = 0;
};

// Reads Linux's /proc. CPU time is a total since the process began, so callers subtract two
// samples. A process that no longer exists gives zeros.
ProcSample sampleProcess(qint64 pid) {
  ProcSample s;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting starts after the last one. Index 0 is then the state, and 11 and 12 are the user
    // and system time.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Both times are in clock ticks: at 100 ticks a second, 250 + 50 ticks are 3 s.
    if (f.size() > 13) s.cpuSeconds = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
  }
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& l : status.readAll().split('\n'))
      if (l.startsWith("VmRSS:")) s.rssKb = l.mid(6).trimmed().split(' ').value(0).toLongLong();
  return s;
}

// CPU seconds of every postgres process of the machine (the test cluster's server).
double postgresCpuSeconds() {
  double total = 0;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    // The directory also holds entries that are not processes; only names that parse as a number
    // are looked at.
    pid.toLongLong(&isPid);
    if (!isPid) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "postgres") total += sampleProcess(pid.toLongLong()).cpuSeconds;
  }
  return total;
}

qint64 postgresCommits(PGconn* c) {
  // Sums over all databases of the cluster since their statistics were last reset, so only the
  // difference of two readings is meaningful. A failed query counts as 0.
  PGresult* r = PQexec(c, "SELECT sum(xact_commit)::bigint FROM pg_stat_database");
  const qint64 v = PQresultStatus(r) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
  PQclear(r);
  return v;
}

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  // The file begins with the averages over 1, 5 and 15 minutes; the first is kept.
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QString();
}

quint16 freeLoopbackPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free port. The probe's destructor releases it on return, so
  // that the server can bind it.
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Sorts the caller's vector in place and picks by rank: with 10 values, p = 0.5 takes index 5, the
// sixth smallest. The cap keeps p = 1 inside the vector, and an empty one gives 0.
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Returns 1 if the setup fails, 2 if any write failed and 0 otherwise, so a script can tell the
// cases apart.
int runCoordinator(const QCommandLineParser& p, const Cast& cast) {
  // Text that is not a number parses as 0 and is raised to the lower bound: one server, one worker
  // or 10 seconds.
  const int serverCount = std::clamp(p.value(QStringLiteral("servers")).toInt(), 1, 16);
  const int workerCount = std::clamp(p.value(QStringLiteral("workers")).toInt(), 1, 32);
  const int seconds = std::clamp(p.value(QStringLiteral("seconds")).toInt(), 10, 1800);
  QString serverBinary = p.value(QStringLiteral("server-binary"));
  if (serverBinary.isEmpty()) serverBinary = QCoreApplication::applicationDirPath() + QStringLiteral("/../server/orvane-server");

  // Only the timeout is given here; libpq takes host, user and database from the PG environment
  // variables. The servers get the same string and inherit the same environment, so both reach the
  // same database.
  PGconn* pg = PQconnectdb("connect_timeout=5");
  if (PQstatus(pg) != CONNECTION_OK) {
    std::fprintf(stderr, "bench_load_evening: no PostgreSQL (run it under pg_virtualenv): %s", PQerrorMessage(pg));
    return 1;
  }
  QTemporaryDir dir;
  // 24 random bits as six hex digits give the run a schema of its own, which stopAll drops as a
  // whole.
  const QString schema = QStringLiteral("load_%1").arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  // The servers' token signing key: the load mints each student's ID token with it.
  const QString tokenKey = dir.filePath(QStringLiteral("token-key"));
  const QByteArray secret = auth::randomBytes(32);
  QFile tokenKeyFile(tokenKey);
  if (!tokenKeyFile.open(QIODevice::WriteOnly)) return 1;
  tokenKeyFile.write(secret.toBase64() + '\n');
  // Closing writes the buffered key to disk before a server is started that has to read it.
  tokenKeyFile.close();
  const QByteArray serviceKey = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  QFile keyFile(dir.filePath(QStringLiteral("service.key")));
  if (!keyFile.open(QIODevice::WriteOnly)) return 1;
  keyFile.write(serviceKey);
  keyFile.close();

  // The servers, one after another (the first creates the schema).
  std::vector<std::unique_ptr<QProcess>> servers;
  std::vector<QUrl> urls;
  // The servers are ended first, politely and after 5 s by force, and only then is the schema they
  // work in dropped. It uses the coordinator's connection, so it must run before PQfinish.
  auto stopAll = [&] {
    for (auto& s : servers) {
      s->terminate();
      if (!s->waitForFinished(5000)) s->kill();
    }
    // Raising the message level hides the notice PostgreSQL prints about the objects a CASCADE
    // takes along.
    PGresult* r = PQexec(pg, ("SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + schema.toUtf8() + " CASCADE").constData());
    PQclear(r);
  };
  for (int i = 0; i < serverCount; ++i) {
    const quint16 port = freeLoopbackPort();
    auto proc = std::make_unique<QProcess>();
    // Errors go straight to the terminal, while standard output stays readable for the check
    // below.
    proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc->start(serverBinary, {QStringLiteral("--database"), QStringLiteral("connect_timeout=5"), QStringLiteral("--schema"), schema,
                               QStringLiteral("--port"), QString::number(port), QStringLiteral("--token-key-file"), tokenKey,
                               QStringLiteral("--mail-outbox"), dir.filePath(QStringLiteral("mail-outbox.txt")),
                               QStringLiteral("--service-key-file"), keyFile.fileName()});
    // The start counts as successful only if output arrives within 30 s and what has been read by
    // then contains this word.
    if (!proc->waitForReadyRead(30000) || !proc->readAllStandardOutput().contains("listening")) {
      std::fprintf(stderr, "bench_load_evening: server %d did not start (%s)\n", i, qPrintable(serverBinary));
      // The failed process joins the list too, so that stopAll ends it with the others.
      servers.push_back(std::move(proc));
      stopAll();
      return 1;
    }
    servers.push_back(std::move(proc));
    urls.emplace_back(QStringLiteral("ws://127.0.0.1:%1").arg(port));
  }

  // The evening's documents before it starts, written as the back end.
  const qint64 now = wallMs();
  {
    // The enclosing block closes this service connection before the evening begins.
    auto backEnd = NetworkDocumentStore::openForBackEnd(urls[0], serviceKey);
    WriteBatch batch;
    int inBatch = 0;
    auto flush = [&] {
      if (inBatch == 0) return;
      bench::awaitTask(backEnd->commit(batch));
      batch = WriteBatch();
      inBatch = 0;
    };
    // Writes are grouped by 400. For 1,000 students there are 2 rooms, 1,000 users and 100 seats,
    // or 1,102 documents: two full batches here and 302 left for the final flush.
    auto add = [&](const QString& path, Map data) {
      batch.set(path, std::move(data));
      if (++inBatch == 400) flush();
    };
    // Counted first, so that participantCount matches the seats seeded below. With 600 students,
    // room 0 has 50 members and room 1 has 10.
    std::vector<int> roomCounts(size_t(cast.rooms()), 0);
    for (int i = 0; i < cast.students; ++i)
      if (cast.inRoom(i)) ++roomCounts[size_t(cast.roomOf(i))];
    // The admin is the room's first member: for room 1 that is student 1 * 50 * 10 = 500, who also
    // gets a seat.
    for (int r = 0; r < cast.rooms(); ++r)
      add(RoomPaths::room(cast.roomCode(r)),
          Map{{"name", QStringLiteral("Exam season %1").arg(r)}, {"adminId", cast.uid(r * kRoomSize * 10)}, {"bannedUsers", Array{}},
              {"isPrivate", false}, {"participantCount", roomCounts[size_t(r)]}, {"createdAt", now}, {"category", "Medicine"},
              {"dailyTimeGoal", 4}, {"capacity", kRoomSize}, {"description", ""}, {"password", ""}, {"hasPassword", false},
              {"joinMethod", "open"}, {"signupQuestions", Array{}}, {"groupNickname", ""}, {"groupOrvy", ""},
              {"environmentId", "coffee_shop"}, {"syncedTimerState", "idle"}, {"syncedTimerDuration", 1500},
              {"syncedTimerStartedAt", Value()}, {"syncedTimerRemaining", Value()}, {"syncedTimerType", "focus"},
              {"chatEnabled", true}, {"dailyMessageLimit", 0}, {"chatAllowedUsers", Array{}}, {"showJoinLeaveMessages", false},
              {"blockedUsers", Array{}}});
    for (int i = 0; i < cast.students; ++i) {
      Map user{{"username", cast.uid(i)}, {"displayName", cast.uid(i)}, {"email", cast.uid(i) + "@example.com"}};
      // Set on both sides, since buddyOf gives 2 for student 1 and 1 for student 2.
      if (const auto b = cast.buddyOf(i)) user.set(QStringLiteral("studyPartnerId"), cast.uid(*b));
      if (cast.inRoom(i)) user.set(QStringLiteral("joinedRooms"), Array{Value(cast.roomCode(cast.roomOf(i)))});
      add(QStringLiteral("users/") + cast.uid(i), std::move(user));
      if (cast.inRoom(i))
        add(RoomPaths::participant(cast.roomCode(cast.roomOf(i)), cast.uid(i)),
            Map{{"name", cast.uid(i)}, {"nickname", cast.uid(i)}, {"orvy", ""}, {"orvyPackId", "classic"}, {"orvyPoses", Map{}},
                {"currentTask", ""}, {"secondsElapsed", 0}, {"roomSecondsElapsed", 0}, {"joinedAt", now}, {"isRunning", false},
                {"lastUpdated", now}, {"synapseScore", 0}});
    }
    // Commits the last, incomplete batch; when the number of documents is a multiple of 400 there
    // is nothing left to send.
    flush();
  }

  // The workers start together a few seconds from now and stop by themselves.
  const qint64 startAt = wallMs() + 3000;
  const qint64 endAt = startAt + qint64(seconds) * 1000;
  std::vector<std::unique_ptr<QProcess>> workers;
  QStringList urlTexts;
  for (const QUrl& u : urls) urlTexts << u.toString();
  for (int w = 0; w < workerCount; ++w) {
    auto proc = std::make_unique<QProcess>();
    proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable; the --worker option makes main take the worker's path.
    proc->start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--worker"), QString::number(w), QStringLiteral("--workers"), QString::number(workerCount),
                 QStringLiteral("--students"), QString::number(cast.students), QStringLiteral("--urls"), urlTexts.join(QLatin1Char(',')),
                 QStringLiteral("--secret"), QString::fromLatin1(secret.toHex()), QStringLiteral("--start-at"), QString::number(startAt),
                 QStringLiteral("--end-at"), QString::number(endAt), QStringLiteral("--seeded-at"), QString::number(now)});
    workers.push_back(std::move(proc));
  }

  // Measure from the end of the ramp (20 s or a quarter of the run) to the end.
  const qint64 measureFrom = startAt + std::min<qint64>(20'000, (endAt - startAt) / 4);
  while (wallMs() < measureFrom) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::vector<ProcSample> before;
  // These totals already contain startup, seeding and sign-ins, so they are subtracted from the
  // readings at the end.
  for (auto& s : servers) before.push_back(sampleProcess(s->processId()));
  std::vector<ProcSample> workersBefore;
  for (auto& w : workers) workersBefore.push_back(sampleProcess(w->processId()));
  const double pgBefore = postgresCpuSeconds();
  const qint64 commitsBefore = postgresCommits(pg);
  QElapsedTimer window;
  window.start();
  qint64 peakRssKb = 0;
  while (wallMs() < endAt) {
    qint64 rss = 0;
    // The peak is that of all servers together at one moment, not the sum of their separate peaks.
    for (auto& s : servers) rss += sampleProcess(s->processId()).rssKb;
    peakRssKb = std::max(peakRssKb, rss);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
  }
  const double windowS = double(window.elapsed()) / 1000.0;
  double serverCpu = 0;
  for (size_t i = 0; i < servers.size(); ++i) serverCpu += sampleProcess(servers[i]->processId()).cpuSeconds - before[i].cpuSeconds;
  double workerCpu = 0;
  // Workers linger for two seconds after the end time, so their /proc entries can still be read
  // here. For a process already gone, the sample would be 0 and the difference negative.
  for (size_t i = 0; i < workers.size(); ++i) workerCpu += sampleProcess(workers[i]->processId()).cpuSeconds - workersBefore[i].cpuSeconds;
  const double pgCpu = postgresCpuSeconds() - pgBefore;
  const qint64 commits = postgresCommits(pg) - commitsBefore;

  qint64 ok = 0, failed = 0, connected = 0, deliveries = 0;
  std::map<QString, qint64> errors;
  std::vector<double> latency;
  for (auto& w : workers) {
    // Standard output is kept by QProcess and can still be read after the process has ended.
    if (!w->waitForFinished(60000)) w->kill();
    for (const QByteArray& line : w->readAllStandardOutput().split('\n')) {
      // Any other output of a worker is passed over; the 7 characters of the prefix are cut off
      // before parsing.
      if (!line.startsWith("RESULT ")) continue;
      const QJsonObject o = QJsonDocument::fromJson(line.mid(7)).object();
      ok += o.value(QStringLiteral("ok")).toInteger();
      failed += o.value(QStringLiteral("failed")).toInteger();
      connected += o.value(QStringLiteral("connected")).toInteger();
      deliveries += o.value(QStringLiteral("deliveries")).toInteger();
      const QJsonObject e = o.value(QStringLiteral("errors")).toObject();
      for (auto it = e.begin(); it != e.end(); ++it) errors[it.key()] += it.value().toInteger();
      for (const QJsonValue& v : o.value(QStringLiteral("latency")).toArray()) latency.push_back(v.toDouble());
    }
  }
  stopAll();
  PQfinish(pg);

  const double perThousand = double(cast.students) / 1000.0;
  // Writes are counted over the whole run, sign-in phase included, so their rate uses this length.
  // CPU and commits are divided by the shorter measuring window.
  const double runS = double(endAt - startAt) / 1000.0;
  std::printf("| students | servers | writes/s | failed | delivery p50 / p99 (ms) | server CPU per 1,000 | server MB per 1,000 | PostgreSQL CPU | commits/s |\n");
  // CPU is given as a share of one core per 1,000 students: 30 CPU seconds in a 100 s window with
  // 2,000 students are 100 * 30 / 100 / 2 = 15 %.
  std::printf("| %d | %d | %.0f | %lld | %.1f / %.1f | %.1f %% | %.1f | %.0f %% | %.0f |\n", cast.students, serverCount,
              double(ok + failed) / runS, static_cast<long long>(failed), percentile(latency, 0.5), percentile(latency, 0.99),
              100.0 * serverCpu / windowS / perThousand, double(peakRssKb) / 1024.0 / perThousand, 100.0 * pgCpu / windowS,
              double(commits) / windowS);
  std::printf("signed in %lld of %d, deliveries %lld, load processes %.0f %% of a core, load average %s", static_cast<long long>(connected),
              cast.students, static_cast<long long>(deliveries), 100.0 * workerCpu / windowS, qPrintable(loadAverage()));
  for (const auto& [code, n] : errors) std::printf(", %s: %lld", qPrintable(code), static_cast<long long>(n));
  std::printf("\n");
  return failed == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Its workers hold thousands of sockets, as the servers do (see server/main.cpp).
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  // Done before any child is started, because servers and workers inherit the raised limit.
  raiseFileLimit();
  QCommandLineParser p;
  p.addOptions({{QStringLiteral("students"), QStringLiteral("Simulated students."), QStringLiteral("n"), QStringLiteral("1000")},
                {QStringLiteral("servers"), QStringLiteral("Server processes."), QStringLiteral("n"), QStringLiteral("1")},
                {QStringLiteral("seconds"), QStringLiteral("Length of the evening."), QStringLiteral("s"), QStringLiteral("90")},
                {QStringLiteral("workers"), QStringLiteral("Load processes."), QStringLiteral("n"), QStringLiteral("4")},
                {QStringLiteral("server-binary"), QStringLiteral("orvane-server to start."), QStringLiteral("file")},
                {QStringLiteral("worker"), QStringLiteral("(internal) this worker's index."), QStringLiteral("i")},
                {QStringLiteral("urls"), QStringLiteral("(internal) server addresses."), QStringLiteral("list")},
                {QStringLiteral("secret"), QStringLiteral("(internal) signing key."), QStringLiteral("hex")},
                {QStringLiteral("start-at"), QStringLiteral("(internal) start, epoch ms."), QStringLiteral("ms")},
                {QStringLiteral("end-at"), QStringLiteral("(internal) end, epoch ms."), QStringLiteral("ms")},
                {QStringLiteral("seeded-at"), QStringLiteral("(internal) the seats' joinedAt, epoch ms."), QStringLiteral("ms")}});
  // Ends the program with a message if an option is unknown or lacks its value.
  p.process(app);
  Cast cast;
  cast.students = std::clamp(p.value(QStringLiteral("students")).toInt(), 1, 50000);
  // Whether the option is present decides, not its value, so worker 0 is recognised too.
  return p.isSet(QStringLiteral("worker")) ? runWorker(p, cast) : runCoordinator(p, cast);
}
