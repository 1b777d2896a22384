// Deck sharing between two users on one cloud: ana shares a deck into a room
// and to her buddy ben; the other side imports each and reviews a card. The
// chats are stand-ins that keep the posted messages (the room and buddy chats
// fill these hooks in the app).
#include <QDir>

#include "common/Errors.h"
#include "flashcards/CardContent.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ReviewSession.h"
#include "support/UsersFixture.h"

using namespace orv;
using namespace orv::flashcards;
using orv::test::await;

namespace {

struct PostedMessage {
  QString chat, text, deckId, deckName;
};

// Gives each user a provider and a local database of their own, so decks can pass between them
// only through the cloud. The hooks in channels_ record into posted_, which all sides share.
class SharedDeckTest : public test::UsersFixture {
 protected:
  // The provider holds a raw pointer to the database. Members are destroyed in reverse order, so
  // db has to stay declared before recall.
  struct Side {
    std::unique_ptr<RecallDatabase> db;
    std::unique_ptr<RecallProvider> recall;
  };
  void SetUp() override {
    UsersFixture::SetUp();
    // ana and ben name each other as partners, while the room holds ana and cy but not ben. The
    // refusal of ben's import in the first test rests on that gap.
    asServer([](cloud::DocumentStore& s) {
      await(s.set(QStringLiteral("users/ana"), cloud::Map{{"studyPartnerId", "ben"}}));
      await(s.set(QStringLiteral("users/ben"), cloud::Map{{"studyPartnerId", "ana"}}));
      await(s.set(QStringLiteral("rooms/ABC123"), cloud::Map{{"name", "Night owls"}, {"adminId", "cy"}}));
      await(s.set(QStringLiteral("rooms/ABC123/participants/ana"), cloud::Map{{"name", "Ana"}}));
      await(s.set(QStringLiteral("rooms/ABC123/participants/cy"), cloud::Map{{"name", "Cy"}}));
    });
    // The chats every side's flash-card holder shares into, as the app fills them.
    DeckShareChannels& c = channels_;
    c.rooms = [] { return std::vector<DeckShareRoom>{{QStringLiteral("ABC123"), QStringLiteral("Night owls")}}; };
    // The strings are taken by value, so the coroutine owns its copies whatever happens to the
    // caller's.
    c.sendRoomMessage = [this](QString code, QString text, QString deckId, QString deckName) -> QCoro::Task<void> {
      posted_.push_back({code, text, deckId, deckName});
      co_return;
    };
    c.buddyPairId = [] { return QStringLiteral("ana_ben"); };
    // Reads buddyBlocked_ when called, so a test can close the chat even after a side has copied
    // these hooks.
    c.buddyChatBlocked = [this]() -> QCoro::Task<std::optional<QString>> { co_return buddyBlocked_; };
    c.sendBuddyMessage = [this](QString text, QString deckId, QString deckName) -> QCoro::Task<void> {
      posted_.push_back({QStringLiteral("ana_ben"), text, deckId, deckName});
      co_return;
    };
  }
  void TearDown() override {
    // The providers point at the users' preferences, clock, login and store, so they must be gone
    // before the base fixture is torn down.
    sides_.clear();
    UsersFixture::TearDown();
  }
  // Builds the provider on first use and returns the same one afterwards, so a user's decks and
  // daily count last through the test.
  RecallProvider& side(const QString& uid) {
    Side& s = sides_[uid];
    if (!s.recall) {
      test::TestUser& u = user(uid);
      s.db = std::make_unique<RecallDatabase>(u.profileDir() + QStringLiteral("/orvane_recall.db"));
      s.recall = std::make_unique<RecallProvider>(
          RecallProvider::Services{&u.prefs(), &u.clock(), &u.auth(), s.db.get(), nullptr, &u.store()});
      // A copy: a test that changes one side's hooks leaves the other sides alone.
      s.recall->shareChannels() = channels_;
    }
    return *s.recall;
  }
  // Seven cards per session differs from the 10 an import falls back to, so finding 7 on the other
  // side shows that the setting travelled.
  Deck seedDeck(RecallProvider& r) {
    Deck d = r.createDeck(QStringLiteral("Cardio"));
    r.setCardsPerSession(d.id, 7);
    r.addCard(d.id, plainTextContent(QStringLiteral("S1?")), plainTextContent(QStringLiteral("Mitral + tricuspid")));
    r.addCard(d.id, plainTextContent(QStringLiteral("S2?")), plainTextContent(QStringLiteral("Aortic + pulmonary")));
    // Read again, because d was taken before the session size was set.
    return *r.deck(d.id);
  }
  // Imports and reviews the first card through a review session.
  Deck importAndReview(RecallProvider& r, const QString& sharedId) {
    const Deck d = await(r.importSharedDeck(sharedId));
    // The session is started from deckCards(), which holds the cards of the deck loaded last, so
    // loading comes first.
    r.loadDeckCards(d.id);
    ReviewSession session(ReviewSession::Services{&r, nullptr, nullptr}, ReviewSession::Mode::Normal);
    session.startWithDeckCards(r.deckCards());
    session.showAnswer();
    // EXPECT and not ASSERT, as ASSERT returns without a value and does not compile in a function
    // that returns a Deck.
    EXPECT_TRUE(session.rate(Rating::Good));
    return d;
  }

