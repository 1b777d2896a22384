/*
 * Turns study state into a pose and a pose into an image path, and turns catalogue documents into
 * packs. Starters are built in code, parseMascotPack reads stored ones, and mergePacks lays the
 * second over the first. Two separate rule sets choose poses: timerMascotPose for the user's own
 * timer and mascotPoseForState for other users. Image lookups end in a bundled picture, so callers
 * get a path even when the stored data is empty or unusable.
 */
#include "progression/MascotPack.h"

#include <QUrl>
#include <algorithm>
#include <functional>

#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/cloud/Value.h"

namespace orv {

namespace {

// Indexed by the enum value, so the order must match OrvyPose. The texts are also the keys in
// stored pose maps and the file names of bundled images; changing one would cut off existing data.
const char* const kPoseNames[] = {"normal", "studying", "sleeping", "fire", "phone", "exhausted", "achieved"};

QString starterImage(const QString& packId, OrvyPose pose) {
  return QStringLiteral("assets/images/orvies/") + packId + QLatin1Char('/') + poseName(pose) + QStringLiteral(".png");
}

// Builds a free, active pack with an image for each pose, apart from studying when withStudying is
// false.
MascotPack makeStarter(const QString& id, const QString& name, const QString& description, qint64 sortOrder,
                       bool withStudying) {
  MascotPack p;
  p.id = id;
  p.name = name;
  p.description = description;
  p.rarity = QStringLiteral("starter");
  p.price = 0;
  p.isActive = true;
  p.sortOrder = sortOrder;
  for (OrvyPose pose : kAllOrvyPoses) {
    // The pose is left out of the map instead of pointing at a picture, so imageForPose falls
    // through to normal. Orvo is built this way: studying gives ".../headphone_boy/normal.png".
    if (pose == OrvyPose::studying && !withStudying) continue;
    p.poses[pose] = starterImage(id, pose);
  }
  return p;
}

// Produces texts such as "orvyPacks/nova: field name is not a text". Being noreturn, it lets the
// readers below dereference the value straight after their type check.
[[noreturn]] void badField(const QString& id, const QString& field, const char* expected) {
  throw AppError(QStringLiteral("orvyPacks/%1: field %2 is not %3").arg(id, field, QLatin1String(expected)),
                 QStringLiteral("invalid-argument"));
}

// A stored null counts as missing and gives the fallback, while a value of the wrong type throws.
// The two readers below treat null the same way.
QString textField(const QString& id, const cloud::Map& data, const QString& field, const QString& fallback) {
  const cloud::Value* v = data.find(field);
  if (!v || v->isNull()) return fallback;
  if (!v->isString()) badField(id, field, "a text");
  return *v->asString();
}

// Returns nullopt instead of a default, so that the caller can tell a missing price from a stored
// 0.
std::optional<qint64> packIntField(const QString& id, const cloud::Map& data, const QString& field) {
  const cloud::Value* v = data.find(field);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isInt()) badField(id, field, "an integer");
  return *v->asInt();
}

bool boolField(const QString& id, const cloud::Map& data, const QString& field, bool fallback) {
  const cloud::Value* v = data.find(field);
  if (!v || v->isNull()) return fallback;
  if (!v->isBool()) badField(id, field, "a bool");
  return *v->asBool();
}

// The usable image stored under a pose name, or an empty text.
using PoseLookup = std::function<QString(const QString& poseName)>;

// Shared by both resolveMascotPose overloads, which differ only in how they read the map. The
// lookup must return an empty text for an unusable image, as that is what moves the search on.
// defaultImage does not pass through the lookup, so it is checked here.
QString resolveWith(const QString& defaultImage, bool isLive, bool isRunning, const PoseLookup& lookup,
                    qint64 todaySeconds, qint64 secondsSinceUpdate) {
  const OrvyPose pose = mascotPoseForState(isLive, isRunning, todaySeconds, secondsSinceUpdate);
  QString image = lookup(poseName(pose));
  if (image.isEmpty()) image = lookup(poseName(OrvyPose::normal));
  if (image.isEmpty() && isMascotImageSource(defaultImage)) image = defaultImage;
  return image.isEmpty() ? kFreeMascotImage : image;
}

}  // namespace

