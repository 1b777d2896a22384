/*
 * Moves flash cards, decks and folders between the local database and the signed-in user's cloud
 * documents, either as single detached writes and deletes after a local change or as whole upload
 * and download runs. Records travel as JSON maps converted to and from cloud values, and card
 * content also has its picture references swapped between local ones and download URLs. Runs share
 * a flag that the destructor clears, the provider's picture cache, and the database's lists of
 * pending deletions and of ids known in the cloud, which decide what a run may delete. The
 * provider must be set before a whole run starts.
 */
#include "flashcards/RecallCloud.h"

#include <QFile>
#include <QRegularExpression>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallDatabase.h"
#include "platform/AppInfo.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/storage/StorageService.h"

namespace orv::flashcards {

namespace {

// Recurses through arrays and objects, so nested data keeps its shape. Null, and any kind without
// a case here, becomes a default-constructed cloud value. Unsigned numbers pass through qint64 and
// so keep their value up to 9223372036854775807.
cloud::Value recallToCloudValue(const Map& j) {
  switch (j.type()) {
    case Map::value_t::boolean: return cloud::Value(j.get<bool>());
    // The outer cast matters because std::int64_t and qint64 can be different C++ types of the
    // same width on some platforms.
    case Map::value_t::number_integer: return cloud::Value(qint64(j.get<std::int64_t>()));
    case Map::value_t::number_unsigned: return cloud::Value(qint64(j.get<std::uint64_t>()));
    case Map::value_t::number_float: return cloud::Value(j.get<double>());
    case Map::value_t::string: return cloud::Value(QString::fromStdString(j.get<std::string>()));
    case Map::value_t::array: {
      cloud::Array a;
      for (const Map& e : j) a.push_back(recallToCloudValue(e));
      return cloud::Value(std::move(a));
    }
    case Map::value_t::object: {
      cloud::Map m;
      for (auto it = j.begin(); it != j.end(); ++it) m.set(QString::fromStdString(it.key()), recallToCloudValue(*it));
      return cloud::Value(std::move(m));
    }
    default: return cloud::Value();
  }
}

// Meant for the object that a record's toMap() gives: the result is read with map(), so the top
// level has to be an object.
cloud::Map recallToCloud(const Map& j) { return recallToCloudValue(j).map(); }

// The way back from recallToCloudValue, except for timestamps: JSON has no such type, so they
// become ISO text with milliseconds and would go up again as a string. Types without a case become
// JSON null.
Map recallFromCloudValue(const cloud::Value& v) {
  switch (v.type()) {
    // The switch has already fixed the type, which is what makes dereferencing the typed accessors
    // valid here and in the cases below.
    case cloud::Value::Type::Bool: return Map(*v.asBool());
    case cloud::Value::Type::Int: return Map(std::int64_t(*v.asInt()));
    case cloud::Value::Type::Double: return Map(*v.asDouble());
    case cloud::Value::Type::String: return Map(v.stringPtr()->toStdString());
    case cloud::Value::Type::Timestamp: return Map(v.toVariant().toDateTime().toString(Qt::ISODateWithMs).toStdString());
    case cloud::Value::Type::Array: {
      Map a = Map::array();
      for (const cloud::Value& e : v.array()) a.push_back(recallFromCloudValue(e));
      return a;
    }
    case cloud::Value::Type::Map: {
      Map m = Map::object();
      for (const auto& [key, value] : v.map()) m[key.toStdString()] = recallFromCloudValue(value);
      return m;
    }
    default: return Map();
  }
}

// A cloud document as a record map, "id" taken from the document when the data has none.
Map recallRecordMap(const cloud::DocumentSnapshot& doc) {
  Map m = recallFromCloudValue(cloud::Value(doc.data));
  if (!m.is_object()) m = Map::object();
  // An explicit null counts as no id. contains() is asked first, so m["id"] is read only when the
  // key exists.
  if (!m.contains("id") || m["id"].is_null()) m["id"] = doc.id.toStdString();
  return m;
}

// A run nobody waits for; a failure is printed with the prefix.
QCoro::Task<void> recallCloudDetached(QCoro::Task<void> task, QString prefix) {
  // Nobody awaits this run, so a failure has to end here or it would go unnoticed. Task and prefix
  // are taken by value because they must live in the coroutine frame after the caller has
  // returned.
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugError(prefix, e);
  }
}

// The path is a value, not a reference, since the removal can still be running when the caller's
// string is gone.
QCoro::Task<void> recallCloudRemove(cloud::DocumentStore* store, QString path) { co_await store->remove(std::move(path)); }

// Writes a record and remembers it as one in the cloud.
QCoro::Task<void> recallCloudWriteKnown(cloud::DocumentStore* store, RecallDatabase* db, std::shared_ptr<bool> alive, QString uid,
                                        QString kind, QString id, cloud::Map data) {
  co_await store->set(RecallCloud::documentPath(uid, kind, id), std::move(data));
  // A throwing write skips this line, so an id is recorded only after its document was stored. The
  // flag is read first because the owner may have been destroyed during the wait, and db is then
  // left alone.
  if (*alive) db->addCloudKnownId(uid, kind, id);
}

QCoro::Task<void> recallCloudWriteCard(RecallCloud* self, cloud::DocumentStore* store, RecallDatabase* db,
                                       std::shared_ptr<bool> alive, QString uid, FlashCard card) {
  // Pictures go first so that the document written below already carries their URLs. A picture
  // that could not be uploaded keeps its old reference and does not stop the card.
  const FlashCard prepared = co_await self->prepareCardForCloud(card);
  if (!*alive) co_return;
  co_await recallCloudWriteKnown(store, db, alive, uid, kSyncCards, card.id(), recallToCloud(prepared.toMap()));
}

QCoro::Task<void> recallCloudDeleteBatch(cloud::DocumentStore* store, QStringList paths) {
  cloud::WriteBatch batch;
  for (const QString& p : paths) batch.remove(p);
  co_await store->commit(std::move(batch));
}

// Card deletes in batches of at most 450, one after another; a failed batch
// is printed and the next one still runs.
QCoro::Task<void> recallCloudDeleteCards(cloud::DocumentStore* store, QString uid, QStringList ids) {
  // mid() cuts the last batch to what is left: with 1000 ids and batches of 450, the loop runs at
  // 0, 450 and 900, and the third batch has 100 paths.
  for (qsizetype at = 0; at < ids.size(); at += kRecallDeleteBatch) {
    QStringList paths;
    for (const QString& id : ids.mid(at, kRecallDeleteBatch)) paths.append(RecallCloud::documentPath(uid, kSyncCards, id));
    try {
      co_await recallCloudDeleteBatch(store, paths);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Auto-sync chunked card delete failed: "), e);
    }
  }
}

QString recallLastSegment(const QString& path) {
  // lastIndexOf gives -1 for a separator that is absent, so the larger index is the last separator
  // of either kind: "a/b\\c.png" gives "c.png", and a plain name comes back whole.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace

// Expects the extension without its dot, in any case: "PNG" gives image/png, while ".png" would
// fall through to the general binary type.
QString imageMimeType(const QString& extension) {
  const QString ext = extension.toLower();
  if (ext == QLatin1String("png")) return QStringLiteral("image/png");
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
  if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
  if (ext == QLatin1String("heic")) return QStringLiteral("image/heic");
  if (ext == QLatin1String("bmp")) return QStringLiteral("image/bmp");
  return QStringLiteral("application/octet-stream");
}

// Looks for the dot in the last path segment only, so "a.b/c" has no extension. "x/photo.JPG"
// gives "JPG" with its case kept; a name without a dot, or an extension of more than 8 characters,
// gives "bin". The result becomes part of storage object names and is handed on for local picture
// files.
QString cloudImageExtension(const QString& fileName) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  const QString name = recallLastSegment(fileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
  return plain.match(ext).hasMatch() ? ext : QStringLiteral("bin");
}

RecallCloud::RecallCloud(Services services) : services_(services) {}
// Running tasks hold their own copy of the shared pointer, so they can still read the flag after
// this object is gone and stop before touching the provider or the database.
RecallCloud::~RecallCloud() { *alive_ = false; }

QString RecallCloud::collectionPath(const QString& uid, const QString& collection) {
  return cloud::userSubPath(uid, {collection});
}
QString RecallCloud::documentPath(const QString& uid, const QString& collection, const QString& id) {
  return cloud::userSubPath(uid, {collection, id});
}

// Dropping the returned task does not stop it: a QCoro coroutine starts at once and keeps its own
// frame until it ends. Whatever the task uses must therefore be held by value or outlive it.
void RecallCloud::startDetached(QCoro::Task<void> task, const QString& failurePrefix) {
  (void)recallCloudDetached(std::move(task), failurePrefix);
}

// ---- per-change writes ------------------------------------------------------------------

void RecallCloud::autoSyncCard(const FlashCard& card) {
  if (!provider_ || !provider_->canAutoSync()) return;
  // The uid for the document path is read now and travels with the task, so the card is written
  // under the user who was signed in when it changed.
  startDetached(recallCloudWriteCard(this, services_.store, &provider_->database(), alive_, provider_->cloudUid(), card),
                QStringLiteral("Auto-sync card failed: "));
}

void RecallCloud::autoSyncUploadDeck(const Deck& deck) {
  if (!provider_ || !provider_->canAutoSync()) return;
  // toMap() runs before the task starts, so the write carries the deck as it is at this moment,
  // whatever is edited while the request is under way.
  startDetached(recallCloudWriteKnown(services_.store, &provider_->database(), alive_, provider_->cloudUid(), kSyncDecks, deck.id,
                                      recallToCloud(deck.toMap())),
                QStringLiteral("Auto-sync deck failed: "));
}

void RecallCloud::autoSyncUploadFolder(const DeckFolder& folder) {
  if (!provider_ || !provider_->canAutoSync()) return;
  startDetached(recallCloudWriteKnown(services_.store, &provider_->database(), alive_, provider_->cloudUid(), kSyncFolders,
                                      folder.id, recallToCloud(folder.toMap())),
                QStringLiteral("Auto-sync folder failed: "));
}

// Needs only a signed-in user and does not ask canAutoSync(), so deletes go out in cases where the
// uploads above would not. It leaves the pending deletions and known ids as they are;
// uploadToCloud settles those.
void RecallCloud::deleteDetached(const QString& kind, const QString& id, const QString& failurePrefix) {
  const QString uid = provider_ ? provider_->cloudUid() : QString();
  if (uid.isEmpty()) return;
  startDetached(recallCloudRemove(services_.store, documentPath(uid, kind, id)), failurePrefix);
}

void RecallCloud::autoSyncDeleteCard(const QString& cardId) {
  deleteDetached(kSyncCards, cardId, QStringLiteral("Auto-sync delete card failed: "));
}
void RecallCloud::autoSyncDeleteDeck(const QString& deckId) {
  deleteDetached(kSyncDecks, deckId, QStringLiteral("Auto-sync delete deck failed: "));
}
void RecallCloud::autoSyncDeleteFolder(const QString& folderId) {
  deleteDetached(kSyncFolders, folderId, QStringLiteral("Auto-sync delete folder failed: "));
}

void RecallCloud::autoSyncDeleteCards(const QStringList& cardIds) {
  const QString uid = provider_ ? provider_->cloudUid() : QString();
  // An empty list starts no task at all.
  if (uid.isEmpty() || cardIds.isEmpty()) return;
  startDetached(recallCloudDeleteCards(services_.store, uid, cardIds), QStringLiteral("Auto-sync chunked card delete failed: "));
}

// ---- pictures -----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> RecallCloud::uploadImage(QString uid, QString reference) {
  // No result here means "leave the reference as it is": it is already remote, or there is no
  // storage to send it to. uploadCardImages treats every missing result that way.
  if (isRemoteImageSource(reference) || !services_.storage) co_return std::nullopt;
  // The cache is keyed by the reference, so a picture used by several cards is uploaded once and
  // they share its URL.
  if (const auto cached = provider_->imageUploadCache().constFind(reference); cached != provider_->imageUploadCache().constEnd())
    co_return *cached;
  // Only pictures of the documents folder go up: a card naming any other file
  // (one restored or received from elsewhere) never makes the app publish it.
  const std::optional<QString> file = documentsImageFile(reference, documentsDirectoryPath());
  if (!file) {
    debugLine(QStringLiteral("Skipping missing/unreadable image: ") + reference);
    co_return std::nullopt;
  }
  QFile in(*file);
  QByteArray bytes;
  if (in.exists()) {
    if (in.open(QIODevice::ReadOnly)) bytes = in.readAll();
    else debugLine(QStringLiteral("Cannot read image at %1: %2").arg(*file, in.errorString()));
  }
  // One test covers a missing file, one that could not be opened and one of zero length; none of
  // them creates a cloud object.
  if (bytes.isEmpty()) {
    debugLine(QStringLiteral("Skipping missing/unreadable image: ") + reference);
    co_return std::nullopt;
  }
  const QString ext = cloudImageExtension(*file);
  // A fresh UUID names each object, so two pictures with the same local file name do not overwrite
  // each other.
  const QString object = cloud::userSubPath(uid, {QStringLiteral("flashcard_images")}) + QLatin1Char('/') + uuidV4() +
                         QLatin1Char('.') + ext;
  try {
    co_await services_.storage->putData(object, bytes, imageMimeType(ext));
    const QString url = co_await services_.storage->getDownloadURL(object);
    // Reached only when both the upload and the URL request succeeded. After a failure the cache
    // has no entry, so a later run tries the picture again.
    provider_->rememberCloudImage(reference, url);
    co_return url;
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("Image upload failed for %1: %2").arg(reference, errorText(e)));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RecallCloud::downloadImage(QString url) {
  // A URL that the storage service does not accept as one of its download URLs is not fetched and
  // stays in the card.
  if (!services_.storage || !services_.storage->isDownloadURL(url)) co_return std::nullopt;
  // A picture this device uploaded or downloaded before is there already.
  const QHash<QString, QString>& cache = provider_->imageUploadCache();
  // The cache maps reference to URL, so finding a reference by URL means walking all of it. The
  // file must still exist: if the local picture was removed, the search goes on and the picture is
  // fetched again.
  for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
    if (it.value() != url || !it.key().startsWith(QLatin1String(kLocalImagePrefix))) continue;
    const std::optional<QString> file = resolveCardImageSource(it.key());
    if (file && QFile::exists(*file)) co_return it.key();
  }
  try {
    const QByteArray bytes = co_await services_.storage->fetchURL(url);
    const QString object = services_.storage->objectPathFromURL(url).value_or(QString());
    // The extension comes from the object path in the URL; without one, the empty name gives
    // "bin". A failed open, short write or failed flush throws inside the callback, so the picture
    // is neither remembered nor put into the card.
    const QString local = saveDownloadedImage(cloudImageExtension(object), [&](const QString& target) {
      QFile out(target);
      if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    });
    // Stored under the new local reference, so when this card goes up again uploadImage finds the
    // URL in the cache and sends nothing.
    provider_->rememberCloudImage(local, url);
    co_return local;
  } catch (const std::exception& e) {
    debugLine(QStringLiteral("Failed to download image: %1, error: %2").arg(url, errorText(e)));
  }
  co_return std::nullopt;
}

// Collects the URLs first and rewrites the content once at the end. With pictures A, B, A where B
// fails, A is uploaded once and the result holds URL, B, URL. Without a signed-in user the content
// comes back unchanged.
QCoro::Task<QString> RecallCloud::uploadCardImages(QString content) {
  const QString uid = provider_ ? provider_->cloudUid() : QString();
  if (uid.isEmpty()) co_return content;
  QHash<QString, QString> replaced;
  for (const QString& ref : contentImageReferences(content)) {
    if (replaced.contains(ref)) continue;
    const std::optional<QString> url = co_await uploadImage(uid, ref);
    if (url) replaced.insert(ref, *url);
  }
  if (replaced.isEmpty()) co_return content;
  // value(ref, ref) falls back to the reference itself, which is how pictures without a URL keep
  // their place in the text.
  co_return mapContentImageReferences(content, [&](const QString& ref) { return std::optional<QString>(replaced.value(ref, ref)); });
}

QCoro::Task<QString> RecallCloud::downloadCardImages(QString content) {
  QHash<QString, QString> replaced;
  for (const QString& ref : contentImageReferences(content)) {
    // Local references are skipped here; downloadImage then narrows the remote ones to those of
    // the storage service.
    if (replaced.contains(ref) || !ref.startsWith(QLatin1String("http"))) continue;
    const std::optional<QString> local = co_await downloadImage(ref);
    if (local) replaced.insert(ref, *local);
  }
  if (replaced.isEmpty()) co_return content;
  co_return mapContentImageReferences(content, [&](const QString& ref) { return std::optional<QString>(replaced.value(ref, ref)); });
}

QCoro::Task<FlashCard> RecallCloud::prepareCardForCloud(FlashCard card) {
  const QString front = co_await uploadCardImages(card.frontContent());
  const QString back = co_await uploadCardImages(card.backContent());
  // A card whose two sides did not change is returned as it came, without going through
  // withContent.
  if (front == card.frontContent() && back == card.backContent()) co_return card;
  co_return card.withContent(front, back);
}

QCoro::Task<FlashCard> RecallCloud::withDownloadedImages(FlashCard card) {
  const QString front = co_await downloadCardImages(card.frontContent());
  const QString back = co_await downloadCardImages(card.backContent());
  if (front == card.frontContent() && back == card.backContent()) co_return card;
  co_return card.withContent(front, back);
}

// ---- whole-collection runs ------------------------------------------------------------------

QCoro::Task<void> RecallCloud::uploadToCloud() {
  RecallProvider& p = *provider_;
  const QString uid = p.cloudUid();
  if (uid.isEmpty()) throw AppError(QStringLiteral("User not logged in."));
  // A local copy, because after a wait the member alive_ may no longer exist.
  const std::shared_ptr<bool> alive = alive_;
  RecallDatabase& db = p.database();
  // Folders, decks and cards are copied before the first wait, so edits made during the run do not
  // change what it writes. Cards are gathered deck by deck, so only those of a listed deck are
  // included.
  const std::vector<DeckFolder> folders = p.folders();
  const std::vector<Deck> decks = p.decks();
  std::vector<std::vector<FlashCard>> cards;
  int count = 0;
  for (const Deck& d : decks) {
    cards.push_back(db.getCardsForDeck(d.id));
    count += int(cards.back().size());
  }
  // Checked before anything is sent; exactly the limit is still accepted.
  if (count > kRecallCloudCardLimit)
    throw AppError(QStringLiteral("Storage limit reached: You have %1 cards. Maximum allowed for sync is %2.").arg(count).arg(kRecallCloudCardLimit));

  // The exception is kept rather than left to escape, so that the closing progress notice also
  // runs for a failed upload before the caller gets the error.
  std::exception_ptr failure;
  try {
    p.setSyncProgress(QStringLiteral("Preparing\u2026"), 0);
    cloud::WriteBatch batch;
    // Indexed 0 folders, 1 decks, 2 cards, the same order as kinds below; the two must stay in
    // step.
    QSet<QString> keep[3];
    for (const DeckFolder& f : folders) {
      batch.set(documentPath(uid, kSyncFolders, f.id), recallToCloud(f.toMap()));
      keep[0].insert(f.id);
    }
    for (const Deck& d : decks) {
      batch.set(documentPath(uid, kSyncDecks, d.id), recallToCloud(d.toMap()));
      keep[1].insert(d.id);
    }
    int counted = 0;
    for (const std::vector<FlashCard>& deckCards : cards) {
      for (const FlashCard& c : deckCards) {
        const FlashCard prepared = co_await prepareCardForCloud(c);
        if (!*alive) co_return;
        batch.set(documentPath(uid, kSyncCards, c.id()), recallToCloud(prepared.toMap()));
        keep[2].insert(c.id());
        ++counted;
        p.setSyncProgress(QStringLiteral("Uploading cards & images (%1/%2)").arg(counted).arg(count),
                          count == 0 ? 1.0 : double(counted) / count);
      }
    }
    p.setSyncProgress(QStringLiteral("Finishing\u2026"), 1);
    // All records go in one commit, and cleaning up starts only after it succeeded. If it throws,
    // no cloud document is deleted and the known and pending ids stay as they were.
    co_await services_.store->commit(std::move(batch));
    if (!*alive) co_return;
    p.setSyncProgress(QStringLiteral("Cleaning up cloud\u2026"), 1);

    // Only what this device deleted, or knew in the cloud and no longer holds.
    const QString kinds[3] = {kSyncFolders, kSyncDecks, kSyncCards};
    for (int k = 0; k < 3; ++k) {
      const QSet<QString> pending = db.pendingDeletions(kinds[k]);
      const QSet<QString> known = db.cloudKnownIds(uid, kinds[k]);
      const cloud::QuerySnapshot docs = co_await services_.store->getQuery(cloud::Query(collectionPath(uid, kinds[k])));
      if (!*alive) co_return;
      // With A, B, C and D in the cloud, A kept here, B pending deletion and A and C known, B and
      // C are removed. D stays: this device neither deleted nor knew it, so it may be another
      // device's new record.
      QStringList stale;
      for (const cloud::DocumentSnapshot& doc : docs.docs)
        if (!keep[k].contains(doc.id) && (pending.contains(doc.id) || known.contains(doc.id))) stale.append(doc.path);
      for (qsizetype at = 0; at < stale.size(); at += kRecallDeleteBatch) {
        co_await recallCloudDeleteBatch(services_.store, stale.mid(at, kRecallDeleteBatch));
        if (!*alive) co_return;
      }
      // Passes the set read before the waits, so a deletion recorded meanwhile is not among the
      // ids cleared. A failed delete above skips this line and the next, which leaves the records
      // for a later run to handle.
      db.clearPendingDeletions(kinds[k], pending);
      db.setCloudKnownIds(uid, kinds[k], keep[k]);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  p.setSyncProgress(p.syncMessage(), p.syncProgress());  // listeners see the end, also of a failed run
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> RecallCloud::downloadFromCloud() {
  RecallProvider& p = *provider_;
  const QString uid = p.cloudUid();
  if (uid.isEmpty()) throw AppError(QStringLiteral("User not logged in."));
  const std::shared_ptr<bool> alive = alive_;
  RecallDatabase& db = p.database();
  std::exception_ptr failure;
  try {
    p.setSyncProgress(QStringLiteral("Fetching from cloud\u2026"), 0);
    // All three collections are fetched before the first local write, so a failed fetch leaves the
    // local records untouched.
    const cloud::QuerySnapshot folderDocs = co_await services_.store->getQuery(cloud::Query(collectionPath(uid, kSyncFolders)));
    const cloud::QuerySnapshot deckDocs = co_await services_.store->getQuery(cloud::Query(collectionPath(uid, kSyncDecks)));
    const cloud::QuerySnapshot cardDocs = co_await services_.store->getQuery(cloud::Query(collectionPath(uid, kSyncCards)));
    if (!*alive) co_return;

    QSet<QString> inCloud[3];
    const QSet<QString> pendingFolders = db.pendingDeletions(kSyncFolders);
    for (const cloud::DocumentSnapshot& doc : folderDocs.docs) {
      // Recorded even when the document is skipped below: a record awaiting deletion must not come
      // back from the cloud, yet it is still there and must not count as deleted elsewhere.
      inCloud[0].insert(doc.id);
      if (!pendingFolders.contains(doc.id)) db.saveFolder(DeckFolder::fromMap(recallRecordMap(doc)));
    }
    const QSet<QString> pendingDecks = db.pendingDeletions(kSyncDecks);
    for (const cloud::DocumentSnapshot& doc : deckDocs.docs) {
      inCloud[1].insert(doc.id);
      if (!pendingDecks.contains(doc.id)) db.saveDeck(Deck::fromMap(recallRecordMap(doc)));
    }
    const QSet<QString> pendingCards = db.pendingDeletions(kSyncCards);
    const int total = cardDocs.size();
    int counted = 0;
    for (const cloud::DocumentSnapshot& doc : cardDocs.docs) {
      inCloud[2].insert(doc.id);
      ++counted;
      if (!pendingCards.contains(doc.id)) {
        // The check for outside content comes before the picture downloads and the save, so
        // neither works on an unchecked card.
        const FlashCard card = co_await withDownloadedImages(checkOutsideCard(FlashCard::fromMap(recallRecordMap(doc))));
        if (!*alive) co_return;
        // Cards are saved one at a time. A run that fails later keeps those already stored, but
        // does not reach the deletions or the update of the known ids.
        db.saveCard(card);
      }
      p.setSyncProgress(QStringLiteral("Downloading cards & images (%1/%2)").arg(counted).arg(total),
                        total == 0 ? 1.0 : double(counted) / total);
    }

    // What this device knew in the cloud and the cloud no longer holds was
    // deleted on another device. A deck or folder that holds records this
    // device added meanwhile stays (and goes up with the next upload).
    const QSet<QString> knownCards = db.cloudKnownIds(uid, kSyncCards);
    for (const QString& id : knownCards)
      if (!inCloud[2].contains(id)) db.deleteCard(id);
    const QSet<QString> knownDecks = db.cloudKnownIds(uid, kSyncDecks);
    for (const QString& id : knownDecks)
      if (!inCloud[1].contains(id) && db.getCardsForDeck(id).empty()) db.deleteDeck(id);
    const QSet<QString> knownFolders = db.cloudKnownIds(uid, kSyncFolders);
    // Repeats until a pass removes nothing, since removing a folder can empty its parent. If A
    // holds B and both are gone from the cloud, pass 1 removes B, while A still counts B in the
    // list read at its start; pass 2 removes A and pass 3 ends the loop.
    for (bool removed = true; removed;) {
      removed = false;
      const std::vector<DeckFolder> folders = db.getFolders();
      const std::vector<Deck> decks = db.getDecks();
      for (const DeckFolder& f : folders) {
        if (!knownFolders.contains(f.id) || inCloud[0].contains(f.id)) continue;
        const bool holdsDeck = std::any_of(decks.begin(), decks.end(), [&](const Deck& d) { return d.folderId == f.id; });
        const bool holdsFolder = std::any_of(folders.begin(), folders.end(), [&](const DeckFolder& c) { return c.parentId == f.id; });
        if (holdsDeck || holdsFolder) continue;
        db.deleteFolder(f.id);
        removed = true;
      }
    }
    // The cloud's ids replace the known ones. Ids still pending deletion are included, so the next
    // upload can remove them; a deck or folder kept above for its contents drops out and counts as
    // this device's own from now on.
    db.setCloudKnownIds(uid, kSyncFolders, inCloud[0]);
    db.setCloudKnownIds(uid, kSyncDecks, inCloud[1]);
    db.setCloudKnownIds(uid, kSyncCards, inCloud[2]);
    p.refresh();
    // Cards on display may have been replaced or deleted by the run, so the deck they belong to is
    // loaded again; its id is taken from the first of them.
    if (!p.deckCards().empty()) p.loadDeckCards(p.deckCards().front().deckId());
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the last use of p, also after a failure: if this object was destroyed during a
  // wait, neither the notice nor the stored error is delivered.
  if (!*alive) co_return;
  p.setSyncProgress(p.syncMessage(), p.syncProgress());
  if (failure) std::rethrow_exception(failure);
}

}  // namespace orv::flashcards
