// Sharing to the study buddy as the app wires it: the registration's
// PartnerProvider gives the pair and carries the "shared_deck" message into
// the pair's chat on the cloud, the buddy imports the deck from it, and a chat
// switched off on either side refuses the share with the reason.
#include "common/ui/AppContext.h"
#include "app/AppHolders.h"
#include "buddy/PartnerProvider.h"
#include "flashcards/CardContent.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "support/UsersFixture.h"

using namespace orv;
using namespace orv::flashcards;
using orv::test::await;

namespace {

// Two users on one cloud: ana is the signed-in user of the wired app and is reached through the
// process-wide instances, while ben has his own store, sign-in and database passed in directly.
// That keeps what ben sees independent of ana's local state.
class DeckShareWiringTest : public test::UsersFixture {
 protected:
  // AppHolders takes no arguments, so the store and sign-in it works with have to be installed as
  // instances before it is built. The user documents are written first, so the pair already exists
  // when the providers start.
  void SetUp() override {
    UsersFixture::SetUp();
    // Each document names the other user; the pair needs the link from both sides.
    asServer([](cloud::DocumentStore& s) {
      await(s.set(QStringLiteral("users/ana"), cloud::Map{{"username", "ana"}, {"studyPartnerId", "ben"}}));
      await(s.set(QStringLiteral("users/ben"), cloud::Map{{"username", "Ben"}, {"studyPartnerId", "ana"}}));
    });
    test::TestUser& ana = user(QStringLiteral("ana"));
    cloud::DocumentStore::setInstance(&ana.store());
    auth::AuthService::setInstance(&ana.auth());
    context_ = std::make_unique<AppHolders>();
  }
  // Users go before what they use: ben's provider holds a plain pointer to his database, and the
  // app context may still use the instances while it shuts down. The base fixture, which owns the
  // test users behind those instances, comes last.
  void TearDown() override {
    benRecall_.reset();
    benDb_.reset();
    context_.reset();
    auth::AuthService::setInstance(nullptr);
    cloud::DocumentStore::setInstance(nullptr);
    UsersFixture::TearDown();
  }
  // Built on the first call and kept, so the import and the later card lookups work on the same
  // provider and database. The database file lies in ben's own profile folder, apart from ana's.
  RecallProvider& ben() {
    if (!benRecall_) {
      test::TestUser& u = user(QStringLiteral("ben"));
      benDb_ = std::make_unique<RecallDatabase>(u.profileDir() + QStringLiteral("/orvane_recall.db"));
      benRecall_ = std::make_unique<RecallProvider>(
          RecallProvider::Services{&u.prefs(), &u.clock(), &u.auth(), benDb_.get(), nullptr, &u.store()});
    }
    return *benRecall_;
  }
  // Read through ben's store, so a message counted here is one the buddy can really read and not
  // just something held on ana's side.
  std::vector<cloud::DocumentSnapshot> chatMessages() {
    return await(user(QStringLiteral("ben")).store().getQuery(cloud::Query(QStringLiteral("studyPartnerChats/ana_ben/messages"))))
        .docs;
  }

  std::unique_ptr<AppContext> context_;
  // Declared before the provider that points to it, so that it is also destroyed after it.
  std::unique_ptr<RecallDatabase> benDb_;
  std::unique_ptr<RecallProvider> benRecall_;
};

}  // namespace

TEST_F(DeckShareWiringTest, ADeckSharedToTheBuddyReachesTheirChatAndImportsThere) {
  PartnerProvider& partner = context_->partner();
  // The buddy's link and name arrive from the cloud some time after the context is built. Sharing
  // before that would find no buddy to share with.
  ASSERT_TRUE(test::waitUntil([&] { return partner.hasBuddy() && partner.partnerName() == QStringLiteral("Ben"); }));
  const DeckShareChannels& channels = context_->recall().shareChannels();
  EXPECT_TRUE(channels.buddyTarget());
  EXPECT_TRUE(channels.roomTargets().empty());  // in no room: none offered

  RecallProvider& ana = context_->recall();
  const Deck deck = ana.createDeck(QStringLiteral("Cardio"));
  ana.addCard(deck.id, plainTextContent(QStringLiteral("S1?")), plainTextContent(QStringLiteral("Mitral + tricuspid")));
  // Waits for the whole share, so the message can be read right after it.
  await(shareDeckToBuddy(ana, deck));
  std::vector<cloud::DocumentSnapshot> messages = chatMessages();
  // Stops the test here if the message is missing, since the next lines index into the list.
  ASSERT_EQ(messages.size(), 1u);
  const cloud::Map& m = messages[0].data;
  EXPECT_EQ(m.value("type").toString(), QStringLiteral("shared_deck"));
  EXPECT_EQ(m.value("text").toString(), QStringLiteral("Shared a flashcard deck."));
  EXPECT_EQ(m.value("deckName").toString(), QStringLiteral("Cardio"));
  EXPECT_EQ(m.value("senderId").toString(), QStringLiteral("ana"));

  // Ben gets the deck through nothing but the id in the message, which shows that the message
  // alone is enough to import it. The copy is renamed so it can be told from a deck of his own.
  const Deck copy = await(ben().importSharedDeck(m.value("deckId").toString()));
  EXPECT_EQ(copy.name, QStringLiteral("Cardio (Imported)"));
  // deckCards() gives the cards of the deck loaded last, so the load has to come first.
  ben().loadDeckCards(copy.id);
  ASSERT_EQ(ben().deckCards().size(), 1u);
  EXPECT_EQ(contentPlainText(ben().deckCards()[0].frontContent()).trimmed(), QStringLiteral("S1?"));

  // Either side's chat switch off: the share is refused with the reason, nothing is posted.
  struct Case {
    QString uid;
    QString reason;
  };
  // The same switch gives two texts: for the buddy's setting the reason names them, for the user's
  // own it says "You".
  for (const Case& c : {Case{QStringLiteral("ben"), QStringLiteral("Ben has disabled partner chat.")},
                        Case{QStringLiteral("ana"), QStringLiteral("You have disabled partner chat in settings.")}}) {
    asServer([&](cloud::DocumentStore& s) {
      // Merged, so the username and the partner link stay in the document; the first reason needs
      // the name "Ben".
      await(s.setMerge(QStringLiteral("users/") + c.uid, cloud::Map{{"studyPartnerChatEnabled", false}}));
    });
    // The change travels through the cloud before the provider knows of it. Without this wait the
    // share could still go out under the old setting.
    ASSERT_TRUE(test::waitUntil([&] { return !partner.studyPartnerChatEnabled() || !partner.partnerChatEnabled(); }));
    try {
      await(shareDeckToBuddy(ana, deck));
      ADD_FAILURE() << "the share reported success";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), c.reason);
    }
    // Still the one message from the successful share above.
    EXPECT_EQ(chatMessages().size(), 1u);
    // Switched on again so that the second round is refused for ana's setting alone and not for
    // the one left over from ben.
    asServer([&](cloud::DocumentStore& s) {
      await(s.setMerge(QStringLiteral("users/") + c.uid, cloud::Map{{"studyPartnerChatEnabled", true}}));
    });
    ASSERT_TRUE(test::waitUntil([&] { return partner.studyPartnerChatEnabled() && partner.partnerChatEnabled(); }));
  }
}
