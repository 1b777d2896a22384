// Grand-test reviews: the derived figures, the log form's Wrong field, the
// stored document, and GtReviewProvider against the cloud store.
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "planner/GtReviewProvider.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

using namespace orv;

namespace {

// Attempted equals the total, so skipped() is 0 until a test lowers attempted. The date is left
// unset, and the tests that store a review fill it in.
GtReview gtReview(const QString& name, qint64 total, qint64 material, qint64 correctBouncers, qint64 recall = 0) {
  GtReview r;
  r.testName = name;
  r.totalQuestions = total;
  r.attempted = total;
  r.fromStudyMaterial = material;
  r.correctBouncers = correctBouncers;
  r.recallErrors = recall;
  return r;
}

// Bouncers are the questions that did not come from the study material: 200 - 150 = 50, of which
// 20 correct make 40 percent. With all 200 from the material there are none, and the accuracy is 0
// instead of a division by zero.
TEST(GtFigures, BouncersSkippedAndTheWrongField) {
  EXPECT_DOUBLE_EQ(bouncerAccuracy(gtReview("a", 200, 150, 20)), 40.0);
  EXPECT_DOUBLE_EQ(bouncerAccuracy(gtReview("b", 200, 200, 0)), 0.0);  // no bouncers
  EXPECT_EQ(gtReview("b", 200, 200, 0).bouncers(), 0);
  EXPECT_NEAR(bouncerAccuracy(gtReview("c", 200, 170, 10)), 33.333, 0.001);
  GtReview s = gtReview("d", 200, 0, 0);
  s.attempted = 180;
  EXPECT_EQ(s.skipped(), 20);

  const struct {
    const char *attempted, *correct, *wrong;
  } cases[] = {
      {"150", "120", "30"}, {"150", "160", ""}, {"", "120", ""}, {"0", "0", ""},
      {"10", "", "10"},     {"x", "1", ""},     {"5", "5", "0"},
  };
  // Wrong is attempted minus correct, and blank unless attempted is above 0 and correct does not
  // exceed it. So "0" and "0" give a blank, while "5" and "5" give "0". A blank Correct counts as
  // 0, which is why "10" gives "10".
  for (const auto& c : cases)
    EXPECT_EQ(gtWrongText(QLatin1String(c.attempted), QLatin1String(c.correct)), QLatin1String(c.wrong))
        << c.attempted << " / " << c.correct;
  EXPECT_EQ(gtCount(QStringLiteral("")), 0);
  // Text that is not a number as a whole counts as 0, so the leading 12 is not used. Spaces around
  // a number do no harm.
  EXPECT_EQ(gtCount(QStringLiteral("12a")), 0);
  EXPECT_EQ(gtCount(QStringLiteral(" 42 ")), 42);
}

class GtReviewProviderTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auth_ = std::make_unique<test::FakeAuth>(&store());
    provider_ = std::make_unique<GtReviewProvider>(&store(), auth_.get());
  }
  void TearDown() override {
    // The provider was given raw pointers to the auth object and the store, so it goes before
    // both.
    provider_.reset();
    auth_.reset();
    CloudFixture::TearDown();
  }
  QStringList names() const {
    QStringList out;
    for (const auto& r : provider_->reviews()) out.append(r.testName);
    return out;
  }
  std::unique_ptr<test::FakeAuth> auth_;
  std::unique_ptr<GtReviewProvider> provider_;
};

TEST_F(GtReviewProviderTest, AddedNewestFirstStoredWholeAndFetchedByDate) {
  auth_->signIn(QStringLiteral("alice"));
  for (const char* name : {"A", "B", "C"}) {
    GtReview r = gtReview(QLatin1String(name), 200, 150, 20, 12);
    r.dateTaken = Clock::instance().now();
    test::await(provider_->addGtReview(r));
    // An hour between reviews gives each its own dateTaken, so newest first has just one possible
    // order.
    clock_->advance(60 * 60 * 1000);
  }
  EXPECT_EQ(names(), (QStringList{"C", "B", "A"}));

  const GtReview& c = provider_->reviews().first();
  const auto doc = test::await(secondClient(QStringLiteral("alice")).getDocument(GtReviewProvider::reviewPath("alice", c.id)));
  ASSERT_TRUE(doc.exists);
  // The keys are compared in order, so the document must hold exactly these nine fields in this
  // sequence. The id is not among them because it is part of the document's path, and skipped and
  // bouncers are computed from the stored counts.
  EXPECT_EQ(doc.data.keys(), (QStringList{"testName", "dateTaken", "totalQuestions", "attempted", "correct", "wrong",
                                          "fromStudyMaterial", "recallErrors", "correctBouncers"}));
  EXPECT_TRUE(doc.data.value("dateTaken").isTimestamp());
  EXPECT_EQ(doc.data.value("recallErrors"), cloud::Value(12));

  // Another device's provider reads them back newest first.
  GtReviewProvider other(&store(), auth_.get());
  test::await(other.fetchGtReviews());
  ASSERT_EQ(other.reviews().size(), 3);
  EXPECT_EQ(other.reviews()[0].testName, QStringLiteral("C"));
  EXPECT_EQ(other.reviews()[2].testName, QStringLiteral("A"));
  EXPECT_FALSE(other.loading());

  // The provider takes the review out of its own list without a new fetch. The second provider
  // keeps a separate list, which the fetch below brings up to date.
  test::await(provider_->deleteGtReview(c.id));
  EXPECT_EQ(names(), (QStringList{"B", "A"}));
  test::await(other.fetchGtReviews());
  EXPECT_EQ(other.reviews().size(), 2);
}

