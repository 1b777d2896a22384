// Two app roots in one process, each on its own cloud store, account service
// and preference store, with no process-wide store or account installed: each
// root's gate, and the planner, grand-test page and support-ticket threads its
// pages open through their registration's links, use the services of their own
// registration.
#include <QDir>
#include <memory>

#include "admin/AdminRecords.h"
#include "admin/SupportService.h"
#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/MainWindow.h"
#include "common/ui/AppContext.h"
#include "planner/PlannerStore.h"
#include "planner/ui/GtReviewPage.h"
#include "planner/ui/PlannerScreen.h"
#include "platform/prefs/Preferences.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"
#include "support/TestSupport.h"
#include "timer/ui/TimerPage.h"

using namespace orv;
using orv::test::await;
using Branch = AppRoot::Branch;

namespace {

// One app: its own store file and cloud, preferences, account service,
// registration and window with the root view.
struct OneApp {
  OneApp(const QString& dir, Clock& clock)
      : storeFile(dir + QStringLiteral("/store/store.sqlite")),
        store((QDir().mkpath(dir + QStringLiteral("/store")), std::make_unique<cloud::EmbeddedDocumentStore>(storeFile, clock))),
        backEnd(test::BackEndStores::open(storeFile, clock)),
        prefs(std::make_unique<Preferences>(dir + QStringLiteral("/preferences.json"))),
        auth(std::make_unique<test::FakeAuth>(store.get())),
        context(std::make_unique<AppHolders>(AppServices{prefs.get(), store.get(), auth.get(), nullptr})) {}
  ~OneApp() {
    window.reset();
    context.reset();
  }
  AppRoot* show() {
    window = std::make_unique<MainWindow>();
    window->resize(1000, 760);
    root = new AppRoot(*context);
    window->setRootView(root);
    window->show();
    return root;
  }

  QString storeFile;
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  std::unique_ptr<cloud::EmbeddedDocumentStore> backEnd;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<test::FakeAuth> auth;
  std::unique_ptr<AppContext> context;
  std::unique_ptr<MainWindow> window;
  AppRoot* root = nullptr;
};

class TwoRootsTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // Nothing process-wide to fall back on: what a root reaches, its own registration gave it.
    cloud::DocumentStore::setInstance(nullptr);
    auth::AuthService::setInstance(nullptr);
    a_ = std::make_unique<OneApp>(path(QStringLiteral("a")), *clock_);
    b_ = std::make_unique<OneApp>(path(QStringLiteral("b")), *clock_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    ProfileTest::TearDown();
  }
  std::unique_ptr<OneApp> a_;
  std::unique_ptr<OneApp> b_;
};

const QString kAna = QStringLiteral("ana");

}  // namespace

