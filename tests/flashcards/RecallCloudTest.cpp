// The flash cards in the cloud: two devices of one account (two profiles, one
// store) syncing in either order, the upload limit and progress, pictures up
// and down, and the per-change writes.
#include <QDir>
#include <QFile>

#include "common/Diagnostics.h"
#include "flashcards/CardContent.h"
#include "flashcards/RecallCloud.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/AppInfo.h"
#include "platform/DeploymentSettings.h"
#include "platform/prefs/Preferences.h"
#include "platform/storage/EmbeddedStorage.h"
#include "support/FakeAuth.h"
#include "support/UsersFixture.h"

using namespace orv;
using namespace orv::flashcards;
using orv::test::await;

namespace {

// One installation of the app: its own client, account, preferences, flash-card
// database and storage client, on the fixture's cloud.
struct RecallDevice {
  // The order of these members matters. They are destroyed from the bottom up, and the later ones
  // hold raw pointers to the earlier ones: the provider to the preferences, account, database and
  // cloud, the cloud to the store and storage, the account to the store. Moving one above
  // something it points to would leave a dangling pointer during teardown.
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  std::unique_ptr<test::FakeAuth> auth;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<RecallDatabase> db;
  std::unique_ptr<storage::EmbeddedStorage> storage;
  std::unique_ptr<RecallCloud> cloud;
  std::unique_ptr<RecallProvider> recall;

  // Sorted, so that a comparison does not depend on the order in which a sync stored the decks.
  QStringList deckNames() const {
    QStringList names;
    for (const Deck& d : recall->decks()) names.append(d.name);
    names.sort();
    return names;
  }
  // Takes the decks from the provider but their cards from the database, so a card whose deck the
  // provider does not list is left out. Content is reduced to trimmed plain text, so the tests can
  // compare with the bare words they typed, in sorted order.
  QStringList cardFronts() {
    QStringList fronts;
    for (const Deck& d : recall->decks())
      for (const FlashCard& c : db->getCardsForDeck(d.id)) fronts.append(contentPlainText(c.frontContent()).trimmed());
    fronts.sort();
    return fronts;
  }
};

class RecallCloudTest : public test::UsersFixture {
 protected:
  void SetUp() override {
    UsersFixture::SetUp();
    resetAppInfoForTests();
    cacheDocumentsDirectory();
  }
  void TearDown() override {
    // The devices point to the fixture's clock and keep files under its paths, so they go before
    // the base class tears down.
    devices_.clear();
    resetAppInfoForTests();
    UsersFixture::TearDown();
  }
  // Builds one more device and keeps it until TearDown. Preferences and database go into a
  // directory of their own, numbered by the devices made so far (device0, device1, ...), while the
  // store file and storage paths are common to all, which is what makes them one cloud. The
  // returned reference stays valid when more devices are added, because the vector moves only the
  // unique_ptrs.
  RecallDevice& device(const QString& uid) {
    auto d = std::make_unique<RecallDevice>();
    const QString dir = path(QStringLiteral("device%1").arg(devices_.size()));
    QDir().mkpath(dir);
    d->store = std::make_unique<cloud::EmbeddedDocumentStore>(paths_.storeFile, *clock_);
    d->auth = std::make_unique<test::FakeAuth>(d->store.get());
    // An empty uid leaves the device signed out, as the "User not logged in." checks need.
    if (!uid.isEmpty()) d->auth->signIn(uid);
    d->prefs = std::make_unique<Preferences>(dir + QStringLiteral("/preferences.json"));
    d->db = std::make_unique<RecallDatabase>(dir + QStringLiteral("/orvane_recall.db"));
    // The storage client asks the store who is calling each time its callback runs. The callback
    // captures this raw pointer and not d, which is moved from at the end of the function.
    cloud::EmbeddedDocumentStore* store = d->store.get();
    d->storage = storage::EmbeddedStorage::create(paths_, DeploymentSettings(), [store] { return store->caller(); });
    d->cloud = std::make_unique<RecallCloud>(RecallCloud::Services{d->store.get(), d->storage.get()});
    d->recall = std::make_unique<RecallProvider>(
        RecallProvider::Services{d->prefs.get(), clock_.get(), d->auth.get(), d->db.get(), d->cloud.get()});
    // Cloud and provider need each other: the provider takes the cloud in its constructor, so the
    // link back can be made only once both exist. It is in place before refresh() does any work.
    d->cloud->attach(d->recall.get());
    d->recall->refresh();
    devices_.push_back(std::move(d));
    return *devices_.back();
  }
  // Counts through a client of the fixture and not through a device, so the number is what the
  // cloud holds, whatever the devices have locally.
  int cloudCount(const QString& uid, const QString& collection) {
    return await(clientFor(uid).getQuery(cloud::Query(RecallCloud::collectionPath(uid, collection)))).size();
  }
  // Runs the task to its end and returns the text of the error it threw, or an empty string when
  // it succeeded. Only exceptions derived from std::exception are caught.
  static QString failureOf(QCoro::Task<void> task) {
    try {
      await(std::move(task));
    } catch (const std::exception& e) {
      return errorText(e);
    }
    return QString();
  }

