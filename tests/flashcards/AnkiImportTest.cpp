// Anki packages built by the tests themselves (AnkiPackageBuilder) through the
// import service and RecallProvider: note types, decks, pictures, the package
// formats and the failures the user sees.
#include <QDir>
#include <QFile>

#include "flashcards/AnkiImportService.h"
#include "flashcards/CardContent.h"
#include "flashcards/Cloze.h"
#include "flashcards/AnkiPackageBuilder.h"
#include "flashcards/RecallLocalFixture.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// Packages are built and imported through recall_, while the cards are read back from db_, so the
// tests see what was stored and not only what the import reported.
class AnkiImportTest : public test::RecallLocalFixture {
 protected:
  // Saves the collection under the given entry names and returns the package's path. The counter
  // gives each call a new file, deck1.apkg and then deck2.apkg, so a test can hold several
  // packages at once.
  QString apkg(const test::AnkiPackageBuilder& b, const QStringList& entries = {QStringLiteral("collection.anki2")}) {
    const QString p = path(QStringLiteral("deck%1.apkg").arg(++packages_));
    b.save(p, entries);
    return p;
  }
  // Temporary collection copies left in the databases folder.
  QStringList leftovers() const {
    return QDir(paths_.databasesDir()).entryList({QStringLiteral("anki_import_*")}, QDir::Files);
  }
  // Takes the first deck of that name, which matters once a package has been imported twice. A
  // missing deck is recorded as a failure but does not stop the test, so callers check the size
  // before they index the result.
  std::vector<FlashCard> cardsOf(const QString& deckName) {
    for (const Deck& d : recall_->decks())
      if (d.name == deckName) return db_->getCardsForDeck(d.id);
    ADD_FAILURE() << "no deck " << deckName.toStdString();
    return {};
  }
  // Expected contents are UTF-8 literals. Raw strings keep JSON escapes such as \n as two
  // characters, which is what the stored content holds.
  static QString text(const char* json) { return QString::fromUtf8(json); }

  int packages_ = 0;
};

}  // namespace

