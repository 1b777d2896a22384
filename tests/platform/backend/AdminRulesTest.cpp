// The back end's rules for support tickets and their conversations: each rule
// tried by the ticket's author (or an admin), by another signed-in user and by
// a signed-out client.
#include "platform/backend/AccessRules.h"
#include "support/CloudFixture.h"

using namespace orv;
using namespace orv::cloud;
using orv::test::await;
using orv::test::errorCode;

namespace {

// The static helpers reduce each store operation to its error code, an empty string meaning it was
// allowed, so a rule reads as one comparison with refused or QString().
class AdminRulesTest : public orv::test::CloudFixture {
 protected:
  EmbeddedDocumentStore& alice() { return clientFor(QStringLiteral("alice")); }  // the ticket's author
  EmbeddedDocumentStore& bob() { return clientFor(QStringLiteral("bob")); }
  EmbeddedDocumentStore& nobody() { return store(); }  // never signed in here

  // A ticket the rules accept when its author files it. Tests start from it and change one thing,
  // so keep it valid: were it refused for a reason of its own, the negative checks would pass
  // without testing their rule.
  static Map ticket(const QString& author) {
    return Map{{"authorUid", author},       {"authorEmail", author + "@example.com"},
               {"authorName", Value()},     {"type", "bug"},
               {"message", "It crashes"},   {"platform", "linux"},
               {"status", "open"},          {"createdAt", Value::serverTimestamp()}};
  }
  static Map message(const QString& sender, const QString& role) {
    return Map{{"senderUid", sender}, {"role", role}, {"text", "Hello"}, {"createdAt", Value::serverTimestamp()}};
  }
  static QString set(DocumentStore& s, const QString& path, Map data, SetOptions options = {}) {
    return errorCode(s.set(path, std::move(data), std::move(options)));
  }
  static QString merge(DocumentStore& s, const QString& path, Map data) { return set(s, path, std::move(data), SetOptions::Merge()); }
  static QString add(DocumentStore& s, const QString& collection, Map data) { return errorCode(s.add(collection, std::move(data))); }
  static QString read(DocumentStore& s, const QString& path) { return errorCode(s.getDocument(path)); }
  static QString list(DocumentStore& s, const Query& q) { return errorCode(s.getQuery(q)); }

