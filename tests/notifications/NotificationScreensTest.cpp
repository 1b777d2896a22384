// Screens of the break log and the inbox, driven through their widgets. With
// ORVANE_SCREENSHOT_DIR set, the tests also save what they show as PNGs.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ui/Capture.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "notifications/FakeNotifier.h"
#include "notifications/Inbox.h"
#include "notifications/MemoryStore.h"
#include "notifications/ui/NotificationBanner.h"
#include "notifications/ui/NotificationBell.h"
#include "notifications/ui/NotificationInboxScreen.h"
#include "platform/cloud/Value.h"
#include "studylog/BreaksProvider.h"
#include "support/FakeAuth.h"
#include "support/TestSupport.h"
#include "support/UiProbe.h"
#include "timer/ui/BreakLogDialog.h"

namespace orv::test {
namespace {

using cloud::Map;
using cloud::Timestamp;

// Hosts the screens in a bare window that holds just a navigator and an empty home page, with data
// from an in-memory store and a settable account.
class ScreensTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 640);
    QPalette pal = window_->palette();
    pal.setColor(QPalette::Window, QColor(0x10101C));
    window_->setPalette(pal);
    window_->setAutoFillBackground(true);
    // The window owns the navigator and, through it, the home page; both raw pointers are dead
    // once window_ is reset.
    nav_ = new Navigator(window_.get());
    nav_->setGeometry(window_->rect());
    home_ = new QWidget;
    nav_->setRoot(home_, QStringLiteral("home"));
    window_->show();
    processEvents();
  }
  void TearDown() override {
    // The provider was given the base fixture's preferences, so it has to go before the base takes
    // them down.
    breaks_.reset();
    window_.reset();
    ProfileTest::TearDown();
  }
  BreaksProvider& breaks() {
    // Built on first use, so a test can prepare the account and the store beforehand, and tests
    // without breaks never start it.
    if (!breaks_) breaks_ = std::make_unique<BreaksProvider>(*prefs_, &store_, &auth_);
    return *breaks_;
  }
  void settle() {
    nav_->finishTransitionsForTests();
    // The condition is never true, so this simply keeps events running for the full 250 ms.
    waitUntil([] { return false; }, 250);  // layer animations
    processEvents();
  }
  void screenshot(const char* name) {
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    // Returns before settling in a normal run, so a test must not rely on a screenshot call to
    // finish its animations.
    if (dir.isEmpty()) return;
    settle();
    ui::saveWidgetPng(window_.get(), dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }
  template <typename T>
  T* find(const QString& name) const {
    return test::findNamed<T>(window_.get(), name);
  }
  QStringList chipTexts(BreakLogDialog* d) const {
    QStringList out;
    // Marks selected chips with a star, so one list comparison checks texts, order and selection:
    // "Others*" is a selected chip.
    for (auto* b : d->findChildren<QAbstractButton*>("tagChip")) out << b->text() + (b->isChecked() ? "*" : "");
    return out;
  }

  MemoryStore store_;
  FakeAuth auth_;
  std::unique_ptr<QWidget> window_;
  Navigator* nav_ = nullptr;
  QWidget* home_ = nullptr;
  std::unique_ptr<BreaksProvider> breaks_;
};

