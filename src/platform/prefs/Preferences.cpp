#include "platform/prefs/Preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string_view>
#include <nlohmann/json.hpp>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/ErrorSink.h"

namespace orv {

using json = nlohmann::ordered_json;

namespace {

Preferences* g_prefs = nullptr;
void (*g_beforeReplace)() = nullptr;
// The journal is folded into the file once it grows past this many bytes.
qint64 g_journalLimit = 256 * 1024;

std::string key8(const QString& k) { return k.toStdString(); }

std::string dumpJson(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

QString errnoText(const QString& what) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Identifies one version of the store's file: the file's identity and size plus
// the write counter kept in the lock file, which every writer bumps. The counter
// catches what the file's attributes alone could miss (a reused inode number
// within one tick of the file-system clock).
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  qint64 mtimeNs = 0;
  quint64 generation = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st) {
  Stamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

// Holds an exclusive flock on the lock file for its lifetime (no-op without one).
class LockGuard {
 public:
  explicit LockGuard(int fd) : fd_(fd) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~LockGuard() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

struct Preferences::Change {
  std::string key;
  std::optional<json> value;  // nullopt removes the key
};

struct Preferences::Impl {
  struct Entry {
    json value;
    std::string text;  // this entry's line in the file, kept so a write only serialises what changed
  };
  using Map = std::map<std::string, Entry>;  // sorted by key for stable files

  Map values;
  QString path;
  QByteArray path8, dir8, tmp8;
  int lockFd = -1;
  Stamp stamp;
  // False when an unreadable file could be neither moved nor copied aside:
  // writing would then destroy it, so changes are refused.
  bool writable = true;
  // The write-ahead journal "<file>.journal": one line per commit, a JSON list
  // of [key, value] (set) and [key] (remove) entries, appended and synced. The
  // store is the file plus the journal's complete lines, applied in order.
  QByteArray journal8;
  int journalFd = -1;
  qint64 journalOffset = 0;  // bytes of the journal already applied to memory

  qint64 journalSize() const {
    struct stat st;
    if (journalFd < 0 || ::fstat(journalFd, &st) != 0) return 0;
    return st.st_size;
  }

  // Applies the journal's complete lines from offset on to map and returns the
  // offset after the last complete line. Keys that changed go to *changed.
  qint64 applyJournal(qint64 from, Map& map, QStringList* changed) const {
    const qint64 size = journalSize();
    if (size <= from) return from;
    std::string bytes(size_t(size - from), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::pread(journalFd, bytes.data() + got, bytes.size() - got, off_t(from + qint64(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    bytes.resize(got);
    size_t pos = 0;
    for (size_t nl; (nl = bytes.find('\n', pos)) != std::string::npos; pos = nl + 1)
      applyLine(std::string_view(bytes).substr(pos, nl - pos), map, changed);
    return from + qint64(pos);
  }

  static void applyLine(std::string_view line, Map& map, QStringList* changed) {
    const json entries = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!entries.is_array()) return;  // a damaged line: skipped
    for (const auto& e : entries) {
      if (!e.is_array() || e.empty() || e.size() > 2 || !e[0].is_string()) continue;
      const std::string& key = e[0].get_ref<const std::string&>();
      auto it = map.find(key);
      if (e.size() == 2) {
        Entry fresh = makeEntry(key, e[1]);
        if (it != map.end() && it->second.text == fresh.text) continue;
        map[key] = std::move(fresh);
      } else {
        if (it == map.end()) continue;
        map.erase(it);
      }
      if (changed) changed->append(QString::fromStdString(key));
    }
  }

  // Drops an unfinished last line, left by a writer that died mid-append
  // (writers append under the lock, so under the lock nobody is appending).
  void cutJournal(qint64 end) const {
    if (journalFd >= 0 && journalSize() > end && ::ftruncate(journalFd, off_t(end)) == 0) ::fdatasync(journalFd);
  }

  bool appendJournal(const std::string& line, QString* error) {
    if (!writeAll(journalFd, line.data(), line.size()) || ::fdatasync(journalFd) != 0) {
      *error = errnoText(QStringLiteral("cannot write ") + QString::fromLocal8Bit(journal8));
      if (::ftruncate(journalFd, off_t(journalOffset)) == 0) ::fdatasync(journalFd);
      return false;
    }
    journalOffset += qint64(line.size());
    return true;
  }

  // Writes memory as the new file and empties the journal. Every line of the
  // journal is already in memory, so replaying one that survives a crash here
  // only sets a key to the value the new file holds anyway.
  bool compact(QString* error) {
    if (!writeFile(serialize(), error)) return false;
    bumpGeneration();
    if (journalFd >= 0 && journalSize() > 0) {
      if (::ftruncate(journalFd, 0) == 0) {
        ::fdatasync(journalFd);
        journalOffset = 0;
      } else {
        journalOffset = journalSize();
      }
    }
    stamp = currentStamp();
    return true;
  }

  static Entry makeEntry(const std::string& key, json v) {
    Entry e;
    e.text = dumpJson(json(key)) + ": " + dumpJson(v);
    e.value = std::move(v);
    return e;
  }

  std::string serialize() const {
    size_t total = 4;
    for (const auto& [k, e] : values) total += e.text.size() + 3;
    std::string out;
    out.reserve(total);
    out += '{';
    bool first = true;
    for (const auto& [k, e] : values) {
      out += first ? "\n " : ",\n ";
      out += e.text;
      first = false;
    }
    out += first ? "}\n" : "\n}\n";
    return out;
  }

  quint64 generation() const {
    quint64 g = 0;
    if (lockFd >= 0 && ::pread(lockFd, &g, sizeof g, 0) != ssize_t(sizeof g)) g = 0;
    return g;
  }
  void bumpGeneration() {
    if (lockFd < 0) return;
    const quint64 g = generation() + 1;
    if (::pwrite(lockFd, &g, sizeof g, 0) != ssize_t(sizeof g)) {
      // Without the counter other processes still see the new file's identity.
    }
  }

  Stamp currentStamp() const {
    Stamp s;
    struct stat st;
    if (::stat(path8.constData(), &st) == 0) s = stampOf(st);
    s.generation = generation();
    return s;
  }

  enum class Read { Ok, Missing, Corrupt };

  // Reads and parses the file into out; *readStamp describes the file read.
  Read readFile(Map& out, Stamp* readStamp, QString* problem) const;
  // Writes text to a temp file beside the store, makes it durable, renames it
  // over the store's file and makes the rename durable.
  bool writeFile(const std::string& text, QString* error) {
    const int fd = ::open(tmp8.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = errnoText(QStringLiteral("cannot create ") + QString::fromLocal8Bit(tmp8));
      return false;
    }
    bool ok = writeAll(fd, text.data(), text.size());
    if (!ok) *error = errnoText(QStringLiteral("cannot write ") + QString::fromLocal8Bit(tmp8));
    if (ok && ::fsync(fd) != 0) {
      ok = false;
      *error = errnoText(QStringLiteral("cannot sync ") + QString::fromLocal8Bit(tmp8));
    }
    if (::close(fd) != 0 && ok) {
      ok = false;
      *error = errnoText(QStringLiteral("cannot close ") + QString::fromLocal8Bit(tmp8));
    }
    if (ok && g_beforeReplace) g_beforeReplace();
    if (ok && ::rename(tmp8.constData(), path8.constData()) != 0) {
      ok = false;
      *error = errnoText(QStringLiteral("cannot replace ") + path);
    }
    if (!ok) {
      ::unlink(tmp8.constData());
      return false;
    }
    syncDir();
    return true;
  }

  void syncDir() const {
    const int dfd = ::open(dir8.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
  }

  // Temp files left by a writer that died before its rename. Writers hold the
  // lock while their temp file exists, so under the lock every one is stale.
  void removeStaleTemps() const {
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    // By prefix, as the name filter "<file>.tmp-*" would match (without the
    // regular expression QDir compiles for a filter).
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    for (const auto& name : dir.entryList(QDir::Files | QDir::Hidden))
      if (name.startsWith(prefix, Qt::CaseInsensitive)) dir.remove(name);
  }
};

namespace {

QStringList takeExternalChanges(Preferences::Impl& d, const std::function<void(const QString&)>& onCorrupt);

// Reads the file's top-level object straight into the store's map. Each value
// is built on its own (nested objects keep their key order) and moved into the
// map when complete; a whole ordered document would look every top-level key
// up linearly, which is quadratic for thousands of keys.
class TopLevelReader {
 public:
  explicit TopLevelReader(Preferences::Impl::Map& out) : out_(out) {}
  bool topIsObject = false;
  std::string error;

  bool null() { return add(json(nullptr)); }
  bool boolean(bool v) { return add(json(v)); }
  bool number_integer(json::number_integer_t v) { return add(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return add(json(v)); }
  bool string(json::string_t& v) { return add(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    if (!started_) {
      started_ = topIsObject = true;
      return true;
    }
    return open(json::object());
  }
  bool start_array(std::size_t) {
    if (!started_) {
      started_ = true;  // a list at the top: not a store
      return true;
    }
    return open(json::array());
  }
  bool key(json::string_t& k) {
    (stack_.empty() ? topKey_ : keys_.back()) = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

 private:
  void store(json v) {
    if (topIsObject) out_[topKey_] = Preferences::Impl::makeEntry(topKey_, std::move(v));
  }
  bool add(json v) {
    if (stack_.empty()) {
      store(std::move(v));
      return true;
    }
    json& parent = *stack_.back();
    if (parent.is_array())
      parent.push_back(std::move(v));
    else
      parent[keys_.back()] = std::move(v);
    return true;
  }
  bool open(json container) {
    json* child = nullptr;
    if (stack_.empty()) {
      building_ = std::move(container);
      child = &building_;
    } else if (json& parent = *stack_.back(); parent.is_array()) {
      parent.push_back(std::move(container));
      child = &parent.back();
    } else {
      child = &(parent[keys_.back()] = std::move(container));
    }
    stack_.push_back(child);
    keys_.emplace_back();
    return true;
  }
  bool close() {
    if (stack_.empty()) return true;  // the top-level object itself
    stack_.pop_back();
    keys_.pop_back();
    if (stack_.empty()) {
      store(std::move(building_));
      building_ = json();
    }
    return true;
  }

  Preferences::Impl::Map& out_;
  bool started_ = false;
  std::string topKey_;
  json building_;
  std::vector<json*> stack_;
  std::vector<std::string> keys_;
};
}  // namespace

Preferences::Impl::Read Preferences::Impl::readFile(Map& out, Stamp* readStamp, QString* problem) const {
  const int fd = ::open(path8.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *readStamp = Stamp{};
      readStamp->generation = generation();
      return Read::Missing;
    }
    *problem = errnoText(QStringLiteral("cannot open ") + path);
    return Read::Corrupt;
  }
  struct stat st;
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && S_ISDIR(st.st_mode)) {
    *problem = path + QStringLiteral(" is a folder");
    ::close(fd);
    return Read::Corrupt;
  }
  if (ok) {
    bytes.resize(size_t(std::max<off_t>(st.st_size, 0)));
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        *problem = errnoText(QStringLiteral("cannot read ") + path);
        break;
      }
      if (n == 0) break;
      got += size_t(n);
    }
    bytes.resize(got);
  } else {
    *problem = errnoText(QStringLiteral("cannot read ") + path);
  }
  ::close(fd);
  if (!ok) return Read::Corrupt;
  out.clear();
  TopLevelReader reader(out);
  if (!json::sax_parse(bytes, &reader) || !reader.topIsObject) {
    out.clear();
    *problem = reader.error.empty() ? QStringLiteral("the top level is not an object") : QString::fromStdString(reader.error);
    return Read::Corrupt;
  }
  *readStamp = stampOf(st);
  readStamp->generation = generation();
  return Read::Ok;
}

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>()), path_(std::move(filePath)) {
  const QFileInfo info(path_);
  const QString dir = info.absolutePath();
  QDir().mkpath(dir);
  d_->path = path_;
  d_->path8 = QFile::encodeName(info.absoluteFilePath());
  d_->dir8 = QFile::encodeName(dir);
  d_->tmp8 = d_->path8 + ".tmp-" + QByteArray::number(qint64(::getpid()));
  d_->lockFd = ::open(QByteArray(d_->path8 + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  d_->journal8 = d_->path8 + ".journal";
  const bool journalExisted = ::access(d_->journal8.constData(), F_OK) == 0;
  d_->journalFd = ::open(d_->journal8.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (d_->journalFd >= 0 && !journalExisted) d_->syncDir();
  reload();
}

Preferences::~Preferences() {
  if (g_prefs == this) g_prefs = nullptr;
  // Fold the journal into the file, so the file alone is current after a
  // clean exit (what a person or another tool reading it sees).
  if (d_->journalFd >= 0 && d_->writable && QFileInfo::exists(QString::fromLocal8Bit(d_->dir8))) {
    LockGuard lock(d_->lockFd);
    takeExternalChanges(*d_, [this](const QString& p) { noteCorrupt(p); });
    QString error;
    if (d_->writable && d_->journalSize() > 0 && !d_->compact(&error))
      debugLine(QStringLiteral("Preferences write error: ") + error);
  }
  if (d_->journalFd >= 0) ::close(d_->journalFd);
  if (d_->lockFd >= 0) ::close(d_->lockFd);
}

void Preferences::setJournalLimitForTesting(qint64 bytes) { g_journalLimit = bytes; }

Preferences& Preferences::instance() {
  Q_ASSERT_X(g_prefs, "Preferences::instance", "no preference store installed");
  return *g_prefs;
}
void Preferences::setInstance(Preferences* prefs) { g_prefs = prefs; }

QString Preferences::defaultFilePath() { return AppPaths::current().dataDir + QStringLiteral("/preferences.json"); }

void Preferences::setBeforeReplaceHookForTesting(void (*hook)()) { g_beforeReplace = hook; }

void Preferences::noteCorrupt(const QString& problem) {
  // Keep the unreadable file for the user and support under a timestamped
  // name; the caller holds the lock.
  corrupt_ = true;
  const QString when = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), QTimeZone::utc())
                           .toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString base = path_ + QStringLiteral(".corrupt-") + when;
  QString target = base;
  for (int i = 2; QFileInfo::exists(target); ++i) target = base + QLatin1Char('-') + QString::number(i);
  if (::rename(d_->path8.constData(), QFile::encodeName(target).constData()) == 0) {
    movedTo_ = target;
    d_->syncDir();
  } else if (QFile::copy(path_, target)) {
    movedTo_ = target;
  } else {
    movedTo_.clear();
    d_->writable = false;
  }
  debugLine(QStringLiteral("Preferences load error: ") + problem);
  reportPlatformError(std::runtime_error(problem.toStdString()), QStringLiteral("preferences file unreadable"),
              {{QStringLiteral("file"), path_}, {QStringLiteral("movedTo"), movedTo_}});
}

void Preferences::reload() {
  LockGuard lock(d_->lockFd);
  d_->removeStaleTemps();
  Impl::Map fresh;
  QString problem;
  Stamp readStamp;
  if (d_->readFile(fresh, &readStamp, &problem) == Impl::Read::Corrupt) {
    fresh.clear();
    noteCorrupt(problem);
    readStamp = d_->currentStamp();
  }
  const qint64 end = d_->applyJournal(0, fresh, nullptr);
  d_->cutJournal(end);
  d_->values = std::move(fresh);
  d_->stamp = readStamp;
  d_->journalOffset = end;
}

namespace {
// Takes in what another process changed since this store last read or wrote:
// new journal lines only, or the whole file when it was replaced. Returns the
// keys whose values changed. Called under the lock.
QStringList takeExternalChanges(Preferences::Impl& d, const std::function<void(const QString&)>& onCorrupt) {
  using Impl = Preferences::Impl;
  const Stamp now = d.currentStamp();
  const qint64 journalSize = d.journalSize();
  QStringList changed;
  if (now == d.stamp && journalSize >= d.journalOffset) {
    if (journalSize == d.journalOffset) return changed;
    const qint64 end = d.applyJournal(d.journalOffset, d.values, &changed);
    d.cutJournal(end);
    d.journalOffset = end;
    return changed;
  }
  Impl::Map fresh;
  Stamp readStamp;
  QString problem;
  const auto result = d.readFile(fresh, &readStamp, &problem);
  if (result != Impl::Read::Ok) {
    // The file is gone (kept aside as corrupt by another process) or corrupt:
    // memory is the best copy left. Take in the journal and go on from there.
    if (result == Impl::Read::Corrupt) onCorrupt(problem);
    const qint64 end = d.applyJournal(0, d.values, &changed);
    d.cutJournal(end);
    d.journalOffset = end;
    d.stamp = d.currentStamp();
    return changed;
  }
  const qint64 end = d.applyJournal(0, fresh, nullptr);
  d.cutJournal(end);
  auto a = d.values.begin();
  auto b = fresh.begin();
  while (a != d.values.end() || b != fresh.end()) {
    if (b == fresh.end() || (a != d.values.end() && a->first < b->first)) {
      changed.append(QString::fromStdString((a++)->first));
    } else if (a == d.values.end() || b->first < a->first) {
      changed.append(QString::fromStdString((b++)->first));
    } else {
      if (a->second.text != b->second.text) changed.append(QString::fromStdString(a->first));
      ++a;
      ++b;
    }
  }
  d.values = std::move(fresh);
  d.stamp = readStamp;
  d.journalOffset = end;
  return changed;
}

std::string journalLine(const std::vector<Preferences::Change>& changes);
}  // namespace

void Preferences::refresh() {
  QStringList changedKeys;
  {
    LockGuard lock(d_->lockFd);
    changedKeys = takeExternalChanges(*d_, [this](const QString& p) { noteCorrupt(p); });
  }
  for (const auto& k : changedKeys) Q_EMIT changed(k);
}

bool Preferences::commit(const std::vector<Change>& changes) {
  if (!d_->writable) {
    const QString error = QStringLiteral("the store's unreadable file could not be kept aside; changes are not saved");
    debugLine(QStringLiteral("Preferences write error: ") + error);
    return false;
  }
  QStringList external;
  QStringList touched;
  QString error;
  bool ok = true;
  {
    LockGuard lock(d_->lockFd);
    external = takeExternalChanges(*d_, [this](const QString& p) { noteCorrupt(p); });
    if (!d_->writable) {
      ok = false;
      error = QStringLiteral("the store's unreadable file could not be kept aside; changes are not saved");
    }
    std::vector<std::pair<std::string, std::optional<Impl::Entry>>> undo;
    undo.reserve(changes.size());
    bool differs = false;
    for (const auto& c : ok ? changes : std::vector<Change>{}) {
      auto it = d_->values.find(c.key);
      std::optional<Impl::Entry> old;
      if (it != d_->values.end()) old = it->second;
      if (c.value) {
        Impl::Entry e = Impl::makeEntry(c.key, *c.value);
        differs = differs || !old || old->text != e.text;
        d_->values[c.key] = std::move(e);
      } else if (it != d_->values.end()) {
        differs = true;
        d_->values.erase(it);
      }
      undo.emplace_back(c.key, std::move(old));
      touched.append(QString::fromStdString(c.key));
    }
    if (!ok) {
      touched.clear();
    } else if (differs) {
      if (d_->journalFd >= 0) {
        ok = d_->appendJournal(journalLine(changes), &error);
        // The change is durable in the journal; folding it in is housekeeping.
        QString compactError;
        if (ok && d_->journalOffset > g_journalLimit && !d_->compact(&compactError))
          debugLine(QStringLiteral("Preferences write error: ") + compactError);
      } else {
        ok = d_->compact(&error);
      }
      if (!ok) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
          if (it->second)
            d_->values[it->first] = std::move(*it->second);
          else
            d_->values.erase(it->first);
        }
      }
    } else {
      touched.clear();
    }
  }
  for (const auto& k : external) Q_EMIT changed(k);
  if (!ok) {
    debugLine(QStringLiteral("Preferences write error: ") + error);
    reportPlatformError(std::runtime_error(error.toStdString()), QStringLiteral("preferences write failed"),
                {{QStringLiteral("file"), path_}});
    return false;
  }
  for (const auto& k : touched) Q_EMIT changed(k);
  return true;
}

std::optional<QString> Preferences::getString(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.value.is_string()) return std::nullopt;
  return QString::fromStdString(it->second.value.get_ref<const std::string&>());
}
std::optional<qint64> Preferences::getInt(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end()) return std::nullopt;
  const json& v = it->second.value;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (!v.is_number_integer()) return std::nullopt;
  return v.get<qint64>();
}
std::optional<double> Preferences::getDouble(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.value.is_number_float()) return std::nullopt;
  return it->second.value.get<double>();
}
std::optional<bool> Preferences::getBool(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.value.is_boolean()) return std::nullopt;
  return it->second.value.get<bool>();
}
std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.value.is_array()) return std::nullopt;
  QStringList out;
  out.reserve(qsizetype(it->second.value.size()));
  for (const auto& v : it->second.value) {
    if (!v.is_string()) return std::nullopt;
    out.append(QString::fromStdString(v.get_ref<const std::string&>()));
  }
  return out;
}

