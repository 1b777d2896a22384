/*
 * Loads the wake-up and sleep times and the done flags from the preferences, and writes each
 * change straight back. load() checks what it reads and falls back to defaults, while the other
 * methods update the preferences and the struct together.
 */
#include "planner/DayAnchors.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/prefs/Preferences.h"

namespace orv {

namespace {
const QString kAnchorDones = QStringLiteral("anchor_dones");

// Hour and minute are judged as a pair: a stored 7:75 is not a valid time, so the result is the
// default hour with minute 0, not 7:00.
QTime anchorTimeFrom(const Preferences& p, const char* hourKey, const char* minuteKey, int hour) {
  const QTime t(int(p.intOr(QLatin1String(hourKey), hour)), int(p.intOr(QLatin1String(minuteKey), 0)));
  return t.isValid() ? t : QTime(hour, 0);
}
}  // namespace

DayAnchors DayAnchors::load(const Preferences& prefs) {
  DayAnchors a;
  a.wakeUp = anchorTimeFrom(prefs, "wake_up_hour", "wake_up_minute", 6);
  a.sleep = anchorTimeFrom(prefs, "sleep_hour", "sleep_minute", 22);
  if (auto text = prefs.getString(kAnchorDones)) {
    try {
      QJsonParseError err;
      const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
      if (err.error != QJsonParseError::NoError) throw AppError(err.errorString());
      if (!doc.isObject()) throw AppError(QStringLiteral("not an object"));
      // Filled apart from a.dones, so that a bad entry halfway through leaves no partial set of
      // flags.
      QMap<QString, bool> dones;
      const QJsonObject o = doc.object();
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isBool()) throw AppError(QStringLiteral("\"%1\" is not a bool").arg(it.key()));
        dones.insert(it.key(), it.value().toBool());
      }
      a.dones = std::move(dones);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Failed to load anchor dones: "), e);
    }
  }
  return a;
}

// A key without an entry counts as not done, so its first toggle stores and returns true.
bool DayAnchors::toggle(Preferences& prefs, const QString& key) {
  const bool now = !isDone(key);
  dones.insert(key, now);
  QJsonObject o;
  for (auto it = dones.constBegin(); it != dones.constEnd(); ++it) o.insert(it.key(), it.value());
  prefs.setString(kAnchorDones, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
  return now;
}

void DayAnchors::setWakeUp(Preferences& prefs, QTime t) {
  prefs.setMany({{QStringLiteral("wake_up_hour"), qint64(t.hour())}, {QStringLiteral("wake_up_minute"), qint64(t.minute())}});
  // Seconds are dropped so that the value in memory equals what load() would read back.
  wakeUp = QTime(t.hour(), t.minute());
}

void DayAnchors::setSleep(Preferences& prefs, QTime t) {
  prefs.setMany({{QStringLiteral("sleep_hour"), qint64(t.hour())}, {QStringLiteral("sleep_minute"), qint64(t.minute())}});
  sleep = QTime(t.hour(), t.minute());
}

}  // namespace orv
