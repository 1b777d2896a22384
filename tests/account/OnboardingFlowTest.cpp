// The onboarding's state: the live username check, the steps, and the save.
#include "account/AccountFakes.h"
#include "account/OnboardingFlow.h"
#include "account/Usernames.h"
#include "progression/MascotPack.h"
#include "support/CloudFixture.h"

using namespace orv;
using test::await;

namespace {

// Keeps a record of what the flow asks and shows: names sent to the availability query and snack
// texts. The fake clock drives the typing delay, so nothing waits in real time.
class OnboardingFlowTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn("u1");
    // Set directly, without a signal, and the service has no store linked here. The store is
    // signed in separately above, and both must name u1 for the save to write its own document.
    service_.user = auth::AuthUser{QStringLiteral("u1"), QStringLiteral("u1@example.org")};
    // Records the name before passing it to the real lookup, so tests can count queries while
    // still getting true answers from the store.
    flow_ = std::make_unique<OnboardingFlow>(&service_, &store(), [this](QString name) -> QCoro::Task<bool> {
      queries_ << name;
      co_return co_await isUsernameAvailable(name, &store());
    });
    QObject::connect(flow_.get(), &OnboardingFlow::snackRequested, [this](const QString& t) { snacks_ << t; });
  }
  void TearDown() override {
    // The flow's query function captures the fixture and uses its store, so the flow has to go
    // first.
    flow_.reset();
    CloudFixture::TearDown();
  }
  // Types text and lets the delayed check run.
  void typeAndWait(const QString& text) {
    flow_->checkUsernameInput(text);
    // Advances by exactly the delay, which makes the check due; processing events then lets it run
    // and deliver its answer.
    clock_->advance(OnboardingFlow::kUsernameCheckDelayMs);
    test::processEvents();
  }
  // Takes the name as user u2 through a second client, so that it belongs to somebody else when u1
  // asks for it.
  void reserveForOther(const QString& name) {
    auto& other = secondClient("u2");
    ASSERT_EQ(await(changeUsername("u2", "", name, 0, std::nullopt, &other)), std::nullopt);
  }
  // Leaves the flow on the last step with a free name, the headphone_girl pack and a category
  // chosen, ready to save.
  void chooseAll() {
    typeAndWait("Ada_L");
    flow_->advanceStep();
    flow_->selectStarterPack(starterPacks()[1]);
    flow_->advanceStep();
    flow_->selectCategory("NEET UG aspirant");
  }
  QStringList eventNames() const {
    QStringList out;
    for (const auto& e : sink_->recentEvents()) out << e.name;
    return out;
  }
  test::ScriptedAuthService service_;
  std::unique_ptr<OnboardingFlow> flow_;
  QStringList queries_;
  QStringList snacks_;
};

// Names that break a local rule get their answer without a query. An empty or too short text
// leaves availability unset, as the user may still be typing, while a wrong character or excess
// length sets it to false.
TEST_F(OnboardingFlowTest, UsernameStatusLines) {
  struct Case {
    QString text;
    QString status;
    std::optional<bool> available;
  };
  // The third text has 31 characters, so it breaks both the length and the character rule and
  // shows which is reported. The fourth has 25, one above the limit.
  const Case cases[] = {
      {"", "", std::nullopt},
      {"ab", "Min 3 characters", std::nullopt},
      {QString(30, QLatin1Char('a')) + "!", "Only letters, numbers, _ and . allowed", false},  // pattern first
      {QString(25, QLatin1Char('a')), "Max 24 characters", false},
  };
  for (const Case& c : cases) {
    typeAndWait(c.text);
    EXPECT_EQ(flow_->usernameStatus(), c.status) << c.text.toStdString();
    EXPECT_EQ(flow_->usernameAvailable(), c.available) << c.text.toStdString();
    EXPECT_FALSE(flow_->isCheckingUsername());
    EXPECT_FALSE(flow_->canContinue());
  }
  EXPECT_TRUE(queries_.isEmpty()) << "no query for a refused name";
}

TEST_F(OnboardingFlowTest, OneQueryAfterTypingStopsAndTakenNamesKeepTheirLetters) {
  reserveForOther("grace");
  for (const char* t : {"Gr", "Gra", "Grac", "GrAce"}) {
    // The keystrokes come 100 ms apart, less than the delay, and each one starts the wait again.
    // The three shorter texts are therefore never queried.
    flow_->checkUsernameInput(QString::fromLatin1(t));
    clock_->advance(100);
  }
  EXPECT_TRUE(flow_->isCheckingUsername());
  EXPECT_EQ(flow_->usernameStatus(), QStringLiteral("Checking..."));
  clock_->advance(OnboardingFlow::kUsernameCheckDelayMs);
  test::processEvents();
  EXPECT_EQ(queries_, QStringList{"GrAce"});
  // The other user reserved grace in lower case, so GrAce is found taken whatever its letters,
  // while the status line repeats the name as typed.
  EXPECT_EQ(flow_->usernameAvailable(), false);
  EXPECT_EQ(flow_->usernameStatus(), QStringLiteral("@GrAce is already taken"));

  typeAndWait("Ada");
  EXPECT_EQ(flow_->usernameStatus(), QStringLiteral("@Ada is available!"));
  EXPECT_TRUE(flow_->canContinue());
  // A new name keeps the last answer until its own check answers.
  flow_->checkUsernameInput("Adam");
  EXPECT_TRUE(flow_->canContinue());
  EXPECT_TRUE(flow_->isCheckingUsername());
}