TEST_F(AnkiImportTest, NoteTypesBecomeCardsInNewDecksWithTheirFolders) {
  test::AnkiPackageBuilder b;
  const qint64 languages = b.deck(QStringLiteral("Languages"));
  // "::" separates a parent deck from its child, and only the last part becomes the deck's name,
  // here "Spanish".
  const qint64 spanish = b.deck(QStringLiteral("Languages::Spanish"));
  const qint64 medicine = b.deck(QStringLiteral("Medicine"));
  b.deck(QStringLiteral("Default"));  // no cards: no deck
  b.basic(languages, QStringLiteral("<b>Hola</b>"), QStringLiteral("Hello"));
  // The last list gives the cards the note has: 0 asks the first field, 1 asks the second.
  b.note(test::AnkiPackageBuilder::kReversed, spanish, {QStringLiteral("uno"), QStringLiteral("one")}, {0, 1});
  // Card 0 hides c1 and card 1 hides c2. The part after the second "::" is the hint for that
  // blank, and the second field shows on the back only.
  b.note(test::AnkiPackageBuilder::kCloze, medicine,
         {QStringLiteral("The {{c1::heart}} pumps {{c2::blood::fluid}}"), QStringLiteral("Cardio")}, {0, 1});

  const AnkiImportResult result = recall_->importAnkiPackage(apkg(b));
  // One basic card, two from the reversed note and two from the cloze note make 5.
  EXPECT_EQ(result.cardCount, 5);
  EXPECT_EQ(result.imageCount, 0);
  EXPECT_TRUE(result.warnings.isEmpty());
  QStringList names;
  for (const Deck& d : recall_->decks()) {
    names.append(d.name);
    EXPECT_EQ(d.cardsPerSession, 10);
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("Languages"), QStringLiteral("Spanish"), QStringLiteral("Medicine")}));
  // "Languages" has a subdeck: both sit in the folder "Languages"; "Medicine" stays at the top.
  ASSERT_EQ(recall_->folders().size(), 1u);
  EXPECT_EQ(recall_->folders()[0].name, QStringLiteral("Languages"));
  EXPECT_FALSE(recall_->folders()[0].parentId.has_value());
  EXPECT_EQ(recall_->decks()[0].folderId, recall_->folders()[0].id);
  EXPECT_EQ(recall_->decks()[1].folderId, recall_->folders()[0].id);
  EXPECT_FALSE(recall_->decks()[2].folderId.has_value());

  const auto basic = cardsOf(QStringLiteral("Languages"));
  ASSERT_EQ(basic.size(), 1u);
  // Bold covers the word but not the closing newline, so the newline is an insert of its own. Text
  // without formatting keeps it in the same insert, as the back shows.
  EXPECT_EQ(basic[0].frontContent(), text(R"([{"insert":"Hola","attributes":{"bold":true}},{"insert":"\n"}])"));
  EXPECT_EQ(basic[0].backContent(), text(R"([{"insert":"Hello\n"}])"));
  // An imported card starts as one never reviewed.
  EXPECT_EQ(basic[0].state(), CardState::Learning);
  EXPECT_FALSE(basic[0].lastReview().has_value());

  const auto reversed = cardsOf(QStringLiteral("Spanish"));
  ASSERT_EQ(reversed.size(), 2u);
  EXPECT_EQ(contentPlainText(reversed[0].frontContent()), QStringLiteral("uno\n"));
  EXPECT_EQ(contentPlainText(reversed[0].backContent()), QStringLiteral("one\n"));
  EXPECT_EQ(contentPlainText(reversed[1].frontContent()), QStringLiteral("one\n"));
  EXPECT_EQ(contentPlainText(reversed[1].backContent()), QStringLiteral("uno\n"));

  const auto cloze = cardsOf(QStringLiteral("Medicine"));
  ASSERT_EQ(cloze.size(), 2u);
  // This is no raw string because the bytes of the ellipsis are written as hex escapes, so the
  // JSON's own quotes and backslashes need escaping. The blank not being asked shows its text,
  // "blood", without its hint.
  EXPECT_EQ(cloze[0].frontContent(), text("[{\"insert\":\"The [\xE2\x80\xA6] pumps blood\\n\"}]"));
  // The revealed answer gets both the colour and bold, which splits the sentence into three
  // inserts. The text after it and the second field share their formatting and stay in one.
  EXPECT_EQ(cloze[0].backContent(),
            text(R"([{"insert":"The "},{"insert":"heart","attributes":{"color":"#B794F6","bold":true}},{"insert":" pumps blood\nCardio\n"}])"));
  EXPECT_EQ(cloze[1].frontContent(), text(R"([{"insert":"The heart pumps [fluid]\n"}])"));

  // A second import is a second, independent copy.
  recall_->importAnkiPackage(apkg(b));
  // Nothing is merged by name: 3 decks and 1 folder become 6 and 2.
  EXPECT_EQ(recall_->decks().size(), 6u);
  EXPECT_EQ(recall_->folders().size(), 2u);
  EXPECT_NE(recall_->decks()[0].id, recall_->decks()[1].id);
  EXPECT_TRUE(leftovers().isEmpty());
}

// Field tags with filters, unknown names and a name given twice, and sections
// shown or left out by whether their field shows anything.
TEST_F(AnkiImportTest, TemplatesFillTheirFieldTagsAndSections) {
  test::AnkiPackageBuilder b;
  constexpr qint64 kTyped = 1010, kSections = 1011;
  // Two fields are called "Word", so the notes give three values for two names. The front also
  // uses Tags and Deck, which are not fields of this type.
  b.addNoteType(kTyped, "Typed", 0, {"Word", "Meaning", "Word"},
                {{"Card 1", "{{text:Meaning}} / {{Tags}}{{Deck}}[{{type:Word}}]", "{{FrontSide}}<hr id=answer>{{ Word }} = {{Meaning}}"}});
  // The # section shows when Hint has something to show and the ^ section when it has not, so
  // exactly one of them appears on a card.
  b.addNoteType(kSections, "Sections", 0, {"Front", "Hint"},
                {{"Card 1", "{{Front}}{{#Hint}} (hint: {{Hint}}){{/Hint}}{{^Hint}} (no hint){{/Hint}}", "{{Front}}!"}});
  const qint64 deck = b.deck(QStringLiteral("Words"));
  b.note(kTyped, deck, {QStringLiteral("gato"), QStringLiteral("<b>cat</b> &amp; kitten"), QStringLiteral("felino")}, {0});
  b.note(kSections, deck, {QStringLiteral("perro"), QStringLiteral("<i>woof</i>")}, {0});
  // The hint is not an empty string, so testing the field's length would choose the wrong section.
  // What counts is that a lone line break leaves nothing to see.
  b.note(kSections, deck, {QStringLiteral("pez"), QStringLiteral("<br>")}, {0});

  recall_->importAnkiPackage(apkg(b));
  const auto cards = cardsOf(QStringLiteral("Words"));
  ASSERT_EQ(cards.size(), 3u);
  const auto plain = [](const QString& content) { return contentPlainText(content); };
  // "text:" shows the field without its formatting; "type:" and unknown
  // names show nothing; of two fields named alike the last one shows.
  EXPECT_EQ(plain(cards[0].frontContent()), QStringLiteral("cat & kitten / []\n"));
  // Plain text would hide leftover formatting, so the stored content itself is searched for the
  // attribute.
  EXPECT_EQ(cards[0].frontContent().count(QStringLiteral("bold")), 0);
  // The front side and the answer line that open the back template are left out of the back, and
  // the spaces inside the braces of "{{ Word }}" do not matter.
  EXPECT_EQ(plain(cards[0].backContent()), QStringLiteral("felino = cat & kitten\n"));
  EXPECT_EQ(plain(cards[1].frontContent()), QStringLiteral("perro (hint: woof)\n"));
  EXPECT_EQ(plain(cards[1].backContent()), QStringLiteral("perro!\n"));
  // A hint that shows nothing counts as empty.
  EXPECT_EQ(plain(cards[2].frontContent()), QStringLiteral("pez (no hint)\n"));
}

TEST_F(AnkiImportTest, PicturesAreCopiedUnderNewNamesAndPackageNamesNeverReachAPath) {
  test::AnkiPackageBuilder b;
  const qint64 deck = b.deck(QStringLiteral("Anatomy"));
  // The length of 17 takes in the literal's closing zero byte, so the comparison with the copied
  // file covers a zero byte as well.
  const QByteArray png("\x89PNG\r\n\x1a\n picture", 17);
  b.media(QStringLiteral("0"), QStringLiteral("heart.png"), png);
  // A media name that climbs out of a folder is only ever a lookup key.
  b.media(QStringLiteral("1"), QStringLiteral("../../escape.gif"), QByteArray("GIF89a"));
  // heart.png is used on both sides, and missing.png is not in the package, so the import meets a
  // repeated picture and an absent one on the same card.
  b.basic(deck, QStringLiteral("Which organ? <img src=\"heart.png\"><img src=\"missing.png\">"),
          QStringLiteral("<img src='../../escape.gif'> <img src=\"heart.png\">"));
  const QString package = apkg(b);

  // This call returns the messages for the user, where importAnkiPackage returns the counts and
  // decks. A single notice also means that the absent picture raises no warning.
  const auto notices = runAnkiImport(*recall_, package);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].text, QStringLiteral("Imported 1 cards into 1 deck(s), 2 images. Use \"Upload to Cloud\" to sync them."));
  EXPECT_FALSE(notices[0].error);
  EXPECT_EQ(notices[0].durationMs, 5000);

  const auto cards = cardsOf(QStringLiteral("Anatomy"));
  ASSERT_EQ(cards.size(), 1u);
  const QStringList front = contentImageReferences(cards[0].frontContent());
  // References come in the order of the field: the GIF first, then the heart.
  const QStringList back = contentImageReferences(cards[0].backContent());
  ASSERT_EQ(front.size(), 1);  // the missing picture is left out
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[1], front[0]);  // one picture, copied once
  EXPECT_TRUE(front[0].startsWith(QStringLiteral("local://")) && front[0].endsWith(QStringLiteral(".png")));
  EXPECT_TRUE(back[0].endsWith(QStringLiteral(".gif")));
  // A picture adds nothing to the plain text, so only the space before it remains.
  EXPECT_EQ(contentPlainText(cards[0].frontContent()), QStringLiteral("Which organ? \n"));

  const QString docs = docs_;
  QFile copied(docs + QLatin1Char('/') + front[0].mid(8));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), png);
  EXPECT_EQ(QDir(docs).entryList(QDir::Files).size(), 2);
  // The cleaned path is where the file would land if the package's name were joined to the folder:
  // two levels above it.
  EXPECT_FALSE(QFile::exists(QDir::cleanPath(docs + QStringLiteral("/../../escape.gif"))));
}