  DeckShareChannels channels_;

  std::map<QString, Side> sides_;
  std::vector<PostedMessage> posted_;
  // Empty while the buddy chat takes messages; otherwise the reason, which the share must pass on
  // as its error text.
  std::optional<QString> buddyBlocked_;
};

}  // namespace

// Follows the deck along both routes: the share writes a document and posts its id, and the
// receiver imports by that id. The room route also shows that membership decides who may read the
// document.
TEST_F(SharedDeckTest, ADeckSharedIntoARoomAndToTheBuddyIsImportedAndReviewedOnTheOtherSide) {
  RecallProvider& ana = side(QStringLiteral("ana"));
  const Deck deck = seedDeck(ana);

  await(shareDeckToRoom(ana, deck, QStringLiteral("ABC123")));
  // ASSERT, because the lines below index into posted_.
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].chat, QStringLiteral("ABC123"));
  EXPECT_EQ(posted_[0].text, QStringLiteral("Shared a flashcard deck."));
  EXPECT_EQ(posted_[0].deckName, QStringLiteral("Cardio"));
  EXPECT_NE(posted_[0].deckId, deck.id);  // the shared document's id, not the local deck's

  // The document as written: its fields in order, no card ids or schedules, 24 h to live.
  const cloud::DocumentSnapshot doc = await(user(QStringLiteral("ana")).store().getDocument(QStringLiteral("shared_decks/") + posted_[0].deckId));
  ASSERT_TRUE(doc.exists);
  EXPECT_EQ(doc.data.keys(), (QStringList{"name", "targetChat", "cardsPerSession", "expiresAt", "cards"}));
  EXPECT_EQ(doc.data.value("targetChat").map().value("type").toString(), QStringLiteral("room"));
  EXPECT_EQ(doc.data.value("cardsPerSession").toInt(), 7);
  // An exact match is possible because the expected time comes from the fixture's clock and not
  // from the system's.
  EXPECT_EQ(doc.data.value("expiresAt").toEpochMs(), clock_->nowMs() + 24LL * 3600 * 1000);
  ASSERT_EQ(doc.data.value("cards").array().size(), 2u);
  EXPECT_EQ(doc.data.value("cards").array()[0].map().keys(), (QStringList{"frontContent", "backContent"}));

  // cy, in the room, imports it; ben (not in the room) is refused.
  RecallProvider& cy = side(QStringLiteral("cy"));
  const Deck roomCopy = importAndReview(cy, posted_[0].deckId);
  // The import marks the name and, as checked below, puts the deck outside any folder.
  EXPECT_EQ(roomCopy.name, QStringLiteral("Cardio (Imported)"));
  EXPECT_EQ(roomCopy.cardsPerSession, 7);
  EXPECT_FALSE(roomCopy.folderId);
  EXPECT_EQ(cy.dailyReviews(), 1);
  // Loaded again after the review to show that the cards kept their text; trimmed because rich
  // text may end in a line break.
  cy.loadDeckCards(roomCopy.id);
  EXPECT_EQ(contentPlainText(cy.deckCards()[0].frontContent()).trimmed(), QStringLiteral("S1?"));
  RecallProvider& ben = side(QStringLiteral("ben"));
  // Caught by hand and not with EXPECT_THROW, since the error code matters: a missing document
  // must not pass for a refused one.
  try {
    await(ben.importSharedDeck(posted_[0].deckId));
    ADD_FAILURE() << "ben read a room deck";
  } catch (const cloud::CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
  }
  // A refused import must not leave an empty deck behind.
  EXPECT_TRUE(ben.decks().empty());

  // To the buddy: ben imports it (twice gives two decks) and reviews a card.
  await(shareDeckToBuddy(ana, deck));
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].chat, QStringLiteral("ana_ben"));
  const Deck buddyCopy = importAndReview(ben, posted_[1].deckId);
  // A second import makes a separate deck, so the review done in the first copy still counts once.
  await(ben.importSharedDeck(posted_[1].deckId));
  EXPECT_EQ(ben.decks().size(), 2u);
  EXPECT_EQ(ben.dailyReviews(), 1);
  ben.loadDeckCards(buddyCopy.id);
  ASSERT_EQ(ben.deckCards().size(), 2u);
  int reviewed = 0;
  // Counts the reviewed cards instead of looking at a fixed index, so it does not matter which
  // card the session showed first.
  for (const FlashCard& c : ben.deckCards()) reviewed += c.lastReview() ? 1 : 0;
  EXPECT_EQ(reviewed, 1);
}

