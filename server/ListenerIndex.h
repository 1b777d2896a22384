#pragma once
// Which listeners a change reaches, without looking at every listener of
// every connection: document listeners by their path, query listeners by
// their collection path or, for collection groups, by the collection id.
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/cloud/DocumentOps.h"

namespace orv::server {

template <class Owner>
class ListenerIndex {
 public:
  using Entry = std::pair<Owner*, qint64>;  // the connection, its listener id

  enum class Kind { Document, Collection, Group };

  void add(Owner* owner, qint64 lid, Kind kind, const QString& key) { byKey_[keyOf(kind, key)].insert(Entry{owner, lid}); }

  void remove(Owner* owner, qint64 lid, Kind kind, const QString& key) {
    const QString k = keyOf(kind, key);
    const auto it = byKey_.find(k);
    if (it == byKey_.end()) return;
    it->remove(Entry{owner, lid});
    if (it->isEmpty()) byKey_.erase(it);
  }

  // The listeners that changes of these document paths may concern, each
  // once, grouped by owner and in listener id order within an owner.
  std::vector<Entry> affectedBy(const QStringList& paths) const {
    QSet<QString> keys;
    for (const QString& p : paths) {
      const QString parent = cloud::ops::parentPath(p);
      keys.insert(keyOf(Kind::Document, p));
      keys.insert(keyOf(Kind::Collection, parent));
      keys.insert(keyOf(Kind::Group, cloud::ops::lastSegment(parent)));
    }
    QSet<Entry> found;
    for (const QString& k : std::as_const(keys))
      if (const auto it = byKey_.constFind(k); it != byKey_.constEnd()) found.unite(*it);
    std::vector<Entry> out(found.begin(), found.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  bool isEmpty() const { return byKey_.isEmpty(); }

 private:
  static QString keyOf(Kind kind, const QString& key) {
    static constexpr char16_t tags[] = {u'd', u'c', u'g'};
    return QChar(tags[int(kind)]) + key;
  }

  QHash<QString, QSet<Entry>> byKey_;
};

}  // namespace orv::server