TEST_F(TwoRootsTest, EachRootUsesItsOwnStoreAccountAndPreferences) {
  // The same user on two clouds that differ: named and reviewing grand tests on a, only named on b.
  await(a_->backEnd->set(QStringLiteral("users/ana"), {{"username", "ana_a"}, {"isGtReviewEnabled", true}}));
  await(b_->backEnd->set(QStringLiteral("users/ana"), {{"username", "ana_b"}, {"isGtReviewEnabled", false}}));
  AppRoot* rootA = a_->show();
  AppRoot* rootB = b_->show();
  EXPECT_EQ(rootA->branch(), Branch::SignIn);
  EXPECT_EQ(rootB->branch(), Branch::SignIn);

  // The gate follows each root's own account and reads the user document from its own store.
  a_->auth->signIn(kAna);
  EXPECT_TRUE(test::waitUntil([&] { return rootA->branch() == Branch::Home; }));
  EXPECT_EQ(rootB->branch(), Branch::SignIn) << "b's account is still signed out";
  b_->auth->signIn(kAna);
  EXPECT_TRUE(test::waitUntil([&] { return rootB->branch() == Branch::Home; }));
  EXPECT_NE(a_->context->roomsIfCreated(), nullptr);
  EXPECT_NE(a_->context->roomsIfCreated(), b_->context->roomsIfCreated());

  // The planner: bound to its root's account, writing to its root's store and preferences.
  std::unique_ptr<QWidget> plannerA(a_->context->timerPageHooks().createPlannerScreen());
  auto* planner = qobject_cast<PlannerScreen*>(plannerA.get());
  ASSERT_TRUE(planner);
  planner->store().start();
  ASSERT_TRUE(planner->store().owner());
  EXPECT_EQ(planner->store().owner()->uid, kAna);
  PlannerTask task;
  task.id = planner->store().newTaskId();
  task.title = QStringLiteral("Renal physiology");
  planner->store().appendTask(QStringLiteral("2026-03-10"), task);
  const QString todo = PlannerStore::todoPath(kAna, task.id);
  EXPECT_TRUE(test::waitUntil([&] { return await(a_->backEnd->getDocument(todo)).exists; }, 5000));
  EXPECT_FALSE(await(b_->backEnd->getDocument(todo)).exists);
  const QString localKey = PlannerStore::localKeyFor(a_->auth->currentUser());
  EXPECT_TRUE(a_->prefs->stringOr(localKey).contains(QStringLiteral("Renal physiology")));
  EXPECT_FALSE(b_->prefs->stringOr(localKey).contains(QStringLiteral("Renal physiology")));
  EXPECT_FALSE(prefs_->stringOr(localKey).contains(QStringLiteral("Renal physiology")));
  std::unique_ptr<QWidget> plannerB(b_->context->timerPageHooks().createPlannerScreen());
  auto* other = qobject_cast<PlannerScreen*>(plannerB.get());
  ASSERT_TRUE(other);
  other->store().start();
  test::processEvents(10);
  EXPECT_FALSE(other->store().anyTasks()) << "b's planner reads b's store and preferences";

  // The grand-test page reads the switch from its root's store.
  std::unique_ptr<QWidget> gtA(a_->context->gtReviewPage()());
  std::unique_ptr<QWidget> gtB(b_->context->gtReviewPage()());
  auto* pageA = qobject_cast<ui::GtReviewPage*>(gtA.get());
  auto* pageB = qobject_cast<ui::GtReviewPage*>(gtB.get());
  ASSERT_TRUE(pageA && pageB);
  EXPECT_TRUE(test::waitUntil([&] { return pageA->enabled() && pageB->enabled(); }, 5000));
  EXPECT_EQ(pageA->enabled(), std::optional<bool>(true));
  EXPECT_EQ(pageB->enabled(), std::optional<bool>(false));

  // A support ticket written on a's cloud shows in a's thread and not in b's.
  const QString ticket =
      await(SupportService(a_->store.get(), a_->auth.get()).submitSupportTicket(QStringLiteral("The timer froze"), QStringLiteral("crash")));
  std::unique_ptr<QWidget> threadA(a_->context->supportThreadScreen()(ticket, QStringLiteral("Crash"), false));
  std::unique_ptr<QWidget> threadB(b_->context->supportThreadScreen()(ticket, QStringLiteral("Crash"), false));
  auto* listA = threadA->findChild<AdminLiveList*>();
  auto* listB = threadB->findChild<AdminLiveList*>();
  ASSERT_TRUE(listA && listB);
  EXPECT_TRUE(test::waitUntil([&] { return !listA->pending() && !listB->pending(); }, 5000));
  ASSERT_EQ(listA->docs().size(), 1u);
  EXPECT_EQ(listA->docs()[0].get(QStringLiteral("text")).toString(), QStringLiteral("The timer froze"));
  EXPECT_TRUE(listB->docs().empty());

  // Signing out of one root leaves the other signed in.
  a_->auth->signOutNow();
  EXPECT_TRUE(test::waitUntil([&] { return rootA->branch() == Branch::SignIn; }));
  EXPECT_EQ(rootB->branch(), Branch::Home);
}
