/*
 * Runs the flash-card actions of the app against the local store and keeps the lists, counters and
 * switches that screens read. Construction loads only the preferences; folders, decks and due
 * counts arrive with refresh, and one deck's cards with loadDeckCards. Edits write to the store,
 * read back what they touched, emit changed and then hand the record to the cloud side if one is
 * installed. Deletions are also noted in the store beforehand, whether or not auto-sync is on. The
 * daily count is rolled to the current date before a review is added, and whole-collection cloud
 * runs are coroutines that require a signed-in, non-anonymous user.
 */
#include "flashcards/RecallProvider.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "flashcards/RecallDatabase.h"
#include "platform/auth/AuthService.h"
#include "platform/prefs/Preferences.h"

namespace orv::flashcards {

using namespace recallkeys;

namespace {

// A run nobody waits for; a failure is printed with the given prefix.
QCoro::Task<void> recallDetached(QCoro::Task<void> task, QString prefix) {
  // Both parameters are taken by value so that they live in the coroutine's frame after the caller
  // has returned. The co_await is what brings the task's exception here; without it a failed run
  // would end unnoticed.
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugError(prefix, e);
  }
}

// Missing text, invalid JSON and JSON that is no object all give an empty cache. Parsing runs with
// exceptions turned off, so bad text comes back as a discarded value that fails the is_object
// test. A value that is no string is kept as its JSON text, e.g. 12 becomes "12".
QHash<QString, QString> decodeUploadCache(const std::optional<QString>& text) {
  QHash<QString, QString> cache;
  if (!text) return cache;
  const auto parsed = nlohmann::json::parse(text->toStdString(), nullptr, false);
  if (!parsed.is_object()) return cache;
  for (auto it = parsed.begin(); it != parsed.end(); ++it)
    cache.insert(QString::fromStdString(it.key()),
                 it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()));
  return cache;
}

}  // namespace

RecallProvider::RecallProvider(Services services, QObject* parent) : QObject(parent), services_(services) {
  // A store passed in is only pointed to and must outlive this object; otherwise one is created
  // and owned here. db_ is the pointer used in both cases.
  if (services_.database) {
    db_ = services_.database;
  } else {
    ownedDb_ = std::make_unique<RecallDatabase>(RecallDatabase::defaultFilePath(), services_.clock);
    db_ = ownedDb_.get();
  }
  init();
}

// Defined here and not in the header, where RecallDatabase is only declared: destroying ownedDb_
// needs the complete type.
RecallProvider::~RecallProvider() = default;

Preferences& RecallProvider::prefs() const { return *services_.prefs; }
Clock& RecallProvider::clock() const { return services_.clock ? *services_.clock : Clock::instance(); }
QDateTime RecallProvider::now() const { return clock().now(); }

// Gives a copy, which stays valid when a later refresh replaces decks_. It searches the list in
// memory, so a deck stored since the last refresh is not found.
std::optional<Deck> RecallProvider::deck(const QString& deckId) const {
  const auto it = std::find_if(decks_.begin(), decks_.end(), [&](const Deck& d) { return d.id == deckId; });
  return it == decks_.end() ? std::nullopt : std::optional<Deck>(*it);
}

// ---- loading ----------------------------------------------------------------

void RecallProvider::init() {
  const Preferences& p = prefs();
  dailyReviews_ = int(p.intOr(kDailyReviews, 0));
  lastReviewDate_ = p.getString(kLastReviewDate);
  autoSyncEnabled_ = p.boolOr(kAutoSyncEnabled, false);
  imageUploadCache_ = decodeUploadCache(p.getString(kImageUploadCache));
  rollDailyReviewCount();
  Q_EMIT changed();
}

void RecallProvider::refresh() {
  std::vector<DeckFolder> folders = db_->getFolders();
  std::vector<Deck> decks = db_->getDecks();
  if (!orphanRepairDone_) {
    // Set before the attempt, so a failed repair is not tried again by later refreshes of this
    // object.
    orphanRepairDone_ = true;
    decks_ = decks;  // the repair looks for the recovery deck among them
    repairOrphanCards();
    // Read again because the repair may have added the recovery deck.
    decks = db_->getDecks();
  }
  // The counts are read before the members below are replaced, so an exception here leaves
  // folders_ and dueCounts_ as they were and sends no notification.
  QHash<QString, int> due = db_->getDueCountsByDeck(now());
  folders_ = std::move(folders);
  decks_ = std::move(decks);
  dueCounts_ = std::move(due);
  Q_EMIT changed();
}

