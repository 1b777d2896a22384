// The rankings, attendance, edit-room and atmosphere sheets through the real
// window, for a room of three seeded members (ana the admin, ben, cy) with two
// weeks of day documents on one store.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "app/MainWindow.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ShareSheet.h"
#include "common/ui/Widgets.h"
#include "platform/DeploymentSettings.h"
#include "rooms/RoomScreenFixtures.h"
#include "rooms/ui/ChangeAtmosphereSheet.h"
#include "rooms/ui/EditRoomSheet.h"
#include "rooms/ui/RoomAttendanceSheet.h"
#include "rooms/ui/RoomInvitations.h"
#include "rooms/ui/RoomRankingsSheet.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

// The clock stands at Wednesday 18 March 2026. The current day, week and month combine stored day
// totals with the live seconds handed over at opening, and earlier periods come from the stored
// totals alone.
TEST_F(RoomSheetsTest, RankingsOfThreeMembersByDayWeekAndMonth) {
  Member& cy = member("cy");
  QWidget* from = page();
  openRoomRankings(from, *cy, members(), QStringLiteral("Night Owls"), todaySeconds());
  auto* sheet = qobject_cast<RoomRankingsSheet*>(topSheet(from));
  ASSERT_TRUE(sheet);
  // The stored totals are loaded after the sheet opens, so the figures can be checked only once
  // loading has ended.
  ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsRoomName")->text(), QStringLiteral("Night Owls"));

  // Today: only ben's live half hour.
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("Today's Rankings"));
  // ana and cy are level at zero today, so just the first place is checked here, and cy's rank is
  // read from the row further down instead of being fixed.
  EXPECT_EQ(rankingOrder(*sheet).first(), QStringLiteral("ben"));
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTotal")->text(), QStringLiteral("0:30:00"));
  // The average is over all three members, those without time included: 30 min / 3 = 10 min.
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsAverage")->text(), QStringLiteral("0:10:00"));
  auto* benRow = child<RankingRowView>(sheet, "rankingsRow_ben");
  ASSERT_TRUE(benRow);
  EXPECT_EQ(benRow->rank(), 1);
  EXPECT_TRUE(benRow->isLive());
  // The bar is measured against the leader, so ben fills it and cy, with no time today, has none.
  EXPECT_DOUBLE_EQ(benRow->fraction(), 1.0);
  auto* cyRow = child<RankingRowView>(sheet, "rankingsRow_cy");
  EXPECT_TRUE(cyRow->isMe());
  EXPECT_DOUBLE_EQ(cyRow->fraction(), 0.0);
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsMyRank")->text(), QStringLiteral("My rank  #%1").arg(cyRow->rank()));

  // This week (Monday 16th): ben 4 h + 4 h + his live half hour, ana 2 h + 2 h, cy 30 min.
  child<ui::FlatButton>(sheet, "rankingsPeriod_Weekly")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("Week of Mar 16"));
  EXPECT_EQ(rankingOrder(*sheet), (QStringList{"ben", "ana", "cy"}));
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ben")->time(), QStringLiteral("8:30:00"));
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsMyRank")->text(), QStringLiteral("My rank  #3"));
  // Next never passes now; previous shows last week from the stored totals.
  child<ui::FlatButton>(sheet, "rankingsNext")->click();
  // The current week is the last one, so the click on next leaves the title as it was.
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("Week of Mar 16"));
  child<ui::FlatButton>(sheet, "rankingsPrevious")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("Week of Mar 9"));
  // Last week holds no live part: ben's half hour belongs to today and is not added to the 21 h.
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ben")->time(), QStringLiteral("21:00:00"));
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ana")->time(), QStringLiteral("10:00:00"));
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_cy")->time(), QStringLiteral("0:00:00"));
  // The week before: cy's older collection counts.
  child<ui::FlatButton>(sheet, "rankingsPrevious")->click();
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_cy")->time(), QStringLiteral("7:00:00"));

  // The month; a tap on the period returns to now.
  child<ui::FlatButton>(sheet, "rankingsPeriod_Monthly")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("March 2026"));
  // The month agrees with the weeks above. ben has 8:30 + 21:00 = 29:30 and cy 0:30 + 7:00 = 7:30;
  // ana's 4 h and 10 h leave another 10 h for the first eight days of March.
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ana")->time(), QStringLiteral("24:00:00"));
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ben")->time(), QStringLiteral("29:30:00"));
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_cy")->time(), QStringLiteral("7:30:00"));
  // Yesterday on "Today": the stored totals of that date, no live value.
  child<ui::FlatButton>(sheet, "rankingsPeriod_Today")->click();
  child<ui::FlatButton>(sheet, "rankingsPrevious")->click();
  // One step back on this tab is one day, and the title changes from "Today's Rankings" to the
  // date.
  EXPECT_EQ(child<ui::TextBlock>(sheet, "rankingsTitle")->text(), QStringLiteral("Mar 17, 2026"));
  // These 4 h are one of the two stored days in ben's 8:30 for the week.
  EXPECT_EQ(child<RankingRowView>(sheet, "rankingsRow_ben")->time(), QStringLiteral("4:00:00"));
}