TEST_F(GtReviewProviderTest, MissingFieldsTakeDefaultsAndAWronglyTypedCountFailsTheFetch) {
  auth_->signIn(QStringLiteral("alice"));
  const cloud::Timestamp taken = cloud::Timestamp::fromMs(Clock::instance().nowMs() - 3600 * 1000);
  test::await(store().set(GtReviewProvider::reviewPath("alice", "old"), cloud::Map{{"dateTaken", taken}, {"totalQuestions", 180}}));
  test::await(provider_->fetchGtReviews());
  ASSERT_EQ(provider_->reviews().size(), 1);
  // This refers to an entry inside the provider's list, so it is read only before the next fetch,
  // which may replace the entries.
  const GtReview& r = provider_->reviews().first();
  EXPECT_EQ(r.id, QStringLiteral("old"));
  EXPECT_EQ(r.testName, QStringLiteral("Unnamed Test"));
  EXPECT_EQ(r.dateTaken.toMSecsSinceEpoch(), taken.toMs());
  EXPECT_EQ(r.totalQuestions, 180);
  // The document has no attempted count, which reads as 0, so 180 - 0 questions are skipped.
  EXPECT_EQ(r.skipped(), 180);
  // Without a date (such a document is not among those a query by date returns) it reads as now.
  EXPECT_EQ(GtReview::fromMap(cloud::Map{{"testName", "X"}}, "x", Clock::instance().now()).dateTaken, Clock::instance().now());

  // A real number where a count belongs: the fetch fails and the list stays.
  test::await(store().set(GtReviewProvider::reviewPath("alice", "bad"), cloud::Map{{"dateTaken", taken}, {"correct", 1.5}}));
  // The good document is still in the store, but one bad one fails the whole fetch, so no partly
  // read list replaces the old one. Loading must go back to false on this path too.
  test::await(provider_->fetchGtReviews());
  EXPECT_EQ(names(), QStringList{"Unnamed Test"});
  EXPECT_FALSE(provider_->loading());
}

TEST_F(GtReviewProviderTest, SignedOutDoesNothingAndEachUserSeesOnlyTheirOwn) {
  GtReview r = gtReview("Mock", 200, 150, 20);
  r.dateTaken = Clock::instance().now();
  test::await(provider_->addGtReview(r));
  test::await(provider_->fetchGtReviews());
  EXPECT_TRUE(provider_->reviews().isEmpty());

  auth_->signIn(QStringLiteral("alice"));
  test::await(provider_->addGtReview(r));
  auth_->signIn(QStringLiteral("bob"));
  test::await(provider_->fetchGtReviews());
  // Bob's fetch clears out the review that Alice's add had put in this provider's list.
  EXPECT_TRUE(provider_->reviews().isEmpty());
  // A write the store refuses (its caller is not the account's user) reaches
  // the caller, and the list stays as it was.
  auth_->signIn(QStringLiteral("alice"));
  // The auth object says alice while the store client acts for bob, so the provider writes to
  // Alice's path as the wrong user.
  GtReviewProvider mismatched(&clientFor(QStringLiteral("bob")), auth_.get());
  EXPECT_EQ(test::errorCode(mismatched.addGtReview(r)), QStringLiteral("permission-denied"));
  EXPECT_TRUE(mismatched.reviews().isEmpty());
  test::await(provider_->fetchGtReviews());
  // The fetch as bob had emptied this list, so it is loaded again to get an id to delete. There is
  // one review and not two, because the add made while signed out stored nothing.
  ASSERT_EQ(provider_->reviews().size(), 1);
  EXPECT_EQ(test::errorCode(mismatched.deleteGtReview(provider_->reviews()[0].id)), QStringLiteral("permission-denied"));
}

}  // namespace
