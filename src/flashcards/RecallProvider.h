#pragma once
// RecallProvider: the flash-card state holder, the one door to the flash cards
// for the rest of the app. It keeps the lists the flash-card screens show
// (folders, decks, the open deck's cards, due counts per deck), the daily
// review count with its preference keys, the auto-sync switch and the image
// upload cache, and makes every change in one order: the local store first,
// then the affected lists are read again, then listeners are notified, and
// last the matching cloud write is started without waiting for it.
//
// Local operations run on the store at once and throw its errors (AppError);
// the lists then keep their previous contents.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "flashcards/DeckSharing.h"
#include "flashcards/FlashCard.h"

namespace orv {
class Clock;
class Preferences;
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}
}  // namespace orv

namespace orv::flashcards {

class RecallDatabase;
struct AnkiImportResult;

namespace recallkeys {
inline const QString kDailyReviews = QStringLiteral("recall_daily_reviews");
inline const QString kLastReviewDate = QStringLiteral("recall_last_review_date");
inline const QString kDailyReviewsPrefix = QStringLiteral("recall_daily_reviews_");  // + "yyyy-MM-dd"
inline const QString kAutoSyncEnabled = QStringLiteral("recall_auto_sync_enabled");
inline const QString kImageUploadCache = QStringLiteral("recall_image_upload_cache");
}  // namespace recallkeys

// The cloud side of the flash cards: the per-change writes after each change
// and the two whole-collection runs. Upload writes check canAutoSync
// themselves; delete writes are only started when it holds. Without one
// installed, changes stay local.
class RecallCloudSync {
 public:
  virtual ~RecallCloudSync() = default;
  virtual void autoSyncCard(const FlashCard& card) = 0;
  virtual void autoSyncDeleteCard(const QString& cardId) = 0;
  virtual void autoSyncDeleteCards(const QStringList& cardIds) = 0;
  virtual void autoSyncUploadDeck(const Deck& deck) = 0;
  virtual void autoSyncDeleteDeck(const QString& deckId) = 0;
  virtual void autoSyncUploadFolder(const DeckFolder& folder) = 0;
  virtual void autoSyncDeleteFolder(const QString& folderId) = 0;
  virtual QCoro::Task<void> uploadToCloud() = 0;
  virtual QCoro::Task<void> downloadFromCloud() = 0;
  // A card about to leave this machine: its local images uploaded and replaced
  // by their download URLs (also in the local copy). Unchanged by default.
  virtual QCoro::Task<FlashCard> prepareCardForCloud(FlashCard card) { co_return card; }
  // A card that arrived from the cloud: its storage images downloaded into
  // local files. Unchanged by default.
  virtual QCoro::Task<FlashCard> withDownloadedImages(FlashCard card) { co_return card; }
};

class RecallProvider : public QObject {
  Q_OBJECT
 public:
  struct Services {
    Preferences* prefs = nullptr;          // required
    Clock* clock = nullptr;                // null: Clock::instance()
    auth::AuthService* auth = nullptr;     // null: no cloud user (changes stay local)
    RecallDatabase* database = nullptr;    // null: an owned store on RecallDatabase::defaultFilePath()
    RecallCloudSync* cloud = nullptr;      // null: no cloud writes yet
    cloud::DocumentStore* store = nullptr; // null: no shared decks (sharing fails)
  };
  // Runs init() (reads the preference keys, rolls the daily count over).
  explicit RecallProvider(Services services, QObject* parent = nullptr);
  ~RecallProvider() override;

  RecallDatabase& database() const { return *db_; }
  // The chats a deck can be shared into (the rooms' and the buddy's, above the
  // flash cards): the composition root fills them when it creates the holder.
  DeckShareChannels& shareChannels() { return shareChannels_; }
  const DeckShareChannels& shareChannels() const { return shareChannels_; }

  // ---- state ----
  const std::vector<DeckFolder>& folders() const { return folders_; }
  const std::vector<Deck>& decks() const { return decks_; }
  const std::vector<FlashCard>& deckCards() const { return deckCards_; }
  // Goes up with every change of deckCards, so a screen can tell whether a
  // notification touched the cards at all.
  quint64 deckCardsRevision() const { return deckCardsRevision_; }
  // The positions of deckCards replaced in place after revision `since` (a
  // saved card already in the list), or none when the list was read again
  // meanwhile and everything may have changed.
  std::optional<std::vector<int>> deckCardsReplacedSince(quint64 since) const;
  int dueCount(const QString& deckId) const { return dueCounts_.value(deckId, 0); }
  const QHash<QString, int>& dueCounts() const { return dueCounts_; }
  int dailyReviews() const { return dailyReviews_; }
  const std::optional<QString>& lastReviewDate() const { return lastReviewDate_; }
  bool autoSyncEnabled() const { return autoSyncEnabled_; }
  const QHash<QString, QString>& imageUploadCache() const { return imageUploadCache_; }
  double syncProgress() const { return syncProgress_; }
  const QString& syncMessage() const { return syncMessage_; }
  bool orphanRepairDone() const { return orphanRepairDone_; }
  std::optional<Deck> deck(const QString& deckId) const;