TEST_F(RoomSheetsTest, AttendanceOfThreeMembersAgainstTheDailyGoal) {
  Member& ana = member("ana");
  QWidget* from = page();
  openRoomAttendance(from, *ana, members(), ana->room(code)->dailyTimeGoal);
  auto* sheet = qobject_cast<RoomAttendanceSheet*>(topSheet(from));
  ASSERT_TRUE(sheet);
  // The goal is handed over at opening, so this line is complete before the day totals have
  // loaded.
  EXPECT_EQ(child<ui::TextBlock>(sheet, "attendanceInfo")->text(),
            QStringLiteral("To get an attendance, study for the minimum group time: 2h"));
  ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
  EXPECT_EQ(child<ui::TextBlock>(sheet, "attendanceLabel")->text(), QStringLiteral("Mar 2026"));
  // Most studied days first: ana 12, ben 9, cy 8 (a day below the goal still counts as studied).
  EXPECT_EQ(sheet->rowOrder().first(), QStringLiteral("ana"));
  // Expected attendance for 1 to 18 March, today included. The rate is present days over counted
  // days, rounded to a whole percentage: 12 / 18 is 66.7 and gives 67, and 9 / 18 gives 50.
  struct Expected {
    const char* uid;
    int present;
    int rate;
  } expected[] = {{"ana", 12, 67}, {"ben", 9, 50}, {"cy", 0, 0}};
  for (const Expected& e : expected) {
    auto* row = child<AttendanceMonthRow>(sheet, QStringLiteral("attendanceRow_") + e.uid);
    ASSERT_TRUE(row) << e.uid;
    EXPECT_EQ(row->month().presentDays, e.present) << e.uid;
    EXPECT_EQ(row->month().countedDays, 18) << e.uid;
    EXPECT_EQ(row->month().rate, e.rate) << e.uid;
  }

  child<ui::FlatButton>(sheet, "attendanceMode_Weekly")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "attendanceLabel")->text(), QStringLiteral("Week of Mar 16"));
  // Week rows carry the same object names as the month rows, so the type asked for has to change
  // along with the mode.
  auto* ben = child<AttendanceWeekRow>(sheet, "attendanceRow_ben");
  ASSERT_TRUE(ben);
  // Monday and Tuesday, with 4 h each, reach the goal of 2 h; today's half hour does not.
  EXPECT_EQ(ben->week().presentDays, 2);
  // days starts at Monday, so index 2 is Wednesday the 18th.
  EXPECT_EQ(ben->week().days[2].symbol, QStringLiteral("❌"));  // today: his live half hour, below the goal
  EXPECT_EQ(ben->week().days[2].time, QStringLiteral("30m"));    // as his seat counts it, before his day document has it
  // Thursday is still to come and gets a dash, which keeps it apart from a day that missed the
  // goal.
  EXPECT_EQ(ben->week().days[3].symbol, QStringLiteral("-"));
  child<ui::FlatButton>(sheet, "attendancePrevious")->click();
  child<ui::FlatButton>(sheet, "attendancePrevious")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "attendanceLabel")->text(), QStringLiteral("Week of Mar 2"));
  auto* cy = child<AttendanceWeekRow>(sheet, "attendanceRow_cy");
  // Attendance is judged day by day: 7 h in the week would cover the goal three times over, but no
  // single day reached 2 h.
  EXPECT_EQ(cy->week().presentDays, 0);
  EXPECT_EQ(formatDurationShort(cy->week().totalSeconds), QStringLiteral("7h"));
  // Back to "Monthly": the current month again.
  child<ui::FlatButton>(sheet, "attendanceMode_Monthly")->click();
  EXPECT_EQ(child<ui::TextBlock>(sheet, "attendanceLabel")->text(), QStringLiteral("Mar 2026"));
}