TEST_F(AnkiImportTest, ThePackageFormatDecidesWhatIsReadOrWhichMessageShows) {
  test::AnkiPackageBuilder real;
  real.basic(real.deck(QStringLiteral("Real")), QStringLiteral("Q"), QStringLiteral("A"));
  // Stands for the old-format collection whose only card tells the reader to update. Importing
  // that card as if it were the user's content would be wrong.
  test::AnkiPackageBuilder placeholder;
  placeholder.basic(placeholder.deck(QStringLiteral("Default")), QStringLiteral("Please update to the latest Anki version"),
                    QStringLiteral(""));
  const QString placeholderFile = path(QStringLiteral("placeholder.db"));
  // The collection is written to a plain file first so that its bytes can be put into other
  // packages as a raw entry.
  placeholder.writeCollection(placeholderFile);
  QFile pf(placeholderFile);
  ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
  const QByteArray placeholderBytes = pf.readAll();

  // The newer legacy entry wins over the older one.
  test::AnkiPackageBuilder both = real;
  // The real deck is saved as collection.anki21 and the placeholder as collection.anki2, so the
  // name of the imported deck tells which entry was read.
  both.rawEntry(QStringLiteral("collection.anki2"), placeholderBytes);
  EXPECT_EQ(recall_->importAnkiPackage(apkg(both, {QStringLiteral("collection.anki21")})).decks.at(0).name, QStringLiteral("Real"));

  // Saved with the default entry name, this package has a readable old collection beside the
  // newest one. It must still be refused, or the placeholder card would come in.
  test::AnkiPackageBuilder newestWithPlaceholder = placeholder;
  newestWithPlaceholder.rawEntry(QStringLiteral("collection.anki21b"), QByteArray("\x28\xb5\x2f\xfd zstd", 9));

  QFile notZip(path(QStringLiteral("notes.apkg")));
  ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
  notZip.write("just some text");
  // Closing writes the text out before the import opens the file.
  notZip.close();
  zip::ZipWriter newestOnly;
  newestOnly.addBytes(QStringLiteral("collection.anki21b"), QByteArray("\x28\xb5\x2f\xfd", 4));
  newestOnly.addBytes(QStringLiteral("media"), QByteArray("{}"));
  newestOnly.save(path(QStringLiteral("newest.apkg")));
  zip::ZipWriter nested;  // the collection must be a top entry of exactly that name
  nested.addBytes(QStringLiteral("export/collection.anki2"), placeholderBytes);
  nested.save(path(QStringLiteral("nested.apkg")));
  zip::ZipWriter garbage;
  garbage.addBytes(QStringLiteral("collection.anki2"), QByteArray("this is not an SQLite file at all, not even close"));
  garbage.save(path(QStringLiteral("garbage.apkg")));

  const struct {
    QString package;
    QString message;
  } cases[] = {
      {notZip.fileName(), ankitexts::kInvalidPackage},
      {path(QStringLiteral("newest.apkg")), ankitexts::kNewestFormat},
      {apkg(newestWithPlaceholder), ankitexts::kNewestFormat},
      {path(QStringLiteral("nested.apkg")), ankitexts::kNoCollection},
      {path(QStringLiteral("garbage.apkg")), ankitexts::kUnreadable},
  };
  // Counted after the successful import above, so each refused package has to leave that one deck
  // as it is.
  const size_t decksBefore = recall_->decks().size();
  for (const auto& c : cases) {
    const auto notices = runAnkiImport(*recall_, c.package);
    ASSERT_EQ(notices.size(), 1) << c.package.toStdString();
    EXPECT_EQ(notices[0].text, c.message) << c.package.toStdString();
    EXPECT_TRUE(notices[0].error);
    EXPECT_EQ(recall_->decks().size(), decksBefore);
    // The temporary copy of the collection has to go on a failure as well, which matters most for
    // the entry that turns out not to be a database.
    EXPECT_TRUE(leftovers().isEmpty()) << c.package.toStdString();
  }
}

