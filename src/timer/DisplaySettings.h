#pragma once
// DisplaySettings: how the timer page shows the timer, and the app's theme
// mode: the clock face, the digit and background colours, the digit size,
// timelapse (the stopwatch clock shows the day's total), immersive mode (the
// navigation and the header actions hide while the timer runs), flip digits
// and break tracking. Kept per device in the preference store under the keys
// below, which are also keys of the user document's "preferences" map; after
// a change the sync the timer installs writes that map (the timer carries the
// user document, with its own and the score ledger's keys). Emits changed()
// after every change.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <utility>

namespace orv {

class Preferences;

enum class AppThemeMode { Dark, Light, Pastel };

// "dark" / "light" / "pastel"; any other text reads as dark.
QString themeModeName(AppThemeMode mode);
AppThemeMode themeModeFromName(const QString& name);

// Preference keys, exactly as stored.
namespace displaykeys {
inline const QString kSelectedFont = QStringLiteral("selectedFont");
inline const QString kDigitColor = QStringLiteral("digitColor");
inline const QString kBgColor = QStringLiteral("bgColor");
inline const QString kDigitSize = QStringLiteral("digitSize");
inline const QString kThemeMode = QStringLiteral("themeMode");
inline const QString kTimelapseMode = QStringLiteral("timelapseMode");
inline const QString kImmersiveMode = QStringLiteral("immersiveMode");
inline const QString kUseFlipClock = QStringLiteral("useFlipClock");
inline const QString kBreakTrackingEnabled = QStringLiteral("breakTrackingEnabled");
}  // namespace displaykeys

class DisplaySettings : public QObject {
  Q_OBJECT
 public:
  // Reads the stored values at once (so the first frame shows them). prefs is
  // not owned and must outlive the holder.
  explicit DisplaySettings(Preferences& prefs, QObject* parent = nullptr);
  ~DisplaySettings() override;

  const QString& selectedFont() const { return v_.selectedFont; }
  qint64 digitColor() const { return v_.digitColor; }  // 32-bit ARGB
  qint64 bgColor() const { return v_.bgColor; }        // 32-bit ARGB
  double digitSize() const { return v_.digitSize; }
  AppThemeMode themeMode() const { return v_.themeMode; }
  bool timelapseMode() const { return v_.timelapseMode; }
  bool immersiveMode() const { return v_.immersiveMode; }
  bool useFlipClock() const { return v_.useFlipClock; }
  bool breakTrackingEnabled() const { return v_.breakTrackingEnabled; }

  // Each setter: a new value is shown (changed()), stored and synced to the
  // user document; the value already set does nothing.
  void setSelectedFont(const QString& font);
  void setDigitSize(double size);
  void setTimelapseMode(bool on);
  void setImmersiveMode(bool on);
  void setUseFlipClock(bool on);
  void setBreakTrackingEnabled(bool on);

  // Starts a write of the user document's "preferences" map; does nothing
  // while signed out or for a guest. Unset: nothing reaches the cloud.
  void setCloudSync(std::function<void()> sync) { sync_ = std::move(sync); }

  // The keys and values in their stored order, which the preference store and
  // the user document's "preferences" map are written from.
  QList<std::pair<QString, QVariant>> preferenceValues() const;
  // Reads the stored values (a missing key reads as its default; a missing
  // timelapseMode as on); changed() when any differs from what was shown.
  void load();
  // Takes the keys present in the document's "preferences" map (the cloud
  // wins), stores them and signals. A value of the wrong kind throws AppError;
  // the keys before it are kept. True when anything was taken.
  bool takeCloudPreferences(const QVariantMap& cloudPrefs);

 Q_SIGNALS:
  void changed();

 private:
  struct Values {
    QString selectedFont = QStringLiteral("Orbitron");
    qint64 digitColor = 0xFFFFFFFF;
    qint64 bgColor = 0xFF121212;
    double digitSize = 150.0;
    AppThemeMode themeMode = AppThemeMode::Dark;
    bool timelapseMode = false;  // a missing preference loads as true
    bool immersiveMode = false;
    bool useFlipClock = true;
    bool breakTrackingEnabled = true;
    bool operator==(const Values&) const = default;
  };
  template <class T>
  void set(T Values::*field, T value);
  void store();

  Preferences& prefs_;
  std::function<void()> sync_;
  Values v_;
};

}  // namespace orv
