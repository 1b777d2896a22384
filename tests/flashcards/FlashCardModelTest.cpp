/*
 * Checks how cards, decks and folders turn into stored maps and back, and how the content and
 * pictures on their faces are handled. Maps are compared as dumped text, so a changed key order, a
 * missing null or another time form fails even when the values agree. The fixture's clock stands
 * still, which makes default times exact. Pictures go through two separate steps: references
 * arriving from outside are first reduced to forms that may be kept, and a kept reference is later
 * resolved to a file. The documents folder is process-wide state, which the test of saved images
 * fills and the teardown clears.
 */
#include <QDir>
#include <QFile>

#include "common/Errors.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/FlashCard.h"
#include "platform/AppInfo.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

Map json(const char* text) { return Map::parse(text); }

class FlashCardModelTest : public test::ProfileTest {
 protected:
  // Forgets the cached documents folder before the profile goes away, so that the next test does
  // not resolve pictures in a folder of this one.
  void TearDown() override {
    resetAppInfoForTests();
    ProfileTest::TearDown();
  }
};

}  // namespace

TEST_F(FlashCardModelTest, CardMapRoundTripKeepsKeyOrderNullsAndTimeForms) {
  // Two time forms on purpose: due ends in Z and is UTC, lastReview has no zone and is local. A
  // card has to write back the form it read, or stored data would change just by being loaded and
  // saved.
  const char* stored =
      R"({"id":"c1","deckId":"d1","frontContent":"[{\"insert\":\"Q\\n\"}]","backContent":"A","due":"2026-03-10T08:00:00.000Z",)"
      R"("state":2,"step":null,"stability":3.5,"difficulty":5.25,"lastReview":"2026-03-09T10:15:00.123"})";
  const FlashCard card = FlashCard::fromMap(json(stored));
  EXPECT_EQ(card.toMap().dump(), std::string(stored));
  EXPECT_TRUE(isUtcDateTime(card.due()));
  // Without a zone the text means local wall time, here 10:15 plus 123 milliseconds. Reading it as
  // UTC would shift the review by the zone's offset.
  EXPECT_EQ(card.lastReview()->toMSecsSinceEpoch(), test::localTime(2026, 3, 9, 10, 15).toMSecsSinceEpoch() + 123);

  // A fresh card writes its absent values as explicit nulls, never omitting a key.
  const FlashCard fresh = FlashCard::createCard(QStringLiteral("c2"), QStringLiteral("d1"), QStringLiteral("f"), QStringLiteral("b"));
  EXPECT_EQ(fresh.toMap().dump(),
            R"({"id":"c2","deckId":"d1","frontContent":"f","backContent":"b","due":"2026-03-10T08:00:00.000Z",)"
            R"("state":1,"step":0,"stability":null,"difficulty":null,"lastReview":null})");
  EXPECT_EQ(fresh.due().toMSecsSinceEpoch(), clock_->nowMs());  // due at once
}

TEST_F(FlashCardModelTest, CardMapDefaultsAndRejections) {
  // Only the id is given, so each other value shows its default. A missing due time becomes the
  // current moment, which makes the card due at once.
  const FlashCard bare = FlashCard::fromMap(json(R"({"id":"x"})"));
  EXPECT_EQ(bare.deckId(), QString());
  EXPECT_EQ(bare.state(), CardState::Learning);
  EXPECT_EQ(bare.due().toMSecsSinceEpoch(), clock_->nowMs());
  EXPECT_FALSE(isUtcDateTime(bare.due()));  // local: written without a zone
  // True if any of the three is set; an absent value must stay absent and not turn into 0.
  EXPECT_FALSE(bare.step() || bare.stability() || bare.lastReview());

  // Numbers are cut, not rounded: 3.9 becomes state 3, which is Relearning, and 1.7 becomes step
  // 1. A whole number for stability turns into a double and is written back as 3.0. Time texts
  // that cannot be read do not reject the card; an unreadable lastReview counts as never reviewed.
  const FlashCard numbers = FlashCard::fromMap(json(R"({"state":3.9,"step":1.7,"stability":3,"due":"garbage","lastReview":"nope"})"));
  EXPECT_EQ(numbers.state(), CardState::Relearning);
  EXPECT_EQ(numbers.step(), 1);
  EXPECT_EQ(numbers.stability(), 3.0);
  EXPECT_EQ(numbers.toMap()["stability"].dump(), "3.0");
  EXPECT_FALSE(numbers.lastReview());

  // States run from 1 to 3, so these are the values just outside on either side. They are refused
  // instead of being moved to the nearest valid state.
  for (const char* bad : {R"({"state":0})", R"({"state":4})"}) {
    try {
      FlashCard::fromMap(json(bad));
      ADD_FAILURE() << bad;
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid state value: "))) << e.message().toStdString();
    }
  }
  // A value of the wrong type is an error, unlike an unreadable time text, which is let through
  // above.
  EXPECT_THROW(FlashCard::fromMap(json(R"({"id":5})")), AppError);
  EXPECT_THROW(FlashCard::fromMap(json(R"({"stability":"high"})")), AppError);
}

TEST_F(FlashCardModelTest, DeckAndFolderMapForms) {
  // A deck without a name or session size gets "Untitled" and 10, and writes them out on saving,
  // so the defaults become stored values.
  const Deck deck = Deck::fromMap(json(R"({"id":"d"})"));
  EXPECT_EQ(deck.name, QStringLiteral("Untitled"));
  EXPECT_EQ(deck.cardsPerSession, 10);
  EXPECT_FALSE(deck.folderId);
  EXPECT_EQ(deck.lastReviewed.toMSecsSinceEpoch(), clock_->nowMs());
  // The time is the local form without Z. It is the same clock moment that a fresh card writes as
  // 08:00 in UTC; the test zone is one hour ahead.
  EXPECT_EQ(deck.toMap().dump(), R"({"id":"d","folderId":null,"name":"Untitled","lastReviewed":"2026-03-10T09:00:00.000","cardsPerSession":10})");

  const char* folder = R"({"id":"f2","parentId":"f1","name":"Cardio","createdAt":"2026-01-02T03:04:05.006Z"})";
  EXPECT_EQ(DeckFolder::fromMap(json(folder)).toMap().dump(), std::string(folder));
  // A folder at the top level writes its missing parent as an explicit null, so the key is there
  // for a reader that expects it.
  EXPECT_EQ(DeckFolder::fromMap(json(R"({"id":"r"})")).toMap()["parentId"], nullptr);
  EXPECT_THROW(Deck::fromMap(json(R"({"folderId":7})")), AppError);
}

TEST_F(FlashCardModelTest, ScheduleConversionsKeepContentAndCopyTheSchedule) {
  FlashCard card = FlashCard::createCard(QStringLiteral("12345"), QStringLiteral("d"), QStringLiteral("f"), QStringLiteral("b"));
  // The scheduler wants a number as id: an id made of digits is converted, and any other id, such
  // as a UUID, is replaced by the current time in milliseconds. The number therefore cannot be
  // used to find the card again.
  SchedulerCard s = card.toSchedulerCard();
  EXPECT_EQ(s.cardId, 12345);
  EXPECT_EQ(FlashCard::createCard(QStringLiteral("a-uuid"), {}, {}, {}).toSchedulerCard().cardId, clock_->nowMs());
  s.state = CardState::Review;
  s.stability = 4.2;
  s.lastReview = clock_->now();
  s.due = clock_->now().addDays(4);
  // The schedule goes into a new card and the old one is left as it was. Rating and editing touch
  // separate halves: applySchedule keeps the faces, withContent keeps the schedule.
  const FlashCard rated = card.applySchedule(s);
  EXPECT_EQ(rated.frontContent(), QStringLiteral("f"));
  EXPECT_EQ(rated.toSchedulerCard(), s);
  EXPECT_EQ(rated.withContent(QStringLiteral("F"), QStringLiteral("B")).toSchedulerCard(), s);
}

TEST_F(FlashCardModelTest, ContentParsingNeverFailsAndKeepsTheEditorsJson) {
  // Attributes the flash-card code does not know stay as written, integers included.
  const QString delta = test::s(
      R"([{"insert":"Größe "},{"insert":"fett","attributes":{"bold":true,"size":14,"zeta":null,"alpha":{"b":1,"a":2.5}}},)"
      R"({"insert":{"image":"local://p.png"}},{"insert":"\n","attributes":{"header":1}}])");
  // Parsing and writing give back the same text: "zeta" stays before "alpha", 14 stays an integer,
  // and the null is kept. Otherwise opening a card could alter formatting made by the editor.
  EXPECT_EQ(contentText(parseCardContent(delta)), delta);
  // The image adds nothing to the plain text, while the final line break stays in, which is why
  // callers trim it where it matters.
  EXPECT_EQ(contentPlainText(delta), test::s("Größe fett\n"));

  // Text that is no list of ops becomes a single insert holding it unchanged. That goes for a JSON
  // object, which parses but is no list, for broken JSON, and for empty text, which gives one
  // empty insert and not an empty document.
  struct Case {
    const char* stored;
    const char* insert;
  } cases[] = {{"just text", "just text"}, {R"({"insert":"x"})", R"({"insert":"x"})"}, {"", ""}, {"[1,", "[1,"}};
  for (const auto& c : cases) {
    const Map doc = parseCardContent(QString::fromUtf8(c.stored));
    ASSERT_EQ(doc.size(), 1u) << c.stored;
    EXPECT_EQ(doc[0]["insert"], c.insert);
  }
}

TEST_F(FlashCardModelTest, OcclusionPayloadAndFaces) {
  // With just the image and a region, the rest takes defaults: a square aspect of 1.0, the first
  // region as target, and the answer covered.
  const auto data = OcclusionCardData::fromJsonText(QStringLiteral(R"({"image":"local://a.png","regions":[{"x":0.1,"y":0.2,"w":0.3,"h":0.4}]})"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->aspect, 1.0);
  EXPECT_EQ(data->target, 0);
  EXPECT_FALSE(data->reveal);
  // Without an image there is nothing to show, so the result is empty and no exception is thrown.
  EXPECT_FALSE(OcclusionCardData::fromJsonText(QStringLiteral(R"({"aspect":2})")));

  const auto [front, back] = occlusionFaces(*data);
  // The payload is JSON stored as a string inside the face's JSON, hence the escaped quotes. The
  // defaults are written out in full, and a line break closes the document as in any delta.
  EXPECT_EQ(front, QStringLiteral(R"([{"insert":{"occlusion":"{\"image\":\"local://a.png\",\"aspect\":1.0,\"target\":0,)"
                                  R"(\"reveal\":false,\"regions\":[{\"x\":0.1,\"y\":0.2,\"w\":0.3,\"h\":0.4}]}"}},{"insert":"\n"}])"));
  EXPECT_FALSE(occlusionOf(front)->reveal);
  EXPECT_TRUE(occlusionOf(back)->reveal);
  // The two faces differ in nothing but the reveal flag: with it turned back, the data read from
  // the back equals the original.
  OcclusionCardData revealed = *occlusionOf(back);
  revealed.reveal = false;
  EXPECT_EQ(revealed, *data);

  // Corners may come in any order and may lie outside the picture. Each is first limited to 0 to
  // 1: y goes from 1.4 to 1 and from -0.1 to 0, giving a height of 1. The smaller x, 0.2, becomes
  // the left edge and 0.9 - 0.2 = 0.7 the width.
  const OcclusionRegion r = OcclusionRegion::fromCorners(0.9, 1.4, 0.2, -0.1);
  EXPECT_DOUBLE_EQ(r.x, 0.2);
  EXPECT_DOUBLE_EQ(r.y, 0.0);
  EXPECT_DOUBLE_EQ(r.w, 0.7);
  EXPECT_DOUBLE_EQ(r.h, 1.0);
}

TEST_F(FlashCardModelTest, ImageReferencesResolveByTheFourRules) {
  const QString docs = path(QStringLiteral("docs"));
  QDir().mkpath(docs);
  // Opening for writing creates an empty file, which is enough: the rules ask whether a file
  // exists, not what is in it.
  QFile(docs + QStringLiteral("/carried.png")).open(QIODevice::WriteOnly);
  const QString existing = path(QStringLiteral("picked.png"));
  QFile(existing).open(QIODevice::WriteOnly);

  // An empty result means that there is no local file to load, either because the picture is
  // remote or because the name is refused. A path from another machine is tried by its last part
  // in the documents folder: C:\Users\me\carried.png is found as carried.png. If that file does
  // not exist either, the path stays as it was.
  struct Case {
    QString reference, dir;
    std::optional<QString> expected;
  } cases[] = {
      {QStringLiteral("https://x/y.png"), docs, std::nullopt},
      {QStringLiteral("data:image/png;base64,AA"), docs, std::nullopt},
      {QStringLiteral("local://a.png"), docs, docs + QStringLiteral("/a.png")},
      {QStringLiteral("local://a.png"), QString(), QStringLiteral("a.png")},
      {existing, docs, existing},
      {QStringLiteral("/other/machine/carried.png"), docs, docs + QStringLiteral("/carried.png")},
      {QStringLiteral("C:\\Users\\me\\carried.png"), docs, docs + QStringLiteral("/carried.png")},
      {QStringLiteral("/other/machine/missing.png"), docs, QStringLiteral("/other/machine/missing.png")},
      {QStringLiteral("/other/machine/missing.png"), QString(), QStringLiteral("/other/machine/missing.png")},
      // A local name from content never leaves the documents folder.
      {QStringLiteral("local://../../.ssh/id_rsa"), docs, std::nullopt},
      {QStringLiteral("local:///etc/passwd"), docs, std::nullopt},
      {QStringLiteral("local://a\\..\\b"), docs, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveCardImageSource(c.reference, c.dir), c.expected) << c.reference.toStdString();
  // The check looks at how the text begins and not at a complete scheme.
  EXPECT_TRUE(isRemoteImageSource(QStringLiteral("httpfoo")));
  EXPECT_FALSE(isRemoteImageSource(QStringLiteral("local://a")));
}

TEST_F(FlashCardModelTest, ReferencesFromOutsideAreOnlyWebDataOrPlainNames) {
  // An empty kept value means the reference is dropped. A full path is cut to its last part and
  // turned into a local name, so the folders of the sender's machine do not travel along; a path
  // ending in a slash leaves no name and is dropped.
  struct Case {
    const char* reference;
    std::optional<QString> kept;
  } cases[] = {
      {"https://storage/x.png", QStringLiteral("https://storage/x.png")},
      {"data:image/png;base64,AA", QStringLiteral("data:image/png;base64,AA")},
      {"local://a.png", QStringLiteral("local://a.png")},
      {"a.png", QStringLiteral("a.png")},
      {"/home/someone/Pictures/heart.png", QStringLiteral("local://heart.png")},
      {"local://../secret", std::nullopt},
      {"/etc/", std::nullopt},
      {"../../", std::nullopt},
      {"httpx://host/evil", QStringLiteral("local://evil")},  // a path like any other
  };
  for (const auto& c : cases) EXPECT_EQ(outsideImageReference(QString::fromUtf8(c.reference)), c.kept) << c.reference;

  // The first op goes because its name climbs out of the folder, the second stays with its
  // attributes, and the third is shortened to its file name. Ops are judged one by one, so a
  // refused picture does not cost the card its text.
  const QString face = QStringLiteral(
      R"([{"insert":{"image":"local://../../x"}},{"insert":"keep","attributes":{"n":1}},{"insert":{"image":"/abs/pic.jpg"}},{"insert":"\n"}])");
  EXPECT_EQ(checkOutsideContent(face),
            QStringLiteral(R"([{"insert":"keep","attributes":{"n":1}},{"insert":{"image":"local://pic.jpg"}},{"insert":"\n"}])"));
  const QString clean = QStringLiteral(R"([{"insert":{"image":"https://a/b.png"}},{"insert":"\n"}])");
  // Content with nothing to change comes back as the same text, and plain text is not wrapped into
  // a delta.
  EXPECT_EQ(checkOutsideContent(clean), clean);
  EXPECT_EQ(checkOutsideContent(QStringLiteral("plain text")), QStringLiteral("plain text"));

  const auto [front, back] = occlusionFaces(OcclusionCardData{QStringLiteral("/abs/../../x"), 1.0, 0, false, {}});
  EXPECT_EQ(occlusionOf(checkOutsideContent(front))->image, QStringLiteral("local://x"));
}

TEST_F(FlashCardModelTest, SavedImagesGetAUuidNameInTheDocumentsFolder) {
  // The folder has to be known before saving, as the calls below find it by themselves and are not
  // given a path.
  cacheDocumentsDirectory();
  const QString docs = documentsDirectoryPath();
  // The dot in the folder name is a trap for a search for the extension that looks at the whole
  // path.
  const QString src = path(QStringLiteral("some.dir/photo.JPG"));
  QDir().mkpath(path(QStringLiteral("some.dir")));
  { QFile f(src); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("jpeg"); }
  const QString ref = saveCardImageFile(src);
  EXPECT_TRUE(ref.startsWith(QStringLiteral("local://")) && ref.endsWith(QStringLiteral(".JPG"))) << ref.toStdString();
  EXPECT_EQ(ref.size(), 8 + 36 + 4);
  EXPECT_TRUE(QFile::exists(*resolveCardImageSource(ref)));

  const QString noExt = path(QStringLiteral("some.dir/noext"));
  QFile::copy(src, noExt);
  EXPECT_EQ(saveCardImageFile(noExt).size(), 8 + 36);  // the folder's dot is no extension
  EXPECT_THROW(saveCardImageFile(path(QStringLiteral("missing.png"))), AppError);

  QString written;
  const QString downloaded = saveDownloadedImage(QStringLiteral("png"), [&](const QString& p) { written = p; });
  EXPECT_TRUE(downloaded.endsWith(QStringLiteral(".png")));
  EXPECT_EQ(written, docs + QLatin1Char('/') + downloaded.mid(8));
  EXPECT_EQ(saveDownloadedImage(QString(), [](const QString&) {}).size(), 8 + 36);
  // An extension holding path characters is left off altogether, so the length is that of a name
  // without one and the file stays in the folder.
  EXPECT_EQ(saveDownloadedImage(QStringLiteral("/../../x"), [](const QString&) {}).size(), 8 + 36);
}
