// Captures of the admin panel's four tabs, the ban dialog, Help & Support and
// a ticket conversation into ORVANE_SCREENSHOT_DIR (run by
// tools/admin-screenshots).
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ShotFolder.h"
#include "common/Clock.h"
#include "admin/AdminFixture.h"
#include "admin/ui/AdminPanelScreen.h"
#include "admin/ui/HelpSupportScreen.h"
#include "admin/ui/SupportTicketThreadScreen.h"
#include "common/ui/TabBar.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomReports.h"

using namespace orv;
using orv::test::await;
using orv::test::processEvents;
using orv::test::waitUntil;

namespace {

// Fills the in-memory admin backend with reports and tickets, opens the screens on it and saves a
// PNG of each state. The test acts first as ordinary users, who create the data, and then as an
// admin, who answers a ticket and opens the panel. Each capture goes through save(), which lets
// the window settle before grabbing it. The order matters, since later screens show what earlier
// steps stored.
class AdminScreenshots : public shots::ShotFixture<orv::test::AdminFixture> {
 protected:
  void save(const QString& name) {
    processEvents(10);
    QTest::qWait(400);  // let transitions and spinners settle
    ASSERT_TRUE(window_->grab().save(out_ + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
};

TEST_F(AdminScreenshots, PanelTabsHelpAndThread) {
  const auth::AuthUser cal = user(QStringLiteral("cal"));
  const auth::AuthUser dan = user(QStringLiteral("dan"));
  await(reportUser(store(), Clock::instance(), dan.uid, QStringLiteral("ROOM01"), cal.uid, QStringLiteral("cal"), QStringLiteral("Posting links in chat")));
  const auth::AuthUser bea = user(QStringLiteral("bea"));
  await(reportUser(store(), Clock::instance(), bea.uid, QStringLiteral("ROOM01"), cal.uid, QStringLiteral("cal"), QString()));
  await(reportUser(store(), Clock::instance(), bea.uid, QStringLiteral("ROOM02"), dan.uid, QStringLiteral("dan"), QStringLiteral("Rude to other members")));
  // The id is kept because both the admin's reply and the thread screen at the end need it.
  const QString ticket =
      await(deps().support().submitSupportTicket(QStringLiteral("The timer stopped counting after I locked the screen."), QStringLiteral("bug")));
  await(deps().support().submitSupportTicket(QStringLiteral("Could the planner show exams in the calendar?"), QStringLiteral("feedback")));

  // An empty page goes in first, so that popToRoot() can later leave the help screen.
  show(new QWidget);
  auto* help = new HelpSupportScreen(deps(), QStringLiteral("bug"));
  show(help);
  help->findChild<QPlainTextEdit*>(QStringLiteral("helpMessageField"))->setPlainText(QStringLiteral("The streak reset although I studied yesterday."));
  save(QStringLiteral("help-support"));
  window_->navigator()->popToRoot();
  flushDeletes();

  admin(QStringLiteral("ann"));
  await(store().set(QStringLiteral("config/app"), cloud::Map{{QStringLiteral("minLeaderboardVersion"), QStringLiteral("1.0.9")}}));
  // Moving the clock on by a minute puts the reply later than the ticket.
  clock_->setNow(clock_->nowMs() + 60000);
  await(functions_->call(QStringLiteral("adminReplyTicket"), {{QStringLiteral("ticketId"), ticket}, {QStringLiteral("text"), QStringLiteral("Thanks! Which version are you on?")}}));
  auto* panel = new AdminPanelScreen(deps());
  show(panel);
  // tabs() is null until the panel has built them, so the loop below must not start earlier.
  ASSERT_TRUE(waitUntil([&] { return panel->tabs(); }, 5000));
  // The names follow the tab order, as one index picks both the tab and its file name.
  const char* names[] = {"admin-reports", "admin-support", "admin-notify", "admin-tools"};
  for (int i = 0; i < 4; ++i) {
    panel->tabs()->tabBar()->setCurrentIndex(i);
    // The condition never holds, so this is a plain pause of 300 ms after the tab change; its
    // result is ignored.
    waitUntil([] { return false; }, 300);
    save(QLatin1String(names[i]));
  }
  panel->tabs()->tabBar()->setCurrentIndex(0);
  waitUntil([] { return false; }, 300);
  find<ui::FlatButton>(QStringLiteral("banUserButton"))->click();
  processEvents();
  find<QCheckBox>(QStringLiteral("banPermanentSwitch"))->click();
  // The days field gets text that is not a number before the button is pressed, and the capture
  // shows the dialog as that press leaves it.
  find<QLineEdit>(QStringLiteral("banDaysField"))->setText(QStringLiteral("two"));
  find<ui::FlatButton>(QStringLiteral("banButton"))->click();
  save(QStringLiteral("admin-ban-dialog"));
  topLayer()->close();
  flushDeletes();

  auto* thread = new SupportTicketThreadScreen(deps(), ticket, QStringLiteral("BUG"), true);
  show(thread);
  // Two rows are expected, the user's message and the admin's reply. The result is not checked, so
  // a timeout still leads to a capture.
  waitUntil([&] { return thread->findChildren<QWidget*>(QStringLiteral("threadRow")).size() == 2; });
  save(QStringLiteral("ticket-thread-admin"));
}

}  // namespace
