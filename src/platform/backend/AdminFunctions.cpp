/*
 * Carries out administrators' actions on accounts and documents: bans, removal of rooms and
 * leaderboard entries, announcements, ticket replies and report decisions, plus the grant of the
 * admin claim to one configured account. registerAdminFunctions() binds each coroutine to the host
 * under the name clients call. A call brings the caller's identity and a map of arguments; the
 * caller is checked first, then the arguments and the target, and only then is anything written to
 * the host's account or document store. Failures leave as FunctionsError with a code and a
 * message, while success returns a small result map.
 */
#include "platform/backend/AdminFunctions.h"

#include "common/Clock.h"
#include "platform/auth/AccountStore.h"
#include "platform/DeploymentSettings.h"
#include "platform/backend/FunctionHost.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"

namespace orv::backend {

namespace {

using cloud::Map;
using cloud::Value;
using functions::FunctionsError;

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kDeleteBatchSize = 400;

FunctionsError invalid(const QString& message) { return FunctionsError(QStringLiteral("invalid-argument"), message); }

// Returns a reference into ctx. The coroutines take their CallContext by value, so it lives in the
// coroutine's frame and the reference stays valid across co_await; a reference parameter would not
// ensure that.
const CallerAuth& requireUser(const CallContext& ctx) {
  if (!ctx.auth)
    throw FunctionsError(QStringLiteral("unauthenticated"), QStringLiteral("The function must be called while signed in."));
  return *ctx.auth;
}

const CallerAuth& requireAdmin(const CallContext& ctx) {
  const CallerAuth& a = requireUser(ctx);
  if (!a.isAdmin())
    throw FunctionsError(QStringLiteral("permission-denied"), QStringLiteral("Admin privileges are required."));
  return a;
}

// A missing argument and one of another type both come back as "", so a number is never turned
// into text.
QString argumentText(const QVariantMap& data, const char* key) {
  const QVariant v = data.value(QString::fromLatin1(key));
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// A value used as one document id (a uid, a room code, …).
QString requiredId(const QVariantMap& data, const char* key) {
  // Trimmed before the check, so an id pasted with spaces around it still works. Callers join the
  // result into document paths.
  const QString id = argumentText(data, key).trimmed();
  if (!cloud::isValidDocumentId(id)) throw invalid(QStringLiteral("'%1' must be a valid id.").arg(QLatin1String(key)));
  return id;
}

// Looks the account up as well, so a mistyped uid ends in "not-found" before anything is written.
QString requiredUid(FunctionHost& b, const QVariantMap& data) {
  const QString uid = requiredId(data, "uid");
  if (!b.accounts().byUid(uid)) throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("No user has the uid %1.").arg(uid));
  return uid;
}

// Needs only a signed-in caller, not an admin, since it is how a first admin can come about; the
// e-mail checks below stand in for the claim.
QCoro::Task<QVariant> grantInitialAdmin(FunctionHost* b, CallContext ctx, QVariantMap) {
  const CallerAuth& a = requireUser(ctx);
  const QString bootstrap = b->settings().adminBootstrapEmail.trimmed();
  // The empty checks come first: an unset bootstrap address must match nobody, not an account that
  // has no e-mail. Both sides go through emailKey(), so they are compared in the same form.
  if (bootstrap.isEmpty() || a.email.isEmpty() ||
      auth::AccountStore::emailKey(a.email) != auth::AccountStore::emailKey(bootstrap))
    throw FunctionsError(QStringLiteral("permission-denied"), QStringLiteral("This account may not grant admin access."));
  // An unverified address does not show that the caller holds that mailbox.
  if (!a.emailVerified)
    throw FunctionsError(QStringLiteral("permission-denied"),
                         QStringLiteral("Verify the e-mail address of this account first."));
  const auto account = b->accounts().byUid(a.uid);
  if (!account) throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("The account no longer exists."));
  // Extends a copy of the present claims, so that the others are passed on with the new one. The
  // value is a boolean because hasAdminClaim() accepts no other type.
  QVariantMap claims = account->claims;
  claims.insert(QStringLiteral("admin"), true);
  b->accounts().setClaims(a.uid, claims);
  co_return QVariantMap{{QStringLiteral("admin"), true}};
}

QCoro::Task<QVariant> adminBanUser(FunctionHost* b, CallContext ctx, QVariantMap data) {
  requireAdmin(ctx);
  const QString uid = requiredUid(*b, data);
  // 0 means a ban without an end, which is what leaving out durationDays asks for.
  qint64 untilMs = 0;
  if (data.contains(QStringLiteral("durationDays"))) {
    bool ok = false;
    const QVariant v = data.value(QStringLiteral("durationDays"));
    const double days = v.toDouble(&ok);
    if (!ok || v.typeId() == QMetaType::QString || days < 1 || days != qint64(days))
      throw invalid(QStringLiteral("'durationDays' must be a whole number of days, at least 1."));
    // 3 days add 259200000 ms to the back end's own clock.
    untilMs = Clock::instance().nowMs() + qint64(days) * kDayMs;
  }
  b->accounts().setDisabled(uid, true, untilMs, argumentText(data, "reason"));
  // Rooms read the ban from the user document.
  const QString userPath = QStringLiteral("users/") + uid;
  // The account is disabled by now in any case; a user without a document just has nothing to
  // update.
  if ((co_await b->documents().getDocument(userPath)).exists) {
    Map fields = untilMs == 0 ? Map{{QStringLiteral("isPermaBanned"), true}} : Map{{QStringLiteral("roomBanUntil"), untilMs}};
    co_await b->documents().update(userPath, std::move(fields));
  }
  QVariantMap result{{QStringLiteral("banned"), true}};
  // Left out for a ban without an end, so the client sees no "until" rather than 0.
  if (untilMs) result.insert(QStringLiteral("until"), untilMs);
  co_return result;
}

QCoro::Task<QVariant> adminUnbanUser(FunctionHost* b, CallContext ctx, QVariantMap data) {
  requireAdmin(ctx);
  const QString uid = requiredUid(*b, data);
  b->accounts().setDisabled(uid, false, 0, QString());
  const QString userPath = QStringLiteral("users/") + uid;
  // Marks both fields for removal, so lifting a ban does not depend on which kind it was.
  Map lifted{{QStringLiteral("isPermaBanned"), Value::deleteField()}, {QStringLiteral("roomBanUntil"), Value::deleteField()}};
  if ((co_await b->documents().getDocument(userPath)).exists) co_await b->documents().update(userPath, std::move(lifted));
  co_return QVariantMap{{QStringLiteral("unbanned"), true}};
}

QCoro::Task<QVariant> adminRemoveLeaderboardEntry(FunctionHost* b, CallContext ctx, QVariantMap data) {
  requireAdmin(ctx);
  const QString scope = argumentText(data, "scope");
  // The scope becomes part of the collection's name, so only these three values may pass.
  if (scope != QLatin1String("daily") && scope != QLatin1String("weekly") && scope != QLatin1String("monthly"))
    throw invalid(QStringLiteral("'scope' must be \"daily\", \"weekly\" or \"monthly\"."));
  // Key "K1" and uid "u7" in scope "daily" lead to "leaderboard_daily/K1_u7". The joined id is
  // checked again, as two valid parts do not by themselves make a valid whole.
  const QString id = requiredId(data, "key") + QLatin1Char('_') + requiredId(data, "uid");
  if (!cloud::isValidDocumentId(id)) throw invalid(QStringLiteral("The entry id is not valid."));
  const QString path = QStringLiteral("leaderboard_") + scope + QLatin1Char('/') + id;
  // A mistyped uid or key must not read as a removal.
  if (!(co_await b->documents().getDocument(path)).exists)
    throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("There is no %1 leaderboard entry %2.").arg(scope, id));
  co_await b->documents().remove(path);
  co_return QVariantMap{{QStringLiteral("removed"), true}};
}

