// Support tickets against the embedded back end with its access rules: the
// ticket and its first message, the author's replies, and the admin's side
// (the reply function, marking resolved).
#include "admin/AdminFixture.h"
#include "admin/SupportService.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::failureCode;
using orv::test::failureText;

namespace {

// Runs the support service as different users of one back end. The tests switch accounts between
// steps and read the stored documents back to see what a call really wrote.
class SupportServiceTest : public orv::test::AdminFixture {
 protected:
  SupportService support() { return deps().support(); }
  QuerySnapshot messages(const QString& ticket) {
    // Sorting by `createdAt` makes the index meaningful: `docs[0]` is the message that opened the
    // ticket and `docs[1]` the first reply.
    return await(server_->getQuery(Query(QStringLiteral("support_tickets/%1/messages").arg(ticket)).orderBy(QStringLiteral("createdAt"))));
  }
};

TEST_F(SupportServiceTest, ATicketHoldsItsFieldsAndItsFirstMessage) {
  const auth::AuthUser b = user(QStringLiteral("bea"));
  // Both arguments get changed on the way in: the text loses its outer spaces, and "crash", not
  // being a known type, is stored as "other".
  const QString id = await(support().submitSupportTicket(QStringLiteral("  The timer froze  "), QStringLiteral("crash")));
  const DocumentSnapshot t = doc(QStringLiteral("support_tickets/") + id);
  ASSERT_TRUE(t.exists);
  // The comparison covers the order of the keys as well as their names, and it shows that a new
  // ticket has no `resolvedAt`.
  EXPECT_EQ(t.data.keys(), (QStringList{QStringLiteral("authorUid"), QStringLiteral("authorEmail"), QStringLiteral("authorName"),
                                        QStringLiteral("type"), QStringLiteral("message"), QStringLiteral("platform"),
                                        QStringLiteral("status"), QStringLiteral("createdAt")}));
  EXPECT_EQ(t.get(QStringLiteral("authorUid")), Value(b.uid));
  EXPECT_EQ(t.get(QStringLiteral("authorEmail")), Value(QStringLiteral("bea@example.com")));
  EXPECT_TRUE(t.get(QStringLiteral("authorName")).isNull());  // no display name
  EXPECT_EQ(t.get(QStringLiteral("type")), Value(QStringLiteral("other")));  // unknown type
  EXPECT_EQ(t.get(QStringLiteral("message")), Value(QStringLiteral("The timer froze")));
  EXPECT_EQ(t.get(QStringLiteral("platform")), Value(QStringLiteral("linux")));
  EXPECT_EQ(t.get(QStringLiteral("status")), Value(QStringLiteral("open")));
  EXPECT_TRUE(t.get(QStringLiteral("createdAt")).isTimestamp());
  const QuerySnapshot m = messages(id);
  // The ticket's text is stored twice, in the ticket itself and as its first message, so a thread
  // can be read from the messages alone.
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m.docs[0].get(QStringLiteral("senderUid")), Value(b.uid));
  EXPECT_EQ(m.docs[0].get(QStringLiteral("role")), Value(QStringLiteral("user")));
  EXPECT_EQ(m.docs[0].get(QStringLiteral("text")), Value(QStringLiteral("The timer froze")));

  // Each known type must be stored unchanged, in contrast to "crash" above.
  for (const char* kind : {"bug", "complaint", "feedback", "room", "other"})
    EXPECT_EQ(doc(QStringLiteral("support_tickets/") + await(support().submitSupportTicket(QStringLiteral("x"), QLatin1String(kind))))
                  .get(QStringLiteral("type")),
              Value(QLatin1String(kind)));
}