void RecallProvider::repairOrphanCards() {
  try {
    const int n = db_->countOrphanCards();
    if (n == 0) return;
    // The deck is stored before the cards move into it, since cards pointing at a missing deck
    // would still be orphans. An existing recovery deck is not saved again, so a name the user
    // gave it stays.
    if (!deck(kRecoveredDeckId))
      db_->saveDeck(Deck{kRecoveredDeckId, std::nullopt, kRecoveredDeckName, now(), 10});
    db_->moveOrphanCards();
    debugLine(QStringLiteral("Recovered %1 orphaned recall card(s).").arg(n));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Orphan card repair failed: "), e);
  }
}

void RecallProvider::loadDeckCards(const QString& deckId) {
  deckCards_ = db_->getCardsForDeck(deckId);
  // A full read takes a revision of its own and empties the list of replacements: positions noted
  // earlier refer to the old list.
  deckCardsReadAt_ = ++deckCardsRevision_;
  deckCardsReplaced_.clear();
  Q_EMIT changed();
}

// With a full read at revision 5 and replacements at 6 and 7, since 5 gives both positions, since
// 6 only the last one, and since 4 none, because the caller has not seen the read. A position can
// occur more than once if its card was saved repeatedly. An empty vector means that nothing
// changed.
std::optional<std::vector<int>> RecallProvider::deckCardsReplacedSince(quint64 since) const {
  if (since < deckCardsReadAt_) return std::nullopt;
  std::vector<int> positions;
  for (const auto& [revision, position] : deckCardsReplaced_)
    if (revision > since) positions.push_back(position);
  return positions;
}

// ---- cards ------------------------------------------------------------------

FlashCard RecallProvider::addCard(const QString& deckId, const QString& front, const QString& back) {
  const FlashCard card = FlashCard::createCard(uuidV4(), deckId, front, back);
  db_->saveCard(card);
  // This also makes deckId the deck whose cards deckCards_ holds, whichever deck was loaded
  // before.
  loadDeckCards(deckId);
  if (services_.cloud) services_.cloud->autoSyncCard(card);
  return card;
}

void RecallProvider::saveCard(const FlashCard& card) {
  db_->saveCard(card);
  // A card of the open deck that is already listed keeps its place (the store
  // lists a deck's cards in the order they were first stored, and an update
  // keeps that order), so the list read again would differ from the one held
  // only in this card: replace it there instead of reading thousands of cards
  // after every rating.
  const auto it = std::find_if(deckCards_.begin(), deckCards_.end(), [&](const FlashCard& c) { return c.id() == card.id(); });
  // The deck id must match too, as a card moved to another deck no longer belongs in this list.
  // The limit of 4096 keeps the replacement log from growing without end: the next save after that
  // reads the deck again, which clears the log.
  if (it != deckCards_.end() && it->deckId() == card.deckId() && deckCardsReplaced_.size() < 4096) {
    *it = card;
    deckCardsReplaced_.emplace_back(++deckCardsRevision_, int(it - deckCards_.begin()));
    Q_EMIT changed();
  } else {
    loadDeckCards(card.deckId());
  }
  if (services_.cloud) services_.cloud->autoSyncCard(card);
}

void RecallProvider::autoSyncCard(const FlashCard& card) {
  if (services_.cloud) services_.cloud->autoSyncCard(card);
}

void RecallProvider::deleteCard(const QString& cardId, const QString& deckId) {
  // Noted even when auto-sync is off, so that the next upload can delete the cloud copy and a
  // download before it does not bring the card back.
  db_->recordDeletions(kSyncCards, {cardId});
  db_->deleteCard(cardId);
  loadDeckCards(deckId);
  if (services_.cloud && canAutoSync()) services_.cloud->autoSyncDeleteCard(cardId);
}

// A negative limit counts as 0 and gives an empty queue. Due cards come first, and other cards are
// added only when there are fewer due ones than the limit.
std::vector<FlashCard> RecallProvider::getReviewQueue(int limit) {
  limit = std::max(0, limit);
  std::vector<FlashCard> queue = db_->getDueCards(now());
  if (int(queue.size()) < limit) {
    QSet<QString> due;
    for (const FlashCard& c : queue) due.insert(c.id());
    // The full limit is requested because the answer may contain the due cards again. With limit
    // 20 and 5 due, up to 20 cards come back, the 5 are skipped and 15 remain to fill the queue;
    // asking for just 15 could leave only 10 new ones.
    for (FlashCard& extra : db_->getTopUpCards(limit))
      if (!due.contains(extra.id())) queue.push_back(std::move(extra));
  }
  // Cuts the end off, so with more due cards than the limit the earliest due ones stay.
  if (int(queue.size()) > limit) queue.resize(size_t(limit));
  return queue;
}

std::vector<FlashCard> RecallProvider::getAllDueCards() { return db_->getDueCards(now()); }
bool RecallProvider::hasDueCards() { return db_->hasDueCards(now()); }

// ---- decks and folders ----------------------------------------------------------

