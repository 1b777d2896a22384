// The settings sheet's BACKUP and IMPORT rows in the real window: the file
// dialog drawn in the window, the backup round trip (export, delete, restore),
// refused backups and packages that leave the cards as they were, and an Anki
// package imported and reviewed.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "flashcards/RecallTransferFixture.h"
#include "common/ui/FileDialog.h"
#include "common/ui/ScreenGuard.h"
#include "flashcards/CardContent.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/RecallWidgets.h"
#include "flashcards/ui/ReviewScreen.h"
#include "flashcards/AnkiPackageBuilder.h"
#include "platform/AppInfo.h"
#include "platform/ZipArchive.h"

using namespace orv;
using namespace orv::flashcards;

using orv::test::RecallTransferScreensTest;

// One long run over a single window and store: each part starts from what the last one left. The
// ZIP exported first is later replaced, then restored, and the restored deck is what the four
// refused files must leave as it was. A part moved or dropped changes what the parts after it
// test.
TEST_F(RecallTransferScreensTest, ABackupSavedFromTheSheetBringsADeletedDeckBackAndBadFilesChangeNothing) {
  ASSERT_TRUE(openRecall());
  const Deck deck = recall().createDeck(QStringLiteral("Cardiology"));
  // The answer links to heart.png, the file written next into the documents folder. Deck, card and
  // picture together are what the backup has to carry, since both the deck and the file are
  // deleted before the restore.
  recall().addCard(deck.id, plainTextContent(QStringLiteral("S1?")), QStringLiteral(R"([{"insert":{"image":"local://heart.png"}},{"insert":"\n"}])"));
  {
    QFile picture(docs_ + QStringLiteral("/heart.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The hex escape ends at 89 because P is no hex digit. The bytes only begin like a PNG and
    // don't decode as one, which is enough here: the test checks that the file comes back, not how
    // it looks.
    picture.write("\x89PNG picture");
  }
  settle();

  // The save dialog suggests the backup's name; cancelling it says nothing.
  tapSettingsRow("createBackupRow");
  ui::FileDialogPanel* save = fileDialog();
  ASSERT_TRUE(save);
  EXPECT_EQ(save->browser()->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->findChild<QLabel*>(QStringLiteral("fileDialogTitle"))->text(), QStringLiteral("Save Backup"));
  // Takes the part after the last slash and checks only how it begins, so the rest of the
  // suggested name is free to vary. With nothing selected, value(0) gives an empty string and the
  // check fails without a crash.
  EXPECT_TRUE(save->browser()->selectedFiles().value(0).section(QLatin1Char('/'), -1).startsWith(QStringLiteral("orvane_backup_")));
  test::topLayer(window_.get())->close();
  settle(300);
  EXPECT_EQ(test::snackText(window_.get()), QString());

  const QString zip = path(QStringLiteral("my backup.zip"));
  EXPECT_EQ(pickThroughRow("createBackupRow", zip), QStringLiteral("Backup exported successfully!"));
  ASSERT_TRUE(QFileInfo::exists(zip));
  // pickThroughRow() waits for any message to show, so one left over from the last step would end
  // the next wait at once and be returned as the new outcome. Each outcome is therefore cleared
  // before another row is tapped.
  clearSnack();

  // Saving over a file that exists asks first: "Cancel" goes back to the
  // browser and leaves the file; "Replace" writes the backup over it.
  auto fileBytes = [&] {
    // Opens the file anew on each call, so it reads what is on disk at that moment. A file that
    // can't be opened gives empty bytes, which fail both checks made with it.
    QFile f(zip);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  {
    // The block closes the file at its end, so the old text is fully written before the dialog
    // looks at the path.
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("an older file");
  }
  tapSettingsRow("createBackupRow");
  save = fileDialog();
  ASSERT_TRUE(save);
  // Calls choose() directly: no message comes until the question about replacing is answered, so
  // pickThroughRow() would only wait out its 5 seconds.
  save->choose(zip);
  settle(300);
  ASSERT_TRUE(visibleNamed("replaceFileDialog"));
  EXPECT_EQ(visibleNamed<QLabel>("replaceFileMessage")->text(),
            QStringLiteral("\u201Cmy backup.zip\u201D already exists. Replacing it overwrites its contents."));
  visibleNamed<ui::FlatButton>("replaceFileCancel")->click();
  settle(300);
  EXPECT_FALSE(visibleNamed("replaceFileDialog"));
  // The same panel as before, not a new one of the same name: the question was laid over the
  // browser and the browser stayed open beneath it.
  EXPECT_EQ(visibleNamed<ui::FileDialogPanel>("fileDialog"), save);
  EXPECT_EQ(fileBytes(), QByteArray("an older file"));
  EXPECT_EQ(test::snackText(window_.get()), QString());
  save->choose(zip);
  settle(300);
  ASSERT_TRUE(visibleNamed("replaceFileDialog"));
  visibleNamed<ui::FlatButton>("replaceFileConfirm")->click();
  test::waitUntil([&] { return !test::snackText(window_.get()).isEmpty(); }, 5000);
  EXPECT_EQ(test::snackText(window_.get()), QStringLiteral("Backup exported successfully!"));
  EXPECT_FALSE(visibleNamed("fileDialog"));
  // A ZIP archive starts with the letters PK and "an older file" does not, so this shows the
  // contents really were replaced.
  EXPECT_TRUE(fileBytes().startsWith("PK"));
  clearSnack();

  // Delete the deck and its picture, restore: both are back, on the home page too.
  recall().deleteDeck(deck.id);
  // Deleting the deck is not relied on to remove the picture. If the file stayed, the check after
  // the restore would pass even when the backup held no picture.
  QFile::remove(docs_ + QStringLiteral("/heart.png"));
  settle();
  EXPECT_TRUE(recall().decks().empty());
  EXPECT_EQ(pickThroughRow("restoreBackupRow", zip), QStringLiteral("Backup restored successfully!"));
  EXPECT_EQ(deckNames(), QStringList{QStringLiteral("Cardiology")});
  EXPECT_TRUE(QFileInfo::exists(docs_ + QStringLiteral("/heart.png")));
  settle();
  ASSERT_TRUE(visibleNamed<RecallTile>("deckTile"));
  EXPECT_EQ(visibleNamed<RecallTile>("deckTile")->title(), QStringLiteral("Cardiology"));
  clearSnack();

  // Files that are no backup are refused with the reason; the cards stay.
  const QString notZip = path(QStringLiteral("notes.zip"));
  {
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("these are not the bytes of a ZIP archive");
  }
  const QString noDatabase = path(QStringLiteral("pictures-only.zip"));
  {
    zip::ZipWriter archive;
    archive.addBytes(QStringLiteral("images/a.png"), QByteArray("png"));
    // The right file name inside a folder doesn't count: the database must be an entry at the top
    // of the archive. This file is therefore refused with the same reason as one with no database
    // at all.
    archive.addBytes(QStringLiteral("backup/orvane_recall.db"), QByteArray("in a folder: not the database entry"));
    archive.save(noDatabase);
  }
  const QString badDatabase = path(QStringLiteral("bad-db.zip"));
  {
    zip::ZipWriter archive;
    // The entry has the right name but 4096 letters x are no SQLite database, so the file gets
    // past the name check and is refused later, with a different message.
    archive.addBytes(QStringLiteral("orvane_recall.db"), QByteArray(4096, 'x'));
    archive.save(badDatabase);
  }
  const QString slip = path(QStringLiteral("slip.zip"));
  {
    zip::ZipWriter archive;
    // A copy of the working database, so the picture's path is the only reason left to refuse this
    // file.
    archive.addFile(QStringLiteral("orvane_recall.db"), recall().database().filePath());
    // Taken from the documents folder, "images/.." leads back to that folder and the second ".."
    // to its parent. That is where the check after the loop looks for escaped.png.
    archive.addBytes(QStringLiteral("images/../../escaped.png"), QByteArray("png"));
    archive.save(slip);
  }
  struct Case {
    QString file;
    QString message;
  };
  const QString kNoDb = QStringLiteral("Import failed: FormatException: This file is not a valid Orvane backup (no flashcard database found).");
  for (const Case& c : {Case{notZip, QStringLiteral("Import failed: FormatException: This file is not a valid Orvane backup (it is not a ZIP archive).")},
                        Case{noDatabase, kNoDb},
                        Case{badDatabase, QStringLiteral("Import failed: Exception: The flash-card database in this backup cannot be used")},
                        Case{slip, QStringLiteral("Import failed: FormatException: This backup holds a picture outside the pictures folder")}}) {
    const QString shown = pickThroughRow("restoreBackupRow", c.file);
    // Only the start of the message is compared, so any detail that follows the reason is not
    // pinned here. The full text is printed when the check fails.
    EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
    EXPECT_EQ(deckNames(), QStringList{QStringLiteral("Cardiology")}) << c.file.toStdString();
    // deckCards() gives the cards of the loaded deck, so the deck is loaded again after each
    // refusal. The one card expected is the heart card from the start of the test.
    recall().loadDeckCards(recall().decks().front().id);
    EXPECT_EQ(recall().deckCards().size(), 1u);
    clearSnack();
  }
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(docs_).absolutePath() + QStringLiteral("/escaped.png")));
  // Checked after one restore that worked and four that were refused: no spare copy of the
  // database may stay beside it.
  EXPECT_FALSE(QFileInfo::exists(recall().database().filePath() + QStringLiteral(".bak")));
}

TEST_F(RecallTransferScreensTest, AnAnkiPackagePickedInTheDialogImportsAndItsCardIsReviewed) {
  ASSERT_TRUE(openRecall());
  test::AnkiPackageBuilder b;
  // Anki separates nested decks with "::". The import turns the part before it into a folder and
  // the last part into the deck's name, as the checks below expect.
  const qint64 pharm = b.deck(QStringLiteral("Pharmacology::Antibiotics"));
  b.basic(pharm, QStringLiteral("<b>Vancomycin</b> class?"), QStringLiteral("Glycopeptide"));
  b.basic(pharm, QStringLiteral("Gentamicin class?"), QStringLiteral("Aminoglycoside"));
  // A media index that can't be parsed must not stop the import: both cards still arrive and a
  // warning follows the summary.
  b.mediaIndexBytes(QByteArray("not json"));
  // The ending is in capitals on purpose: ".APKG" must be taken just like ".apkg".
  const QString package = path(QStringLiteral("Antibiotics.APKG"));
  b.save(package);

  // Only ".apkg" files are taken: anything else is refused in red before it is read.
  const QString zip = path(QStringLiteral("deck.zip"));
  // The same good package under another name, so only the ending can cause the refusal.
  QFile::copy(package, zip);
  EXPECT_EQ(pickThroughRow("importAnkiRow", zip), QStringLiteral("Please choose an Anki .apkg file."));
  EXPECT_TRUE(recall().decks().empty());
  clearSnack();

  // A corrupt package: one red message, nothing stored.
  const QString corrupt = path(QStringLiteral("corrupt.apkg"));
  {
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins with PK like a real archive, so looking at the first two bytes is not enough to find
    // it corrupt.
    f.write("PK but not really");
  }
  EXPECT_EQ(pickThroughRow("importAnkiRow", corrupt), QStringLiteral("This file isn't a valid Anki package (.apkg)."));
  EXPECT_TRUE(recall().decks().empty());
  EXPECT_FALSE(visibleNamed<QWidget>("syncProgressDialog"));
  clearSnack();

  // The package: the summary, then the media warning once it has gone.
  tapSettingsRow("importAnkiRow");
  ui::FileDialogPanel* open = fileDialog();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->browser()->fileMode(), QFileDialog::ExistingFile);
  open->choose(package);
  ASSERT_TRUE(test::waitUntil([&] { return !test::snackText(window_.get()).isEmpty(); }, 5000));
  // The count is of decks that hold the cards: the folder made from the first half of the name is
  // not added to it.
  EXPECT_EQ(test::snackText(window_.get()),
            QStringLiteral("Imported 2 cards into 1 deck(s). Use \"Upload to Cloud\" to sync them."));
  EXPECT_EQ(deckNames(), QStringList{QStringLiteral("Antibiotics")});  // in the folder "Pharmacology"
  ui::OverlayHost::find(window_.get())->snack()->dismiss();
  settle();
  EXPECT_EQ(test::snackText(window_.get()), QStringLiteral("Media index was unreadable — images may be missing."));
  settle(300);
  EXPECT_FALSE(visibleNamed<QWidget>("syncProgressDialog"));

  // The new folder on the home page, the deck in it: open it and review its first card.
  auto* folder = visibleNamed<RecallTile>("folderTile");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->title(), QStringLiteral("Pharmacology"));
  folder->click();
  settle();
  auto* tile = visibleNamed<RecallTile>("folderDeckTile");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->title(), QStringLiteral("Antibiotics"));
  tile->click();
  settle();
  ASSERT_TRUE(visibleNamed<DeckScreen>("deckScreen"));
  EXPECT_EQ(visibleNamed<ui::FlatButton>("reviewButton")->text(), QStringLiteral("Review 2 cards"));
  visibleNamed<ui::FlatButton>("reviewButton")->click();
  settle();
  auto* review = visibleNamed<ReviewScreen>("reviewScreen");
  ASSERT_TRUE(review);
  ASSERT_TRUE(review->session().currentCard());
  // The package's front had "Vancomycin" in bold tags. The preview text shows the words alone, and
  // the card added first comes up first.
  EXPECT_EQ(cardPreviewText(review->session().currentCard()->frontContent()), QStringLiteral("Vancomycin class?"));
  // The session ignores a rating while the question is showing, so the answer has to be shown
  // first.
  review->session().showAnswer();
  review->session().rate(Rating::Good);
  // One review for the one card rated; importing two cards added nothing to the day's count.
  EXPECT_EQ(recall().dailyReviews(), 1);
}
