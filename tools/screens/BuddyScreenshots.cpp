// Renders every buddy screen and sheet offscreen into ORVANE_SCREENSHOT_DIR
// (run by tools/buddy-screenshots).
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "ShotFolder.h"
#include "buddy/BuddyFixture.h"
#include "app/MainWindow.h"
#include "buddy/ui/BuddyAnalyticsScreen.h"
#include "buddy/ui/BuddyChallengesScreen.h"
#include "buddy/ui/BuddyChatScreen.h"
#include "buddy/ui/BuddyPanel.h"
#include "buddy/ui/BuddyRequestViews.h"
#include "buddy/ui/BuddyScreens.h"
#include "buddy/ui/BuddyUi.h"
#include "buddy/ui/StudyBuddyScreen.h"
#include "common/ui/AppTheme.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Overlay.h"
#include "progression/ui/MascotAssets.h"
#include "studylog/ui/ReportWidgets.h"
#include "common/ui/ThemeProvider.h"

namespace orv::test {
namespace {

// Puts the buddy screens one after another into a MainWindow and writes a picture of each. The
// signed-in user acts through partner(), while the other users write to the store through peer(),
// so the screens show data that arrived from another client. root() clears open sheets and swaps
// the screen; save() lets it settle and grabs the window. The steps of a test depend on their
// order, since later pictures use the records and open sheets of earlier ones.
class BuddyShots : public BuddyTest {
 protected:
  void SetUp() override {
    out_ = shots::folder();
    if (out_.isEmpty()) return;
    BuddyTest::SetUp();
    ensureImageResources();
    // Built on prefs_ from the base fixture, so it comes after BuddyTest::SetUp() and is dropped
    // before BuddyTest::TearDown().
    theme_ = std::make_unique<ThemeProvider>(*prefs_);
    ui::applyAppTheme(theme_->selectedStyle(), theme_->currentAccent());
    window_ = std::make_unique<MainWindow>();
    window_->resize(900, 800);
    window_->show();
  }
  void TearDown() override {
    if (out_.isEmpty()) return;
    window_.reset();
    theme_.reset();
    BuddyTest::TearDown();
  }
  // Keeps handling events for at least the given time, so that timers, store updates and
  // animations go on while it waits.
  void settle(int ms = 400) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) processEvents();
  }
  void save(const QString& name) {
    settle();
    // The assert leaves save() only, so one failed picture does not stop the later ones.
    ASSERT_TRUE(shots::save(window_.get(), out_, name));
  }
  // Closes the layers still open over the old view, gives them 200 ms to go, then installs the new
  // view. Without this a sheet from the last picture would lie over the next screen.
  QWidget* root(QWidget* view) {
    if (auto* host = ui::OverlayHost::find(window_.get()))
      for (ui::ModalLayer* layer : host->layers()) layer->close();
    settle(200);
    window_->setRootView(view);
    processEvents();
    return view;
  }
  // A blank page for sheets to open over. It goes through root(), so each call also closes
  // whatever sheet is still open.
  QWidget* page() {
    auto* p = new ui::GradientPage;
    root(p);
    return p;
  }
  // Ann paired with Bobby, who studies now; a few messages and two challenges.
  void pairedScene() {
    signInWithDoc("ann", {{"maxPartnerChatsPerDay", 10}});
    pairWith("ann", "bob", "Bobby");
    // Bob's own client writes his running timer: 5230 s is 1 h 27 min 10 s in total, 1800 s is a
    // session of 30 min. lastUpdated lies 20 s back on the fixture clock, recent enough for the
    // online check below to pass.
    await(peer("bob").setMerge(
        "users/bob", {{"partnerStatus", cloud::Map{{"isRunning", true}, {"totalSeconds", 5230}, {"sessionSeconds", 1800},
                                                   {"orvy", "assets/images/orvy_free.png"},
                                                   {"lastUpdated", clock_->nowMs() - 20'000}}}}));
    // The write comes from another client, so the test waits until Ann's side has seen it before
    // it goes on.
    ASSERT_TRUE(waitUntil([&] { return partner().isBuddyOnline(); }));
  }
  QString out_;
  std::unique_ptr<ThemeProvider> theme_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(BuddyShots, StudyBuddyPageStates) {
  // Starts with the feature turned off for the first picture; it is turned on only after that.
  signInWithDoc("ann", {{"studyPartnerEnabled", false}});
  auto* screen = new StudyBuddyScreen(partner());
  root(screen);
  save("buddy-1-off");
  await(partner().setStudyPartnerEnabled(true));
  // Both names begin with "An" and both users have the feature on, so that the search for "an"
  // below has two people to find.
  await(peer("u1").setMerge("users/u1", {{"username", "Annabel"}, {"studyPartnerEnabled", true}}));
  await(peer("u2").setMerge("users/u2", {{"username", "Andy"}, {"studyPartnerEnabled", true}}));
  ASSERT_TRUE(waitUntil([&] { return screen->state() == StudyBuddyScreen::State::Unpaired; }));
  save("buddy-2-find-empty");
  window_->findChild<QLineEdit*>("buddySearchField")->setText("an");
  // With the 400 ms inside save(), the search has a full second between typing and the picture.
  settle(600);
  save("buddy-3-find-results");
  // The markup in the sender's name makes the picture show whether names are drawn as typed or as
  // rich text.
  await(peer("cat").add("studyPartnerRequests", {{"senderId", "cat"}, {"senderName", "Cat <b>bold</b>"},
                                                  {"recipientId", "ann"}, {"status", "pending"},
                                                  {"answers", cloud::Array{cloud::Map{{"question", "Your exam?"}, {"answer", "NEET UG"}},
                                                                           cloud::Map{{"question", "Hours a day?"}, {"answer", "6"}}}}}));
  ASSERT_TRUE(waitUntil([&] { return partner().pendingBuddyRequestCount() == 1; }));
  save("buddy-4-requests-badge");
  screen->openRequestsSheet();
  settle();
  if (auto* card = window_->findChild<IncomingRequestCard*>()) {
    QWidget* header = card->findChild<QWidget*>("requestHeader");
    // A click on the middle of the header opens the card, so that the sheet's picture shows the
    // answers too.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
  }
  save("buddy-5-requests-sheet");
  // Closes the sheet by way of a widget inside it, as the test holds no pointer to the layer
  // itself.
  ui::closeEnclosingLayer(window_->findChild<QWidget*>("buddyRequestsPanel"));
  settle();
  root(new BuddyQuestionsEditor(partner(), buddyui::kDefaultAccent));
  save("buddy-6-questions-editor");
  auto* form = new BuddyRequestForm({"Which exam are you preparing for?", "How many hours a day?"}, buddyui::kDefaultAccent);
  ui::LayerOptions options;
  options.maxHeightFraction = 0.85;
  // page() runs before the sheet opens, so the questions editor is already replaced when the form
  // slides in.
  ui::showBottomSheet(page(), form, options);
  save("buddy-7-request-form");
}

TEST_F(BuddyShots, PairedScreensAndSheets) {
  pairedScene();
  // The chat's document id joins the two uids, ann first; Bob has to write to this same path for
  // Ann's chat to show his messages.
  await(peer("bob").add("studyPartnerChats/ann_bob/messages",
                        {{"senderId", "bob"}, {"text", "Ready for the mock test tonight?"},
                         {"timestamp", cloud::Value::serverTimestamp()}, {"type", "chat"}}));
  // The fixture clock moves 20 s between messages, three times in all, so that times taken from it
  // differ.
  clock_->advance(20'000);
  await(partner().sendBuddyChatMessage("Yes! 8 pm?"));
  clock_->advance(20'000);
  // A nudge has no text; its type alone tells the chat what to draw.
  await(peer("bob").add("studyPartnerChats/ann_bob/messages",
                        {{"senderId", "bob"}, {"text", ""}, {"timestamp", cloud::Value::serverTimestamp()}, {"type", "nudge"}}));
  clock_->advance(20'000);
  await(peer("bob").add("studyPartnerChats/ann_bob/messages",
                        {{"senderId", "bob"}, {"text", "Shared a flashcard deck."}, {"timestamp", cloud::Value::serverTimestamp()},
                         {"type", "shared_deck"}, {"deckId", "d1"}, {"deckName", "Cardiology"}}));
  // One challenge is for today with a time of 18:30, the other repeats every day without a time,
  // so that the pictures show both forms.
  await(partner().createBuddyChallenge("mcqs", 50, "today", std::nullopt, QTime(18, 30)));
  await(partner().createBuddyChallenge("study", 2, "everyday", std::nullopt, std::nullopt));
  root(new StudyBuddyScreen(partner()));
  save("buddy-8-paired-card");
  auto* p = page();
  // The panel is a child of the page and is deleted with it. At (560, 600) in the 900 by 800
  // window it has 340 by 200 px to its right and below.
  auto* panel = new BuddyPanel(partner(), buddyui::kDefaultAccent, p);
  panel->move(560, 600);
  panel->show();
  save("buddy-9-timer-panel");
  panel->openActions();
  save("buddy-10-actions-sheet");
  ui::closeEnclosingLayer(window_->findChild<QWidget*>("buddyActionsSheet"));
  settle();
  openBuddyChat(partner(), page(), buddyui::kDefaultAccent, {});
  save("buddy-11-chat");
  if (auto* chat = window_->findChild<BuddyChatScreen*>()) {
    chat->findChild<ui::GlyphButton*>("chatSettingsToggle")->click();
    save("buddy-12-chat-settings");
  }
  // The new page also closes the chat and its settings, so the challenges open over an empty
  // background.
  openBuddyChallenges(partner(), page(), buddyui::kDefaultAccent);
  save("buddy-13-challenges");
  if (auto* sheet = window_->findChild<BuddyChallengesScreen*>()) {
    sheet->setTab(1);
    sheet->selectKind("km");
    save("buddy-14-challenge-create");
  }
  // Taken from the fixture clock, not the system date, so that the records below fall on the day
  // the app regards as today.
  const QString today = clock_->today().toString("yyyy-MM-dd");
  // 0xFF4CAF50 is 4283215696, above the largest 32-bit int (2147483647); the cast keeps it
  // positive as a 64-bit value.
  await(peer("bob").set("users/bob/subjects/bio", {{"name", "Biology"}, {"colorValue", qint64(0xFF4CAF50)}}));
  // 4200 s of the day's 5230 s belong to Biology, which leaves 1030 s without a subject.
  await(peer("bob").set("users/bob/subjectStats/s1", {{"subjectId", "bio"}, {"dateStr", today}, {"seconds", 4200}}));
  await(peer("bob").set("users/bob/dailyStats/" + today, {{"totalSeconds", 5230}}));
  auto* analytics = new BuddyAnalyticsScreen(partner(), "bob", "Bobby");
  root(analytics);
  // The stats load asynchronously; a picture taken earlier could show the loading state.
  ASSERT_TRUE(waitUntil([&] { return !analytics->loading(); }));
  save("buddy-15-analytics");
  analytics->setCompare(false);
  save("buddy-16-analytics-alone");
}

}  // namespace
}  // namespace orv::test
