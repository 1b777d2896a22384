/*
 * Holds the display values in v_ and keeps them in step with the preference store. Values enter by
 * three paths: load() from the store, takeCloudPreferences() from a cloud map, and the setters.
 * Each path compares with the current values first and emits changed() just for a real difference.
 * The cloud path also stores what it took, and a setter stores and then calls sync_, if set.
 */
#include "timer/DisplaySettings.h"

#include "common/Variants.h"
#include "platform/prefs/Preferences.h"

namespace orv {

using namespace displaykeys;

QString themeModeName(AppThemeMode mode) {
  switch (mode) {
    case AppThemeMode::Light: return QStringLiteral("light");
    case AppThemeMode::Pastel: return QStringLiteral("pastel");
    case AppThemeMode::Dark: break;
  }
  return QStringLiteral("dark");
}

// The fallback also covers unknown names, which a later store() writes back as "dark".
AppThemeMode themeModeFromName(const QString& name) {
  if (name == QLatin1String("light")) return AppThemeMode::Light;
  if (name == QLatin1String("pastel")) return AppThemeMode::Pastel;
  return AppThemeMode::Dark;
}

DisplaySettings::DisplaySettings(Preferences& prefs, QObject* parent) : QObject(parent), prefs_(prefs) { load(); }

DisplaySettings::~DisplaySettings() = default;

// Each store() writes this whole list, even when a single value changed; the theme goes out as its
// name, not its enum number.
QList<std::pair<QString, QVariant>> DisplaySettings::preferenceValues() const {
  return {
      {kSelectedFont, v_.selectedFont},
      {kDigitColor, v_.digitColor},
      {kBgColor, v_.bgColor},
      {kDigitSize, v_.digitSize},
      {kThemeMode, themeModeName(v_.themeMode)},
      {kTimelapseMode, v_.timelapseMode},
      {kImmersiveMode, v_.immersiveMode},
      {kUseFlipClock, v_.useFlipClock},
      {kBreakTrackingEnabled, v_.breakTrackingEnabled},
  };
}

void DisplaySettings::load() {
  // Starts from the defaults, not from v_, so a key removed from the store falls back instead of
  // keeping the value shown.
  Values read;
  read.selectedFont = prefs_.stringOr(kSelectedFont, read.selectedFont);
  read.digitColor = prefs_.intOr(kDigitColor, read.digitColor);
  read.bgColor = prefs_.intOr(kBgColor, read.bgColor);
  read.digitSize = prefs_.doubleOr(kDigitSize, read.digitSize);
  read.themeMode = themeModeFromName(prefs_.stringOr(kThemeMode, QStringLiteral("dark")));
  read.timelapseMode = prefs_.boolOr(kTimelapseMode, true);
  read.immersiveMode = prefs_.boolOr(kImmersiveMode, read.immersiveMode);
  read.useFlipClock = prefs_.boolOr(kUseFlipClock, read.useFlipClock);
  read.breakTrackingEnabled = prefs_.boolOr(kBreakTrackingEnabled, read.breakTrackingEnabled);
  if (read == v_) return;
  v_ = read;
  Q_EMIT changed();
}

bool DisplaySettings::takeCloudPreferences(const QVariantMap& cloud) {
  const Values before = v_;
  // Whatever was taken before a value of the wrong kind is kept, stored and shown.
  auto commit = [&] {
    // sync_ is not called here, so values that came from the cloud are not sent straight back.
    if (v_ == before) return;
    store();
    Q_EMIT changed();
  };
  bool taken = false;
  try {
    // The assignment inside the condition marks taken as soon as a key is present. A map that
    // repeats the current values therefore returns true although nothing is stored or signalled.
    auto has = [&](const QString& key) { return cloud.contains(key) && (taken = true); };
    if (has(kSelectedFont)) v_.selectedFont = storedText(cloud, kSelectedFont);
    if (has(kDigitColor)) v_.digitColor = storedInt(cloud, kDigitColor);
    if (has(kBgColor)) v_.bgColor = storedInt(cloud, kBgColor);
    if (has(kDigitSize)) v_.digitSize = storedNumber(cloud, kDigitSize);
    if (has(kThemeMode)) v_.themeMode = themeModeFromName(storedText(cloud, kThemeMode));
    if (has(kTimelapseMode)) v_.timelapseMode = storedBool(cloud, kTimelapseMode);
    if (has(kBreakTrackingEnabled)) v_.breakTrackingEnabled = storedBool(cloud, kBreakTrackingEnabled);
    if (has(kImmersiveMode)) v_.immersiveMode = storedBool(cloud, kImmersiveMode);
    if (has(kUseFlipClock)) v_.useFlipClock = storedBool(cloud, kUseFlipClock);
  } catch (...) {
    // If the font converts and digitColor is of the wrong kind, the new font is stored and shown
    // before the error goes on to the caller.
    commit();
    throw;
  }
  commit();
  return taken;
}

template <class T>
void DisplaySettings::set(T Values::*field, T value) {
  if (v_.*field == value) return;
  // The value is in place before changed(), so slots read the new one, and it is handed to the
  // store before sync_ runs.
  v_.*field = std::move(value);
  Q_EMIT changed();
  store();
  if (sync_) sync_();
}

void DisplaySettings::setSelectedFont(const QString& font) { set(&Values::selectedFont, font); }
void DisplaySettings::setDigitSize(double size) { set(&Values::digitSize, size); }
void DisplaySettings::setTimelapseMode(bool on) { set(&Values::timelapseMode, on); }
void DisplaySettings::setImmersiveMode(bool on) { set(&Values::immersiveMode, on); }
void DisplaySettings::setUseFlipClock(bool on) { set(&Values::useFlipClock, on); }
void DisplaySettings::setBreakTrackingEnabled(bool on) { set(&Values::breakTrackingEnabled, on); }

void DisplaySettings::store() {
  // One write; a failure is reported by the store itself and the values shown stay.
  prefs_.setMany(preferenceValues());
}

}  // namespace orv