TEST_F(ScreensTest, BreakDialogLogsTheGapWithTheChosenTag) {
  // Rounds down to whole minutes: 119 seconds give 1, and 10799, one second short of three hours,
  // give 179.
  EXPECT_EQ(BreakLogDialog::intervalText(119), QStringLiteral("Time interval: 1 minutes"));
  EXPECT_EQ(BreakLogDialog::intervalText(10799), QStringLiteral("Time interval: 179 minutes"));

  // "Rest" is also one of the built-in tags, so this makes two chips with the same text.
  QCoro::waitFor(breaks().addCustomTag("Rest"));
  QCoro::waitFor(breaks().addCustomTag("Walk"));
  QString day = "2026-03-09";
  // Passes the day as a function, not a value, which lets the test change it while the dialog is
  // open.
  auto* dialog = showBreakLogDialog(home_, breaks(), 1500, [&] { return day; });
  ASSERT_NE(dialog, nullptr);
  // The built-in tags come first with "Others" preselected, followed by the custom ones in the
  // order they were added.
  EXPECT_EQ(chipTexts(dialog),
            (QStringList{"Meals", "Snack", "Bathroom", "Rest", "Game", "Others*", "Rest", "Walk"}));
  // The same text twice: both chips are drawn selected.
  dialog->selectTag("Rest");
  processEvents();
  EXPECT_EQ(chipTexts(dialog).filter("*"), (QStringList{"Rest*", "Rest*"}));
  screenshot("break-dialog");

  // Neither a click outside nor Esc closes it.
  QTest::keyClick(ui::OverlayHost::of(home_)->topLayer(), Qt::Key_Escape);
  nav_->back();
  // The dialog's survival is proved further down, where its save button still works; here it
  // matters that neither attempt logged a break.
  EXPECT_TRUE(breaks().breaks().empty());

  day = "2026-03-10";  // the day is read when the break is logged
  dialog->findChild<QPushButton*>("save")->click();
  processEvents();
  ASSERT_EQ(breaks().breaks().size(), 1u);
  EXPECT_EQ(breaks().breaks()[0].tag, QStringLiteral("Rest"));
  EXPECT_EQ(breaks().breaks()[0].dateStr, QStringLiteral("2026-03-10"));
  EXPECT_EQ(breaks().breaks()[0].durationSeconds, 1500);

  // Save untouched and "No Tag" both log "Others".
  for (const char* action : {"save", "noTag"}) {
    auto* d = showBreakLogDialog(home_, breaks(), 300, [] { return QStringLiteral("2026-03-10"); });
    d->findChild<QPushButton*>(action)->click();
    processEvents();
    // New breaks go to the end of the list, so back() is the one just logged.
    EXPECT_EQ(breaks().breaks().back().tag, QStringLiteral("Others")) << action;
  }
  // One break from the first dialog and one from each of the two actions.
  EXPECT_EQ(breaks().breaks().size(), 3u);
}

TEST_F(ScreensTest, TagEditorAddsTrimmedTagsAndTheDialogFollows) {
  auto* dialog = showBreakLogDialog(home_, breaks(), 600, [] { return QStringLiteral("2026-03-10"); });
  dialog->openTagEditor();
  processEvents();
  auto* editor = find<BreakTagEditor>("BreakTagEditor");
  ASSERT_NE(editor, nullptr);
  // Only spaces: trimming leaves nothing, so no tag may be added. The exact list compared below
  // would show an empty one.
  editor->field()->setText("   ");
  editor->addFromField();
  editor->field()->setText("  Stretch  ");
  editor->addFromField();
  processEvents();
  EXPECT_EQ(breaks().customTags(), QStringList{"Stretch"});
  EXPECT_TRUE(editor->field()->text().isEmpty());
  // The dialog under the editor was never reopened, so its chips must follow the provider while it
  // is open.
  EXPECT_TRUE(chipTexts(dialog).contains("Stretch"));
  editor->field()->setText("Nap");
  editor->addFromField();
  processEvents();
  screenshot("break-tag-editor");

  // A tag removed while selected stays selected and is what Save logs.
  dialog->selectTag("Stretch");
  QCoro::waitFor(breaks().removeCustomTag("Stretch"));
  processEvents();
  // The chip is gone but the dialog still remembers the choice, which the save below has to log.
  EXPECT_FALSE(chipTexts(dialog).contains("Stretch"));
  ui::closeEnclosingLayer(editor);
  dialog->findChild<QPushButton*>("save")->click();
  processEvents();
  EXPECT_EQ(breaks().breaks().back().tag, QStringLiteral("Stretch"));
}