TEST_F(SupportServiceTest, RefusalsWriteNothing) {
  // Nobody is signed in yet, so both calls are refused for that reason although their texts are
  // fine. The "t1" ticket does not exist, yet the sign-in error is the one reported.
  EXPECT_EQ(failureText(support().submitSupportTicket(QStringLiteral("help"), QStringLiteral("bug"))),
            QStringLiteral("You must be signed in."));
  EXPECT_EQ(failureText(support().postUserTicketReply(QStringLiteral("t1"), QStringLiteral("hi"))),
            QStringLiteral("You must be signed in."));
  // With bea signed in, the next refusal can only come from the text: spaces and a line break
  // count as empty after trimming.
  user(QStringLiteral("bea"));
  EXPECT_EQ(failureText(support().submitSupportTicket(QStringLiteral("   \n "), QStringLiteral("bug"))),
            QStringLiteral("Please describe the issue."));
  // The refused calls must not leave a ticket behind, so the collection is still empty.
  EXPECT_EQ(docs(QStringLiteral("support_tickets")).size(), 0);
  try {
    await(support().submitSupportTicket(QString(), QStringLiteral("bug")));
  } catch (const std::exception& e) {
    // The text made for display puts "Exception: " before the message, whereas `failureText` above
    // compares the bare message.
    EXPECT_EQ(supportFailureText(e), QStringLiteral("Exception: Please describe the issue."));
  }
}

// Follows one ticket through open, resolved and open again, with the author and the admin taking
// turns.
TEST_F(SupportServiceTest, TheAuthorsReplyReopensAResolvedTicket) {
  user(QStringLiteral("bea"));
  const QString id = await(support().submitSupportTicket(QStringLiteral("help"), QStringLiteral("bug")));
  admin();
  await(support().markTicketResolved(id));
  // This snapshot is kept so that `resolvedAt` can be compared after the reply.
  const DocumentSnapshot resolved = doc(QStringLiteral("support_tickets/") + id);
  EXPECT_EQ(resolved.get(QStringLiteral("status")), Value(QStringLiteral("resolved")));
  ASSERT_TRUE(resolved.get(QStringLiteral("resolvedAt")).isTimestamp());

  signInAs(QStringLiteral("bea"));
  await(support().postUserTicketReply(id, QStringLiteral("   ")));  // blank: nothing
  EXPECT_EQ(messages(id).size(), 1);
  // The messages are sorted by `createdAt`, so the clock moves on by 1000 ms to place the reply
  // after the first message. Without a later time, `docs[1]` below would not be sure to be the
  // reply.
  clock_->setNow(clock_->nowMs() + 1000);
  await(support().postUserTicketReply(id, QStringLiteral(" still broken ")));
  const QuerySnapshot m = messages(id);
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m.docs[1].get(QStringLiteral("text")), Value(QStringLiteral("still broken")));
  const DocumentSnapshot reopened = doc(QStringLiteral("support_tickets/") + id);
  EXPECT_EQ(reopened.get(QStringLiteral("status")), Value(QStringLiteral("open")));
  // Reopening changes the status but leaves the old time in place, so a ticket with a `resolvedAt`
  // is not necessarily resolved; `status` decides.
  EXPECT_EQ(reopened.get(QStringLiteral("resolvedAt")), resolved.get(QStringLiteral("resolvedAt")));  // kept
}

// Any signed-in user could answer (and reopen) any ticket whose id they had.
TEST_F(SupportServiceTest, OnlyTheAuthorMayAnswerAndReopenATicket) {
  user(QStringLiteral("bea"));
  const QString id = await(support().submitSupportTicket(QStringLiteral("help"), QStringLiteral("bug")));
  admin();
  await(support().markTicketResolved(id));
  // Cal is signed in but did not write the ticket, so the refusal is about ownership and not about
  // sign-in.
  user(QStringLiteral("cal"));
  EXPECT_EQ(failureText(support().postUserTicketReply(id, QStringLiteral("me too"))),
            QStringLiteral("You can only reply to your own tickets."));
  // A reply would both add a message and set the status to open, so both are checked: still one
  // message, still resolved.
  EXPECT_EQ(messages(id).size(), 1);
  EXPECT_EQ(doc(QStringLiteral("support_tickets/") + id).get(QStringLiteral("status")), Value(QStringLiteral("resolved")));
}

}  // namespace