QCoro::Task<QVariant> adminDeleteRoom(FunctionHost* b, CallContext ctx, QVariantMap data) {
  requireAdmin(ctx);
  const QString roomPath = QStringLiteral("rooms/") + requiredId(data, "roomId");
  QStringList paths;
  // Documents of the sub-collections are collected by path, since each needs a removal of its own
  // in a batch.
  for (const char* sub : {"participants", "messages", "requests"}) {
    const cloud::QuerySnapshot docs =
        co_await b->documents().getQuery(cloud::Query(roomPath + QLatin1Char('/') + QLatin1String(sub)));
    for (const auto& d : docs.docs) paths << d.path;
  }
  const bool roomExists = (co_await b->documents().getDocument(roomPath)).exists;
  // A missing room with documents left under it is still processed; that is the state in which a
  // repeated run can find it. mid(6) cuts off "rooms/".
  if (!roomExists && paths.isEmpty())
    throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("There is no room %1.").arg(roomPath.mid(6)));
  // The room document goes last, so an interrupted deletion can be run again.
  paths << roomPath;
  // Each batch is committed on its own, so the deletion as a whole is not atomic. With 950
  // documents under the room there are 951 paths, in batches of 400, 400 and 151, the room being
  // in the last.
  for (qsizetype i = 0; i < paths.size(); i += kDeleteBatchSize) {
    cloud::WriteBatch batch;
    for (const QString& p : paths.mid(i, kDeleteBatchSize)) batch.remove(p);
    co_await b->documents().commit(std::move(batch));
  }
  co_return QVariantMap{{QStringLiteral("deleted"), true}, {QStringLiteral("documents"), int(paths.size())}};
}