  std::vector<std::unique_ptr<RecallDevice>> devices_;
};

}  // namespace

TEST_F(RecallCloudTest, TwoDevicesKeepEachOthersCardsAndReceiveEachOthersDeletionsInEitherOrder) {
  // Both rounds use the same store file, so each has its own account and starts with no records in
  // the cloud. The devices of the first round stay alive, and the second round gets device2 and
  // device3 with empty databases.
  for (const bool laptopFirst : {true, false}) {
    const QString uid = laptopFirst ? QStringLiteral("ana") : QStringLiteral("ben");
    RecallDevice& laptop = device(uid);
    RecallDevice& phone = device(uid);
    // Only the order of syncing changes between the rounds; what the laptop and the phone create
    // and delete stays the same.
    RecallDevice& first = laptopFirst ? laptop : phone;
    RecallDevice& second = laptopFirst ? phone : laptop;

    const Deck bio = laptop.recall->createDeck(QStringLiteral("Biology"));
    const FlashCard cell = laptop.recall->addCard(bio.id, QStringLiteral("cell"), QStringLiteral("unit"));
    laptop.recall->addCard(bio.id, QStringLiteral("gene"), QStringLiteral("unit of heredity"));
    const Deck chem = phone.recall->createDeck(QStringLiteral("Chemistry"));
    phone.recall->addCard(chem.id, QStringLiteral("atom"), QStringLiteral("smallest unit"));

    // "Sync Data" on one, then the other, then the first again: nothing is lost.
    await(first.recall->syncWithCloud());
    await(second.recall->syncWithCloud());
    // The first device's earlier run came before the other had uploaded anything, so only this run
    // can bring it the other's records.
    await(first.recall->syncWithCloud());
    for (RecallDevice* d : {&laptop, &phone}) {
      EXPECT_EQ(d->deckNames(), (QStringList{QStringLiteral("Biology"), QStringLiteral("Chemistry")})) << uid.toStdString();
      EXPECT_EQ(d->cardFronts(), (QStringList{QStringLiteral("atom"), QStringLiteral("cell"), QStringLiteral("gene")})) << uid.toStdString();
    }
    // Two Biology cards and one Chemistry card, with no duplicates after three runs.
    EXPECT_EQ(cloudCount(uid, kSyncCards), 3);

    // A card deleted on the phone and a deck deleted on the laptop reach the other device.
    phone.recall->deleteCard(cell.id(), bio.id);
    // Each side deletes something the other one created. The other device still has its copy when
    // it syncs, so a sync that merely merged both sides would bring the record back.
    laptop.recall->deleteDeck(chem.id);
    await(first.recall->syncWithCloud());
    await(second.recall->syncWithCloud());
    await(first.recall->syncWithCloud());
    for (RecallDevice* d : {&laptop, &phone}) {
      EXPECT_EQ(d->deckNames(), QStringList{QStringLiteral("Biology")}) << uid.toStdString();
      EXPECT_EQ(d->cardFronts(), QStringList{QStringLiteral("gene")}) << uid.toStdString();
    }
    // Of the three cards, "cell" was deleted by itself and "atom" went with its deck, which leaves
    // "gene".
    EXPECT_EQ(cloudCount(uid, kSyncCards), 1);
    EXPECT_EQ(cloudCount(uid, kSyncDecks), 1);
  }
}