  // ---- loading ----
  void init();
  // Folders and decks from the store (the first time also the orphan repair),
  // then the due counts; notifies.
  void refresh();
  // Cards whose deck is gone move into "Recovered Cards" (created when
  // missing). Failures are printed and swallowed.
  void repairOrphanCards();
  void loadDeckCards(const QString& deckId);

  // ---- cards ----
  FlashCard addCard(const QString& deckId, const QString& front, const QString& back);
  void saveCard(const FlashCard& card);
  // Starts the card's cloud write (it checks canAutoSync itself), not awaited:
  // for cards stored straight into the database.
  void autoSyncCard(const FlashCard& card);
  void deleteCard(const QString& cardId, const QString& deckId);
  // The cards due now first, topped up without duplicates; at most limit.
  std::vector<FlashCard> getReviewQueue(int limit);
  // Every card due now, over all decks.
  std::vector<FlashCard> getAllDueCards();
  // Whether getAllDueCards would return any card (the timer page's check).
  bool hasDueCards();

  // ---- decks and folders ----
  Deck createDeck(const QString& name, const std::optional<QString>& folderId = std::nullopt);
  DeckFolder createFolder(const QString& name, const std::optional<QString>& parentId = std::nullopt);
  void renameDeck(const QString& deckId, const QString& name);
  void renameFolder(const QString& folderId, const QString& name);
  void moveDeck(const QString& deckId, const std::optional<QString>& folderId);
  void setCardsPerSession(const QString& deckId, int cardsPerSession);
  void deleteDeck(const QString& deckId);
  void deleteFolder(const QString& folderId);
  // Every folder below folderId (depth first, in list order), not itself.
  QStringList collectDescendantFolderIds(const QString& folderId) const;

  // ---- daily review count ----
  void rollDailyReviewCount();
  void saveDailyReviewCount();
  // One rated card (not in cram): rolls the day over, counts it, saves, notifies.
  void recordReview();
  // Cards reviewed on a local date: the in-memory count while it belongs to
  // that date, else the stored per-date count (0 when absent).
  int recallDailyReviewsFor(QDate date) const;

  // ---- Anki packages ----
  // The package's decks become new top-level decks with fresh cards (local
  // only: nothing is written to the cloud); then refresh. Throws
  // AnkiImportException, and store errors (the decks saved so far stay).
  AnkiImportResult importAnkiPackage(const QString& path);
  // The two halves of it, for a screen that parses on a worker thread: the
  // folder where parsing writes its temporary collection copy (parsing touches
  // nothing of this holder), and storing the parsed decks (this thread).
  QString ankiWorkFolder() const;
  void storeAnkiImport(const AnkiImportResult& result);

  // ---- cloud ----
  // "Sync Data": the download first (so another device's new cards arrive
  // before anything is cleaned up), then the upload.
  QCoro::Task<void> syncWithCloud();
  // The uid of the signed-in, non-anonymous user ("" when there is none).
  QString cloudUid() const;
  // An uploaded or downloaded image: reference -> URL, saved at once.
  void rememberCloudImage(const QString& reference, const QString& url);
  // The switch is on and a signed-in user who is not anonymous is there.
  bool canAutoSync() const;
  // Saves the switch; turning it on starts a download (no decks and no
  // folders here yet) or an upload, not awaited.
  void setAutoSync(bool value);
  void setSyncProgress(const QString& message, double value);
  // "User not logged in." without a signed-in, non-anonymous user.
  QCoro::Task<void> uploadToCloud();
  QCoro::Task<void> downloadFromCloud();

  // ---- shared decks ----
  // Writes shared_decks/{new id} once (name, target chat, cards per session,
  // expiry in 24 h, the cards' faces) and gives its id. targetType is
  // "partner" (targetId: the buddy pair id) or "room" (the room code).
  QCoro::Task<QString> createSharedDeck(QString deckId, QString targetId, QString targetType);
  // A new top-level deck named after the shared one + " (Imported)" with
  // fresh cards; images are checked as outside content.
  QCoro::Task<Deck> importSharedDeck(QString sharedId);

  // The preference store it was created with.
  Preferences& prefs() const;

 Q_SIGNALS:
  void changed();

 private:
  Clock& clock() const;
  bool hasCloudUser() const;
  QDateTime now() const;

  Services services_;
  DeckShareChannels shareChannels_;
  std::unique_ptr<RecallDatabase> ownedDb_;
  RecallDatabase* db_ = nullptr;

  std::vector<DeckFolder> folders_;
  std::vector<Deck> decks_;
  std::vector<FlashCard> deckCards_;
  quint64 deckCardsRevision_ = 0;
  quint64 deckCardsReadAt_ = 0;                          // revision of the last full read
  std::vector<std::pair<quint64, int>> deckCardsReplaced_;  // (revision, position) since then
  QHash<QString, int> dueCounts_;
  int dailyReviews_ = 0;
  std::optional<QString> lastReviewDate_;
  bool autoSyncEnabled_ = false;
  QHash<QString, QString> imageUploadCache_;
  double syncProgress_ = 0;
  QString syncMessage_;
  bool orphanRepairDone_ = false;
};

}  // namespace orv::flashcards
