#pragma once
// The day view's wake-up and sleep anchors: one pair of times for every day
// (preferences "wake_up_hour", "wake_up_minute", "sleep_hour",
// "sleep_minute") and a done flag per day and anchor ("anchor_dones", one JSON
// object of "<day key>_wakeup" / "<day key>_sleep" to a bool).
#include <QMap>
#include <QString>
#include <QTime>

namespace orv {

class Preferences;

struct DayAnchors {
  QTime wakeUp{6, 0};
  QTime sleep{22, 0};
  QMap<QString, bool> dones;

  bool isDone(const QString& key) const { return dones.value(key, false); }
  // Reads the times and the flags; an unreadable "anchor_dones" prints
  // "Failed to load anchor dones: " and leaves every flag unset.
  static DayAnchors load(const Preferences& prefs);
  // Flips the flag and writes the whole map; the new value.
  bool toggle(Preferences& prefs, const QString& key);
  void setWakeUp(Preferences& prefs, QTime time);
  void setSleep(Preferences& prefs, QTime time);
};

}  // namespace orv
