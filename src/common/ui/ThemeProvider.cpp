#include "common/ui/ThemeProvider.h"

#include "platform/prefs/Preferences.h"

namespace orv {

ThemeProvider::ThemeProvider(Preferences& prefs, QObject* parent)
    : QObject(parent), prefs_(&prefs), style_(&defaultRoomStyle()) {
  // The preference store answers from memory, so the stored choice is in place
  // before the first frame is drawn (no flash of the default style).
  loadThemeSettings();
}

const RoomStyleAccent& ThemeProvider::currentAccent() const { return style_->accentOr(accentId_.value_or(QString())); }

void ThemeProvider::loadThemeSettings() {
  const auto styleId = prefs_->getString(QString::fromLatin1(kRoomStyleThemeKey));
  if (styleId) style_ = &roomStyleById(*styleId);
  accentId_ = prefs_->getString(QString::fromLatin1(kRoomStyleAccentKey));
  Q_EMIT changed();
}

void ThemeProvider::selectRoomStyle(const QString& styleId) {
  const RoomStyle& s = roomStyleById(styleId);
  if (s.id == style_->id) return;
  style_ = &s;
  accentId_ = s.accents.front().id;
  Q_EMIT changed();
  store();
}

void ThemeProvider::selectRoomStyleAccent(const QString& styleId, const QString& accentId) {
  const RoomStyle& s = roomStyleById(styleId);
  style_ = &s;
  accentId_ = s.hasAccent(accentId) ? accentId : s.accents.front().id;
  Q_EMIT changed();
  store();
}

void ThemeProvider::store() {
  // A failed write is reported by the store itself; the selection in memory stays.
  prefs_->setString(QString::fromLatin1(kRoomStyleThemeKey), style_->id);
  prefs_->setString(QString::fromLatin1(kRoomStyleAccentKey), accentId_.value_or(QString()));
}

}  // namespace orv
