// Reports of users: the refusals and their order, the daily limit and the
// seven-day window of one pair.
#include "common/Errors.h"
#include "rooms/RoomReports.h"
#include "support/CloudFixture.h"

using namespace orv;
using orv::test::await;
using orv::test::localTime;

namespace {
// Sends reports through reportUser to the fixture's store and reads the outcome as text: empty
// when the report was accepted, otherwise the message of the AppError. The clock is set to 14
// February at 10:00 before each test and moved by hand, since the daily limit and the pair's
// window both depend on it.
class RoomReportsTest : public orv::test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    signIn(QStringLiteral("me"));
    clock_->setNow(localTime(2024, 2, 14, 10, 0));
  }
  QString report(const QString& reporter, const QString& target) {
    try {
      await(reportUser(store(), *clock_, reporter, QStringLiteral("ROOM42"), target, QStringLiteral("Name"),
                       QStringLiteral("spam")));
    } catch (const AppError& e) {
      return e.text();
    }
    return QString();
  }
};
}  // namespace

TEST_F(RoomReportsTest, RefusalsComeBeforeAnyWrite) {
  EXPECT_EQ(report(QString(), QStringLiteral("kim")), QStringLiteral("Not logged in."));
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("me")), QStringLiteral("You cannot report yourself."));
  // The count covers both refusals above, so neither left a document.
  EXPECT_EQ(await(store().count(cloud::Query(QStringLiteral("roomReports")))), 0);
}

TEST_F(RoomReportsTest, FiveTargetsADayAndOneReportAWeekPerPair) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u%1").arg(i)), QString());
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u9")),
            QStringLiteral("You have reached the daily report limit (5 per day). Try again tomorrow."));
  // The next local day the count starts again; the pair window still holds.
  clock_->setNow(localTime(2024, 2, 15, 0, 1));
  // Only 14 hours have passed, so the limit goes by the local date and not by 24 hours. The
  // refused try on u9 did not start a pair window either.
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u9")), QString());
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u0")),
            QStringLiteral("You have already reported this user in the last 7 days."));
  clock_->setNow(localTime(2024, 2, 20, 10, 0));  // 6 days after the first report
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u0")),
            QStringLiteral("You have already reported this user in the last 7 days."));
  clock_->setNow(localTime(2024, 2, 22, 10, 0));  // 8 days after
  EXPECT_EQ(report(QStringLiteral("me"), QStringLiteral("u0")), QString());
  const auto doc = await(store().getDocument(QStringLiteral("roomReports/me_u0")));
  // The id is built from the pair, reporter first, so the new report takes the place of the one
  // from the 14th, and the timestamp proves it.
  EXPECT_EQ(doc.data.value("timestamp").toInt(), localTime(2024, 2, 22, 10, 0).toMSecsSinceEpoch());
  EXPECT_EQ(doc.data.value("roomId").toString(), QStringLiteral("ROOM42"));
}