TEST_F(AnkiImportTest, AnUnreadableMediaIndexWarnsAndTheCardsStillComeIn) {
  // Three ways to be unreadable: no JSON at all, a name holding a byte that is not valid UTF-8,
  // and valid JSON that is a list instead of an object.
  for (const QByteArray& index : {QByteArray("not json"), QByteArray("{\"0\": \"a\xff.png\"}"), QByteArray("[\"0\"]")}) {
    test::AnkiPackageBuilder b;
    const qint64 deck = b.deck(QStringLiteral("Deck"));
    b.basic(deck, QStringLiteral("one"), QStringLiteral("1"));
    b.basic(deck, QStringLiteral("two"), QStringLiteral("2"));
    b.basic(deck, QStringLiteral("three"), QStringLiteral("3"));
    b.mediaIndexBytes(index);
    const auto notices = runAnkiImport(*recall_, apkg(b));
    ASSERT_EQ(notices.size(), 2) << index.toStdString();
    // With no pictures copied, the message leaves out the image count instead of saying 0 images.
    EXPECT_EQ(notices[0].text, QStringLiteral("Imported 3 cards into 1 deck(s). Use \"Upload to Cloud\" to sync them."));
    EXPECT_EQ(notices[1].text, ankitexts::kMediaWarning);
    EXPECT_FALSE(notices[1].error);
  }
}