TEST_F(SharedDeckTest, SharingIntoAChatThatRefusesMessagesFailsAndWritesNothing) {
  RecallProvider& ana = side(QStringLiteral("ana"));
  const Deck deck = seedDeck(ana);
  buddyBlocked_ = QStringLiteral("Ben has turned the buddy chat off.");
  // SetUp leaves this hook unset, and sharing into the room works without it. Set here on ana's
  // own copy, it closes that one room.
  ana.shareChannels().roomChatBlocked = [](const QString& code) -> std::optional<QString> {
    if (code == QLatin1String("ABC123")) return QStringLiteral("Chat is disabled in this room.");
    return std::nullopt;
  };
  // Holds a function and not a task, because a QCoro task starts running as soon as it is created.
  // This way the share begins inside the try block.
  struct Case {
    std::function<QCoro::Task<void>()> share;
    QString refusal;
  };
  const std::vector<Case> cases = {
      {[&] { return shareDeckToBuddy(ana, deck); }, QStringLiteral("Ben has turned the buddy chat off.")},
      {[&] { return shareDeckToRoom(ana, deck, QStringLiteral("ABC123")); }, QStringLiteral("Chat is disabled in this room.")},
  };
  for (const Case& c : cases) {
    try {
      await(c.share());
      ADD_FAILURE() << "the share reported success";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), c.refusal);
    }
  }
  // Refused before the shared document is written: no stray document per attempt.
  EXPECT_TRUE(posted_.empty());
  int docs = 0;
  // Counted from the server's side, so that access rules cannot hide a document left behind.
  asServer([&](cloud::DocumentStore& s) { docs = await(s.getQuery(cloud::Query(QStringLiteral("shared_decks")))).size(); });
  EXPECT_EQ(docs, 0);
  try {
    // An unknown deck id must fail with a message of its own.
    await(ana.createSharedDeck(QStringLiteral("no-such-deck"), QStringLiteral("ana_ben"), QStringLiteral("partner")));
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Deck not found"));
  }
}

TEST_F(SharedDeckTest, ImportKeepsOnlySafeImagesAndTakesOldEmptyAndSparseDocuments) {
  // Written as the server would hold them: an expired one with foreign image
  // references, one with no cards and no cardsPerSession, a missing one.
  const QString front = QStringLiteral(
      R"([{"insert":{"image":"/home/ana/secret/plan.png"}},{"insert":{"image":"local://../../.ssh/id"}},)"
      R"({"insert":{"image":"https://storage.orvane.app/a.png"}},{"insert":"Q\n"}])");
  asServer([&](cloud::DocumentStore& s) {
    const cloud::Map chat{{"type", "partner"}, {"id", "ana_ben"}};
    // An hour past its expiry, yet the import below is expected to take it. Its only card has no
    // backContent.
    await(s.set(QStringLiteral("shared_decks/old"),
                cloud::Map{{"name", "Old"}, {"targetChat", chat}, {"cardsPerSession", 5},
                           {"expiresAt", cloud::Timestamp::fromMs(clock_->nowMs() - 3600 * 1000)},
                           {"cards", cloud::Array{cloud::Value(cloud::Map{{"frontContent", front}})}}}));
    // No cardsPerSession and an empty card list: the import still has to produce a deck.
    await(s.set(QStringLiteral("shared_decks/bare"),
                cloud::Map{{"name", "Bare"}, {"targetChat", chat}, {"expiresAt", cloud::Timestamp::fromMs(0)}, {"cards", cloud::Array{}}}));
  });
  RecallProvider& ben = side(QStringLiteral("ben"));
  const Deck old = await(ben.importSharedDeck(QStringLiteral("old")));
  ben.loadDeckCards(old.id);
  ASSERT_EQ(ben.deckCards().size(), 1u);
  EXPECT_EQ(contentImageReferences(ben.deckCards()[0].frontContent()),
            (QStringList{QStringLiteral("local://plan.png"), QStringLiteral("https://storage.orvane.app/a.png")}));
  EXPECT_EQ(ben.deckCards()[0].backContent(), QString());  // missing: the empty text
  const Deck bare = await(ben.importSharedDeck(QStringLiteral("bare")));
  EXPECT_EQ(bare.name, QStringLiteral("Bare (Imported)"));
  // The fallback when the document names no session size.
  EXPECT_EQ(bare.cardsPerSession, 10);
  ben.loadDeckCards(bare.id);
  EXPECT_TRUE(ben.deckCards().empty());
  try {
    await(ben.importSharedDeck(QStringLiteral("gone")));
    ADD_FAILURE();
  } catch (const AppError& e) {
    // A document that does not exist surfaces as an AppError with a readable message, unlike the
    // refused read, which arrives as a CloudError.
    EXPECT_EQ(e.message(), QStringLiteral("Shared deck not found or expired."));
  }
}
