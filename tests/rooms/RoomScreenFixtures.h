/*
 * Puts room screens and sheets into real MainWindow objects, finds widgets by object name, acts on
 * them and reads back what is displayed. Two fixtures take their windows from RoomWindowsFixture's
 * newWindow; the two over RoomsFixture keep their own in windows_ and seed a joined room in SetUp
 * before the test body runs. Changes made by one member or through asServer reach the others'
 * views later, so tests poll with waitUntil or run processEvents before they read. Windows must go
 * before the context and the base fixture's state, an order the TearDown overrides keep.
 */
#pragma once
// The fixtures of the rooms' screen tests, shared with the screenshot tool:
// the creation wizard, join screen and requests sheet (RoomScreensTest), the
// rooms tab (StudyRoomsScreenTest), the room's sheets over a room of three
// seeded members with two weeks of study (RoomSheetsTest), and the chat with
// its settings and challenges (RoomChatScreensTest).
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <memory>
#include <vector>

#include "app/AppHolders.h"
#include "app/MainWindow.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ShareSheet.h"
#include "common/ui/Widgets.h"
#include "platform/DeploymentSettings.h"
#include "rooms/RoomWindowsFixture.h"
#include "rooms/RoomsRig.h"
#include "rooms/ui/PublicRoomCard.h"
#include "rooms/ui/RoomChatView.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomRankingsSheet.h"
#include "rooms/ui/StudyRoomsScreen.h"
#include "support/UiProbe.h"