TEST_F(RoomSheetsTest, TheAdminEditsTheRoomAndAMemberIsRefused) {
  Member& ana = member("ana");
  QWidget* from = page();
  // The returned task ends when the sheet closes, so it is kept and awaited after the save.
  // Awaiting it here would wait for a close that the clicks below bring about.
  auto opening = openEditRoomSheet(from, *ana, code);
  // The sheet isn't there as soon as the call returns, so its appearance is waited for.
  ASSERT_TRUE(waitUntil([&] { return topSheet(from) != nullptr; }));
  auto* sheet = qobject_cast<EditRoomSheet*>(topSheet(from));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->descriptionText(), QStringLiteral("Quiet grind"));
  EXPECT_FALSE(sheet->approval());
  EXPECT_TRUE(child<DoorPolicyOption>(sheet, "editRoomOpenDoor")->isSelected());
  auto* field = child<QPlainTextEdit>(sheet, "editRoomDescription");
  // Two spaces and 150 letters make 152 characters. The field cuts them to 140, leaving the spaces
  // and 138 letters, and the trim at saving then takes the spaces away, which is why 138 letters
  // are stored.
  field->setPlainText(QStringLiteral("  ") + QString(150, QLatin1Char('z')));
  EXPECT_EQ(sheet->descriptionText().size(), 140);
  EXPECT_EQ(child<ui::TextBlock>(sheet, "editRoomDescriptionCounter")->text(), QStringLiteral("140/140"));
  child<DoorPolicyOption>(sheet, "editRoomYouDecide")->click();
  EXPECT_TRUE(sheet->approval());
  child<ui::FlatButton>(sheet, "editRoomSave")->click();
  ASSERT_TRUE(waitUntil([&] { return snack(from) == QLatin1String("Room updated."); }));
  await(std::move(opening));  // done once the sheet has closed
  EXPECT_EQ(topSheet(from), nullptr);
  const cloud::DocumentSnapshot room = read(RoomPaths::room(code));
  EXPECT_EQ(room.get("description").toString(), QString(138, QLatin1Char('z')));
  EXPECT_EQ(room.get("joinMethod").toString(), QStringLiteral("Join after approval"));

  // ben is no admin: the save is refused and the sheet stays open with his edits.
  Member& ben = member("ben");
  QWidget* benFrom = page();
  auto benOpening = openEditRoomSheet(benFrom, *ben, code);
  ASSERT_TRUE(waitUntil([&] { return topSheet(benFrom) != nullptr; }));
  auto* benSheet = qobject_cast<EditRoomSheet*>(topSheet(benFrom));
  // The sheet opens with the stored policy, here the approval that ana has just saved.
  EXPECT_TRUE(benSheet->approval());
  child<DoorPolicyOption>(benSheet, "editRoomOpenDoor")->click();
  // Awaiting save() directly, instead of clicking the button, means the refusal has been handled
  // by the time of the checks below.
  await(benSheet->save());
  // The store's refusal text is shown with "Exception: " in front of it.
  EXPECT_EQ(snack(benFrom), QStringLiteral("Exception: Only the room admin can change these settings."));
  EXPECT_EQ(topSheet(benFrom), benSheet);
  // The saving state has to end after a failure too, or ben could not try again; his choice of the
  // open door is still selected.
  EXPECT_FALSE(benSheet->isSaving());
  EXPECT_FALSE(benSheet->approval());
  EXPECT_EQ(read(RoomPaths::room(code)).get("joinMethod").toString(), QStringLiteral("Join after approval"));
  // The refused save left the sheet open, so it is closed by hand; otherwise the wait for
  // benOpening would not end.
  ui::closeEnclosingLayer(benSheet);
  await(std::move(benOpening));
}

