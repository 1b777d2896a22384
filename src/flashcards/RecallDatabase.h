#pragma once
// RecallDatabase: every folder, deck and card of the device in one SQLite file,
// "orvane_recall.db" in the app's databases folder, schema version 3 (files of
// versions 1 and 2 are upgraded when opened).
//
// The file opens at the first operation and stays open until close(), which
// the backup restore calls before it replaces the file; the next operation
// opens it again. The file is in WAL mode with full sync: a saved card is
// durable when saveCard returns.
//
// Times are kept as epoch milliseconds with a flag for UTC or local time, so a
// card reads back with the same instant and the same ISO-8601 form, and due
// times compare as instants whatever form they arrived in.
//
// Errors (open, query, write, a row that is no valid record) throw AppError.
// A file that is not a database, or a damaged one, is never overwritten: it is
// moved aside as "orvane_recall.db.corrupt-<local time>", reported through
// reportError and the corrupt-file handler, and a new empty database is
// created in its place. A file of a newer schema version is refused untouched.
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "flashcards/FlashCard.h"

namespace orv {
class Clock;
}

namespace orv::flashcards {

inline constexpr int kRecallSchemaVersion = 3;

// The kinds of records the cloud sync follows (also the names of their cloud collections).
inline const QString kSyncFolders = QStringLiteral("recall_folders");
inline const QString kSyncDecks = QStringLiteral("recall_decks");
inline const QString kSyncCards = QStringLiteral("recall_cards");
inline constexpr char kRecallDatabaseName[] = "orvane_recall.db";

class RecallDatabase {
 public:
  // clock: for the name of a damaged file kept aside (null: Clock::instance()).
  explicit RecallDatabase(QString filePath, Clock* clock = nullptr);
  ~RecallDatabase();
  RecallDatabase(const RecallDatabase&) = delete;
  RecallDatabase& operator=(const RecallDatabase&) = delete;

  // <databases folder of AppPaths::current()>/orvane_recall.db (the backup uses it too).
  static QString defaultFilePath();
  const QString& filePath() const { return path_; }

  // Opens the file unless it is open (creating or upgrading the tables).
  void database();
  // Closes the handle (checkpointing the WAL into the file) and forgets it.
  void close();
  bool isOpen() const;

  // Set when this store moved a damaged file aside (the path it moved it to).
  QString corruptFileMovedTo() const { return movedTo_; }
  // Called with the kept path each time a damaged file is moved aside.
  void setCorruptFileHandler(std::function<void(const QString& movedTo)> handler) { onCorrupt_ = std::move(handler); }
  // Called with what to tell the user when an open found a restore or an
  // import that a kill had interrupted (finished or dropped by then).
  void setInterruptedWorkHandler(std::function<void(const QString& notice)> handler) { onInterrupted_ = std::move(handler); }

  std::vector<DeckFolder> getFolders();
  std::vector<Deck> getDecks();
  std::vector<FlashCard> getCardsForDeck(const QString& deckId);
  std::optional<FlashCard> getCard(const QString& cardId);
  // Every card whose due instant is at or before now, earliest first.
  std::vector<FlashCard> getDueCards(const QDateTime& now);
  // Whether any card is due at now (without reading the cards).
  bool hasDueCards(const QDateTime& now);
  // The due cards of one deck, earliest first.
  std::vector<FlashCard> getDueCardsForDeck(const QString& deckId, const QDateTime& now);
  // At most limit cards, earliest due first (due ones included; the queue drops duplicates).
  std::vector<FlashCard> getTopUpCards(int limit);
  // Due cards per deck at now; decks without due cards are missing.
  QHash<QString, int> getDueCountsByDeck(const QDateTime& now);

  void saveCard(const FlashCard& card);
  // Several cards in one transaction (imports, restores).
  void saveCards(const std::vector<FlashCard>& cards);
  // A whole import in one transaction: its folders, then its decks, then their cards.
  void saveImport(const std::vector<DeckFolder>& folders, const std::vector<Deck>& decks, const std::vector<FlashCard>& cards);
  void saveDeck(const Deck& deck);
  void saveFolder(const DeckFolder& folder);
  void deleteCard(const QString& cardId);
  // The deck and its cards.
  void deleteDeck(const QString& deckId);
  // The folder, every folder below it, their decks and those decks' cards.
  void deleteFolder(const QString& folderId);
  // Cards whose deck id matches no deck.
  int countOrphanCards();
  // Gives those cards the deck "orvane_recovered_cards"; returns how many.
  int moveOrphanCards();

  // user_version of the open file.
  int schemaVersion();

  // ---- cloud sync state ----
  // Records this device deleted and whose cloud copies the next upload
  // deletes; a download does not bring them back meanwhile.
  void recordDeletions(const QString& kind, const QStringList& ids);
  QSet<QString> pendingDeletions(const QString& kind);
  void clearPendingDeletions(const QString& kind, const QSet<QString>& ids);
  // Records this device knows to be in the cloud of uid (uploaded or
  // downloaded there): one that is no longer in that cloud was deleted by
  // another device.
  QSet<QString> cloudKnownIds(const QString& uid, const QString& kind);
  void setCloudKnownIds(const QString& uid, const QString& kind, const QSet<QString>& ids);
  void addCloudKnownId(const QString& uid, const QString& kind, const QString& id);
  // After a restore the records come from the backup, not from the cloud.
  void forgetCloudKnownIds();

  // A consistent copy of the whole database (SQLite's online backup, so
  // writes in progress are never caught half-way) in a new file at path.
  void backupTo(const QString& path);
  // Throws AppError unless the file at path is an undamaged flash-card
  // database this version can open (read without changing it): it opens,
  // integrity_check is ok, its user_version is one this version reads and
  // it has that version's tables.
  static void checkRestorable(const QString& path);
  // Reads every folder, deck and card row with the rules of the reads above
  // and throws the first failure (e.g. "Invalid state value: 77").
  void validateAllRows();
  // Passes both faces of every card through fn, in one transaction.
  void rewriteCardFaces(const std::function<QString(const QString&)>& fn);
  // Closes the file as one self-contained file (no write-ahead log beside it).
  void closeAsSingleFile();

  struct Impl;

 private:
  Impl& open();
  QString path_;
  Clock* clock_;
  std::unique_ptr<Impl> d_;
  QString movedTo_;
  bool leftoversChecked_ = false;
  std::function<void(const QString&)> onCorrupt_;
  std::function<void(const QString&)> onInterrupted_;
};

}  // namespace orv::flashcards
