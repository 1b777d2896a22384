#include "platform/prefs/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <map>
#include <nlohmann/json.hpp>

#include "common/Diagnostics.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

using json = nlohmann::ordered_json;

struct Preferences::Impl {
  std::map<std::string, json> values;  // sorted by key for stable files

  bool write(const QString& path, QString* error) const {
    json root = json::object();
    for (const auto& [k, v] : values) root[k] = v;
    const std::string text = root.dump(1);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      *error = f.errorString();
      return false;
    }
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
      *error = f.errorString();
      f.cancelWriting();
      return false;
    }
    if (!f.commit()) {
      *error = f.errorString();
      return false;
    }
    return true;
  }
};

namespace {
Preferences* g_prefs = nullptr;
std::string key8(const QString& k) { return k.toStdString(); }
}  // namespace

Preferences::Preferences(QString filePath, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>()), path_(std::move(filePath)) {
  reload();
}

Preferences::~Preferences() {
  if (g_prefs == this) g_prefs = nullptr;
}

Preferences& Preferences::instance() {
  Q_ASSERT_X(g_prefs, "Preferences::instance", "no preference store installed");
  return *g_prefs;
}
void Preferences::setInstance(Preferences* prefs) { g_prefs = prefs; }

void Preferences::reload() {
  d_->values.clear();
  QFile f(path_);
  if (!f.exists()) return;
  QString problem;
  if (!f.open(QIODevice::ReadOnly)) {
    problem = f.errorString();
  } else {
    const QByteArray bytes = f.readAll();
    f.close();
    try {
      json root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
      if (!root.is_object()) throw std::runtime_error("top level is not an object");
      for (auto it = root.begin(); it != root.end(); ++it) d_->values[it.key()] = it.value();
      return;
    } catch (const std::exception& e) {
      problem = QString::fromUtf8(e.what());
    }
  }
  // Keep the unreadable file for the user and support; start empty.
  corrupt_ = true;
  movedTo_ = path_ + QStringLiteral(".corrupt-") +
             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  if (!QFile::rename(path_, movedTo_)) movedTo_.clear();
  debugLine(QStringLiteral("Preferences load error: ") + problem);
  reportError(std::runtime_error(problem.toStdString()), QString(), QStringLiteral("preferences file unreadable"),
              {{QStringLiteral("movedTo"), movedTo_}});
}

std::optional<QString> Preferences::getString(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.is_string()) return std::nullopt;
  return QString::fromStdString(it->second.get<std::string>());
}
std::optional<qint64> Preferences::getInt(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.is_number_integer()) return std::nullopt;
  return it->second.get<qint64>();
}
std::optional<double> Preferences::getDouble(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.is_number_float()) return std::nullopt;
  return it->second.get<double>();
}
std::optional<bool> Preferences::getBool(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.is_boolean()) return std::nullopt;
  return it->second.get<bool>();
}
std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  auto it = d_->values.find(key8(key));
  if (it == d_->values.end() || !it->second.is_array()) return std::nullopt;
  QStringList out;
  for (const auto& v : it->second) {
    if (!v.is_string()) return std::nullopt;
    out.append(QString::fromStdString(v.get<std::string>()));
  }
  return out;
}

namespace {
template <typename F>
bool applyChange(Preferences* self, Preferences::Impl& d, const QString& path, const QStringList& keys, F mutate) {
  auto saved = d.values;
  mutate();
  QString error;
  if (!d.write(path, &error)) {
    d.values = std::move(saved);
    debugLine(QStringLiteral("Preferences write error: ") + error);
    reportError(std::runtime_error(error.toStdString()), QString(), QStringLiteral("preferences write failed"));
    return false;
  }
  for (const auto& k : keys) Q_EMIT self->changed(k);
  return true;
}
}  // namespace

bool Preferences::setString(const QString& key, const QString& value) {
  return applyChange(this, *d_, path_, {key}, [&] { d_->values[key8(key)] = value.toStdString(); });
}
bool Preferences::setInt(const QString& key, qint64 value) {
  return applyChange(this, *d_, path_, {key}, [&] { d_->values[key8(key)] = value; });
}
bool Preferences::setDouble(const QString& key, double value) {
  return applyChange(this, *d_, path_, {key}, [&] { d_->values[key8(key)] = value; });
}
bool Preferences::setBool(const QString& key, bool value) {
  return applyChange(this, *d_, path_, {key}, [&] { d_->values[key8(key)] = value; });
}
bool Preferences::setStringList(const QString& key, const QStringList& value) {
  return applyChange(this, *d_, path_, {key}, [&] {
    json arr = json::array();
    for (const auto& s : value) arr.push_back(s.toStdString());
    d_->values[key8(key)] = std::move(arr);
  });
}
bool Preferences::remove(const QString& key) { return removeKeys({key}); }
bool Preferences::removeKeys(const QStringList& keys) {
  bool any = false;
  for (const auto& k : keys) any = any || d_->values.count(key8(k));
  if (!any) return true;
  return applyChange(this, *d_, path_, keys, [&] {
    for (const auto& k : keys) d_->values.erase(key8(k));
  });
}

bool Preferences::contains(const QString& key) const { return d_->values.count(key8(key)) > 0; }

QStringList Preferences::keys() const {
  QStringList out;
  out.reserve(int(d_->values.size()));
  for (const auto& [k, v] : d_->values) out.append(QString::fromStdString(k));
  return out;
}

}  // namespace orv