Deck RecallProvider::createDeck(const QString& name, const std::optional<QString>& folderId) {
  const Deck d{uuidV4(), folderId, name, now(), 10};
  db_->saveDeck(d);
  refresh();
  if (services_.cloud) services_.cloud->autoSyncUploadDeck(d);
  return d;
}

DeckFolder RecallProvider::createFolder(const QString& name, const std::optional<QString>& parentId) {
  const DeckFolder f{uuidV4(), parentId, name, now()};
  db_->saveFolder(f);
  refresh();
  if (services_.cloud) services_.cloud->autoSyncUploadFolder(f);
  return f;
}

namespace {
// Shared path of the deck edits: the edit is applied to a copy, and decks_ changes only through
// the refresh after the save. An id not in the list is ignored without an error, a write or a
// notification.
template <class Edit>
void editDeck(RecallProvider& p, RecallDatabase& db, RecallCloudSync* cloud, const QString& deckId, Edit&& edit) {
  std::optional<Deck> d = p.deck(deckId);
  if (!d) return;
  edit(*d);
  db.saveDeck(*d);
  p.refresh();
  if (cloud) cloud->autoSyncUploadDeck(*d);
}
}  // namespace

void RecallProvider::renameDeck(const QString& deckId, const QString& name) {
  editDeck(*this, *db_, services_.cloud, deckId, [&](Deck& d) { d.name = name; });
}

// An empty folderId takes the deck out of its folder to the top level.
void RecallProvider::moveDeck(const QString& deckId, const std::optional<QString>& folderId) {
  editDeck(*this, *db_, services_.cloud, deckId, [&](Deck& d) { d.folderId = folderId; });
}

void RecallProvider::setCardsPerSession(const QString& deckId, int cardsPerSession) {
  editDeck(*this, *db_, services_.cloud, deckId, [&](Deck& d) { d.cardsPerSession = cardsPerSession; });
}

void RecallProvider::renameFolder(const QString& folderId, const QString& name) {
  const auto it = std::find_if(folders_.begin(), folders_.end(), [&](const DeckFolder& f) { return f.id == folderId; });
  if (it == folders_.end()) return;
  // A copy is needed, because refresh replaces folders_ and leaves the iterator dangling while the
  // cloud call still needs the folder.
  DeckFolder f = *it;
  f.name = name;
  db_->saveFolder(f);
  refresh();
  if (services_.cloud) services_.cloud->autoSyncUploadFolder(f);
}

void RecallProvider::deleteDeck(const QString& deckId) {
  QStringList cardIds;
  // The card ids are gathered before the delete; afterwards the store could no longer name them
  // for the deletion record and the cloud.
  for (const FlashCard& c : db_->getCardsForDeck(deckId)) cardIds.append(c.id());
  db_->recordDeletions(kSyncDecks, {deckId});
  db_->recordDeletions(kSyncCards, cardIds);
  db_->deleteDeck(deckId);
  refresh();
  if (services_.cloud && canAutoSync()) {
    services_.cloud->autoSyncDeleteDeck(deckId);
    services_.cloud->autoSyncDeleteCards(cardIds);
  }
}

// Works out the affected folders and decks from the lists in memory, so these must be current:
// only ids found here are recorded as deletions and sent to the cloud. All ids are collected
// before the store removes the rows.
void RecallProvider::deleteFolder(const QString& folderId) {
  const QStringList below = collectDescendantFolderIds(folderId);
  QSet<QString> affected(below.begin(), below.end());
  affected.insert(folderId);
  QStringList deckIds, cardIds;
  for (const Deck& d : decks_) {
    // Decks at the top level have no folder and are never affected.
    if (!d.folderId || !affected.contains(*d.folderId)) continue;
    deckIds.append(d.id);
    for (const FlashCard& c : db_->getCardsForDeck(d.id)) cardIds.append(c.id());
  }
  db_->recordDeletions(kSyncFolders, below + QStringList{folderId});
  db_->recordDeletions(kSyncDecks, deckIds);
  db_->recordDeletions(kSyncCards, cardIds);
  db_->deleteFolder(folderId);
  refresh();
  if (services_.cloud && canAutoSync()) {
    services_.cloud->autoSyncDeleteFolder(folderId);
    for (const QString& id : below) services_.cloud->autoSyncDeleteFolder(id);
    for (const QString& id : deckIds) services_.cloud->autoSyncDeleteDeck(id);
    services_.cloud->autoSyncDeleteCards(cardIds);
  }
}

// If A holds B and C, and B holds D, the result for A is B, D, C. The starting folder counts as
// seen from the outset, so a circle A to B to A ends with just B and does not recurse forever.
QStringList RecallProvider::collectDescendantFolderIds(const QString& folderId) const {
  QStringList out;
  QSet<QString> seen{folderId};  // folders from elsewhere may link in a circle
  std::function<void(const QString&)> walk = [&](const QString& parent) {
    for (const DeckFolder& f : folders_) {
      if (f.parentId != parent || seen.contains(f.id)) continue;
      seen.insert(f.id);
      out.append(f.id);
      walk(f.id);
    }
  };
  walk(folderId);
  return out;
}