TEST_F(RoomSheetsTest, CopyingTheCodeAndTheInviteLink) {
  DeploymentSettings settings;
  settings.webDomain = QStringLiteral("https://orvane.example");
  // shareRoomInvite takes no settings, so the web address has to be installed as the current one
  // before the link is built.
  DeploymentSettings::setCurrent(settings);
  QWidget* from = page();
  copyRoomCode(from, code);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
  EXPECT_EQ(snack(from), QStringLiteral("Room code copied! 📋"));
  // The desktop cannot share: only the link goes to the clipboard.
  await(shareRoomInvite(from, QStringLiteral("owls42"), QStringLiteral("Night Owls")));
  // The code went in as owls42; the link carries it in upper case.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://orvane.example/join?code=OWLS42"));
  EXPECT_EQ(snack(from), QStringLiteral("Invite link copied to clipboard"));
  // A share sheet that was dismissed ends the action without a message.
  ui::ShareRequest offered;
  // With a handler installed the invitation is offered to it instead of going straight to the
  // clipboard. The request is copied out so that it can be checked after the call.
  ui::setShareSheetHandler([&](const ui::ShareRequest& r) {
    offered = r;
    return ui::ShareOutcome::Dismissed;
  });
  // The clipboard still holds the link from before. It is emptied so that the last check can tell
  // whether a dismissed share copied anything.
  QGuiApplication::clipboard()->clear();
  await(shareRoomInvite(from, code, QStringLiteral("Night Owls")));
  EXPECT_EQ(offered.subject, QStringLiteral("Join Night Owls on Orvane Timer"));
  EXPECT_TRUE(offered.text.endsWith(QStringLiteral("use room code: OWLS42")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(RoomSheetsTest, ChangingTheWorldAsAdminAndAsMember) {
  Member& ana = member("ana");
  Member& ben = member("ben");
  QWidget* from = page();
  showChangeAtmosphereSheet(from, *ana, code, ana->room(code)->environmentId);
  QWidget* sheet = topSheet(from);
  ASSERT_TRUE(qobject_cast<ChangeAtmosphereSheet*>(sheet));
  const QList<WorldTile*> tiles = sheet->findChildren<WorldTile*>();
  ASSERT_EQ(tiles.size(), 8);
  // Exactly one tile is marked, that of the world passed at opening.
  for (WorldTile* t : tiles) EXPECT_EQ(t->isCurrent(), t->world().id == QLatin1String("midnight_library"));
  child<WorldTile>(sheet, "worldTile_cyber_focus")->click();
  // Checked right after the click, without processing events, so the close cannot depend on the
  // write finishing.
  EXPECT_EQ(topSheet(from), nullptr);  // closed before the write
  // Read through ben's provider, so the change has gone through the store and back to another
  // member.
  EXPECT_TRUE(waitUntil([&] { return ben->room(code)->environmentId == QLatin1String("cyber_focus"); }));

  // ben's tap closes his sheet and changes nothing.
  QWidget* benFrom = page();
  showChangeAtmosphereSheet(benFrom, *ben, code, ben->room(code)->environmentId);
  child<WorldTile>(topSheet(benFrom), "worldTile_exam_mode")->click();
  EXPECT_EQ(topSheet(benFrom), nullptr);
  // Leaves time for a write that should not happen, since there is nothing to wait for.
  processEvents(50);
  EXPECT_EQ(read(RoomPaths::room(code)).get("environmentId").toString(), QStringLiteral("cyber_focus"));

  // An unknown world marks no tile; any choice replaces it.
  showChangeAtmosphereSheet(from, *ana, code, QStringLiteral("volcano_lair"));
  // The tiles compare the id itself. Drawing a room with this id falls back to the first world,
  // but that world's tile must not look chosen.
  for (WorldTile* t : topSheet(from)->findChildren<WorldTile*>()) EXPECT_FALSE(t->isCurrent());
}

}  // namespace