TEST_F(OnboardingFlowTest, StepsAndTheirEvents) {
  typeAndWait("Ada_L");
  flow_->advanceStep();
  EXPECT_EQ(flow_->step(), 1);
  EXPECT_EQ(flow_->stepLabel(), QStringLiteral("Step 2 of 3"));
  EXPECT_FALSE(flow_->canContinue()) << "no pack chosen yet";
  flow_->selectStarterPack(starterPacks()[0]);
  EXPECT_EQ(flow_->selectedOrvyImage(), QStringLiteral("assets/images/orvies/headphone_boy/normal.png"));
  // The headphone_boy pack has no studying pose, so the list offers the poses the pack really has.
  EXPECT_EQ(flow_->selectedPoses().size(), 6);
  EXPECT_FALSE(flow_->selectedPoses().contains("studying"));
  flow_->advanceStep();
  EXPECT_EQ(flow_->continueLabel(), QStringLiteral("Let's Study! →"));
  EXPECT_FALSE(flow_->canContinue());
  flow_->selectCategory("GATE");
  // Going back changes the step alone; the pack and the category stay chosen, so the user need not
  // pick them again.
  flow_->goBackStep();
  EXPECT_EQ(flow_->step(), 1);
  EXPECT_EQ(flow_->selectedPackId(), QStringLiteral("headphone_boy"));
  EXPECT_EQ(flow_->selectedCategory(), QStringLiteral("GATE"));

  QList<QPair<QString, QVariant>> steps;
  // Reads the parameters by position, the step number first and its name second, and swaps them
  // into name and number pairs. A change in the order of the logged parameters would break this.
  for (const auto& e : sink_->recentEvents())
    if (e.name == "onboarding_step") steps << qMakePair(e.params.value(1).second.toString(), e.params.value(0).second);
  ASSERT_EQ(steps.size(), 2) << "nothing logged for going back";
  EXPECT_EQ(steps[0], qMakePair(QStringLiteral("orvy"), QVariant(1)));
  EXPECT_EQ(steps[1], qMakePair(QStringLiteral("category"), QVariant(2)));
  EXPECT_EQ(studyCategories().size(), 12u);
}

// One save writes the username with its reservation and then the profile fields. The display name
// starts out equal to the username, and the pack is stored as an id, an image and a pose map.
TEST_F(OnboardingFlowTest, SaveSetsTheUsernameThenTheProfile) {
  chooseAll();
  await(flow_->saveOnboarding());
  const auto doc = await(store().getDocument("users/u1"));
  EXPECT_EQ(doc.get("username").toString(), QStringLiteral("Ada_L"));
  EXPECT_EQ(doc.get("displayName").toString(), QStringLiteral("Ada_L"));
  EXPECT_EQ(doc.get("orvyPackId").toString(), QStringLiteral("headphone_girl"));
  EXPECT_EQ(doc.get("orvy").toString(), QStringLiteral("assets/images/orvies/headphone_girl/normal.png"));
  EXPECT_EQ(doc.get("orvyPoses.studying").toString(), QStringLiteral("assets/images/orvies/headphone_girl/studying.png"));
  EXPECT_EQ(doc.get("category").toString(), QStringLiteral("NEET UG aspirant"));
  EXPECT_TRUE(doc.get("onboardingComplete").toBool());
  // The reservation key is the lower-case form, while the user's document keeps Ada_L as typed.
  EXPECT_EQ(await(store().getDocument("usernames/ada_l")).get("uid").toString(), QStringLiteral("u1"));
  EXPECT_TRUE(eventNames().contains("onboarding_complete"));
  EXPECT_EQ(sink_->userProperty("account_type"), QStringLiteral("NEET UG aspirant"));
  EXPECT_FALSE(flow_->isSaving());
  EXPECT_TRUE(snacks_.isEmpty());
}

TEST_F(OnboardingFlowTest, NameTakenBeforeTheSaveReturnsToTheFirstStep) {
  chooseAll();
  // The name was free when it was checked and is taken afterwards. ADA_l and Ada_L share the key
  // ada_l, so the save has to check again and refuse.
  reserveForOther("ADA_l");
  await(flow_->saveOnboarding());
  EXPECT_EQ(snacks_, QStringList{usernameRefusal::kTaken});
  EXPECT_EQ(flow_->step(), 0);
  EXPECT_FALSE(flow_->isSaving());
  EXPECT_EQ(flow_->selectedPackId(), QStringLiteral("headphone_girl"));
  EXPECT_EQ(flow_->selectedCategory(), QStringLiteral("NEET UG aspirant"));
  // The refusal comes before the profile write, so no half-finished document with a pack but no
  // username is left.
  EXPECT_FALSE(await(store().getDocument("users/u1")).exists);
  EXPECT_FALSE(eventNames().contains("onboarding_complete"));

  // Signed out at save time: only the busy state clears.
  snacks_.clear();
  service_.user.reset();
  // The refusal returned the flow to step 0, and the choices were kept, so two advances lead back
  // to the last step.
  flow_->advanceStep();
  flow_->advanceStep();
  await(flow_->saveOnboarding());
  EXPECT_FALSE(flow_->isSaving());
  EXPECT_TRUE(snacks_.isEmpty());
}

}  // namespace
