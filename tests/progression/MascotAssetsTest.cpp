// Every picture the app refers to by a fixed asset path is bundled and decodes.
#include <QImage>
#include <gtest/gtest.h>

#include "progression/MascotCatalogSeed.h"
#include "progression/MascotPack.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "progression/ui/MascotAssets.h"

using namespace orv;

namespace {

// Collects paths without removing duplicates, because the test below checks the exact count.
QStringList fixedAssetPaths() {
  QStringList paths = {kFreeMascotImage, QStringLiteral("assets/images/synapse_coin.png"),
                       QStringLiteral("assets/images/logo.png")};
  for (int n = 1; n <= 9; ++n) paths << QStringLiteral("assets/images/tier_images/tier %1.png").arg(n);
  for (int n = 1; n <= 3; ++n) paths << QStringLiteral("assets/images/rank%1.png").arg(n);
  for (const MascotPack& p : starterPacks())
    for (const auto& [pose, image] : p.poses) paths << image;
  return paths;
}

// A fatal assertion in this helper returns from the helper only, so a caller's loop goes on and
// one run reports every broken picture. It also keeps the pixel read below from touching a null
// image.
void expectDrawable(const QString& assetPath) {
  const QImage image = ui::loadAssetImage(assetPath);
  ASSERT_FALSE(image.isNull()) << assetPath.toStdString();
  EXPECT_EQ(image.width(), image.height()) << assetPath.toStdString();
  EXPECT_GE(image.width(), 256) << assetPath.toStdString();
  // Something is drawn in the middle (not an empty transparent square).
  EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0) << assetPath.toStdString();
}

}  // namespace

TEST(BundledImages, FixedPathsResolveAsResources) {
  ensureImageResources();
  ensureImageResources();  // idempotent
  const QStringList paths = fixedAssetPaths();
  // Three single images, nine tiers and three ranks; the remaining 13 are the poses of the starter
  // packs. Adding or dropping a starter pose changes this sum.
  EXPECT_EQ(paths.size(), 3 + 9 + 3 + 6 + 7);
  for (const QString& path : paths) expectDrawable(path);
}

TEST(BundledImages, DecodedPicturesKeptForReuseStayWithinTheirBudget) {
  ensureImageResources();
  QStringList paths = fixedAssetPaths();
  for (const auto& [id, data] : mascotCatalogSeedDocuments())
    for (const auto& [pose, image] : parseMascotPack(id, data).poses) paths << image;
  // Each picture must count once: a repeated path would add to the decoded total without adding
  // anything new to the cache.
  paths.removeDuplicates();
  qint64 decoded = 0;
  for (const QString& path : paths) decoded += ui::loadAssetImage(path).sizeInBytes();
  // Without this the upper bound below could hold simply because too little was loaded to reach
  // the budget.
  ASSERT_GT(decoded, ui::kAssetImageCacheBytes);  // more than the budget was decoded
  EXPECT_LE(ui::cachedAssetImageBytes(), ui::kAssetImageCacheBytes);
  // The lower bound rules out a cache that meets its budget by keeping next to nothing.
  EXPECT_GT(ui::cachedAssetImageBytes(), ui::kAssetImageCacheBytes / 2);
  // The last one is kept: asked again, it is the same picture.
  const QImage again = ui::loadAssetImage(paths.last());
  // Equal cache keys mean both images share the same data; a second decode would get a new key.
  EXPECT_EQ(again.cacheKey(), ui::loadAssetImage(paths.last()).cacheKey());
}

TEST(BundledImages, SeedCatalogueParsesWithBundledPoses) {
  ensureImageResources();
  const auto docs = mascotCatalogSeedDocuments();
  ASSERT_GE(docs.size(), 3u);
  bool someLackPhoneAndAchieved = false;
  for (const auto& [id, data] : docs) {
    const MascotPack p = parseMascotPack(id, data);
    EXPECT_NE(p.name, QStringLiteral("Mystery Orvie")) << id.toStdString();
    EXPECT_GT(p.price, 0) << id.toStdString();
    // The normal pose is the one each seeded pack must have; others may be absent.
    EXPECT_TRUE(p.hasPose(OrvyPose::normal)) << id.toStdString();
    // Every stored pose survived parsing, so none was refused as a source.
    EXPECT_EQ(int(p.poses.size()), data.value(QStringLiteral("poses")).map().size()) << id.toStdString();
    for (const auto& [pose, image] : p.poses) expectDrawable(image);
    // Records that the seeds include a pack with neither pose, so code that draws them cannot
    // count on either being there.
    if (!p.hasPose(OrvyPose::phone) && !p.hasPose(OrvyPose::achieved)) someLackPhoneAndAchieved = true;
  }
  EXPECT_TRUE(someLackPhoneAndAchieved);
}
