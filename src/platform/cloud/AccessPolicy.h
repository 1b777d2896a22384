#pragma once
// The back end's access rules, checked inside the store for every document
// read and write (single calls, batches, transactions and each document a
// query returns). A refusal fails the whole operation with
// "permission-denied". The store installs the back end's rules when it opens
// (platform/backend/AccessRules.h); nothing can remove them.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud {

struct AccessRequest {
  enum class Op { Get, List, Create, Update, Delete };
  Op op = Op::Get;
  QString path;                 // document path (for List: each returned document's path)
  const Map* before = nullptr;  // stored data before the write (nullptr when absent)
  // Set instead of before by a write whose stored document is not decoded
  // yet: decodes it (once) and gives it. Read both through storedBefore().
  std::function<const Map*()> loadBefore;
  const Map* after = nullptr;   // data after the write (nullptr for Delete and reads)
  Caller caller;
  // Another document as it stands once the writes being checked are applied
  // (nullopt when absent), for rules that depend on other documents.
  std::function<std::optional<Map>(const QString& path)> lookup;
  // The same document as stored before this commit, for rules that must know
  // what the commit changes in another document.
  std::function<std::optional<Map>(const QString& path)> lookupStored;
  // How many documents a collection holds once the writes being checked are
  // applied, and as stored before them (for rules that keep a count honest).
  std::function<qint64(const QString& collection)> countAfter;
  std::function<qint64(const QString& collection)> countStored;
  qint64 nowMs = 0;  // the store's time of the request (epoch ms)

  bool isRead() const { return op == Op::Get || op == Op::List; }
  bool existed() const { return before != nullptr || loadBefore; }
  // The stored data before the write (nullptr when absent).
  const Map* storedBefore() const { return before ? before : (loadBefore ? loadBefore() : nullptr); }
};

struct AccessDecision {
  bool allowed = false;
  QString message;  // why it was refused
  // Reads only: the (dotted) fields the caller may see; empty: the whole document.
  QStringList visibleFields;

  static AccessDecision allow(QStringList fields = {}) { return {true, QString(), std::move(fields)}; }
  static AccessDecision deny(QString why) { return {false, std::move(why), {}}; }
};

class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  virtual AccessDecision decide(const AccessRequest& request) const = 0;
};

// data reduced to fields (dotted paths keep their parents' nesting).
Map projectFields(const Map& data, const QStringList& fields);

namespace ops {
class QueryMatcher;
}
// A document a query listed, as the caller may see it: whole, or reduced to
// the visible fields and matched on those only, so that hidden fields cannot
// be probed by filtering on them (nullopt: the reduced document does not match).
std::optional<DocumentSnapshot> listedAs(DocumentSnapshot doc, const AccessDecision& seen, const ops::QueryMatcher& matcher);

}  // namespace orv::cloud
