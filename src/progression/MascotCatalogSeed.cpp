/*
 * Builds three mascot packs as catalogue documents and writes them in a single batch when a
 * one-document query finds orvyPacks empty. The documents use the field names and value types that
 * parseMascotPack reads, and their pose keys come from poseName, so both sides share one spelling.
 * The read and the write are separate steps, so the batch uses create and treats an already
 * existing document as "someone else was first".
 */
#include "progression/MascotCatalogSeed.h"

#include "platform/cloud/DocumentStore.h"
#include "progression/MascotPack.h"

namespace orv {

namespace {

// The value types matter as much as the names: parseMascotPack throws on a price that is not an
// integer or a name that is not a text, and MascotProvider then drops the whole catalogue
// delivery.
cloud::Map seedPack(const QString& id, const QString& name, const QString& description, const QString& rarity,
                    qint64 price, qint64 sortOrder, const std::vector<OrvyPose>& poses) {
  cloud::Map images;
  // For id "sprout" and the fire pose this stores key "fire" with
  // "assets/images/packs/sprout/fire.png", a relative form that isMascotImageSource accepts.
  for (OrvyPose pose : poses)
    images.set(poseName(pose), QStringLiteral("assets/images/packs/") + id + QLatin1Char('/') + poseName(pose) +
                                   QStringLiteral(".png"));
  // isActive has to be stored as true: MascotProvider listens with a filter on that field, so a
  // document without it would not be listed.
  return cloud::Map{{QStringLiteral("name"), name},
                    {QStringLiteral("description"), description},
                    {QStringLiteral("rarity"), rarity},
                    {QStringLiteral("priceSynapse"), price},
                    {QStringLiteral("isActive"), true},
                    {QStringLiteral("sortOrder"), sortOrder},
                    {QStringLiteral("poses"), std::move(images)}};
}

}  // namespace

// Sort orders 10, 20 and 30 place these packs after the built-in starters, which use 0 and 1.
// Sprout has no phone or achieved image, so those poses show its normal one.
std::vector<std::pair<QString, cloud::Map>> mascotCatalogSeedDocuments() {
  const std::vector<OrvyPose> all(kAllOrvyPoses.begin(), kAllOrvyPoses.end());
  return {
      {QStringLiteral("sprout"),
       seedPack(QStringLiteral("sprout"), QStringLiteral("Sprout"),
                QStringLiteral("A leafy little scholar who grows a bit with every focus session."),
                QStringLiteral("common"), 120, 10,
                {OrvyPose::normal, OrvyPose::studying, OrvyPose::sleeping, OrvyPose::fire, OrvyPose::exhausted})},
      {QStringLiteral("nova"),
       seedPack(QStringLiteral("nova"), QStringLiteral("Nova"),
                QStringLiteral("A starry night owl that shines brightest in late study sessions."),
                QStringLiteral("rare"), 300, 20, all)},
      {QStringLiteral("blaze"),
       seedPack(QStringLiteral("blaze"), QStringLiteral("Blaze"),
                QStringLiteral("A fiery spirit whose flames burn blue on unstoppable streaks."), QStringLiteral("epic"),
                800, 30, all)},
  };
}

QCoro::Task<bool> seedMascotCatalog(cloud::DocumentStore& store) {
  // One document is enough to tell whether the collection is empty, so the rest of the catalogue
  // is not fetched.
  const cloud::QuerySnapshot existing = co_await store.getQuery(cloud::Query(QString(QLatin1String("orvyPacks"))).limit(1));
  if (!existing.empty()) co_return false;
  cloud::WriteBatch batch;
  for (auto& [id, data] : mascotCatalogSeedDocuments()) batch.create(QString(QLatin1String("orvyPacks/")) + id, std::move(data));
  try {
    co_await store.commit(std::move(batch));
  } catch (const cloud::CloudError& e) {
    // Another process seeded the catalogue between the read and the write.
    if (e.code() == QLatin1String("already-exists")) co_return false;
    throw;
  }
  co_return true;
}

}  // namespace orv
