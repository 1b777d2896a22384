// RecallProvider's Anki import and the settings sheet's messages for it.
#include "common/Diagnostics.h"
#include "common/Format.h"
#include <QFileInfo>

#include "flashcards/AnkiImportService.h"
#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"

namespace orv::flashcards {

AnkiImportResult RecallProvider::importAnkiPackage(const QString& path) {
  AnkiImportResult result = AnkiImportService(ankiWorkFolder()).parsePackage(path);
  storeAnkiImport(result);
  return result;
}

QString RecallProvider::ankiWorkFolder() const { return QFileInfo(db_->filePath()).absolutePath(); }

void RecallProvider::storeAnkiImport(const AnkiImportResult& result) {
  for (const AnkiParsedDeck& parsed : result.decks) {
    const Deck deck{uuidV4(), std::nullopt, parsed.name, now(), 10};
    db_->saveDeck(deck);
    std::vector<FlashCard> cards;
    cards.reserve(parsed.cards.size());
    for (const AnkiParsedCard& c : parsed.cards) cards.push_back(FlashCard::createCard(uuidV4(), deck.id, c.front, c.back));
    db_->saveCards(cards);
  }
  refresh();
}

std::optional<RecallNotice> ankiPackagePathRefusal(const QString& path) {
  if (path.toLower().endsWith(QLatin1String(".apkg"))) return std::nullopt;
  return RecallNotice{QStringLiteral("Please choose an Anki .apkg file."), true, 4000};
}

QList<RecallNotice> ankiImportNotices(const AnkiImportResult& result) {
  QString summary = QStringLiteral("Imported %1 cards into %2 deck(s)").arg(result.cardCount).arg(result.decks.size());
  if (result.imageCount >= 1) summary += QStringLiteral(", %1 images").arg(result.imageCount);
  summary += QStringLiteral(". Use \"Upload to Cloud\" to sync them.");
  QList<RecallNotice> notices{{summary, false, 5000}};
  for (const QString& warning : result.warnings) notices.append({warning, false, 4000});
  return notices;
}

RecallNotice ankiImportFailureNotice(const std::exception& e) {
  if (const auto* anki = dynamic_cast<const AnkiImportException*>(&e)) return {anki->message(), true, 4000};
  return {QStringLiteral("Anki import failed: ") + recallFailureText(e), true, 4000};
}

QList<RecallNotice> runAnkiImport(RecallProvider& recall, const QString& path) {
  try {
    return ankiImportNotices(recall.importAnkiPackage(path));
  } catch (const std::exception& e) {
    return {ankiImportFailureNotice(e)};
  }
}

}  // namespace orv::flashcards
