/*
 * Records analytics events, user properties and errors as JSON lines in one folder and keeps the
 * latest events and errors in memory. A recording method takes mutex_, builds the JSON object and
 * hands its line to append, which rotates the file if needed and writes. Keys, log lines and user
 * ids set earlier are copied into later records. The mutex has to be recursive, because recording
 * methods hold it while analyticsFile or crashFile lock it again. Exceptions raised while
 * recording are swallowed, so they do not reach the code being observed.
 */
#include "platform/telemetry/TelemetrySink.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/Clock.h"

namespace orv {

using json = nlohmann::ordered_json;

namespace {

TelemetrySink* g_sink = nullptr;
constexpr int kMaxRecent = 100;
constexpr int kMaxCustomKeys = 64;
// Counted in UTF-16 units of the QString, so the UTF-8 text in the file can take more bytes than
// this.
constexpr qsizetype kMaxTextChars = 32 * 1024;  // per text field of a record

// A cut text is one unit longer than the bound because of the ellipsis. Capping it again gives the
// same text, so log lines capped in logLine come through sinkUtf8 unchanged.
QString capped(const QString& s) { return s.size() > kMaxTextChars ? s.left(kMaxTextChars) + QStringLiteral("…") : s; }

std::string sinkUtf8(const QString& s) { return capped(s).toStdString(); }

// Decides which values setCustomKey and logEvent accept. An invalid QVariant, such as a missing
// map entry, falls to the default and is refused.
bool isPlain(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

json toJson(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString: return json(sinkUtf8(v.toString()));
    case QMetaType::Bool: return json(v.toBool());
    // Has its own case because values above the signed 64-bit maximum would not survive toLongLong
    // below.
    case QMetaType::ULongLong: return json(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // JSON has no form for infinity or NaN, so they are written as null.
      return std::isfinite(d) ? json(d) : json();
    }
    default:
      // What is left of the plain types are integers that fit a signed 64-bit value.
      if (isPlain(v)) return json(v.toLongLong());
      return json(sinkUtf8(v.toString()));
  }
}

// The ordered JSON type keeps the parameters in the order given. A repeated name keeps its first
// position but takes the last value.
json paramsJson(const TelemetryParams& params) {
  json o = json::object();
  for (const auto& [k, v] : params) o[sinkUtf8(k)] = toJson(v);
  return o;
}

qint64 sinkNowMs() { return Clock::instance().nowMs(); }

std::string isoTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// Without indentation, and with line breaks inside texts escaped, a record stays on one line. The
// replace handler substitutes invalid UTF-8, where the default would throw and lose the record.
QByteArray lineOf(const json& o) {
  const std::string s = o.dump(-1, ' ', false, json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

// An ASCII letter, then up to 39 ASCII letters, digits or underscores. Checked
// by hand: the first event (the timer's start) would otherwise be the one thing
// in a session that compiles a regular expression, and load its engine.
bool validEventName(const QString& name) {
  const auto letter = [](QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
  };
  if (name.isEmpty() || name.size() > 40 || !letter(name[0])) return false;
  for (const QChar c : name)
    if (!letter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('_')) return false;
  // The comparison is case-sensitive and includes the underscore: "google_x" is refused, "google"
  // and "Google_x" pass.
  for (const char* prefix : {"firebase_", "google_", "ga_"})
    if (name.startsWith(QLatin1String(prefix))) return false;
  return true;
}

// Drops from the front, so the list holds the newest 100 items, oldest first.
template <typename T>
void keepRecent(QList<T>& list, T item) {
  list.append(std::move(item));
  if (list.size() > kMaxRecent) list.remove(0, list.size() - kMaxRecent);
}

}  // namespace

TelemetrySink::TelemetrySink(QString folder) : folder_(std::move(folder)) {}

// The fallback has no folder, so it records in memory only. instance() therefore has a sink to
// return even before setInstance or after setInstance(nullptr).
TelemetrySink& TelemetrySink::instance() {
  static TelemetrySink fallback;
  return g_sink ? *g_sink : fallback;
}
void TelemetrySink::setInstance(TelemetrySink* sink) { g_sink = sink; }

void TelemetrySink::setFolder(const QString& folder) {
  QMutexLocker l(&mutex_);
  folder_ = folder;
}
QString TelemetrySink::folder() const {
  QMutexLocker l(&mutex_);
  return folder_;
}
void TelemetrySink::setMaxFileBytes(qint64 bytes) {
  QMutexLocker l(&mutex_);
  maxBytes_ = std::max<qint64>(1024, bytes);
}
void TelemetrySink::setMaxRotatedFiles(int count) {
  QMutexLocker l(&mutex_);
  // At least one, because append moves the full file to ".1". With 0 it would not clear an
  // existing ".1", and QFile::rename does not overwrite, so the next rotation would fail.
  maxRotated_ = std::max(1, count);
}

// An empty result stands for "no folder", and append returns at once on it.
QString TelemetrySink::fileIn(const char* name) const {
  QMutexLocker l(&mutex_);
  return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + QLatin1String(name);
}
QString TelemetrySink::analyticsFile() const { return fileIn("analytics.jsonl"); }
QString TelemetrySink::crashFile() const { return fileIn("crashes.jsonl"); }

void TelemetrySink::append(const QString& file, const QByteArray& line) {
  // Called under the mutex. One write() per line on an O_APPEND descriptor, so
  // lines of two processes sharing a folder do not interleave.
  if (file.isEmpty()) return;
  const QByteArray path = QFile::encodeName(file);
  QFileInfo info(file);
  if (!info.absoluteDir().exists()) QDir().mkpath(info.absolutePath());
  // The extra 1 is the newline. With the default bound of 2097152, a file of 2097000 bytes rotates
  // before a 200-byte line, as 2097201 is too much. A single line longer than the bound is still
  // written whole.
  if (info.exists() && info.size() + line.size() + 1 > maxBytes_) {
    // The oldest file goes first and the rest move from the highest number down, so each target
    // name is free. With 3 kept: ".3" is removed, ".2" becomes ".3", ".1" becomes ".2" and the
    // current file becomes ".1".
    QFile::remove(file + QStringLiteral(".") + QString::number(maxRotated_));
    for (int i = maxRotated_ - 1; i >= 1; --i)
      QFile::rename(file + QStringLiteral(".") + QString::number(i), file + QStringLiteral(".") + QString::number(i + 1));
    QFile::rename(file, file + QStringLiteral(".1"));
  }
  // Opened anew for each line, so after a rotation the next line creates a fresh file. A new file
  // is readable and writable by its owner only.
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  QByteArray buf = line;
  buf.append('\n');
  const char* p = buf.constData();
  qsizetype left = buf.size();
  // Normally runs once. It finishes a short write and retries after a signal; on another error it
  // gives up, which can leave the line cut or absent.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= n;
  }
  ::close(fd);
}

void TelemetrySink::setCrashCollectionEnabled(bool on) {
  QMutexLocker l(&mutex_);
  crashOn_ = on;
}
bool TelemetrySink::crashCollectionEnabled() const {
  QMutexLocker l(&mutex_);
  return crashOn_;
}

bool TelemetrySink::setCustomKey(const QString& key, const QVariant& value) {
  try {
    if (key.isEmpty() || !isPlain(value)) return false;
    QMutexLocker l(&mutex_);
    for (auto& [k, v] : customKeys_) {
      // An existing key is changed in place, so it keeps its position and can still be updated
      // when the list is full.
      if (k == key) {
        v = value;
        return true;
      }
    }
    // The result is true even when a full list ignores the key: it says that key and value were
    // acceptable, not that they were stored.
    if (customKeys_.size() < kMaxCustomKeys) customKeys_.append({key, value});
    return true;
  } catch (...) {
    return false;
  }
}

void TelemetrySink::setCrashUserId(const QString& uid) {
  QMutexLocker l(&mutex_);
  crashUid_ = uid;
}
QString TelemetrySink::crashUserId() const {
  QMutexLocker l(&mutex_);
  return crashUid_;
}

// With collection off, neither the memory list nor the file gets the record. Custom keys and log
// lines are not cleared afterwards, so later records repeat them.
void TelemetrySink::recordError(const QString& error, const QString& stack, const QString& reason, bool fatal) {
  try {
    QMutexLocker l(&mutex_);
    if (!crashOn_) return;
    CrashRecord r;
    r.timeMs = sinkNowMs();
    r.fatal = fatal;
    r.error = capped(error);
    r.stack = capped(stack);
    r.reason = capped(reason);
    r.userId = crashUid_;
    r.keys = customKeys_;
    r.log = logLines_;
    json o = json::object();
    o["time"] = isoTime(r.timeMs);
    o["fatal"] = fatal;
    o["reason"] = sinkUtf8(reason);
    o["error"] = sinkUtf8(error);
    o["userId"] = sinkUtf8(crashUid_);
    o["keys"] = paramsJson(customKeys_);
    o["stack"] = sinkUtf8(stack);
    if (!logLines_.isEmpty()) {
      json lines = json::array();
      for (const QString& l : logLines_) lines.push_back(sinkUtf8(l));
      o["log"] = std::move(lines);
    }
    // Memory comes before the file, so the record is in recentCrashes even when the write fails.
    keepRecent(crashes_, std::move(r));
    append(crashFile(), lineOf(o));
  } catch (...) {
  }
}

void TelemetrySink::logLine(const QString& text) {
  try {
    QMutexLocker l(&mutex_);
    // Lines logged while collection is off are lost; switching it on later does not bring them
    // back.
    if (!crashOn_) return;
    logLines_.append(capped(text));
    while (logLines_.size() > 64) logLines_.removeFirst();
  } catch (...) {
  }
}

QStringList TelemetrySink::recentLogLines() const {
  QMutexLocker l(&mutex_);
  return logLines_;
}

void TelemetrySink::setAnalyticsCollectionEnabled(bool on) {
  QMutexLocker l(&mutex_);
  analyticsOn_ = on;
}
bool TelemetrySink::analyticsCollectionEnabled() const {
  QMutexLocker l(&mutex_);
  return analyticsOn_;
}
void TelemetrySink::setAnalyticsUserId(const QString& uid) {
  QMutexLocker l(&mutex_);
  analyticsUid_ = uid;
}
QString TelemetrySink::analyticsUserId() const {
  QMutexLocker l(&mutex_);
  return analyticsUid_;
}

void TelemetrySink::setUserProperty(const QString& name, const QString& value) {
  try {
    QMutexLocker l(&mutex_);
    // The value is remembered even with analytics off; only the file line is skipped.
    userProperties_.insert(name, value);
    if (!analyticsOn_) return;
    json o = json::object();
    o["time"] = isoTime(sinkNowMs());
    o["userProperty"] = sinkUtf8(name);
    o["value"] = sinkUtf8(value);
    append(analyticsFile(), lineOf(o));
  } catch (...) {
  }
}

QString TelemetrySink::userProperty(const QString& name) const {
  QMutexLocker l(&mutex_);
  return userProperties_.value(name).toString();
}

// True means the event was well formed, not that it was written: it is also returned with
// collection off or when the file cannot be opened. One bad parameter rejects the whole event.
bool TelemetrySink::logEvent(const QString& name, const TelemetryParams& params) {
  try {
    if (!validEventName(name)) return false;
    for (const auto& [k, v] : params)
      if (k.isEmpty() || !isPlain(v)) return false;
    QMutexLocker l(&mutex_);
    if (!analyticsOn_) return true;
    AnalyticsEvent e{sinkNowMs(), name, params, analyticsUid_};
    json o = json::object();
    o["time"] = isoTime(e.timeMs);
    o["event"] = sinkUtf8(name);
    o["userId"] = sinkUtf8(analyticsUid_);
    o["params"] = paramsJson(params);
    keepRecent(events_, std::move(e));
    append(analyticsFile(), lineOf(o));
    return true;
  } catch (...) {
    return false;
  }
}

// order both selects and sorts: map entries it does not name are left out. A name missing from the
// map yields an invalid value, which makes the other overload reject the event.
bool TelemetrySink::logEvent(const QString& name, const QVariantMap& params, const QStringList& order) {
  TelemetryParams list;
  for (const auto& k : order) list.append({k, params.value(k)});
  return logEvent(name, list);
}

void TelemetrySink::logScreenView(const QString& screenName) {
  logEvent(QStringLiteral("screen_view"),
           TelemetryParams{{QStringLiteral("screen_name"), screenName}, {QStringLiteral("screen_class"), screenName}});
}

QList<AnalyticsEvent> TelemetrySink::recentEvents() const {
  QMutexLocker l(&mutex_);
  return events_;
}
QList<CrashRecord> TelemetrySink::recentCrashes() const {
  QMutexLocker l(&mutex_);
  return crashes_;
}
// Empties only the in-memory lists; files, custom keys and log lines stay.
void TelemetrySink::clearRecent() {
  QMutexLocker l(&mutex_);
  events_.clear();
  crashes_.clear();
}

// skip = 1 leaves out this function's own frame; a negative skip counts as 0, and one past the
// depth gives an empty text. At most 64 frames are read. If the symbols cannot be allocated, bare
// hexadecimal addresses are listed.
QString currentStackTrace(int skip) {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, n);
  QStringList lines;
  for (int i = std::max(0, skip); i < n; ++i)
    lines.append(symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("0x") + QString::number(quintptr(frames[i]), 16));
  // backtrace_symbols allocates the array and its texts as one block, so the single texts must not
  // be freed.
  std::free(symbols);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace orv
