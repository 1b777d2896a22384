#pragma once
// The leaderboards' version gate: config/app's minLeaderboardVersion, set by
// admins. Entries written by an app below that version, and entries that carry
// no version, are off the boards: the access rules refuse writing them, and
// when the gate is raised the back end removes the ones already there.
#include <QString>
#include <qcoro/qcorotask.h>

namespace orv::cloud {
class DocumentStore;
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

// Follows config/app on the back end's store for as long as backend lives:
// each gate not yet applied is applied once (config/leaderboardGate keeps the
// last one applied, so a restart does not sweep again).
void watchLeaderboardGate(EmbeddedBackend& backend);

}  // namespace orv::backend
