#pragma once
// Mascot packs and poses: the built-in starter packs, the catalogue document
// format, and the lookups that pick a mascot image for a pose or a study state.
// Everything here is plain data and pure functions (no widgets, no store).
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace orv {
namespace cloud {
class Map;
}

// The poses, in this order. The value names are the keys of every stored pose map.
enum class OrvyPose { normal, studying, sleeping, fire, phone, exhausted, achieved };

inline constexpr std::array<OrvyPose, 7> kAllOrvyPoses = {OrvyPose::normal, OrvyPose::studying, OrvyPose::sleeping,
                                                         OrvyPose::fire,   OrvyPose::phone,    OrvyPose::exhausted,
                                                         OrvyPose::achieved};

// "normal", "studying", …
QString poseName(OrvyPose pose);
// "OrvyPose.normal", …
QString poseText(OrvyPose pose);
// The pose with that stored name; nullopt for any other text.
std::optional<OrvyPose> poseFromName(const QString& name);

inline const QString kDefaultPackId = QStringLiteral("headphone_boy");
inline const QString kSecondStarterPackId = QStringLiteral("headphone_girl");
// Shown when no image can be found at all.
inline const QString kFreeMascotImage = QStringLiteral("assets/images/orvy_free.png");

// True for texts a mascot image may be loaded from: a bundled asset path
// ("assets/…", relative, without "..", "\" or a scheme) or an http(s) address
// with a host (lower-case scheme: the image view loads only those from the
// web). Pose images come from the catalogue and from other users' documents;
// anything else (local files, other schemes, empty texts) counts as no image,
// so the lookups fall back instead of loading it.
bool isMascotImageSource(const QString& image);

struct MascotPack {
  QString id;
  QString name;
  QString description;
  QString rarity;
  qint64 price = 0;  // coins; 0 is free
  bool isActive = true;
  qint64 sortOrder = 0;
  std::map<OrvyPose, QString> poses;  // only the poses the pack has an image for

  bool hasPose(OrvyPose pose) const { return poses.count(pose) != 0; }
  // The image for the pose, else the normal image, else the free mascot.
  QString imageForPose(OrvyPose pose) const;

  friend bool operator==(const MascotPack&, const MascotPack&) = default;
};

// Same as pack.imageForPose(pose).
QString imageForPose(const MascotPack& pack, OrvyPose pose);

// The two built-in packs, "headphone_boy" then "headphone_girl".
const std::vector<MascotPack>& starterPacks();
// The built-in "headphone_boy".
const MascotPack& defaultPack();

// A catalogue document of orvyPacks (document id and data) as a pack. Missing
// fields take their defaults ("Mystery Orvie", "", "common", price 0, active,
// sort order 999); the price is priceSynapse, else priceCoins. Pose entries that
// are not texts, or not usable image sources, are left out. A present field of
// another type than text / integer / bool / map throws AppError ("invalid-argument").
MascotPack parseMascotPack(const QString& id, const cloud::Map& data);

// The starters overlaid by the catalogue packs (a catalogue pack with a
// starter's id replaces it in place, a later duplicate replaces an earlier one),
// sorted by sortOrder ascending; equal sort orders keep that order.
std::vector<MascotPack> mergePacks(const std::vector<MascotPack>& cloudPacks);

// The timer page's pose. Running: exhausted from 10800 s of the segment, fire
// from 7200 s, else studying. Stopped: sleeping without a last stop, phone when
// fewer than 3600 whole seconds have passed since it, else sleeping.
OrvyPose timerMascotPose(bool isRunning, qint64 elapsedSeconds, const std::optional<QDateTime>& lastStopAt,
                         const QDateTime& now);
// Same, with now from Clock::instance().
OrvyPose timerMascotPose(bool isRunning, qint64 elapsedSeconds, const std::optional<QDateTime>& lastStopAt);

// The pose of another user's mascot from their mirrored study state.
OrvyPose mascotPoseForState(bool isLive, bool isRunning, qint64 todaySeconds, qint64 secondsSinceUpdate);

// The image of another user's mascot (rooms, profiles, buddy): the pose of
// mascotPoseForState, looked up in the stored pose map (name → image text),
// else its "normal" image, else defaultImage, else the free mascot. Only texts
// passing isMascotImageSource count.
QString resolveMascotPose(const QString& defaultImage, bool isLive, bool isRunning, const cloud::Map& poses,
                          qint64 todaySeconds, qint64 secondsSinceUpdate = 0);
QString resolveMascotPose(const QString& defaultImage, bool isLive, bool isRunning, const QVariantMap& poses,
                          qint64 todaySeconds, qint64 secondsSinceUpdate = 0);

}  // namespace orv