QCoro::Task<QVariant> adminSendAnnouncement(FunctionHost* b, CallContext ctx, QVariantMap data) {
  const CallerAuth& a = requireAdmin(ctx);
  const QString title = argumentText(data, "title").trimmed();
  const QString body = argumentText(data, "body").trimmed();
  // One of the two is enough; the other is then stored as an empty text.
  if (title.isEmpty() && body.isEmpty()) throw invalid(QStringLiteral("An announcement needs a title or a body."));
  Map announcement{{QStringLiteral("title"), title},
                   {QStringLiteral("body"), body},
                   {QStringLiteral("createdAt"), Value::serverTimestamp()},
                   {QStringLiteral("createdBy"), a.uid}};
  const QString collection = QStringLiteral("announcements");
  const QString path = co_await b->documents().add(collection, std::move(announcement));
  // add() returns a path, of which the client gets only the last segment, the document's id.
  co_return QVariantMap{{QStringLiteral("id"), path.section(QLatin1Char('/'), -1)}};
}

QCoro::Task<QVariant> adminReplyTicket(FunctionHost* b, CallContext ctx, QVariantMap data) {
  const CallerAuth& a = requireAdmin(ctx);
  const QString ticketId = requiredId(data, "ticketId");
  const QString message = argumentText(data, "text").trimmed();
  if (message.isEmpty()) throw invalid(QStringLiteral("The reply is empty."));
  const QString ticketPath = QStringLiteral("support_tickets/") + ticketId;
  // Read before the batch is built: it shows that the ticket exists and supplies the author for
  // the inbox entry.
  const cloud::DocumentSnapshot ticket = co_await b->documents().getDocument(ticketPath);
  if (!ticket.exists) throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("There is no ticket %1.").arg(ticketId));
  // The reply and the author's inbox entry land together.
  cloud::WriteBatch batch;
  // Created up front, so the same id can go into the path and into the result.
  const QString messageId = b->documents().newDocId();
  batch.set(ticketPath + QStringLiteral("/messages/") + messageId,
            Map{{QStringLiteral("senderUid"), a.uid},
                {QStringLiteral("role"), QStringLiteral("admin")},
                {QStringLiteral("text"), message},
                {QStringLiteral("createdAt"), Value::serverTimestamp()}});
  const QString author = ticket.get(QStringLiteral("authorUid")).toString();
  // A ticket without a usable author still gets its reply; only the inbox entry is left out.
  if (cloud::isValidDocumentId(author))
    batch.set(QStringLiteral("users/%1/inbox/%2").arg(author, b->documents().newDocId()),
              Map{{QStringLiteral("title"), QStringLiteral("Support replied to your ticket")},
                  {QStringLiteral("body"), message},
                  {QStringLiteral("createdAt"), Value::serverTimestamp()},
                  {QStringLiteral("ticketId"), ticketId}});
  co_await b->documents().commit(std::move(batch));
  co_return QVariantMap{{QStringLiteral("messageId"), messageId}};
}

QCoro::Task<QVariant> adminResolveReport(FunctionHost* b, CallContext ctx, QVariantMap data) {
  const CallerAuth& a = requireAdmin(ctx);
  const QString path = QStringLiteral("roomReports/") + requiredId(data, "reportId");
  // mid(12) cuts off "roomReports/", leaving the id for the message.
  if (!(co_await b->documents().getDocument(path)).exists)
    throw FunctionsError(QStringLiteral("not-found"), QStringLiteral("There is no report %1.").arg(path.mid(12)));
  QString action = argumentText(data, "action").trimmed();
  // Any text is accepted as the action; a missing, blank or non-text one counts as "dismissed".
  // Resolving a report again overwrites the earlier resolution.
  if (action.isEmpty()) action = QStringLiteral("dismissed");
  Map resolution{{QStringLiteral("resolved"), true},
                 {QStringLiteral("resolution"), action},
                 {QStringLiteral("resolvedAt"), Value::serverTimestamp()},
                 {QStringLiteral("resolvedBy"), a.uid}};
  co_await b->documents().update(path, std::move(resolution));
  co_return QVariantMap{{QStringLiteral("resolved"), true}};
}

}  // namespace

void registerAdminFunctions(FunctionHost& backend) {
  using Fn = QCoro::Task<QVariant> (*)(FunctionHost*, CallContext, QVariantMap);
  const std::pair<const char*, Fn> table[] = {
      {"grantInitialAdmin", grantInitialAdmin},
      {"adminBanUser", adminBanUser},
      {"adminUnbanUser", adminUnbanUser},
      {"adminRemoveLeaderboardEntry", adminRemoveLeaderboardEntry},
      {"adminDeleteRoom", adminDeleteRoom},
      {"adminSendAnnouncement", adminSendAnnouncement},
      {"adminReplyTicket", adminReplyTicket},
      {"adminResolveReport", adminResolveReport},
  };
  // The lambda keeps this pointer, so the host must outlive its registered functions. It only
  // forwards to a plain function, whose coroutine frame holds its own copies of the arguments; a
  // suspended call therefore does not rely on the lambda's captures.
  FunctionHost* b = &backend;
  for (const auto& [name, fn] : table)
    backend.registerFunction(QString::fromLatin1(name),
                             [b, fn](CallContext ctx, QVariantMap data) { return fn(b, std::move(ctx), std::move(data)); });
}

}  // namespace orv::backend
