#pragma once
// The merge rule: wherever a local and a remote per-day value meet, the larger
// wins, so counts and seconds never decrease through synchronisation.
#include <QHash>
#include <QMap>
#include <QString>
#include <algorithm>

namespace orv {

template <typename T>
constexpr T mergeMax(T local, T remote) { return std::max(local, remote); }

// Merges remote into local key by key with mergeMax; returns true when local changed.
template <typename Map>
bool mergeMaxInto(Map& local, const Map& remote) {
  bool changed = false;
  for (auto it = remote.begin(); it != remote.end(); ++it) {
    auto cur = local.find(it.key());
    if (cur == local.end()) {
      local.insert(it.key(), it.value());
      changed = true;
    } else if (it.value() > cur.value()) {
      cur.value() = it.value();
      changed = true;
    }
  }
  return changed;
}

}  // namespace orv
