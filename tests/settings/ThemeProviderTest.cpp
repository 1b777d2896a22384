/*
 * Checks the table of room styles and the provider that selects a style with one of its accents,
 * stores both ids in preferences and announces the change. An accent belongs to a style, so the
 * two are resolved together: an unknown style becomes midnight_library, and an accent the style
 * lacks becomes its first one. A selection takes effect in memory, then reaches the listeners,
 * then the preferences, and the tests read the keys directly to tell these stages apart.
 */
#include <QSignalSpy>

#include "common/ui/ThemeProvider.h"
#include "support/TestSupport.h"

using namespace orv;

namespace {
class ThemeProviderTest : public test::ProfileTest {
 protected:
  // An absent key gives an empty optional, which lets the tests tell "never written" from any
  // stored text.
  std::optional<QString> stored(const char* key) const { return prefs_->getString(QString::fromLatin1(key)); }
  // A null accent leaves the accent key untouched.
  void store(const char* style, const char* accent) {
    prefs_->setString(QString::fromLatin1(kRoomStyleThemeKey), QString::fromLatin1(style));
    if (accent) prefs_->setString(QString::fromLatin1(kRoomStyleAccentKey), QString::fromLatin1(accent));
  }
};
}  // namespace

TEST(RoomStyles, TableIsCompleteAndFirstAccentDoublesTheStyleColours) {
  const auto& styles = roomStyles();
  ASSERT_EQ(styles.size(), 8u);
  const char* ids[] = {"midnight_library", "dark_academia", "rainy_hostel", "cyber_focus",
                       "sakura_night",     "hospital_duty", "coffee_shop",  "exam_mode"};
  for (size_t i = 0; i < styles.size(); ++i) {
    const RoomStyle& s = styles[i];
    EXPECT_EQ(s.id, QLatin1String(ids[i]));
    // The two colours are crossed: the first accent's main colour is the style's secondary one,
    // and its secondary colour is the style's primary one.
    EXPECT_EQ(s.accents[0].color, s.secondaryColor) << s.id.toStdString();
    EXPECT_EQ(s.accents[0].secondaryColor, s.primaryColor) << s.id.toStdString();
    EXPECT_EQ(s.glassTint, QColor(255, 255, 255, 0x1A));
  }
  // QColor built from a plain RGB number is opaque, so the table's gradient colours must be opaque
  // too.
  EXPECT_EQ(roomStyleById(QStringLiteral("coffee_shop")).gradient[0], QColor(0x2A1C14));
  EXPECT_EQ(roomStyleById(QStringLiteral("exam_mode")).accents[2].name, QStringLiteral("Alert Amber"));
  EXPECT_EQ(roomStyleById(QStringLiteral("nope")).id, QStringLiteral("midnight_library"));
}

TEST_F(ThemeProviderTest, LoadsTheStoredChoiceWithFallbacks) {
  struct Case {
    const char* style;
    const char* accent;
    const char* wantStyle;
    const char* wantAccent;
  };
  // The last case keeps its accent although the style is unknown: the style is resolved first, and
  // midnight_library has a luminous_teal of its own.
  const Case cases[] = {
      {nullptr, nullptr, "midnight_library", "deep_sapphire"},
      {"exam_mode", "deep_sapphire", "exam_mode", "adrenaline_red"},  // a foreign accent id
      {"coffee_shop", "chai_spice", "coffee_shop", "chai_spice"},
      {"no_such_style", "luminous_teal", "midnight_library", "luminous_teal"},
  };
  for (const Case& c : cases) {
    // Both keys are cleared in each round, otherwise a case would load what the one before it
    // stored.
    prefs_->removeKeys({QString::fromLatin1(kRoomStyleThemeKey), QString::fromLatin1(kRoomStyleAccentKey)});
    if (c.style) store(c.style, c.accent);
    ThemeProvider theme(*prefs_);
    EXPECT_EQ(theme.selectedStyle().id, QLatin1String(c.wantStyle)) << c.wantStyle;
    EXPECT_EQ(theme.currentAccent().id, QLatin1String(c.wantAccent)) << c.wantStyle;
  }
}

TEST_F(ThemeProviderTest, SelectingAStyleResetsTheAccentNotifiesThenStores) {
  ThemeProvider theme(*prefs_);
  theme.selectRoomStyleAccent(QStringLiteral("midnight_library"), QStringLiteral("starlit_lavender"));
  QSignalSpy spy(&theme, &ThemeProvider::changed);

  // The selected style again: accent kept, nothing written, no notification.
  prefs_->remove(QString::fromLatin1(kRoomStyleThemeKey));
  theme.selectRoomStyle(QStringLiteral("midnight_library"));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(theme.currentAccent().id, QStringLiteral("starlit_lavender"));
  // The key was removed before the call, so it would be back if selecting the same style had
  // written anything.
  EXPECT_FALSE(stored(kRoomStyleThemeKey));

  // Another style: the listeners see the new style before the keys are written.
  std::optional<QString> storedWhenNotified;
  QObject::connect(&theme, &ThemeProvider::changed, [&] { storedWhenNotified = stored(kRoomStyleThemeKey); });
  theme.selectRoomStyle(QStringLiteral("dark_academia"));
  EXPECT_EQ(spy.count(), 1);
  // Empty means the key was still absent when the signal arrived. Writing first would have left
  // dark_academia here.
  EXPECT_FALSE(storedWhenNotified);
  EXPECT_EQ(theme.currentAccent().id, QStringLiteral("antique_gold"));
  EXPECT_EQ(stored(kRoomStyleThemeKey), QStringLiteral("dark_academia"));
  EXPECT_EQ(stored(kRoomStyleAccentKey), QStringLiteral("antique_gold"));

  simulateRestart();
  ThemeProvider again(*prefs_);
  EXPECT_EQ(again.selectedStyle().id, QStringLiteral("dark_academia"));
  EXPECT_EQ(again.currentAccent().id, QStringLiteral("antique_gold"));
}

TEST_F(ThemeProviderTest, SelectingAnAccentAlsoSelectsItsStyle) {
  ThemeProvider theme(*prefs_);
  // The third dot of a tile that is not selected.
  theme.selectRoomStyleAccent(QStringLiteral("sakura_night"), QStringLiteral("warm_coral"));
  EXPECT_EQ(theme.selectedStyle().id, QStringLiteral("sakura_night"));
  EXPECT_EQ(theme.currentAccent().id, QStringLiteral("warm_coral"));
  // An accent of another style falls back to the style's first.
  theme.selectRoomStyleAccent(QStringLiteral("sakura_night"), QStringLiteral("deep_sapphire"));
  EXPECT_EQ(stored(kRoomStyleAccentKey), QStringLiteral("sakura_petal"));
  // An unknown style falls back to midnight_library, and is stored as that.
  theme.selectRoomStyleAccent(QStringLiteral("bogus"), QStringLiteral("luminous_teal"));
  EXPECT_EQ(stored(kRoomStyleThemeKey), QStringLiteral("midnight_library"));
  EXPECT_EQ(theme.currentAccent().id, QStringLiteral("luminous_teal"));
}
