#pragma once
// The back end's access rules, checked inside the store for every document
// read and write (single calls, batches and transactions alike). A refusal
// fails the whole operation with "permission-denied".
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/DocumentStore.h"

namespace orv::cloud {

struct AccessRequest {
  enum class Op { Get, List, Create, Update, Delete };
  Op op = Op::Get;
  QString path;              // document path (for List: each returned document's path)
  const Map* before = nullptr;  // stored data before the write (nullptr when absent)
  const Map* after = nullptr;   // data after the write (nullptr for Delete and reads)
  Caller caller;
  // Other documents, for rules that depend on them (a room's admin decides
  // who may write its members' documents): as stored before this request, and
  // as this request (a whole batch or transaction) leaves them. nullopt: absent.
  std::function<std::optional<Map>(const QString& path)> existing;
  std::function<std::optional<Map>(const QString& path)> resulting;
};

class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  // nullopt allows; a text refuses with that message.
  virtual std::optional<QString> check(const AccessRequest& request) const = 0;
};

// Allows everything (the default until the back end's rules are installed).
class AllowAllPolicy final : public AccessPolicy {
 public:
  std::optional<QString> check(const AccessRequest&) const override { return std::nullopt; }
};

}  // namespace orv::cloud