TEST_F(ScreensTest, InboxListsRowsAndOpensTicketThreads) {
  auth_.signIn("u1");
  // The entries are dated a minute, an hour and a day before now, so a visit made now is later
  // than all of them and clears the dot.
  const qint64 now = clock_->nowMs();
  store_.put("announcements/a1", Map{{"title", "New season starts Monday"},
                                     {"body", "Tiers reset and the Hall of Fame opens again."},
                                     {"createdAt", Timestamp::fromMs(now - 3600'000)}});
  store_.put("users/u1/inbox/r1", Map{{"title", "Reply to your ticket"},
                                      {"body", "<b>We fixed the sync issue.</b>"},
                                      {"createdAt", Timestamp::fromMs(now - 60'000)},
                                      {"ticketId", "T42"}});
  store_.put("announcements/a0", Map{{"body", "Maintenance tonight."}, {"createdAt", Timestamp::fromMs(now - 86400'000)}});

  auto* bell = new NotificationBell(&store_, &auth_, home_);
  EXPECT_TRUE(bell->showsDot());
  bell->click();
  settle();
  ASSERT_EQ(nav_->topName(), QStringLiteral("NotificationInboxScreen"));
  // Opening the inbox is itself the visit: the click both pushes the screen and stores the time,
  // with no further action on the screen.
  EXPECT_TRUE(store_.data("users/u1").value("lastSeenNotifAt").isTimestamp());
  EXPECT_FALSE(bell->showsDot());

  auto* screen = nav_->top();
  // Collects just the labels a user could see, so text in hidden widgets cannot satisfy the checks
  // below.
  QStringList texts;
  for (auto* l : screen->findChildren<QLabel*>())
    if (l->isVisibleTo(screen) && !l->text().isEmpty()) texts << l->text();
  EXPECT_TRUE(texts.contains("<b>We fixed the sync issue.</b>"));  // shown as it stands
  EXPECT_TRUE(texts.contains("Announcement"));
  EXPECT_TRUE(texts.contains(NotificationInboxScreen::formatCreated(now - 60'000)));
  // Built from local time because the text is shown in local time; a fixed UTC value would make
  // the result depend on the machine's time zone. 21:05 turns into "9:05 PM".
  EXPECT_EQ(NotificationInboxScreen::formatCreated(localTime(2026, 3, 10, 21, 5).toMSecsSinceEpoch()),
            QStringLiteral("Mar 10, 9:05 PM"));
  screenshot("inbox");

  // The reply belongs to a ticket: a tap opens its conversation.
  QFrame* replyRow = nullptr;
  // Finds the row by the title inside it instead of by position, so the test does not depend on
  // the order of the rows.
  for (auto* f : screen->findChildren<QFrame*>("inboxRow"))
    for (auto* l : f->findChildren<QLabel*>())
      if (l->text() == "Reply to your ticket") replyRow = f;
  ASSERT_NE(replyRow, nullptr);
  QTest::mouseClick(replyRow, Qt::LeftButton);
  settle();
  EXPECT_EQ(nav_->topName(), QStringLiteral("SupportTicketThreadScreen"));
}

TEST_F(ScreensTest, EmptyInboxAndBanner) {
  // Nobody is signed in and the store is empty, so neither kind of entry has anything to list.
  nav_->push(new NotificationInboxScreen(&store_, &auth_), "NotificationInboxScreen");
  settle();
  bool emptyShown = false;
  // Looks at visibility as well as text, since the label could exist but be hidden.
  for (auto* l : nav_->top()->findChildren<QLabel*>())
    emptyShown |= l->text() == "No notifications yet." && l->isVisibleTo(nav_->top());
  EXPECT_TRUE(emptyShown);
  screenshot("inbox-empty");

  FakeNotifier notifier;
  auto* banner = NotificationBanner::attach(window_.get(), notifier);
  // Emits the signal directly, without going through show(), so what is tested is the banner's own
  // reaction to the request.
  Q_EMIT notifier.bannerRequested(1003, "⏱ Break over — back to it!", "Your break has ended. Start the next focus block.",
                                  "pomodoro_alerts");
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->title(), QStringLiteral("⏱ Break over — back to it!"));
  screenshot("banner");
  // The banner's time runs on the test clock, so advancing by exactly its display time hides it
  // without a real wait.
  clock_->advance(NotificationBanner::kShowMs);
  EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace orv::test