QString poseName(OrvyPose pose) { return QLatin1String(kPoseNames[int(pose)]); }

QString poseText(OrvyPose pose) { return QStringLiteral("OrvyPose.") + poseName(pose); }

// The match is exact and case-sensitive: "Fire" gives nullopt.
std::optional<OrvyPose> poseFromName(const QString& name) {
  for (OrvyPose pose : kAllOrvyPoses)
    if (name == QLatin1String(kPoseNames[int(pose)])) return pose;
  return std::nullopt;
}

bool isMascotImageSource(const QString& image) {
  if (image.isEmpty()) return false;
  // Only the lower-case schemes are loaded from the web; the image view takes
  // anything else for an asset path.
  if (image.startsWith(QLatin1String("http://")) || image.startsWith(QLatin1String("https://"))) {
    const QUrl url(image, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
  }
  if (!image.startsWith(QLatin1String("assets/"))) return false;
  if (image.contains(QLatin1Char('\\')) || image.contains(QLatin1Char(':'))) return false;
  // Splitting keeps empty parts, so "assets//a.png" and "assets/" are refused along with
  // "assets/../a.png".
  const QStringList segments = image.split(QLatin1Char('/'));
  for (const QString& s : segments)
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return false;
  return true;
}

QString MascotPack::imageForPose(OrvyPose pose) const {
  if (auto it = poses.find(pose); it != poses.end()) return it->second;
  if (auto it = poses.find(OrvyPose::normal); it != poses.end()) return it->second;
  return kFreeMascotImage;
}

QString imageForPose(const MascotPack& pack, OrvyPose pose) { return pack.imageForPose(pose); }

// Built on the first call and kept for the rest of the program, so the references handed out here
// and by defaultPack stay valid.
const std::vector<MascotPack>& starterPacks() {
  static const std::vector<MascotPack> packs = {
      makeStarter(kDefaultPackId, QStringLiteral("Orvo"),
                  QStringLiteral("A cozy study buddy with focus, fire, rest, phone, and achieved poses."), 0, false),
      makeStarter(kSecondStarterPackId, QStringLiteral("Orva"),
                  QStringLiteral("A lavender study buddy with focus, fire, rest, phone, and achieved poses."), 1, true),
  };
  return packs;
}

// Relies on the "headphone_boy" pack staying first in the list above.
const MascotPack& defaultPack() { return starterPacks().front(); }

MascotPack parseMascotPack(const QString& id, const cloud::Map& data) {
  MascotPack p;
  p.id = id;
  if (const cloud::Value* poses = data.find(QStringLiteral("poses")); poses && !poses->isNull()) {
    if (!poses->isMap()) badField(id, QStringLiteral("poses"), "a map");
    // Walks the known poses rather than the stored keys, so an unknown key in the document is
    // ignored.
    for (OrvyPose pose : kAllOrvyPoses) {
      const std::optional<QString> image = poses->map().value(poseName(pose)).asString();
      if (image && isMascotImageSource(*image)) p.poses[pose] = *image;
    }
  }
  p.name = textField(id, data, QStringLiteral("name"), QStringLiteral("Mystery Orvie"));
  p.description = textField(id, data, QStringLiteral("description"), QString());
  p.rarity = textField(id, data, QStringLiteral("rarity"), QStringLiteral("common"));
  const std::optional<qint64> synapse = packIntField(id, data, QStringLiteral("priceSynapse"));
  const std::optional<qint64> coins = packIntField(id, data, QStringLiteral("priceCoins"));
  // A stored priceSynapse wins even when it is 0: with priceSynapse 0 and priceCoins 50 the pack
  // is free.
  p.price = synapse ? *synapse : coins.value_or(0);
  p.isActive = boolField(id, data, QStringLiteral("isActive"), true);
  p.sortOrder = packIntField(id, data, QStringLiteral("sortOrder")).value_or(999);
  return p;
}

// A catalogue pack that replaces a starter brings its own sort order. If "headphone_boy" arrives
// with 50 beside a pack with 10, the result is "headphone_girl" (1), the other pack (10), then
// "headphone_boy" (50).
std::vector<MascotPack> mergePacks(const std::vector<MascotPack>& cloudPacks) {
  std::vector<MascotPack> packs = starterPacks();
  for (const MascotPack& c : cloudPacks) {
    auto it = std::find_if(packs.begin(), packs.end(), [&](const MascotPack& p) { return p.id == c.id; });
    if (it != packs.end())
      *it = c;
    else
      packs.push_back(c);
  }
  // The sort has to be stable, or packs sharing an order, such as several with the default 999,
  // could change places between calls.
  std::stable_sort(packs.begin(), packs.end(),
                   [](const MascotPack& a, const MascotPack& b) { return a.sortOrder < b.sortOrder; });
  return packs;
}

OrvyPose timerMascotPose(bool isRunning, qint64 elapsedSeconds, const std::optional<QDateTime>& lastStopAt,
                         const QDateTime& now) {
  if (isRunning) {
    // At the edges, 7199 s is studying, 7200 s and 10799 s are fire, and 10800 s is exhausted.
    if (elapsedSeconds > 10799) return OrvyPose::exhausted;
    if (elapsedSeconds < 7200) return OrvyPose::studying;
    return OrvyPose::fire;
  }
  if (!lastStopAt || !lastStopAt->isValid()) return OrvyPose::sleeping;
  // Whole seconds, rounded toward zero as an integer division of the milliseconds.
  const qint64 seconds = (now.toMSecsSinceEpoch() - lastStopAt->toMSecsSinceEpoch()) / 1000;
  // A stop 3,599,999 ms ago counts as 3599 s and shows phone; one millisecond more shows sleeping.
  // A stop later than now gives a negative or zero count and also shows phone.
  return seconds < 3600 ? OrvyPose::phone : OrvyPose::sleeping;
}

OrvyPose timerMascotPose(bool isRunning, qint64 elapsedSeconds, const std::optional<QDateTime>& lastStopAt) {
  return timerMascotPose(isRunning, elapsedSeconds, lastStopAt, Clock::instance().now());
}

// The order of the tests decides: live wins over running, and both win over the day's total. With
// 18000 s today a live user shows fire, a running but not live one phone, and an idle one
// exhausted, however old the update is. Below that total, an idle user shows normal up to 299 s
// after the update. Callers of resolveMascotPose that omit the age pass 0 and so get normal, not
// sleeping.
OrvyPose mascotPoseForState(bool isLive, bool isRunning, qint64 todaySeconds, qint64 secondsSinceUpdate) {
  if (isLive) return todaySeconds >= 18000 ? OrvyPose::fire : OrvyPose::studying;
  if (isRunning) return OrvyPose::phone;
  if (todaySeconds >= 18000) return OrvyPose::exhausted;
  return secondsSinceUpdate < 300 ? OrvyPose::normal : OrvyPose::sleeping;
}

QString resolveMascotPose(const QString& defaultImage, bool isLive, bool isRunning, const cloud::Map& poses,
                          qint64 todaySeconds, qint64 secondsSinceUpdate) {
  const PoseLookup lookup = [&poses](const QString& name) {
    const QString image = poses.value(name).toString();
    return isMascotImageSource(image) ? image : QString();
  };
  return resolveWith(defaultImage, isLive, isRunning, lookup, todaySeconds, secondsSinceUpdate);
}

QString resolveMascotPose(const QString& defaultImage, bool isLive, bool isRunning, const QVariantMap& poses,
                          qint64 todaySeconds, qint64 secondsSinceUpdate) {
  const PoseLookup lookup = [&poses](const QString& name) {
    const QVariant v = poses.value(name);
    // QVariant would turn a number into text, so the type is checked first and only real strings
    // count as images.
    const QString image = v.typeId() == QMetaType::QString ? v.toString() : QString();
    return isMascotImageSource(image) ? image : QString();
  };
  return resolveWith(defaultImage, isLive, isRunning, lookup, todaySeconds, secondsSinceUpdate);
}

}  // namespace orv