// The upload removes cloud records that were deleted on this device, so it has to tell those from
// records this device has simply never received. The phone here has not downloaded anything when
// it uploads.
TEST_F(RecallCloudTest, AnUploadOfAnotherDeviceLeavesCardsItNeverSawInTheCloud) {
  RecallDevice& laptop = device(QStringLiteral("ana"));
  RecallDevice& phone = device(QStringLiteral("ana"));
  laptop.recall->addCard(laptop.recall->createDeck(QStringLiteral("Laptop deck")).id, QStringLiteral("q"), QStringLiteral("a"));
  await(laptop.recall->uploadToCloud());
  phone.recall->createDeck(QStringLiteral("Phone deck"));
  // Upload alone, before any download: the laptop's records are not the phone's to delete.
  await(phone.recall->uploadToCloud());
  // One deck from each device; the only card is the laptop's, as the phone's deck is empty.
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncDecks), 2);
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncCards), 1);
  // A download only adds: the phone's own deck stays.
  await(phone.recall->downloadFromCloud());
  EXPECT_EQ(phone.deckNames(), (QStringList{QStringLiteral("Laptop deck"), QStringLiteral("Phone deck")}));
}

TEST_F(RecallCloudTest, TheUploadRefusesPastTheLimitAndReportsItsProgress) {
  RecallDevice& out = device(QString());
  EXPECT_EQ(failureOf(out.recall->uploadToCloud()), QStringLiteral("User not logged in."));
  EXPECT_EQ(failureOf(out.recall->downloadFromCloud()), QStringLiteral("User not logged in."));

  RecallDevice& d = device(QStringLiteral("ana"));
  const Deck deck = d.recall->createDeck(QStringLiteral("Big"));
  std::vector<FlashCard> cards;
  // The ids run from card-0 to card-1000, one card more than the limit.
  for (int i = 0; i < 1001; ++i) cards.push_back(FlashCard::createCard(QStringLiteral("card-%1").arg(i), deck.id, QStringLiteral("q"), QStringLiteral("a")));
  // Stored straight in the database, without going through the provider's addCard. The refusal
  // below still names all 1001, so the limit is checked against what is stored.
  d.db->saveCards(cards);
  EXPECT_EQ(failureOf(d.recall->uploadToCloud()),
            QStringLiteral("Storage limit reached: You have 1001 cards. Maximum allowed for sync is 1000."));
  // The refusal comes before the first write: not even the deck has gone up.
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncDecks), 0);

  // Leaves exactly 1000 cards, which is still allowed; only the 1001st is too many.
  d.recall->deleteCard(QStringLiteral("card-0"), deck.id);
  QStringList messages;
  QObject::connect(d.recall.get(), &RecallProvider::changed, [&] {
    // The signal may come several times with the same message, so a message is kept only when it
    // differs from the last one. The list then holds the steps in order.
    if (messages.isEmpty() || messages.last() != d.recall->syncMessage()) messages.append(d.recall->syncMessage());
  });
  await(d.recall->uploadToCloud());
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncCards), 1000);
  // value(0) gives an empty string if no message came at all, so the check fails without reading
  // past the list.
  EXPECT_EQ(messages.value(0), QStringLiteral("Preparing\u2026"));
  EXPECT_TRUE(messages.contains(QStringLiteral("Uploading cards & images (500/1000)")));
  // The last two messages, however many card steps were reported before them.
  EXPECT_EQ(messages.mid(messages.size() - 2),
            (QStringList{QStringLiteral("Finishing\u2026"), QStringLiteral("Cleaning up cloud\u2026")}));
  EXPECT_EQ(d.recall->syncProgress(), 1.0);

  // Deleted here: the next upload removes them from the cloud, in batches.
  d.recall->deleteDeck(deck.id);
  await(d.recall->uploadToCloud());
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncCards), 0);
  EXPECT_EQ(cloudCount(QStringLiteral("ana"), kSyncDecks), 0);
}

