#include "platform/cloud/StoreChangeBell.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

namespace orv::cloud {

namespace {

#ifdef Q_OS_LINUX
// One inotify descriptor for the whole process (the number of descriptors a
// machine user may hold is small), with one watch per bell file and any
// number of callbacks on each. Made at the first watch, closed with the last.
class BellWatcher {
 public:
  static BellWatcher& instance() {
    static auto* watcher = new BellWatcher;  // never destroyed: stores may outlive static destruction
    return *watcher;
  }

  quint64 add(const QString& path, std::function<void()> onRing) {
    if (fd_ < 0) {
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) return 0;
      notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
      QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { drain(); });
    } else if (notifier_->thread() != QThread::currentThread()) {
      return 0;  // the watcher serves the thread that made it; other threads poll
    }
    const int wd = inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_MODIFY | IN_ATTRIB);
    if (wd < 0) {
      closeIfUnused();
      return 0;
    }
    const quint64 id = nextId_++;
    entries_.insert(id, Entry{wd, std::move(onRing)});
    return id;
  }

  void remove(quint64 id) {
    const auto it = entries_.constFind(id);
    if (it == entries_.cend()) return;
    const int wd = it->wd;
    entries_.erase(it);
    bool used = false;
    for (const Entry& e : std::as_const(entries_)) used = used || e.wd == wd;
    if (!used && fd_ >= 0) inotify_rm_watch(fd_, wd);
    closeIfUnused();
  }

 private:
  struct Entry {
    int wd;
    std::function<void()> onRing;
  };

  void drain() {
    std::vector<int> rung;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (std::find(rung.begin(), rung.end(), event->wd) == rung.end()) rung.push_back(event->wd);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    // Callbacks may add or remove watches: take the ids first, check each before use.
    std::vector<quint64> ids;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
      if (std::find(rung.begin(), rung.end(), it->wd) != rung.end()) ids.push_back(it.key());
    for (quint64 id : ids) {
      const auto it = entries_.constFind(id);
      if (it == entries_.cend()) continue;
      const std::function<void()> onRing = it->onRing;
      onRing();
    }
  }

  void closeIfUnused() {
    if (!entries_.isEmpty() || fd_ < 0) return;
    delete notifier_;
    notifier_ = nullptr;
    close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QHash<quint64, Entry> entries_;
  quint64 nextId_ = 1;
};
#endif

}  // namespace

QString StoreChangeBell::bellFileFor(const QString& storeFile) { return storeFile + QStringLiteral("-changed"); }

StoreChangeBell::StoreChangeBell(const QString& storeFile) : bellFile_(bellFileFor(storeFile)) {
  fd_ = open(QFile::encodeName(bellFile_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
}

StoreChangeBell::~StoreChangeBell() {
  unwatch();
  if (fd_ >= 0) close(fd_);
}

void StoreChangeBell::ring() {
  if (fd_ < 0) return;
  static std::atomic<quint64> rings{0};
  const quint64 n = ++rings;
  // The content is not read: the write itself wakes the watchers.
  [[maybe_unused]] const ssize_t written = pwrite(fd_, &n, sizeof n, 0);
}

bool StoreChangeBell::watch(std::function<void()> onRing) {
  unwatch();
#ifdef Q_OS_LINUX
  watchId_ = BellWatcher::instance().add(bellFile_, std::move(onRing));
#else
  Q_UNUSED(onRing);
#endif
  return watchId_ != 0;
}

void StoreChangeBell::unwatch() {
#ifdef Q_OS_LINUX
  if (watchId_) BellWatcher::instance().remove(watchId_);
#endif
  watchId_ = 0;
}

}  // namespace orv::cloud
