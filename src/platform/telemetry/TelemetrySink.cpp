#include "platform/telemetry/TelemetrySink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv {

namespace {
TelemetrySink* g_sink = nullptr;
}

TelemetrySink::TelemetrySink(QString folder) : folder_(std::move(folder)) {}

TelemetrySink& TelemetrySink::instance() {
  static TelemetrySink fallback;
  return g_sink ? *g_sink : fallback;
}
void TelemetrySink::setInstance(TelemetrySink* sink) { g_sink = sink; }

void TelemetrySink::setFolder(const QString& folder) {
  QMutexLocker l(&mutex_);
  folder_ = folder;
}

QString TelemetrySink::analyticsFile() const { return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/analytics.jsonl"); }
QString TelemetrySink::crashFile() const { return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/crashes.jsonl"); }

void TelemetrySink::append(const QString& file, const QByteArray& line) {
  if (file.isEmpty()) return;
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFileInfo info(file);
  if (info.exists() && info.size() + line.size() > maxBytes_) {
    const QString old = file + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(file, old);
  }
  QFile f(file);
  if (!f.open(QIODevice::Append)) return;
  f.write(line);
  f.write("\n");
}

void TelemetrySink::setCustomKey(const QString& key, const QVariant& value) {
  QMutexLocker l(&mutex_);
  customKeys_.insert(key, value);
}

void TelemetrySink::recordError(const QString& error, const QString& stack, const QString& reason, bool fatal) {
  QMutexLocker l(&mutex_);
  if (!crashOn_) return;
  QJsonObject o;
  o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("fatal"), fatal);
  o.insert(QStringLiteral("error"), error);
  o.insert(QStringLiteral("reason"), reason);
  o.insert(QStringLiteral("stack"), stack);
  o.insert(QStringLiteral("userId"), crashUid_);
  o.insert(QStringLiteral("keys"), QJsonObject::fromVariantMap(customKeys_));
  append(crashFile(), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TelemetrySink::setUserProperty(const QString& name, const QString& value) {
  QMutexLocker l(&mutex_);
  userProperties_.insert(name, value);
  if (!analyticsOn_) return;
  QJsonObject o;
  o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("userProperty"), name);
  o.insert(QStringLiteral("value"), value);
  append(analyticsFile(), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TelemetrySink::logEvent(const QString& name, const QVariantMap& params, const QStringList& order) {
  QMutexLocker l(&mutex_);
  if (!analyticsOn_) return;
  QJsonObject o;
  o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("event"), name);
  o.insert(QStringLiteral("userId"), analyticsUid_);
  QJsonArray p;  // keeps the parameters' order
  for (const auto& k : order) p.append(QJsonArray{k, QJsonValue::fromVariant(params.value(k))});
  o.insert(QStringLiteral("params"), p);
  append(analyticsFile(), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TelemetrySink::logScreenView(const QString& screenName) {
  QMutexLocker l(&mutex_);
  if (!analyticsOn_) return;
  QJsonObject o;
  o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("screenView"), screenName);
  append(analyticsFile(), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace orv