namespace orv::test {

class RoomScreensTest : public RoomWindowsFixture {
 protected:
  // A window of its own for a member, showing page on top of an empty root.
  MainWindow& windowWith(QWidget* page, const QString& name) {
    // The empty root stays underneath, so a page that pops itself leaves a valid window behind.
    MainWindow& window = newWindow(new QWidget);
    window.navigator()->push(page, name, Navigator::Transition::None);
    return window;
  }
  // Searches the descendants of the navigator's top page, so the same name can mean another widget
  // after a push or pop. Hidden widgets are found too, and the page itself is not, since findChild
  // looks below it. Null means no page or no match.
  template <class T = QWidget>
  static T* find(MainWindow& w, const QString& name) {
    QWidget* top = w.navigator()->top();
    return top ? top->findChild<T*>(name) : nullptr;
  }
  // The fatal assertions return from this helper alone; the calling test goes on after a failed
  // click.
  static void click(MainWindow& w, const QString& name) {
    QWidget* widget = find(w, name);
    ASSERT_TRUE(widget) << name.toStdString();
    if (auto* b = qobject_cast<ui::FlatButton*>(widget)) {
      b->click();
    } else if (auto* chip = qobject_cast<ui::RoomChip*>(widget)) {
      chip->click();
    } else {
      FAIL() << "not a button: " << name.toStdString();
    }
  }
  // Snacks belong to the window's overlay host, not to a page, so the text can still be read after
  // the page that raised it is gone. Empty means no host or no snack.
  static QString snack(MainWindow& w) {
    ui::OverlayHost* host = ui::OverlayHost::find(&w);
    return host && host->snack() ? host->snack()->text() : QString();
  }
  static bool waitForSnack(MainWindow& w, const QString& text) {
    return waitUntil([&] { return snack(w) == text; }, 5000);
  }
  // A press on a painted card (the door policy).
  static void pressCard(MainWindow& w, const QString& name) {
    QWidget* card = find(w, name);
    ASSERT_TRUE(card);
    // Only the release is sent, straight to the card at its local point (20, 20). The held-buttons
    // argument is NoButton because the left button is already up when a release is delivered.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
  }
  // Fills step 1 of the wizard with a name and a category.
  static void fillStepOne(MainWindow& w, const QString& name) {
    find<QLineEdit>(w, "createRoomName")->setText(name);
    click(w, "createRoomCategory_UPSC");
  }

};

class StudyRoomsScreenTest : public RoomWindowsFixture {
 protected:
  MainWindow& show(QWidget* root, const QSize& size = {900, 860}) {
    MainWindow& window = newWindow(root, size);
    processEvents(3);
    return window;
  }
  // The tab is the window's root view here, not a page pushed over one.
  StudyRoomsScreen* openTab(Member& m) {
    auto* tab = new StudyRoomsScreen(*m, nullptr, context_.get());
    show(tab);
    return tab;
  }
  QString snack(MainWindow& w) {
    ui::OverlayHost* host = ui::OverlayHost::find(&w);
    return host && host->snack() ? host->snack()->text() : QString();
  }
  // Keeps the order of the cards, so a test can compare sorting as well as membership.
  static QStringList listed(StudyRoomsScreen* tab) {
    QStringList ids;
    for (PublicRoomCard* c : tab->listedCards()) ids << c->roomId();
    return ids;
  }
  // A public room of another admin, written as the back end.
  void publicRoom(const QString& code, cloud::Map fields) {
    // Defaults go in first and the caller's fields are set over them: passing participantCount 12
    // replaces the 0, and a new key is added.
    cloud::Map room{{"name", "Room " + code}, {"adminId", "zed"}, {"isPrivate", false}, {"participantCount", 0}};
    for (const auto& [k, v] : fields) room.set(k, v);
    asServer([&](cloud::DocumentStore& s) { await(s.set(RoomPaths::room(code), room)); });
  }

};

class RoomSheetsTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("OWLS42");
  void SetUp() override {
    RoomsFixture::SetUp();
    context_ = std::make_unique<AppHolders>();
    // Everybody joined on 1 March; today is Wednesday 18 March, 15:00.
    clock_->setNow(localTime(2026, 3, 1, 8));
    seedRoom(code, member("ana"), cloud::Map{{"name", "Night Owls"}, {"dailyTimeGoal", 2}, {"description", "Quiet grind"}});
    ASSERT_EQ(joinError(member("ben"), code), QString());
    ASSERT_EQ(joinError(member("cy"), code), QString());
    // Each display name equals its uid, so expected texts and ranking uids read alike.
    for (const char* uid : {"ana", "ben", "cy"})
      await(member(uid)->setUserName(QString::fromUtf8(uid)));
    clock_->setNow(localTime(2026, 3, 18, 15));
    // Two weeks of day documents, each written by its owner.
    for (QDate d(2026, 3, 2); d <= QDate(2026, 3, 17); d = d.addDays(1)) {
      // The totals that follow: ana has 12 weekdays of 7200 s, 24 hours in all. ben has 7 days of
      // 10800 s (9 to 15 March) and 2 of 14400 s, 29 hours. cy has 7 days of 3600 s under
      // daily_stats, so a reader of dailyStats alone misses those 7 hours.
      if (d.dayOfWeek() <= 5) writeDay("ana", d, 7200);
      if (d >= QDate(2026, 3, 9)) writeDay("ben", d, d >= QDate(2026, 3, 16) ? 14400 : 10800);
      if (d <= QDate(2026, 3, 8)) writeDay("cy", d, 3600, "daily_stats");
    }
    writeDay("cy", QDate(2026, 3, 16), 1800);
    // ben studies live now; ana and cy are stopped.
    member("ben").sources->setTimer({.todaySeconds = 1800, .isRunning = true});
    // Tests read the room through ana, so setup ends when her copy holds all three members and
    // ben's 1800 running seconds. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(waitUntil([&] {
      const JoinedRoom* r = member("ana")->room(code);
      if (!r || r->participants.size() != 3) return false;
      for (const RoomParticipant& p : r->participants)
        if (p.uid == QLatin1String("ben") && p.secondsElapsed == 1800) return true;
      return false;
    }));
  }
  void TearDown() override {
    // The share handler and the deployment settings outlive the fixture, so they are put back
    // before the next test.
    ui::setShareSheetHandler({});
    DeploymentSettings::setCurrent(DeploymentSettings());
    // The pages may hold the raw context pointer, so the windows go first. Waiting for the member
    // destructors would be too late, as the base TearDown runs before them.
    windows_.clear();
    context_.reset();
    RoomsFixture::TearDown();
  }
  // Writes through the user's own store, for example to users/ana/dailyStats/ followed by the day
  // key. The one arg call fills all three places in a single pass.
  void writeDay(const char* uid, QDate d, qint64 seconds, const char* collection = "dailyStats") {
    const QString u = QString::fromUtf8(uid);
    await(user(u).store().set(QStringLiteral("users/%1/%2/%3").arg(u, QLatin1String(collection), dayKey(d)),
                              cloud::Map{{"totalSeconds", seconds}}));
  }
  // A page in a window of its own, the screen the sheets are opened from.
  QWidget* page(const QString& name = QStringLiteral("host")) {
    auto window = std::make_unique<MainWindow>();
    window->resize(430, 900);
    window->setRootView(new QWidget);
    window->show();
    auto* host = new QWidget;
    host->setObjectName(name);
    host->setStyleSheet(QStringLiteral("background:#1a1a2e;"));
    window->navigator()->push(host, name, Navigator::Transition::None);
    // Settles the navigator before a sheet is opened over the host.
    window->navigator()->finishTransitionsForTests();
    windows_.push_back(std::move(window));
    return host;
  }
  // A layer that is closing counts as gone, so a test need not wait for its widget to be
  // destroyed.
  static QWidget* topSheet(QWidget* from) {
    ui::OverlayHost* host = ui::OverlayHost::find(from->window());
    ui::ModalLayer* layer = host ? host->topLayer() : nullptr;
    return layer && !layer->isClosing() ? layer->content() : nullptr;
  }
  static QString snack(QWidget* from) {
    ui::OverlayHost* host = ui::OverlayHost::find(from->window());
    return host && host->snack() ? host->snack()->text() : QString();
  }
  // Returns a copy, which later updates don't change. ana must be in the room, as the lookup is
  // not checked for null.
  std::vector<RoomParticipant> members() { return member("ana")->room(code)->participants; }
  // Today's seconds as the room screen computes them: the member's own count
  // when updated today.
  TodaySecondsOf todaySeconds() {
    // The clock is read at each call, by local date. At 15:00 on 18 March an update from that
    // morning gives its seconds, and one from 17 March gives 0. The function must not outlive the
    // fixture.
    return [this](const RoomParticipant& p) {
      return clock_->toLocal(p.lastUpdatedMs).date() == clock_->today() ? p.secondsElapsed : 0;
    };
  }
  static QStringList rankingOrder(const RoomRankingsSheet& sheet) {
    QStringList out;
    for (const RankingEntry& e : sheet.board().rows) out << e.participant.uid;
    return out;
  }
  template <class T>
  static T* child(QWidget* sheet, const QString& name) {
    return sheet->findChild<T*>(name);
  }

  // Declared before windows_, so that member destruction, which runs in reverse, also takes the
  // windows first.
  std::unique_ptr<AppContext> context_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
};

