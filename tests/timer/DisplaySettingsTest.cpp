// The display settings on their own holder: what an upgraded profile reads
// back, what a change writes, and how the cloud's values are taken.
#include <QFile>

#include "TimerTestSupport.h"
#include "common/Errors.h"
#include "platform/prefs/Preferences.h"
#include "timer/TimerTestSeam.h"

using namespace orv;
using namespace orv::test;

namespace {

// preferences.json as the timer wrote it before the display settings had a
// holder of their own: its display, pomodoro and score keys in one write.
constexpr char kOldTimerPreferences[] = R"({
  "selectedFont": "VT323",
  "digitColor": 4294901760,
  "bgColor": 4278190335,
  "digitSize": 190.0,
  "pomodoroMinutes": 50,
  "breakMinutes": 10,
  "themeMode": "pastel",
  "timelapseMode": false,
  "immersiveMode": true,
  "useFlipClock": false,
  "breakTrackingEnabled": false,
  "synapseBalance": 3,
  "synapseScore": 40,
  "claimedTierLevel": 1,
  "synapseAwardedToday": 0
})";

class DisplaySettingsTest : public TimerTest {
 protected:
  // Replaces the profile's preference file and opens it again, as an upgraded app would.
  void writeOldPreferences() {
    rig_.reset();
    prefs_.reset();
    QFile file(Preferences::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kOldTimerPreferences);
    file.close();
    QFile::remove(Preferences::defaultFilePath() + QStringLiteral(".journal"));
    simulateRestart();
  }
};

}  // namespace

TEST_F(DisplaySettingsTest, ASettingsFileOfTheOldTimerLoadsAndIsWrittenBackInTheSameShape) {
  writeOldPreferences();
  auto& t = makeTimer();
  DisplaySettings& d = display();
  EXPECT_EQ(d.selectedFont(), "VT323");
  EXPECT_EQ(d.digitColor(), 0xFFFF0000);
  EXPECT_EQ(d.bgColor(), 0xFF0000FF);
  EXPECT_EQ(d.digitSize(), 190.0);
  EXPECT_EQ(d.themeMode(), AppThemeMode::Pastel);
  EXPECT_FALSE(d.timelapseMode());
  EXPECT_TRUE(d.immersiveMode());
  EXPECT_FALSE(d.useFlipClock());
  EXPECT_FALSE(d.breakTrackingEnabled());
  EXPECT_EQ(t.pomodoroMinutes(), 50);
  EXPECT_EQ(t.ledger().synapseBalance(), 3);

  // A change rewrites the keys with the kinds the old timer stored, and the
  // user document's map still carries every key.
  d.setUseFlipClock(true);
  rig_.reset();
  simulateRestart();
  // (The getters are strict: a key of another kind reads as the fallback.)
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("selectedFont")), QStringLiteral("VT323"));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("digitColor")), 0xFFFF0000);
  EXPECT_EQ(prefs_->intOr(QStringLiteral("bgColor")), 0xFF0000FF);
  EXPECT_EQ(prefs_->doubleOr(QStringLiteral("digitSize")), 190.0);
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("themeMode")), QStringLiteral("pastel"));
  EXPECT_FALSE(prefs_->boolOr(QStringLiteral("timelapseMode"), true));
  EXPECT_TRUE(prefs_->boolOr(QStringLiteral("immersiveMode"), false));
  EXPECT_TRUE(prefs_->boolOr(QStringLiteral("useFlipClock"), false));
  EXPECT_FALSE(prefs_->boolOr(QStringLiteral("breakTrackingEnabled"), true));
  EXPECT_EQ(prefs_->intOr(QStringLiteral("pomodoroMinutes")), 50);
  const QVariantMap map = TimerTestSeam(makeTimer()).preferencesMap();
  EXPECT_EQ(map.size(), 17);
  EXPECT_EQ(map.value(QStringLiteral("useFlipClock")), QVariant(true));
  EXPECT_EQ(map.value(QStringLiteral("themeMode")), QVariant(QStringLiteral("pastel")));
}

TEST_F(DisplaySettingsTest, AChangeIsShownStoredAndSyncedOnceAndTheSameValueDoesNothing) {
  auth_->setUser(FakeAuth::user(QStringLiteral("u1")));
  makeTimer();
  DisplaySettings& d = display();
  int changes = 0;
  QObject::connect(&d, &DisplaySettings::changed, [&] { ++changes; });
  const int mergesBefore = int(cloud_->merges.size());

  d.setImmersiveMode(true);
  processEvents();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(prefs_->boolOr(QStringLiteral("immersiveMode"), false));
  ASSERT_EQ(int(cloud_->merges.size()), mergesBefore + 1);
  EXPECT_EQ(cloud_->merges.back().value(QStringLiteral("preferences")).toMap().value(QStringLiteral("immersiveMode")),
            QVariant(true));

  d.setImmersiveMode(true);
  d.setSelectedFont(QStringLiteral("Orbitron"));  // the default, already set
  processEvents();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(int(cloud_->merges.size()), mergesBefore + 1);
}

TEST_F(DisplaySettingsTest, ACloudValueOfTheWrongKindKeepsWhatCameBeforeIt) {
  makeTimer();
  DisplaySettings& d = display();
  int changes = 0;
  QObject::connect(&d, &DisplaySettings::changed, [&] { ++changes; });
  const QVariantMap cloud{{QStringLiteral("selectedFont"), QStringLiteral("Rajdhani")},
                          {QStringLiteral("digitSize"), QStringLiteral("huge")},
                          {QStringLiteral("useFlipClock"), false}};
  EXPECT_THROW(d.takeCloudPreferences(cloud), AppError);
  EXPECT_EQ(d.selectedFont(), "Rajdhani");
  EXPECT_EQ(d.digitSize(), 150.0);
  EXPECT_TRUE(d.useFlipClock()) << "the read stops at the wrong kind";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(prefs_->stringOr(QStringLiteral("selectedFont")), QStringLiteral("Rajdhani"));
}
