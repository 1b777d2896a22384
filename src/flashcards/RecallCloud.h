#pragma once
// The flash cards in the cloud of the signed-in user:
//   users/{uid}/recall_folders|recall_decks|recall_cards/{id}  whole maps (ISO texts)
//   storage users/{uid}/flashcard_images/{uuid}.{ext}          card pictures
// Local pictures become storage download URLs in the cloud copies (the local
// cards keep their "local://" pictures), and download URLs become local files
// on the way down; the upload cache remembers which picture has which URL.
//
// A full upload writes everything in one batch (at most 1000 cards) and then
// deletes from the cloud only what this device deleted itself or knew to be in
// the cloud and no longer holds; another device's new records are left for it
// to download. A download upserts, skips what this device deleted and has not
// uploaded yet, and deletes locally what this device knew in the cloud and the
// cloud no longer holds (deleted on another device).
#include <QString>
#include <memory>

#include "flashcards/RecallProvider.h"

namespace orv {
namespace cloud {
class DocumentStore;
}
namespace storage {
class StorageService;
}
}  // namespace orv

namespace orv::flashcards {

inline constexpr int kRecallCloudCardLimit = 1000;
inline constexpr int kRecallDeleteBatch = 450;

// The content type of an image file extension (any letter case).
QString imageMimeType(const QString& extension);
// The extension a picture keeps in the cloud or locally: [A-Za-z0-9]{1,8},
// else "bin".
QString cloudImageExtension(const QString& fileName);

class RecallCloud final : public RecallCloudSync {
 public:
  struct Services {
    cloud::DocumentStore* store = nullptr;      // required
    storage::StorageService* storage = nullptr; // null: pictures stay as they are
  };
  explicit RecallCloud(Services services);
  ~RecallCloud() override;
  // The holder whose records, cache and progress this sync works with.
  void attach(RecallProvider* provider) { provider_ = provider; }

  void autoSyncCard(const FlashCard& card) override;
  void autoSyncDeleteCard(const QString& cardId) override;
  void autoSyncDeleteCards(const QStringList& cardIds) override;
  void autoSyncUploadDeck(const Deck& deck) override;
  void autoSyncDeleteDeck(const QString& deckId) override;
  void autoSyncUploadFolder(const DeckFolder& folder) override;
  void autoSyncDeleteFolder(const QString& folderId) override;
  QCoro::Task<void> uploadToCloud() override;
  QCoro::Task<void> downloadFromCloud() override;
  QCoro::Task<FlashCard> prepareCardForCloud(FlashCard card) override;
  QCoro::Task<FlashCard> withDownloadedImages(FlashCard card) override;

  // One face: local pictures (image embeds and occlusion pictures) uploaded
  // and replaced by their URLs; web and data pictures stay.
  QCoro::Task<QString> uploadCardImages(QString content);
  // One face: storage download URLs replaced by local files.
  QCoro::Task<QString> downloadCardImages(QString content);

  // users/{uid}/{collection}[/{id}]: every cloud path of the flash cards.
  static QString collectionPath(const QString& uid, const QString& collection);
  static QString documentPath(const QString& uid, const QString& collection, const QString& id);

 private:
  QCoro::Task<std::optional<QString>> uploadImage(QString uid, QString reference);
  QCoro::Task<std::optional<QString>> downloadImage(QString url);
  void startDetached(QCoro::Task<void> task, const QString& failurePrefix);
  void deleteDetached(const QString& kind, const QString& id, const QString& failurePrefix);

  Services services_;
  RecallProvider* provider_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv::flashcards