namespace {
std::string journalLine(const std::vector<Preferences::Change>& changes) {
  json entries = json::array();
  for (const auto& c : changes) {
    json e = json::array({c.key});
    if (c.value) e.push_back(*c.value);
    entries.push_back(std::move(e));
  }
  return dumpJson(entries) + '\n';
}

json listJson(const QStringList& value) {
  json arr = json::array();
  for (const auto& s : value) arr.push_back(s.toStdString());
  return arr;
}
bool refuseReal(double value, const QString& key) {
  if (std::isfinite(value)) return false;
  debugLine(QStringLiteral("Preferences write error: ") + key + QStringLiteral(" is not a finite number"));
  return true;
}
}  // namespace

bool Preferences::setString(const QString& key, const QString& value) { return commit({{key8(key), json(value.toStdString())}}); }
bool Preferences::setInt(const QString& key, qint64 value) { return commit({{key8(key), json(value)}}); }
bool Preferences::setDouble(const QString& key, double value) {
  if (refuseReal(value, key)) return false;
  return commit({{key8(key), json(value)}});
}
bool Preferences::setBool(const QString& key, bool value) { return commit({{key8(key), json(value)}}); }
bool Preferences::setStringList(const QString& key, const QStringList& value) { return commit({{key8(key), listJson(value)}}); }
bool Preferences::remove(const QString& key) { return removeKeys({key}); }

