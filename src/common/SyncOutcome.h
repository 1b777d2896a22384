#pragma once
// The outcome of one step of a cloud sync, returned by the step itself so that
// a caller (the drawer's "Force Cloud Sync", "Sync Data") knows whether it did
// its work without reading what it printed.
#include <QString>
#include <optional>

namespace orv {

struct SyncOutcome {
  std::optional<QString> error;  // the failure's text; none when the step succeeded

  bool ok() const { return !error; }
  static SyncOutcome failed(QString text) { return SyncOutcome{std::move(text)}; }
  // The first failure of the two.
  SyncOutcome andThen(const SyncOutcome& next) const { return error ? *this : next; }
};

}  // namespace orv
