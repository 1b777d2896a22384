// Shared decks: the one-time document of a share and its import. The paths
// of shared decks are built here only.
#include <algorithm>

#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "flashcards/CardImages.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/cloud/DocumentStore.h"

namespace orv::flashcards {

namespace {

QString sharedDeckPath(const QString& sharedId) { return QStringLiteral("shared_decks/") + sharedId; }

cloud::DocumentStore& sharingStore(cloud::DocumentStore* store) {
  if (!store) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud is not reachable."));
  return *store;
}

// A face of a shared entry: text, or the empty text when missing.
QString sharedFace(const cloud::Map& entry, const QString& key) {
  const cloud::Value& v = entry.value(key);
  if (v.isNull()) return QString();
  if (!v.isString()) throw AppError(QStringLiteral("Invalid shared deck: %1 is not text.").arg(key));
  return v.toString();
}

}  // namespace

QCoro::Task<QString> RecallProvider::createSharedDeck(QString deckId, QString targetId, QString targetType) {
  const std::optional<Deck> found = deck(deckId);
  if (!found) throw AppError(QStringLiteral("Deck not found"));
  cloud::DocumentStore& store = sharingStore(services_.store);
  const std::vector<FlashCard> cards = db_->getCardsForDeck(deckId);
  const QString sharedId = uuidV4();
  cloud::Array entries;
  entries.reserve(cards.size());
  // Uploading images needs a user; without one the faces go as they are.
  const bool upload = services_.cloud && hasCloudUser();
  for (const FlashCard& card : cards) {
    // (No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.)
    FlashCard prepared = card;
    if (upload) prepared = co_await services_.cloud->prepareCardForCloud(card);
    entries.push_back(cloud::Map{{QStringLiteral("frontContent"), prepared.frontContent()},
                                 {QStringLiteral("backContent"), prepared.backContent()}});
  }
  cloud::Map doc{
      {QStringLiteral("name"), found->name},
      {QStringLiteral("targetChat"), cloud::Map{{QStringLiteral("type"), targetType}, {QStringLiteral("id"), targetId}}},
      {QStringLiteral("cardsPerSession"), qint64(found->cardsPerSession)},
      {QStringLiteral("expiresAt"), cloud::Timestamp::fromMs(clock().nowMs() + 24LL * 3600 * 1000)},
      {QStringLiteral("cards"), std::move(entries)},
  };
  co_await store.set(sharedDeckPath(sharedId), std::move(doc));
  co_return sharedId;
}

QCoro::Task<Deck> RecallProvider::importSharedDeck(QString sharedId) {
  cloud::DocumentStore& store = sharingStore(services_.store);
  if (!cloud::isValidDocumentId(sharedId)) throw AppError(QStringLiteral("Shared deck not found or expired."));
  const cloud::DocumentSnapshot snap = co_await store.getDocument(sharedDeckPath(sharedId));
  if (!snap.exists) throw AppError(QStringLiteral("Shared deck not found or expired."));
  const cloud::Value& name = snap.data.value(QStringLiteral("name"));
  const cloud::Value& list = snap.data.value(QStringLiteral("cards"));
  if (!name.isString()) throw AppError(QStringLiteral("Invalid shared deck: name is not text."));
  if (!list.isArray()) throw AppError(QStringLiteral("Invalid shared deck: cards is not a list."));
  const cloud::Value& perSession = snap.data.value(QStringLiteral("cardsPerSession"));
  if (!perSession.isNull() && !perSession.isInt())
    throw AppError(QStringLiteral("Invalid shared deck: cardsPerSession is not a whole number."));
  // The expiry is not read: a document that still exists is imported.
  Deck imported{uuidV4(), std::nullopt, name.toString() + QStringLiteral(" (Imported)"), now(),
                perSession.isInt() ? int(std::clamp<qint64>(perSession.toInt(), 1, 100000)) : 10};
  db_->saveDeck(imported);
  for (const cloud::Value& item : list.array()) {
    const cloud::Map& entry = item.map();
    // Faces from another user: only web, data and plain local image names stay.
    FlashCard card = checkOutsideCard(FlashCard::createCard(uuidV4(), imported.id, sharedFace(entry, QStringLiteral("frontContent")),
                                                            sharedFace(entry, QStringLiteral("backContent"))));
    if (services_.cloud) card = co_await services_.cloud->withDownloadedImages(card);
    db_->saveCard(card);
  }
  refresh();
  co_return imported;
}

}  // namespace orv::flashcards