  const QString refused = QStringLiteral("permission-denied");
  const QString path = QStringLiteral("support_tickets/T1");
  const QString messages = QStringLiteral("support_tickets/T1/messages");
};

TEST_F(AdminRulesTest, ATicketIsFiledInItsAuthorsNameAndReadByTheAuthorAndAdmins) {
  EXPECT_EQ(set(bob(), path, ticket("alice")), refused);  // in someone else's name
  // The empty author matches a client without a uid, and must still not pass as filing in one's
  // own name.
  EXPECT_EQ(set(nobody(), path, ticket("")), refused);
  // Only an open ticket with the ticket's own fields and a known type.
  struct Bad {
    const char* field;
    Value value;
  };
  const Bad bad[] = {{"status", Value("resolved")}, {"resolvedAt", Value::serverTimestamp()}, {"type", Value("urgent")},
                     {"priority", Value(1)},         {"authorName", Value(3)}};
  // Runs before the ticket exists. Once it did, each of these writes would be refused as a
  // rewrite, whatever the field.
  for (const Bad& b : bad) {
    Map t = ticket("alice");
    t.set(QLatin1String(b.field), b.value);
    EXPECT_EQ(set(alice(), path, t), refused) << b.field;
  }
  // The same ticket without the bad field goes through, which ties each refusal above to the field
  // it changed.
  EXPECT_EQ(set(alice(), path, ticket("alice")), QString());
  Map rewritten = ticket("alice");
  rewritten.set(QStringLiteral("message"), QStringLiteral("Something else"));
  EXPECT_EQ(set(alice(), path, rewritten), refused);  // no rewriting it

  const Query mine = Query(QStringLiteral("support_tickets")).whereEqual(QStringLiteral("authorUid"), Value("alice"));
  const Query open = Query(QStringLiteral("support_tickets")).whereEqual(QStringLiteral("status"), Value("open"));
  EXPECT_EQ(read(alice(), path), QString());
  EXPECT_EQ(list(alice(), mine), QString());
  EXPECT_EQ(read(bob(), path), refused);
  // A query that could return tickets of others is refused outright; it does not come back
  // filtered or empty.
  EXPECT_EQ(list(bob(), open), refused);
  EXPECT_EQ(list(bob(), mine), refused);
  EXPECT_EQ(read(nobody(), path), refused);
  EXPECT_EQ(list(nobody(), open), refused);
  EXPECT_EQ(read(adminClient(), path), QString());
  EXPECT_EQ(await(adminClient().getQuery(open)).docs.size(), 1u);
}

TEST_F(AdminRulesTest, TheAuthorOnlyReopensATicketAndAdminsResolveIt) {
  await(alice().set(path, ticket("alice")));
  const Map resolve{{"status", "resolved"}, {"resolvedAt", Value::serverTimestamp()}};
  for (EmbeddedDocumentStore* s : {&alice(), &bob(), &nobody()})
    EXPECT_EQ(errorCode(s->update(path, resolve)), refused);
  // Carries the admin claim as the text "true". The rules want the boolean, so carol stays an
  // ordinary user.
  auto& pretender = clientFor(QStringLiteral("carol"), {{QStringLiteral("admin"), QStringLiteral("true")}});
  EXPECT_EQ(errorCode(pretender.update(path, resolve)), refused);
  // Besides showing that an admin may resolve, this puts the ticket into the resolved state that
  // the reopening checks below start from.
  EXPECT_EQ(errorCode(adminClient().update(path, resolve)), QString());

  // The author's reply reopens it; resolvedAt stays.
  EXPECT_EQ(merge(bob(), path, Map{{"status", "open"}}), refused);
  EXPECT_EQ(merge(nobody(), path, Map{{"status", "open"}}), refused);
  // One field too many sinks the whole write: status alone would be allowed, as the next line
  // shows.
  EXPECT_EQ(merge(alice(), path, Map{{"status", "open"}, {"message", "edited"}}), refused);
  EXPECT_EQ(merge(alice(), path, Map{{"status", "open"}}), QString());
  EXPECT_EQ(merge(alice(), path, Map{{"status", "closed"}}), refused);
  EXPECT_EQ(merge(alice(), path, Map{{"resolvedAt", Value::deleteField()}}), refused);
  // Still the time from the admin's update: neither the author's reopening nor the refused delete
  // has touched it.
  EXPECT_TRUE(await(alice().getDocument(path)).get(QStringLiteral("resolvedAt")).isTimestamp());

  // Admins change the status and resolvedAt only, and never clear resolvedAt.
  EXPECT_EQ(merge(adminClient(), path, Map{{"message", "rewritten"}}), refused);
  EXPECT_EQ(merge(adminClient(), path, Map{{"resolvedAt", Value::deleteField()}}), refused);
  EXPECT_EQ(merge(adminClient(), path, Map{{"status", "archived"}}), refused);
  // An admin may set the status without sending resolvedAt again.
  EXPECT_EQ(merge(adminClient(), path, Map{{"status", "resolved"}}), QString());
  // Nobody deletes a ticket.
  for (EmbeddedDocumentStore* s : {&alice(), &bob(), &adminClient(), &nobody()})
    EXPECT_EQ(errorCode(s->remove(path)), refused);
}

TEST_F(AdminRulesTest, MessagesAreAddedByTheAuthorAsUserAndByAdminsAsAdmin) {
  // Messages are judged against their parent ticket, so it has to be there first; the writes under
  // NONE below fail for want of one.
  await(alice().set(path, ticket("alice")));
  EXPECT_EQ(add(alice(), messages, message("bob", "user")), refused);     // in another's name
  EXPECT_EQ(add(alice(), messages, message("alice", "admin")), refused);  // posing as support
  EXPECT_EQ(add(bob(), messages, message("bob", "user")), refused);      // not bob's ticket
  EXPECT_EQ(add(bob(), messages, message("bob", "admin")), refused);
  // The empty sender equals the signed-out client's missing uid, which must not count as a match.
  EXPECT_EQ(add(nobody(), messages, message("", "user")), refused);
  EXPECT_EQ(add(alice(), QStringLiteral("support_tickets/NONE/messages"), message("alice", "user")), refused);
  Map extra = message("alice", "user");
  extra.set(QStringLiteral("pinned"), true);
  EXPECT_EQ(add(alice(), messages, extra), refused);
  EXPECT_EQ(add(adminClient(), messages, message("admin", "user")), refused);  // an admin writes as support
  EXPECT_EQ(add(adminClient(), messages, message("bob", "admin")), refused);
  // Sender and role are right here, so the missing ticket is the reason: being an admin does not
  // make up for it.
  EXPECT_EQ(add(adminClient(), QStringLiteral("support_tickets/NONE/messages"), message("admin", "admin")), refused);

  QString first;
  // add() yields the path of the new document, kept for the read, change and delete attempts
  // further down.
  EXPECT_NO_THROW(first = await(alice().add(messages, message("alice", "user"))));
  EXPECT_EQ(add(adminClient(), messages, message("admin", "admin")), QString());

  // Read by the author and admins only; never changed or removed.
  EXPECT_EQ(await(alice().getQuery(Query(messages))).docs.size(), 2u);
  EXPECT_EQ(await(adminClient().getQuery(Query(messages))).docs.size(), 2u);
  EXPECT_EQ(list(bob(), Query(messages)), refused);
  EXPECT_EQ(read(bob(), first), refused);
  EXPECT_EQ(list(nobody(), Query(messages)), refused);
  // The author and the admin are in the list on purpose: being allowed to write a message gives no
  // right to change or remove it later.
  for (EmbeddedDocumentStore* s : {&alice(), &adminClient(), &bob()}) {
    EXPECT_EQ(merge(*s, first, Map{{"text", "changed"}}), refused);
    EXPECT_EQ(errorCode(s->remove(first)), refused);
  }
}

}  // namespace
