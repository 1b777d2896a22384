#pragma once
// The leaderboards' version gate: config/app's minLeaderboardVersion, set by
// admins. Entries written by an app below that version, and entries that carry
// no version, are off the boards: the access rules refuse writing them, and
// when the gate is raised the back end removes the ones already there.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace orv::cloud {
class DocumentStore;
struct DocumentSnapshot;
}

namespace orv::backend {

class EmbeddedBackend;

// "1.0.9" < "1.0.10" < "1.1": dotted numbers compared part by part (a
// missing part is 0). An empty version is below every non-empty minimum; an
// empty minimum gates nothing.
bool appVersionBelow(const QString& version, const QString& minimum);

// Removes every daily, weekly and monthly entry below minimum (by the back
// end's own store); returns how many went.
QCoro::Task<int> removeEntriesBelow(cloud::DocumentStore& store, QString minimum);

// Applies the gates config/app names on a back end's store (its caller the
// server), one at a time, each once: config/leaderboardGate keeps the last one
// applied, so a restart, or a second back end process, does not sweep again.
class LeaderboardGateKeeper : public QObject {
 public:
  LeaderboardGateKeeper(cloud::DocumentStore& store, QObject* parent);
  // config/app as it is now.
  void configChanged(const cloud::DocumentSnapshot& config);
  // Reads config/app and goes on as configChanged.
  void check();

 private:
  static QCoro::Task<void> apply(QPointer<LeaderboardGateKeeper> self);
  cloud::DocumentStore& store_;
  QString wanted_;
  bool running_ = false;
};

// Follows config/app on the embedded back end's store for as long as backend lives.
void watchLeaderboardGate(EmbeddedBackend& backend);

}  // namespace orv::backend