bool Preferences::removeKeys(const QStringList& keys) {
  std::vector<Change> changes;
  for (const auto& k : keys) changes.push_back({key8(k), std::nullopt});
  return commit(changes);
}

bool Preferences::setMany(const QList<std::pair<QString, QVariant>>& list) {
  std::vector<Change> changes;
  changes.reserve(size_t(list.size()));
  for (const auto& [key, v] : list) {
    Change c{key8(key), std::nullopt};
    if (v.isValid()) {
      switch (v.typeId()) {
        case QMetaType::QString: c.value = json(v.toString().toStdString()); break;
        case QMetaType::Bool: c.value = json(v.toBool()); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
          c.value = json(v.toLongLong());
          break;
        case QMetaType::ULongLong:
          if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            debugLine(QStringLiteral("Preferences write error: ") + key + QStringLiteral(" is out of range"));
            return false;
          }
          c.value = json(v.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          if (refuseReal(v.toDouble(), key)) return false;
          c.value = json(v.toDouble());
          break;
        case QMetaType::QStringList: c.value = listJson(v.toStringList()); break;
        default:
          debugLine(QStringLiteral("Preferences write error: ") + key + QStringLiteral(" holds an unsupported kind ") +
                    QString::fromLatin1(v.typeName()));
          return false;
      }
    }
    changes.push_back(std::move(c));
  }
  return commit(changes);
}

bool Preferences::contains(const QString& key) const { return d_->values.count(key8(key)) > 0; }

QStringList Preferences::keys() const {
  QStringList out;
  out.reserve(qsizetype(d_->values.size()));
  for (const auto& [k, v] : d_->values) out.append(QString::fromStdString(k));
  return out;
}

}  // namespace orv