// ---- daily review count -------------------------------------------------------------

void RecallProvider::rollDailyReviewCount() {
  const QString today = todayKey(clock());
  if (lastReviewDate_ == today) return;
  dailyReviews_ = 0;
  lastReviewDate_ = today;
  saveDailyReviewCount();
}

// The running count is written twice: under its own key, which init reads, and under a key for its
// date, which keeps past days available after the next rollover.
void RecallProvider::saveDailyReviewCount() {
  QList<std::pair<QString, QVariant>> changes{{kDailyReviews, QVariant(qint64(dailyReviews_))}};
  if (lastReviewDate_) {
    changes.append({kLastReviewDate, QVariant(*lastReviewDate_)});
    changes.append({kDailyReviewsPrefix + *lastReviewDate_, QVariant(qint64(dailyReviews_))});
  }
  prefs().setMany(changes);  // a failed write is reported by the store
}

// The rollover has to come before the increment: with 12 reviews from yesterday, the first one
// today gives 1 and not 13, and yesterday's own key keeps its 12.
void RecallProvider::recordReview() {
  rollDailyReviewCount();
  ++dailyReviews_;
  saveDailyReviewCount();
  Q_EMIT changed();
}

int RecallProvider::recallDailyReviewsFor(QDate date) const {
  const QString key = dayKey(date);
  // The in-memory count belongs to lastReviewDate only: past midnight, with no
  // review yet today, it still holds yesterday's reviews.
  if (lastReviewDate_ == key) return dailyReviews_;
  return int(prefs().intOr(kDailyReviewsPrefix + key, 0));
}

// ---- cloud ----------------------------------------------------------------------------

bool RecallProvider::hasCloudUser() const {
  if (!services_.auth) return false;
  const auto user = services_.auth->currentUser();
  return user && !user->isAnonymous;
}

bool RecallProvider::canAutoSync() const { return autoSyncEnabled_ && hasCloudUser(); }

// If the download throws, the exception leaves here and the upload does not start.
QCoro::Task<void> RecallProvider::syncWithCloud() {
  co_await downloadFromCloud();
  co_await uploadToCloud();
}

QString RecallProvider::cloudUid() const { return hasCloudUser() ? services_.auth->currentUser()->uid : QString(); }

// The whole cache is written again for each new image, as it is stored as one JSON object under a
// single key. A known reference gets the new URL.
void RecallProvider::rememberCloudImage(const QString& reference, const QString& url) {
  imageUploadCache_.insert(reference, url);
  nlohmann::ordered_json cache = nlohmann::ordered_json::object();
  for (auto it = imageUploadCache_.cbegin(); it != imageUploadCache_.cend(); ++it) cache[it.key().toStdString()] = it.value().toStdString();
  prefs().setString(kImageUploadCache, QString::fromStdString(cache.dump()));
}

// Setting the value it already has neither saves, notifies nor starts a run.
void RecallProvider::setAutoSync(bool value) {
  if (value == autoSyncEnabled_) return;
  autoSyncEnabled_ = value;
  prefs().setBool(kAutoSyncEnabled, value);
  Q_EMIT changed();
  // The runs below are started without being awaited. Their errors, including a missing user or
  // cloud side, are thrown inside the task, so recallDetached prints them and the switch stays on.
  if (!value) return;
  if (decks_.empty() && folders_.empty())
    (void)recallDetached(downloadFromCloud(), QStringLiteral("Auto-sync initial download failed: "));
  else
    (void)recallDetached(uploadToCloud(), QStringLiteral("Auto-sync initial upload failed: "));
}

// The value is limited to the range 0 to 1, so 1.2 is held as 1.0.
void RecallProvider::setSyncProgress(const QString& message, double value) {
  syncProgress_ = std::clamp(value, 0.0, 1.0);
  syncMessage_ = message;
  Q_EMIT changed();
}

QCoro::Task<void> RecallProvider::uploadToCloud() {
  if (!hasCloudUser()) throw AppError(QStringLiteral("User not logged in."));
  // Without the cloud side nothing would be uploaded: say so instead of "complete".
  if (!services_.cloud) throw AppError(QStringLiteral("Cloud sync is not available in this version."));
  co_await services_.cloud->uploadToCloud();
}

QCoro::Task<void> RecallProvider::downloadFromCloud() {
  if (!hasCloudUser()) throw AppError(QStringLiteral("User not logged in."));
  if (!services_.cloud) throw AppError(QStringLiteral("Cloud sync is not available in this version."));
  co_await services_.cloud->downloadFromCloud();
}

}  // namespace orv::flashcards