TEST_F(RecallCloudTest, PicturesGoUpAsDownloadURLsAndComeDownAsLocalFiles) {
  RecallDevice& laptop = device(QStringLiteral("ana"));
  const QString docs = documentsDirectoryPath();
  // The upper-case ending is deliberate: it is kept in the object's name and in the downloaded
  // file's name, while the content type is found regardless of case.
  QFile pic(docs + QStringLiteral("/heart.PNG"));
  ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
  pic.write("png bytes");
  pic.close();
  QFile raw(docs + QStringLiteral("/scan"));
  ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
  raw.write("no extension");
  raw.close();
  // One reference of each kind, in an order the checks below rely on: 0 is a local file, 1 an
  // inline data URL, 2 a local file that does not exist, 3 a file without an extension. Only 0 and
  // 3 can be uploaded.
  const QString front = QStringLiteral(
      R"([{"insert":{"image":"local://heart.PNG"}},{"insert":{"image":"data:image/png;base64,AAAA"}},)"
      R"({"insert":{"image":"local://gone.png"}},{"insert":{"image":"local://scan"}},{"insert":"\n"}])");
  const Deck deck = laptop.recall->createDeck(QStringLiteral("Anatomy"));
  const FlashCard card = laptop.recall->addCard(deck.id, front, QStringLiteral("heart"));

  DiagnosticsCapture log;
  await(laptop.recall->uploadToCloud());
  EXPECT_TRUE(log.contains(QStringLiteral("Skipping missing/unreadable image: local://gone.png")));
  EXPECT_EQ(laptop.db->getCard(card.id())->frontContent(), front);  // the local card keeps its files
  const cloud::DocumentSnapshot up =
      await(clientFor(QStringLiteral("ana")).getDocument(RecallCloud::documentPath(QStringLiteral("ana"), kSyncCards, card.id())));
  const QStringList refs = contentImageReferences(up.get(QStringLiteral("frontContent")).toString());
  // Fatal, because the checks that follow index into the list.
  ASSERT_EQ(refs.size(), 4);
  EXPECT_TRUE(laptop.storage->isDownloadURL(refs[0]));
  EXPECT_EQ(refs[1], QStringLiteral("data:image/png;base64,AAAA"));
  // A missing picture does not stop the upload: the card goes up with that reference unchanged.
  EXPECT_EQ(refs[2], QStringLiteral("local://gone.png"));
  const QString heartObject = *laptop.storage->objectPathFromURL(refs[0]);
  EXPECT_TRUE(heartObject.startsWith(QStringLiteral("users/ana/flashcard_images/")) && heartObject.endsWith(QStringLiteral(".PNG")));
  EXPECT_EQ(await(laptop.storage->getMetadata(heartObject)).contentType, QStringLiteral("image/png"));
  const QString scanObject = *laptop.storage->objectPathFromURL(refs[3]);
  // Without an extension the object gets .bin, and with it the general binary content type.
  EXPECT_TRUE(scanObject.endsWith(QStringLiteral(".bin")));
  EXPECT_EQ(await(laptop.storage->getMetadata(scanObject)).contentType, QStringLiteral("application/octet-stream"));
  // The cache maps a local reference to its download URL; this is what lets a later upload reuse
  // the URL.
  EXPECT_EQ(laptop.recall->imageUploadCache().value(QStringLiteral("local://heart.PNG")), refs[0]);

  // A second upload reuses the URLs.
  await(laptop.recall->uploadToCloud());
  EXPECT_EQ(contentImageReferences(await(clientFor(QStringLiteral("ana")).getDocument(up.path)).get(QStringLiteral("frontContent")).toString()),
            refs);

  RecallDevice& phone = device(QStringLiteral("ana"));
  await(phone.recall->downloadFromCloud());
  const std::optional<FlashCard> down = phone.db->getCard(card.id());
  ASSERT_TRUE(down.has_value());
  const QStringList local = contentImageReferences(down->frontContent());
  ASSERT_EQ(local.size(), 4);
  EXPECT_TRUE(local[0].startsWith(QStringLiteral("local://")) && local[0].endsWith(QStringLiteral(".PNG")));
  QFile copy(docs + QLatin1Char('/') + local[0].mid(8));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("png bytes"));
  // The download fills the cache too, from the new local name to the URL it came from, so the
  // phone knows this picture is already in the cloud.
  EXPECT_EQ(phone.recall->imageUploadCache().value(local[0]), refs[0]);
}

