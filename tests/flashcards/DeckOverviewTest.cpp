// What the deck and folder screens compute: the deck counts and chips, face
// previews and pictures, the "Last reviewed" line, folder due totals and the
// "Cards per Session" entry.
#include "flashcards/DeckOverview.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

// A fixed moment in place of the real clock, so offsets of a single millisecond give the same
// result on each run.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'773'130'000'000, Qt::UTC);

// A negative offset puts the due time before kNow. Without the reviewed flag the last review stays
// unset, which is what marks a card as new whatever its state. The ids are the same for each card,
// as the counts do not depend on them.
FlashCard card(CardState state, qint64 dueOffsetMs, bool reviewed) {
  SchedulerCard s;
  s.state = state;
  s.due = kNow.addMSecs(dueOffsetMs);
  if (reviewed) s.lastReview = kNow.addDays(-1);
  return FlashCard(QStringLiteral("c"), QStringLiteral("d"), QString(), QString(), s);
}

}  // namespace

// Each card goes into the first group it fits: new, then due, then learning. The first card is
// overdue and in the learning state as well as new, yet adds only to fresh. Of the six cards two
// fit no group, which leaves a total of 4.
TEST(DeckOverviewTest, CountsTakeEachCardOnceInTheOrderNewDueLearning) {
  const std::vector<FlashCard> cards = {
      card(CardState::Learning, -5000, false),   // new (never reviewed), whatever its due
      card(CardState::Review, -1, true),         // due a millisecond ago
      card(CardState::Review, 0, true),          // due exactly now: not due, review state: not counted
      card(CardState::Relearning, 60000, true),  // learning
      card(CardState::Learning, 60000, true),    // learning
      card(CardState::Review, 86400000, true),   // not counted
  };
  const DeckCounts c = deckCounts(cards, kNow);
  EXPECT_EQ(c.fresh, 1);
  EXPECT_EQ(c.due, 1);
  EXPECT_EQ(c.learning, 2);
  EXPECT_EQ(c.total(), 4);
  // The chip and the counts answer different questions: the chip looks at the due time even for a
  // new card, while the counts put that card under fresh.
  EXPECT_TRUE(showsDueChip(cards[0], kNow));  // new: counted New, chip "Due"
  EXPECT_TRUE(showsDueChip(cards[1], kNow));
  // Due means strictly before now, so a card due at this very millisecond gets no chip.
  EXPECT_FALSE(showsDueChip(cards[2], kNow));
  // The expected weights match a whole percentage plus one for a non-zero count: 3 of 4 is 75 and
  // becomes 76, 1 of 4 is 25 and becomes 26. A zero count stays 0 and takes no room, and an empty
  // deck gives zeros without dividing by its total.
  EXPECT_EQ((DeckCounts{3, 1, 0}.barWeights()), (std::vector<int>{76, 26, 0}));
  EXPECT_EQ((DeckCounts{1, 0, 0}.barWeights()), (std::vector<int>{101, 0, 0}));
  EXPECT_EQ((DeckCounts{}.barWeights()), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(reviewButtonText(1), QStringLiteral("Review 1 card"));
  EXPECT_EQ(reviewButtonText(12), QStringLiteral("Review 12 cards"));
}

TEST(DeckOverviewTest, PreviewsAndPicturesOfFaces) {
  // Text wins when there is any, trimmed of its outer spaces. A picture or occlusion without text
  // reads "Image Card", and a valid list with neither reads "Empty Card", which includes a null
  // image. Content that is not a list of op objects falls back to "Card".
  const std::pair<const char*, const char*> previews[] = {
      {R"([{"insert":"  Which nerve?\n"}])", "Which nerve?"},
      {R"([{"insert":{"image":"local://a.png"}},{"insert":"\n"}])", "Image Card"},
      {R"([{"insert":{"occlusion":"{}"}},{"insert":"\n"}])", "Image Card"},
      {R"([{"insert":{"image":null}},{"insert":"\n"}])", "Empty Card"},
      {R"([{"insert":"\n"}])", "Empty Card"},
      {"[]", "Empty Card"},
      {"not json", "Card"},
      {R"({"insert":"x"})", "Card"},
      {"[3]", "Card"},
      {"Card", "Card"},
  };
  for (const auto& [content, text] : previews) EXPECT_EQ(cardPreviewText(QString::fromUtf8(content)), QString::fromUtf8(text)) << content;
  // Order in the face decides, not the kind: the text op is passed over and the occlusion is taken
  // because it stands before the image. Its value is the inner JSON with one level of escaping
  // removed.
  const FacePicture first = firstFacePicture(QStringLiteral(R"([{"insert":"x"},{"insert":{"occlusion":"{\"image\":\"a\"}"}},{"insert":{"image":"b"}}])"));
  EXPECT_EQ(first.kind, FacePicture::Kind::Occlusion);
  EXPECT_EQ(first.value, QStringLiteral(R"({"image":"a"})"));
  EXPECT_EQ(firstFacePicture(QStringLiteral(R"([{"insert":{"image":"b"}}])")).value, QStringLiteral("b"));
  EXPECT_EQ(firstFacePicture(QStringLiteral("plain")).kind, FacePicture::Kind::None);
  // An image value that is not a string is no picture, so a number gives None and not the text
  // "7".
  EXPECT_EQ(firstFacePicture(QStringLiteral(R"([{"insert":{"image":7}}])")).kind, FacePicture::Kind::None);
}

TEST(DeckOverviewTest, LastReviewedCountsWholeDaysAndFolderTotalsCountEverythingBelow) {
  // Milliseconds in one hour, held as 64 bits so the multiples for several days do not overflow.
  const qint64 h = 3600 * 1000;
  // Days are full spans of 24 hours, not calendar dates: 47 hours is still one span, so
  // "Yesterday", and 48 hours makes two. A negative value is a review time in the future, as after
  // a clock change, and reads "Today".
  const std::pair<qint64, const char*> ago[] = {{23 * h, "Today"}, {24 * h, "Yesterday"}, {47 * h, "Yesterday"},
                                                {48 * h, "2d ago"}, {5 * 24 * h + 1, "5d ago"}, {-2 * h, "Today"}};
  for (const auto& [ms, text] : ago) EXPECT_EQ(formatLastReviewed(kNow.addMSecs(-ms), kNow), QString::fromLatin1(text)) << ms;

  // The second value is the parent, so c lies in b and b in a, while x and y are each other's
  // parent.
  const std::vector<DeckFolder> folders = {{QStringLiteral("a"), std::nullopt, QStringLiteral("A"), kNow},
                                           {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), kNow},
                                           {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("C"), kNow},
                                           // A cycle from damaged data is counted once, not forever.
                                           {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("X"), kNow},
                                           {QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("Y"), kNow}};
  // The second value is the folder. Deck d3 is in none, so its 9 due cards must not show up in any
  // of the totals below.
  const std::vector<Deck> decks = {{QStringLiteral("d1"), QStringLiteral("b")}, {QStringLiteral("d2"), QStringLiteral("c")},
                                   {QStringLiteral("d3"), std::nullopt}, {QStringLiteral("d4"), QStringLiteral("x")}};
  const QHash<QString, int> due{{QStringLiteral("d2"), 3}, {QStringLiteral("d3"), 9}, {QStringLiteral("d4"), 2}};
  EXPECT_EQ(folderDueTotal(QStringLiteral("a"), folders, decks, due), 3);  // d1 has none, d2 two levels down has 3
  EXPECT_EQ(folderDueTotal(QStringLiteral("b"), folders, decks, due), 3);
  // The walk goes from x to y and back to x; visiting x again would add the 2 cards of d4 twice or
  // never end.
  EXPECT_EQ(folderDueTotal(QStringLiteral("x"), folders, decks, due), 2);

  // Spaces around the number are ignored. Zero, negative numbers, decimals, words and an empty
  // entry all end as 0, so the caller gets no separate sign that the entry was unreadable.
  const std::pair<const char*, int> entries[] = {{" 12 ", 12}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}, {"4.5", 0}};
  for (const auto& [text, value] : entries) EXPECT_EQ(parseCardsPerSession(QString::fromLatin1(text)), value) << text;
}