// The ending decides and its case does not matter, so a file named .APKG is accepted.
TEST_F(AnkiImportTest, OnlyApkgFilesAreTaken) {
  EXPECT_FALSE(ankiPackagePathRefusal(QStringLiteral("/home/me/Deck.APKG")).has_value());
  const auto refused = ankiPackagePathRefusal(QStringLiteral("/home/me/deck.zip"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->text, QStringLiteral("Please choose an Anki .apkg file."));
  EXPECT_TRUE(refused->error);
}

// Neighbouring text with equal formatting shares one insert, block tags and line breaks become
// newlines, runs of white space become one space, and the content ends with a newline even for an
// empty field.
TEST(AnkiHtmlTest, FieldHtmlBecomesDeltaContent) {
  const struct {
    // A hex escape takes in every hex digit after it, so literals such as "\xBF""cript" are split
    // before the c. Before the t of "trong" no split is needed.
    const char* html;
    // Compared as an exact string, so the order of the attributes and the places where inserts
    // split count as well.
    const char* content;
  } cases[] = {
      {"<i>a</i> <u>b</u> <b><i>c</i></b>",
       R"([{"insert":"a","attributes":{"italic":true}},{"insert":" "},{"insert":"b","attributes":{"underline":true}},{"insert":" "},{"insert":"c","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])"},
      {"<div>line one</div><div>line&nbsp;two<br>three</div>", R"([{"insert":"line one\nline two\nthree\n"}])"},
      {"<ul><li>x</li><li>y</li></ul><ol><li>first</li><li>second</li></ol>",
       "[{\"insert\":\"\xE2\x80\xA2 x\\n\xE2\x80\xA2 y\\n1. first\\n2. second\\n\"}]"},
      {"a &lt; b &amp;&amp; c &#62; d &#x41; <span style=\"color:red\">red</span>",
       R"([{"insert":"a < b && c > d A red\n"}])"},
      {"<style>.card{}</style><script>alert(1)</script>kept<!-- hidden -->", R"([{"insert":"kept\n"}])"},
      {"<a href=\"http://x\">link</a>  spaced\n\nwords", R"([{"insert":"link spaced words\n"}])"},
      {"", R"([{"insert":"\n"}])"},
      // Tag names match without regard to case, also by Unicode case folding
      // ("\u017F" folds to "s"); nested lists indent, and numbers go past 9.
      {"<B>x</B> <\xC5\xBFtrong>y</\xC5\xBFtrong> <\xC5\xBF""cript>hidden</\xC5\xBF""cript>z",
       R"([{"insert":"x","attributes":{"bold":true}},{"insert":" "},{"insert":"y","attributes":{"bold":true}},{"insert":" z\n"}])"},
      {"<ul><li>x<ol><li>a</li><li>b</li><li>c</li><li>d</li><li>e</li><li>f</li><li>g</li><li>h</li><li>i</li><li>j</li></ol></li></ul>",
       "[{\"insert\":\"\xE2\x80\xA2 x\\n  1. a\\n  2. b\\n  3. c\\n  4. d\\n  5. e\\n  6. f\\n  7. g\\n  8. h\\n  9. i\\n  10. j\\n\"}]"},
      // Control characters and quotes are escaped; an emoji stays whole.
      {"a\x01\"b\\ &#x1F600; \t<i>c</i>", "[{\"insert\":\"a\\u0001\\\"b\\\\ \xF0\x9F\x98\x80 \"},{\"insert\":\"c\",\"attributes\":{\"italic\":true}},{\"insert\":\"\\n\"}]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ankiHtmlToContent(QString::fromUtf8(c.html), {}), QString::fromUtf8(c.content)) << c.html;
}

// A package written by a tool of its own (tests/flashcards/fixtures/make_anki_fixtures.py,
// Python's sqlite3 and zipfile), as Anki writes its legacy collection.
TEST_F(AnkiImportTest, ARealPackageKeepsClozeFormattingAndPicturesSkipsSoundsAndNestsDecks) {
  // The macro has to be a string literal, since it is joined to the path at compile time. The
  // package is read from the source tree when the test runs.
  const QString package = QStringLiteral(ORVANE_SOURCE_DIR "/tests/flashcards/fixtures/anki_content.apkg");
  const auto notices = runAnkiImport(*recall_, package);
  ASSERT_EQ(notices.size(), 1);
  // Verbs has 2 cards, Cardiology 3 and Spanish 2, which leaves 1 of the 8 for Languages. The
  // skipped sounds are told in the same notice, not in a second one.
  EXPECT_EQ(notices[0].text, QStringLiteral("Imported 8 cards into 4 deck(s), 2 images. Use \"Upload to Cloud\" to sync them. "
                                            "2 sound files were skipped (Orvane plays no sound)."));

  // Nested decks: folders with the deck at the leaf.
  QHash<QString, DeckFolder> folders;
  // Names can serve as keys because this single import makes no two folders alike. The size is
  // asserted next, since the [] of a QHash would quietly add an empty folder for a missing name.
  for (const DeckFolder& f : recall_->folders()) folders.insert(f.name, f);
  ASSERT_EQ(folders.size(), 3);
  EXPECT_FALSE(folders[QStringLiteral("Languages")].parentId.has_value());
  EXPECT_EQ(folders[QStringLiteral("Spanish")].parentId, folders[QStringLiteral("Languages")].id);
  // Medicine has a folder but no deck of its own: it exists only as the parent of Cardiology.
  EXPECT_FALSE(folders[QStringLiteral("Medicine")].parentId.has_value());
  QHash<QString, std::optional<QString>> deckFolder;
  // A deck that is absent or has no folder yields an empty optional below, which equals no
  // folder's id, so either case fails the check.
  for (const Deck& d : recall_->decks()) deckFolder.insert(d.name, d.folderId);
  EXPECT_EQ(deckFolder.value(QStringLiteral("Verbs")), folders[QStringLiteral("Spanish")].id);
  // A deck with subdecks goes into the folder bearing its own name, next to its children, so
  // Spanish and Verbs share one folder.
  EXPECT_EQ(deckFolder.value(QStringLiteral("Spanish")), folders[QStringLiteral("Spanish")].id);
  EXPECT_EQ(deckFolder.value(QStringLiteral("Languages")), folders[QStringLiteral("Languages")].id);
  EXPECT_EQ(deckFolder.value(QStringLiteral("Cardiology")), folders[QStringLiteral("Medicine")].id);
  EXPECT_EQ(cardsOf(QStringLiteral("Verbs")).size(), 2u);

  // Cloze: the field's bold text and pictures stay, inside and outside the blanks.
  const auto cloze = cardsOf(QStringLiteral("Cardiology"));
  ASSERT_EQ(cloze.size(), 3u);
  // Finds the insert whose whole text matches, so a word merged into its neighbours is not found.
  // A picture's insert is no string, which is why the type is checked before the text is taken.
  auto opWith = [](const QString& face, const QString& text) -> Map {
    for (const Map& op : parseCardContent(face))
      if (op["insert"].is_string() && QString::fromStdString(op["insert"].get<std::string>()) == text) return op;
    return Map();
  };
  const QString front1 = cloze[0].frontContent(), back1 = cloze[0].backContent();
  // The object mark only shows where the picture stands and is removed before comparing: the plain
  // text has an empty line there, so it ends with two newlines.
  EXPECT_EQ(contentPlainText(front1), QStringLiteral("The [\u2026] pumps blood through the aorta\n\uFFFC\n").remove(QChar(0xFFFC)))
      << front1.toStdString();
  // The attributes are compared whole: on this card "aorta" is a blank that is not being asked, so
  // it keeps the field's bold and gets no answer colour.
  EXPECT_EQ(opWith(front1, QStringLiteral("aorta"))["attributes"], (Map{{"bold", true}}));
  EXPECT_EQ(opWith(front1, QStringLiteral("blood"))["attributes"], (Map{{"italic", true}}));
  ASSERT_EQ(contentImageReferences(front1).size(), 1);
  const Map heart = opWith(back1, QStringLiteral("heart"));
  EXPECT_EQ(heart["attributes"]["bold"], true) << back1.toStdString();
  EXPECT_EQ(heart["attributes"]["color"], kClozeAnswerColor);
  EXPECT_EQ(contentImageReferences(back1).size(), 2);  // the field's picture and Back Extra's
  EXPECT_TRUE(contentPlainText(back1).contains(QStringLiteral("Four chambers")));
  EXPECT_TRUE(contentPlainText(cloze[1].frontContent()).contains(QStringLiteral("[vessel]")));
  // On the card that asks for it, the same word does carry the answer colour.
  EXPECT_EQ(opWith(cloze[1].backContent(), QStringLiteral("aorta"))["attributes"]["color"], kClozeAnswerColor);
  // A picture as the answer: masked on the front, shown on the back.
  EXPECT_TRUE(contentImageReferences(cloze[2].frontContent()).isEmpty());
  // A blank without a hint shows the ellipsis even when its answer is a picture and not text.
  EXPECT_EQ(contentPlainText(cloze[2].frontContent()), QStringLiteral("The mitral valve looks like [\u2026]\n"));
  EXPECT_EQ(contentImageReferences(cloze[2].backContent()).size(), 1);

  // Sounds leave the faces; the formatting around them stays.
  const auto spanish = cardsOf(QStringLiteral("Spanish"));
  ASSERT_EQ(spanish.size(), 2u);
  // The bold insert holds just the word, so removing the sound left no stray space or empty insert
  // behind.
  EXPECT_EQ(spanish[0].frontContent(), text(R"([{"insert":"Hola","attributes":{"bold":true}},{"insert":"\n"}])"));
  EXPECT_EQ(spanish[0].backContent(), text(R"([{"insert":"Hello\n"}])"));
  EXPECT_EQ(contentPlainText(spanish[1].frontContent()), QStringLiteral("Gracias\n"));
  for (const Deck& d : recall_->decks())
    for (const FlashCard& c : db_->getCardsForDeck(d.id))
      EXPECT_FALSE((c.frontContent() + c.backContent()).contains(QStringLiteral("[sound:")));
  EXPECT_EQ(QDir(docs_).entryList(QDir::Files).size(), 2);  // the two pictures, no sound file
}