TEST(RecallCloudNamesTest, ExtensionsAndContentTypesOfPictures) {
  // The extension is what follows the last dot of the file name, in its own case: "u.tar.gz" gives
  // "gz". It falls back to "bin" when there is no dot, when nothing follows it ("u.",
  // "u.png%2F.."), when it contains a space or is as long as nine letters, and when the dot
  // belongs to a directory ("dir.d/file").
  const std::pair<const char*, const char*> extensions[] = {
      {"users/a/flashcard_images/u.png", "png"}, {"u.PNG", "PNG"},  {"u", "bin"},         {"u.tar.gz", "gz"},
      {"u.", "bin"},                             {"u.p ng", "bin"}, {"u.abcdefghi", "bin"}, {"dir.d/file", "bin"},
      {"u.webp", "webp"},                        {"u.png%2F..", "bin"},
  };
  for (const auto& [name, ext] : extensions) EXPECT_EQ(cloudImageExtension(QString::fromUtf8(name)), QString::fromUtf8(ext)) << name;
  // The lookup ignores case, and "bin", the fallback from above, maps to the general binary type.
  const std::pair<const char*, const char*> types[] = {
      {"png", "image/png"},   {"JPG", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"HEIC", "image/heic"}, {"bmp", "image/bmp"},  {"bin", "application/octet-stream"},
  };
  for (const auto& [ext, type] : types) EXPECT_EQ(imageMimeType(QString::fromUtf8(ext)), QString::fromUtf8(type)) << ext;
}

TEST_F(RecallCloudTest, WithAutoSyncEachChangeReachesTheCloud) {
  RecallDevice& d = device(QStringLiteral("ana"));
  d.recall->setAutoSync(true);  // nothing here yet: a download starts
  const Deck deck = d.recall->createDeck(QStringLiteral("Live"));
  const FlashCard card = d.recall->addCard(deck.id, QStringLiteral("q"), QStringLiteral("a"));
  // Nothing is awaited in this test: the writes run in the background after each change, so the
  // cloud is polled until they arrive.
  EXPECT_TRUE(test::waitUntil([&] { return cloudCount(QStringLiteral("ana"), kSyncCards) == 1; }));
  EXPECT_TRUE(test::waitUntil([&] { return cloudCount(QStringLiteral("ana"), kSyncDecks) == 1; }));
  d.recall->deleteDeck(deck.id);
  // Deck and card must both be gone at the same moment, so a deck deletion that left its cards in
  // the cloud would time out here.
  EXPECT_TRUE(test::waitUntil([&] {
    return cloudCount(QStringLiteral("ana"), kSyncCards) == 0 && cloudCount(QStringLiteral("ana"), kSyncDecks) == 0;
  }));
}
