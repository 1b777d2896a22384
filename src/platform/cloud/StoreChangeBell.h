#pragma once
// Wakes the listeners of other processes on one embedded store file at once,
// instead of at their next poll: every commit rings a small file beside the
// store ("<store>-changed", mode 0600) with one write, and every process that
// listens on the store watches that file (inotify on Linux, one descriptor per
// process for all the files it watches). A ring says only "look again": the
// listeners read what changed from the store's change feed as before. Where
// the file cannot be made or watched, watch() says so and the store polls.
#include <QString>
#include <functional>

namespace orv::cloud {

class StoreChangeBell {
 public:
  explicit StoreChangeBell(const QString& storeFile);
  ~StoreChangeBell();
  StoreChangeBell(const StoreChangeBell&) = delete;
  StoreChangeBell& operator=(const StoreChangeBell&) = delete;

  static QString bellFileFor(const QString& storeFile);
  const QString& bellFile() const { return bellFile_; }

  // After a commit: tells every watcher of the file (this process's too).
  void ring();
  // onRing runs on the calling thread's event loop after rings of any process
  // (several rings may come as one call). false when the file cannot be
  // watched; the caller then polls. A second call replaces the callback.
  bool watch(std::function<void()> onRing);
  void unwatch();
  bool isWatching() const { return watchId_ != 0; }

 private:
  QString bellFile_;
  int fd_ = -1;            // open for writing, or -1
  quint64 watchId_ = 0;    // the process watcher's registration, or 0
};

}  // namespace orv::cloud
