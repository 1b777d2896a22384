#pragma once
// Anki packages (".apkg"): a ZIP archive holding an SQLite collection and a
// media index. parsePackage reads the legacy collection schema (note types and
// decks as JSON in the collection row, notes with their fields split by 0x1F,
// cards pointing at notes and decks) into named decks of front and back faces
// in the card content format:
//   - standard note types give one card per card row, from its template (basic,
//     basic and reversed: one card per template);
//   - cloze note types give one card per cloze number, built by our cloze rules;
//   - field HTML becomes delta content: bold, italic, underline, line breaks,
//     lists as text, <img src> as image embeds, everything else plain text;
//   - pictures are copied out of the package into the documents folder under
//     new "local://" names.
// Everything in a package is outside input: entry and media names are matched
// exactly and never joined to a folder, and the collection is read with fixed
// SQL from a temporary copy opened read-only, which is always deleted.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <QStringList>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "platform/ZipArchive.h"

namespace orv::flashcards {

// An import failure whose message is shown to the user as it stands.
class AnkiImportException : public AppError {
 public:
  explicit AnkiImportException(QString message) : AppError(std::move(message), QStringLiteral("anki-import")) {}
};

// Limits of a package (one entry, and all entries together), checked while inflating.
inline constexpr zip::ZipLimits kAnkiPackageLimits{qint64(256) * 1024 * 1024, qint64(2) * 1024 * 1024 * 1024};

namespace ankitexts {
inline const QString kInvalidPackage = QStringLiteral("This file isn't a valid Anki package (.apkg).");
inline const QString kNewestFormat = QStringLiteral(
    "This deck uses Anki's newest format. In Anki, re-export with \"Support older Anki versions\" checked, then import "
    "again.");
inline const QString kNoCollection = QStringLiteral("No Anki collection found inside this package.");
inline const QString kUnreadable = QStringLiteral("Could not read this Anki deck. It may be corrupt or an unsupported version.");
inline const QString kMediaWarning = QStringLiteral("Media index was unreadable \u2014 images may be missing.");
}  // namespace ankitexts

struct AnkiParsedCard {
  QString front;  // card content (delta JSON text)
  QString back;
};

struct AnkiParsedDeck {
  QString name;  // the leaf of the package's name ("Verbs" of "Languages::Spanish::Verbs")
  std::vector<AnkiParsedCard> cards;
  QStringList folders;  // the folders above it, outermost first ({"Languages", "Spanish"}); empty: top level
};

struct AnkiImportResult {
  std::vector<AnkiParsedDeck> decks;  // in the order they are to be created
  int cardCount = 0;
  int imageCount = 0;
  int soundCount = 0;  // distinct sound files named on the faces, left out
  QStringList warnings;
};

class AnkiImportService {
 public:
  // databasesDir: where the temporary collection copy is written (empty: the
  // app's databases folder). Pictures go to the documents folder.
  explicit AnkiImportService(QString databasesDir = QString());

  // Throws AnkiImportException.
  AnkiImportResult parsePackage(const QString& path) const;

 private:
  QString databasesDir_;
};

class RecallProvider;

// What the settings sheet's "Import Anki Deck" shows, in order.
struct RecallNotice {
  QString text;
  bool error = false;  // on a red background
  int durationMs = 4000;
};
// The red message for a picked file that is no ".apkg" (any letter case).
std::optional<RecallNotice> ankiPackagePathRefusal(const QString& path);
// Runs the import of a picked package: the summary and then each warning, or
// one red message for a failure.
QList<RecallNotice> runAnkiImport(RecallProvider& recall, const QString& path);
// Its two outcomes: the summary and the warnings, or the one red message.
QList<RecallNotice> ankiImportNotices(const AnkiImportResult& result);
RecallNotice ankiImportFailureNotice(const std::exception& e);

// Field HTML of a package as delta content. imageFor maps an <img src> to the
// reference to embed (none: the picture is left out).
QString ankiHtmlToContent(const QString& html, const std::function<std::optional<QString>(const QString& src)>& imageFor);

}  // namespace orv::flashcards
