// RecallProvider's Anki import and the settings sheet's messages for it.
#include "common/Diagnostics.h"
#include "common/Format.h"
#include <QFileInfo>
#include <QHash>

#include "flashcards/AnkiImportService.h"
#include "flashcards/RecallBackupService.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"

namespace orv::flashcards {

// A parse that throws leaves before storeAnkiImport, so nothing is stored or refreshed. The parsed
// result is handed back because the notices are built from its counts and warnings.
AnkiImportResult RecallProvider::importAnkiPackage(const QString& path) {
  AnkiImportResult result = AnkiImportService(ankiWorkFolder()).parsePackage(path);
  storeAnkiImport(result);
  return result;
}

QString RecallProvider::ankiWorkFolder() const { return QFileInfo(db_->filePath()).absolutePath(); }

// Each parsed folder path is walked from its outermost name inwards. Decks with the paths [A, B]
// and [A, C] give three folders: "A", "A::B" and "A::C", the last two sharing A as parent. Only
// folders made in this call are reused; folders already in the store are not looked up, so
// importing a package again makes a new set.
void RecallProvider::storeAnkiImport(const AnkiImportResult& result) {
  // One transaction for the whole package: a kill or a failure leaves none of
  // its folders, decks and cards, never decks without their cards.
  std::vector<DeckFolder> folders;
  std::vector<Deck> decks;
  std::vector<FlashCard> cards;
  QHash<QString, QString> folderIds;  // "A::B" -> id of the new folder B in A
  cards.reserve(size_t(result.cardCount));
  for (const AnkiParsedDeck& parsed : result.decks) {
    std::optional<QString> parent;
    QString path;
    for (const QString& name : parsed.folders) {
      path += (path.isEmpty() ? QString() : QStringLiteral("::")) + name;
      auto it = folderIds.constFind(path);
      // The full path is the key, so equal names under different parents stay separate folders.
      // insert may move the hash's contents, hence the iterator is taken anew from it.
      if (it == folderIds.constEnd()) {
        folders.push_back(DeckFolder{uuidV4(), parent, name, now()});
        it = folderIds.insert(path, folders.back().id);
      }
      parent = *it;
    }
    // A deck without folders keeps an empty parent and lands at the top level.
    const Deck deck{uuidV4(), parent, parsed.name, now(), 10};
    decks.push_back(deck);
    for (const AnkiParsedCard& c : parsed.cards) cards.push_back(FlashCard::createCard(uuidV4(), deck.id, c.front, c.back));
  }
  db_->saveImport(folders, decks, cards);
  refresh();
}

// An empty result means the path is accepted. Only the ending of the name is checked, in either
// case ("Verbs.APKG" passes); the content is judged by the parser.
std::optional<RecallNotice> ankiPackagePathRefusal(const QString& path) {
  if (path.toLower().endsWith(QLatin1String(".apkg"))) return std::nullopt;
  return RecallNotice{QStringLiteral("Please choose an Anki .apkg file."), true, 4000};
}

QList<RecallNotice> ankiImportNotices(const AnkiImportResult& result) {
  QString summary = QStringLiteral("Imported %1 cards into %2 deck(s)").arg(result.cardCount).arg(result.decks.size());
  if (result.imageCount >= 1) summary += QStringLiteral(", %1 images").arg(result.imageCount);
  summary += QStringLiteral(". Use \"Upload to Cloud\" to sync them.");
  if (result.soundCount == 1) summary += QStringLiteral(" 1 sound file was skipped (Orvane plays no sound).");
  else if (result.soundCount > 1) summary += QStringLiteral(" %1 sound files were skipped (Orvane plays no sound).").arg(result.soundCount);
  QList<RecallNotice> notices{{summary, false, 5000}};
  for (const QString& warning : result.warnings) notices.append({warning, false, 4000});
  return notices;
}

// An AnkiImportException already carries a complete message and is shown as it is; other errors,
// such as those of the store, get the prefix.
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
