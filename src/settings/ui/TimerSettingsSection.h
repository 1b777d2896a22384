#pragma once
// The TIMER SETTINGS card of the settings drawer: the collapsed "Timer
// Configuration" tile that opens to the clock face, the digit size and four
// switches (flip digits, break logging, the buddy's mascot, immersive mode).
// Every control writes through the display settings' setters; the buddy
// switch writes the user document through the drawer's model.
#include "settings/ui/SettingsTiles.h"

namespace orv {

class DisplaySettings;
class SettingsModel;
class ThemeProvider;

class TimerSettingsSection : public SettingsCard {
  Q_OBJECT
 public:
  TimerSettingsSection(SettingsModel& model, DisplaySettings& display, ThemeProvider& theme, QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  void toggleExpanded();
  // Shows the display settings', the model's and the theme's current values.
  void refresh();

  SettingsActionTile* fontTile() const { return font_; }
  SettingsActionTile* digitSizeTile() const { return digitSize_; }
  SettingsSwitchTile* flipTile() const { return flip_; }
  SettingsSwitchTile* breakTile() const { return breaks_; }
  SettingsSwitchTile* buddyTile() const { return buddy_; }
  SettingsSwitchTile* immersiveTile() const { return immersive_; }

 private:
  SettingsModel& model_;
  DisplaySettings& display_;
  ThemeProvider& theme_;
  bool expanded_ = false;
  QWidget* header_;
  GlyphView* arrow_;
  QWidget* body_;
  SettingsActionTile* font_;
  SettingsActionTile* digitSize_;
  SettingsSwitchTile* flip_;
  SettingsSwitchTile* breaks_;
  SettingsSwitchTile* buddy_;
  SettingsSwitchTile* immersive_;
};

}  // namespace orv
