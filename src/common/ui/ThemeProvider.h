#pragma once
// The selected room style and accent. Stored per device in two preference keys
// and never written to the cloud; every change notifies through changed().
#include <QObject>
#include <QString>
#include <optional>

#include "common/ui/RoomStyle.h"

namespace orv {

class Preferences;

inline constexpr const char kRoomStyleThemeKey[] = "immersive_theme_id";
inline constexpr const char kRoomStyleAccentKey[] = "immersive_accent_id";

class ThemeProvider : public QObject {
  Q_OBJECT
 public:
  // Starts on midnight_library with no accent id, then loads the stored choice.
  // Keeps the choice in prefs (not owned).
  explicit ThemeProvider(Preferences& prefs, QObject* parent = nullptr);

  const RoomStyle& selectedStyle() const { return *style_; }
  const std::optional<QString>& accentId() const { return accentId_; }
  // The selected style's accent with the accent id; its first accent when the
  // id is unset or names none of them.
  const RoomStyleAccent& currentAccent() const;

  // Another style: selects it with its first accent, notifies, then stores both
  // ids. The already selected style: nothing (the accent stays, nothing is written).
  void selectRoomStyle(const QString& styleId);
  // Selects the style (always) and the accent (the style's first when it has no
  // such accent), notifies, then stores both ids.
  void selectRoomStyleAccent(const QString& styleId, const QString& accentId);

  // Reads both keys and notifies, also when nothing is stored. Unknown style ids
  // read as midnight_library; the accent id is kept as stored.
  void loadThemeSettings();

 Q_SIGNALS:
  void changed();

 private:
  void store();
  Preferences* prefs_;
  const RoomStyle* style_;
  std::optional<QString> accentId_;
};

}  // namespace orv