class RoomChatScreensTest : public RoomsFixture {
 protected:
  const QString code = QStringLiteral("ABC123");
  void SetUp() override {
    RoomsFixture::SetUp();
    Member& ana = member("ana");
    await(ana->setUserName(QStringLiteral("Ana")));
    seedRoom(code, ana, cloud::Map{{"chatEnabled", true}, {"dailyMessageLimit", 20}});
    Member& ben = member("ben");
    await(ben->setUserName(QStringLiteral("Ben")));
    ASSERT_EQ(joinError(ben, code), QString());
    // Joining succeeds before ana's copy of the room shows it, so setup waits for both members
    // there.
    ASSERT_TRUE(waitUntil([&] { return ana->room(code)->participants.size() == 2; }));
  }
  void TearDown() override {
    windows_.clear();
    RoomsFixture::TearDown();
  }
  // A window with an empty page: the host the sheets open over.
  MainWindow& window() {
    auto w = std::make_unique<MainWindow>();
    w->resize(480, 860);
    w->setRootView(new QWidget);
    w->show();
    windows_.push_back(std::move(w));
    // The reference stays valid when more windows are added: the vector moves its pointers, not
    // the windows.
    return *windows_.back();
  }
  // Falls back to the window itself when the navigator has no top page.
  static QWidget* host(MainWindow& w) { return w.navigator()->top() ? w.navigator()->top() : &w; }
  RoomChatView* chat(MainWindow& w, Member& m) {
    auto* view = openRoomChat(host(w), *m, code);
    EXPECT_TRUE(waitUntil([&] { return view->isVisible(); }));
    processEvents();
    return view;
  }
  // Unlike a plain findChild, this takes visible widgets only. A miss is recorded by name and null
  // is returned, because a fatal assertion can't be used in a function that returns a value.
  template <class T = QWidget>
  static T* named(QWidget* root, const QString& name) {
    processEvents();  // widgets added to a shown layout show at the next turn
    T* w = findVisible<T>(root, name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
  }
  // The marker tells a missing or hidden block from one that is visible but empty.
  static QString text(QWidget* root, const QString& name) {
    processEvents();
    auto* t = findVisible<ui::TextBlock>(root, name);
    return t ? t->text() : QStringLiteral("<hidden>");
  }
  static QStringList texts(QWidget* root, const QString& name) {
    processEvents();
    QStringList out;
    for (auto* t : findAllVisible<ui::TextBlock>(root, name)) out.append(t->text());
    return out;
  }
  static void type(RoomChatView* view, const QString& s) { named<QPlainTextEdit>(view, "chatField")->setPlainText(s); }
  // Awaits the send itself instead of clicking a button, so the send has finished on return.
  static void send(RoomChatView* view) { await(view->handleChatSend()); }
  void setRoom(const cloud::Map& fields) {
    asServer([&](cloud::DocumentStore& s) { await(s.update(RoomPaths::room(code), fields)); });
  }

  std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace orv::test
