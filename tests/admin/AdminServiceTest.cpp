// The admin functions client: each wrapper's function name and exact payload,
// the result handling, and config/app.
#include "admin/AdminService.h"
#include "platform/functions/Functions.h"
#include "support/CloudFixture.h"

using namespace orv;
using orv::test::await;

namespace {

// Records every call and answers with a fixed result.
class RecordingFunctions final : public functions::Functions {
 public:
  QString region() const override { return QStringLiteral("asia-east1"); }
  QCoro::Task<QVariant> call(QString name, QVariantMap data) override {
    // The call is stored before the reply and `result` is read at that moment, so a test can
    // change `result` between calls and still find each call in order.
    calls.emplace_back(name, data);
    co_return result;
  }
  std::vector<std::pair<QString, QVariantMap>> calls;
  QVariant result = QVariantMap{{QStringLiteral("ok"), true}};
};

class AdminServiceTest : public orv::test::CloudFixture {
 protected:
  RecordingFunctions fn_;
  // Makes a fresh client per use. All of them point at the same `fn_` and fixture store, so calls
  // made through different instances pile up in one list.
  AdminService admin() { return AdminService(&fn_, &store()); }
};

// Makes one call per case and compares the whole recorded list, so a missing, extra or renamed
// payload key fails as surely as a wrong value.
TEST_F(AdminServiceTest, EachWrapperCallsItsFunctionWithExactlyItsKeys) {
  const AdminService a = admin();
  await(a.requestInitialAdminGrant());
  await(a.adminBanUserCall(QStringLiteral("u1")));
  // With a reason and a duration given, the payload gains `durationDays`. The call above gives
  // neither and must still send an empty `reason`, but no duration key at all.
  await(a.adminBanUserCall(QStringLiteral("u1"), QStringLiteral("spam"), 3));
  // An empty uid is passed on as it is: the key stays in the payload and the client does not
  // refuse the call.
  await(a.adminUnbanUserCall(QString()));
  await(a.adminRemoveLeaderboardEntryCall(QStringLiteral("u1"), QStringLiteral("2026-03-09"), QStringLiteral("weekly")));
  await(a.adminDeleteRoomCall(QStringLiteral("ABC123")));
  await(a.adminSendAnnouncementCall(QStringLiteral("T"), QStringLiteral("B")));
  await(a.adminReplyTicketCall(QStringLiteral("t1"), QStringLiteral("hi")));
  // Only the report id is given, so the `action` of "dismissed" in the expected payload comes from
  // the wrapper's default.
  await(a.adminResolveReportCall(QStringLiteral("a_b")));
  // The entries stand in the order of the calls above, because the loop pairs them by index.
  const std::vector<std::pair<QString, QVariantMap>> expected = {
      {QStringLiteral("grantInitialAdmin"), {}},
      {QStringLiteral("adminBanUser"), {{QStringLiteral("uid"), QStringLiteral("u1")}, {QStringLiteral("reason"), QString()}}},
      {QStringLiteral("adminBanUser"),
       {{QStringLiteral("uid"), QStringLiteral("u1")}, {QStringLiteral("reason"), QStringLiteral("spam")}, {QStringLiteral("durationDays"), 3}}},
      {QStringLiteral("adminUnbanUser"), {{QStringLiteral("uid"), QString()}}},
      {QStringLiteral("adminRemoveLeaderboardEntry"),
       {{QStringLiteral("uid"), QStringLiteral("u1")}, {QStringLiteral("key"), QStringLiteral("2026-03-09")}, {QStringLiteral("scope"), QStringLiteral("weekly")}}},
      {QStringLiteral("adminDeleteRoom"), {{QStringLiteral("roomId"), QStringLiteral("ABC123")}}},
      {QStringLiteral("adminSendAnnouncement"), {{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("body"), QStringLiteral("B")}}},
      {QStringLiteral("adminReplyTicket"), {{QStringLiteral("ticketId"), QStringLiteral("t1")}, {QStringLiteral("text"), QStringLiteral("hi")}}},
      {QStringLiteral("adminResolveReport"), {{QStringLiteral("reportId"), QStringLiteral("a_b")}, {QStringLiteral("action"), QStringLiteral("dismissed")}}},
  };
  // This has to stop the test on a mismatch, since the loop indexes `fn_.calls` up to the expected
  // size.
  ASSERT_EQ(fn_.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fn_.calls[i].first, expected[i].first) << i;
    EXPECT_EQ(fn_.calls[i].second, expected[i].second) << i << " " << fn_.calls[i].first.toStdString();
  }
  // The duration is a whole number on the wire.
  EXPECT_EQ(fn_.calls[2].second.value(QStringLiteral("durationDays")).typeId(), QMetaType::Int);
}

TEST_F(AdminServiceTest, AResultThatIsNotAMapIsAnEmptyMapAndFailuresPassUnchanged) {
  // A list, an invalid QVariant and a string stand for replies of the wrong shape; each must come
  // back as an empty map and not as an error.
  for (const QVariant& r : {QVariant(QVariantList{1, 2}), QVariant(), QVariant(QStringLiteral("done"))}) {
    fn_.result = r;
    EXPECT_TRUE(await(admin().adminDeleteRoomCall(QStringLiteral("R"))).isEmpty());
  }
  fn_.result = QVariantMap{{QStringLiteral("deleted"), true}};
  EXPECT_EQ(await(admin().adminDeleteRoomCall(QStringLiteral("R"))).value(QStringLiteral("deleted")), QVariant(true));
  try {
    // A client without a functions object fails with the code "unavailable". The ADD_FAILURE line
    // is reached only if nothing was thrown.
    await(AdminService(nullptr, &store()).adminDeleteRoomCall(QStringLiteral("R")));
    ADD_FAILURE() << "no functions client, no failure";
  } catch (const AppError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
  }
}

TEST_F(AdminServiceTest, MinimumLeaderboardVersionIsStoredTrimmedAndReadOnlyAsText) {
  signIn(QStringLiteral("mod"), false, {{QStringLiteral("admin"), true}});  // config/app is written by admins
  EXPECT_EQ(await(admin().fetchMinLeaderboardVersion()), std::nullopt);  // no document
  await(store().set(QStringLiteral("config/app"), cloud::Map{{QStringLiteral("other"), 1}}));
  EXPECT_EQ(await(admin().fetchMinLeaderboardVersion()), std::nullopt);  // no field
  // The number 109 is not turned into the text "109"; a field of another type reads the same as a
  // missing one.
  await(store().set(QStringLiteral("config/app"), cloud::Map{{QStringLiteral("minLeaderboardVersion"), 109}}));
  EXPECT_EQ(await(admin().fetchMinLeaderboardVersion()), std::nullopt);  // a number
  // The spaces around the version are removed on the way in, so "  1.0.9 " is read back as
  // "1.0.9".
  await(admin().setMinLeaderboardVersion(QStringLiteral("  1.0.9 ")));
  EXPECT_EQ(await(admin().fetchMinLeaderboardVersion()), std::optional<QString>(QStringLiteral("1.0.9")));
  // With no store to read from, the answer is the same empty optional as for a missing document.
  EXPECT_EQ(await(AdminService(&fn_, nullptr).fetchMinLeaderboardVersion()), std::nullopt);  // never fails
}

}  // namespace
