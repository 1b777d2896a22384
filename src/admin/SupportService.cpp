/*
 * Opens support tickets, adds the author's replies and marks tickets resolved, keeping each
 * conversation in a collection below its ticket. Submitting and replying first settle who is
 * signed in and whether there is any text, then reach for the store, then write. The ticket's
 * status is what the open ticket query filters on, so these methods also decide whether a ticket
 * appears there. Refusals made here are SupportError, which supportFailureText words differently
 * from other failures.
 */
#include "admin/SupportService.h"

#include "admin/AdminPaths.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

using cloud::Map;
using cloud::Value;

namespace {

// Pairs of stored key and caption. Keys are matched exactly and with case, so "Bug" is normalized
// to "other" while "bug" stays.
const char* const kTicketTypes[][2] = {
    {"bug", "Bug"}, {"complaint", "Complaint"}, {"feedback", "Feedback"}, {"room", "Report room"}, {"other", "Other"}};

cloud::DocumentStore& supportStore(cloud::DocumentStore* store) {
  if (!store) throw AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable"));
  return *store;
}

// Returns a copy, so a task keeps the same user across its suspensions even if the account changes
// meanwhile.
auth::AuthUser signedInUser(auth::AuthService* auth) {
  const std::optional<auth::AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user || user->uid.isEmpty()) throw SupportError(QStringLiteral("You must be signed in."));
  return *user;
}

// The ticket's path; an id that is not one path segment is refused.
QString checkedTicketPath(const QString& ticketId) { return cloud::joinPath({adminpaths::tickets(), ticketId}); }

// Stores a missing name or e-mail address as null, not as an empty text.
Value ticketTextOrNull(const QString& s) { return s.isEmpty() ? Value() : Value(s); }

Map userMessage(const QString& uid, const QString& text) {
  Map m;
  m.set(QStringLiteral("senderUid"), uid);
  m.set(QStringLiteral("role"), QStringLiteral("user"));
  m.set(QStringLiteral("text"), text);
  // The store's own time, not the local clock, gives the field by which ticketMessagesQuery orders
  // the conversation.
  m.set(QStringLiteral("createdAt"), Value::serverTimestamp());
  return m;
}

}  // namespace

QString normalizedTicketType(const QString& type) {
  for (const auto& t : kTicketTypes)
    if (type == QLatin1String(t[0])) return type;
  return QStringLiteral("other");
}

QString ticketTypeLabel(const QString& type) {
  for (const auto& t : kTicketTypes)
    if (type == QLatin1String(t[0])) return QString::fromLatin1(t[1]);
  return type;
}

QString ticketPlatform() { return QStringLiteral("linux"); }


QCoro::Task<QString> SupportService::submitSupportTicket(QString message, QString type) const {
  const auth::AuthUser user = signedInUser(auth_);
  const QString text = message.trimmed();
  if (text.isEmpty()) throw SupportError(QStringLiteral("Please describe the issue."));
  cloud::DocumentStore& store = supportStore(store_);
  // The id is made before anything is written, because the ticket, the path of its first message
  // and the return value all need it.
  const QString id = store.newDocId();
  Map ticket;
  ticket.set(QStringLiteral("authorUid"), user.uid);
  ticket.set(QStringLiteral("authorEmail"), ticketTextOrNull(user.email));
  ticket.set(QStringLiteral("authorName"), ticketTextOrNull(user.displayName));
  ticket.set(QStringLiteral("type"), normalizedTicketType(type));
  ticket.set(QStringLiteral("message"), text);
  ticket.set(QStringLiteral("platform"), ticketPlatform());
  ticket.set(QStringLiteral("status"), QStringLiteral("open"));
  ticket.set(QStringLiteral("createdAt"), Value::serverTimestamp());
  // The ticket precedes its message, so the conversation is added below a document that already
  // names its author.
  co_await store.set(adminpaths::ticket(id), std::move(ticket));
  co_await store.add(adminpaths::ticketMessages(id), userMessage(user.uid, text));
  co_return id;
}

QCoro::Task<void> SupportService::postUserTicketReply(QString ticketId, QString text) const {
  const auth::AuthUser user = signedInUser(auth_);
  const QString reply = text.trimmed();
  if (reply.isEmpty()) co_return;
  cloud::DocumentStore& store = supportStore(store_);
  // Checks the id before the first read or write; ticketMessages below joins its path by plain
  // concatenation and relies on this.
  const QString path = checkedTicketPath(ticketId);
  // The access rules refuse another user's ticket as well; this check gives
  // the author-facing reason before anything is written.
  bool mine = false;
  try {
    const cloud::DocumentSnapshot ticket = co_await store.getDocument(path);
    mine = ticket.exists && ticket.get(QStringLiteral("authorUid")).toString() == user.uid;
  } catch (const cloud::CloudError& e) {
    // A denied read counts as not being the author, as does a missing ticket, so both end in the
    // same refusal. Other cloud failures go to the caller.
    if (e.code() != QLatin1String("permission-denied")) throw;
  }
  if (!mine) throw SupportError(QStringLiteral("You can only reply to your own tickets."));
  // The message goes first: if the status write then fails, the reply is kept and the ticket
  // retains its former status.
  co_await store.add(adminpaths::ticketMessages(ticketId), userMessage(user.uid, reply));
  Map reopen;
  reopen.set(QStringLiteral("status"), QStringLiteral("open"));
  // Merges the status alone, so a resolvedAt from an earlier resolution stays in the document.
  co_await store.setMerge(path, std::move(reopen));
}

QCoro::Task<void> SupportService::markTicketResolved(QString ticketId) const {
  cloud::DocumentStore& store = supportStore(store_);
  Map resolved;
  resolved.set(QStringLiteral("status"), QStringLiteral("resolved"));
  resolved.set(QStringLiteral("resolvedAt"), Value::serverTimestamp());
  co_await store.update(checkedTicketPath(ticketId), std::move(resolved));
}

}  // namespace orv

namespace orv {
QString supportFailureText(const std::exception& e) {
  // The type decides, not the text: a blank message gives "Exception: Please describe the issue.",
  // while the missing store's plain AppError goes through errorText.
  if (auto* s = dynamic_cast<const SupportError*>(&e)) return QStringLiteral("Exception: ") + s->text();
  return errorText(e);
}
}  // namespace orv
