// Rules of the app's configuration, the announcements and support. Admin
// actions on other users' data go through the back end's functions
// (AdminFunctions), not through these rules. How to add a collection:
// AccessRules.h.
//
//   config/app                read by anyone, written by admins
//   announcements/{id}        read by signed-in users, written by admins
//   support_tickets/{id}      created by its author (authorUid = caller) as an
//                             open ticket with the ticket's fields; read by its
//                             author and by admins; the author only reopens it
//                             (status "open"), admins set status and resolvedAt
//   .../messages/{id}         read by the ticket's author and by admins; added
//                             by the author (senderUid = caller, role "user")
//                             or by an admin (role "admin"); never changed
#include "platform/backend/AccessRules.h"

namespace orv::backend {

namespace {

const QStringList kTicketFields = {QStringLiteral("authorUid"), QStringLiteral("authorEmail"), QStringLiteral("authorName"),
                                   QStringLiteral("type"),      QStringLiteral("message"),     QStringLiteral("platform"),
                                   QStringLiteral("status"),    QStringLiteral("createdAt"),   QStringLiteral("resolvedAt")};
const QStringList kRuleTicketTypes = {QStringLiteral("bug"), QStringLiteral("complaint"), QStringLiteral("feedback"),
                                  QStringLiteral("room"), QStringLiteral("other")};
const QStringList kMessageFields = {QStringLiteral("senderUid"), QStringLiteral("role"), QStringLiteral("text"),
                                    QStringLiteral("createdAt")};

bool isTextOrNull(const cloud::Value& v) { return v.isString() || v.isNull(); }

bool hasOnlyFields(const cloud::Map& data, const QStringList& allowed) {
  for (const auto& [field, value] : data)
    if (!allowed.contains(field)) return false;
  return true;
}

// A new ticket in the caller's own name, open, with the ticket's fields only.
bool filesTicket(const RuleRequest& r) {
  const cloud::Map& t = r.after();
  return r.signedIn() && t.value(QStringLiteral("authorUid")).toString() == r.uid() &&
         hasOnlyFields(t, kTicketFields) && !t.contains(QStringLiteral("resolvedAt")) &&
         t.value(QStringLiteral("status")).toString() == QLatin1String("open") &&
         kRuleTicketTypes.contains(t.value(QStringLiteral("type")).toString()) &&
         t.value(QStringLiteral("message")).isString() && t.value(QStringLiteral("platform")).isString() &&
         isTextOrNull(t.value(QStringLiteral("authorEmail"))) && isTextOrNull(t.value(QStringLiteral("authorName")));
}

bool isTicketsAuthor(const RuleRequest& r) {
  return r.signedIn() && r.before().value(QStringLiteral("authorUid")).toString() == r.uid();
}

// The author's reply reopens the ticket; nothing else of it changes.
bool authorReopens(const RuleRequest& r) {
  return isTicketsAuthor(r) && r.changesOnly({QStringLiteral("status")}) &&
         r.after().value(QStringLiteral("status")).toString() == QLatin1String("open");
}

// Admins move a ticket between open and resolved; resolvedAt, once set, stays.
bool adminSetsStatus(const RuleRequest& r) {
  const cloud::Map& t = r.after();
  const QString status = t.value(QStringLiteral("status")).toString();
  return r.isAdmin() && r.changesOnly({QStringLiteral("status"), QStringLiteral("resolvedAt")}) &&
         (status == QLatin1String("open") || status == QLatin1String("resolved")) &&
         (!r.before().contains(QStringLiteral("resolvedAt")) || t.value(QStringLiteral("resolvedAt")).isTimestamp()) &&
         (!t.contains(QStringLiteral("resolvedAt")) || t.value(QStringLiteral("resolvedAt")).isTimestamp());
}

std::optional<cloud::Map> ticketOf(const RuleRequest& r) {
  return r.get(QStringLiteral("support_tickets/") + r.param(QStringLiteral("ticket")));
}

bool readsOwnTicketsMessage(const RuleRequest& r) {
  const auto ticket = ticketOf(r);
  return r.signedIn() && ticket && ticket->value(QStringLiteral("authorUid")).toString() == r.uid();
}

// A message in the caller's own name, with its role: "user" for the ticket's
// author, "admin" for an admin.
bool addsMessage(const RuleRequest& r) {
  const cloud::Map& m = r.after();
  if (!r.signedIn() || m.value(QStringLiteral("senderUid")).toString() != r.uid() || !hasOnlyFields(m, kMessageFields) ||
      !m.value(QStringLiteral("text")).isString())
    return false;
  const QString role = m.value(QStringLiteral("role")).toString();
  if (role == QLatin1String("admin")) return r.isAdmin() && ticketOf(r).has_value();
  return role == QLatin1String("user") && readsOwnTicketsMessage(r);
}

}  // namespace

void addAdminRules(RuleSet& rules) {
  // The app's settings (such as the minimum leaderboard version): read by
  // every client, also before sign-in.
  rules.allow(QStringLiteral("config/app"), ops::Read, when::anyone);
  rules.allow(QStringLiteral("config/app"), ops::Write, when::admin);

  // Posted by the back end (adminSendAnnouncement); read by everyone signed in.
  rules.allow(QStringLiteral("announcements/{id}"), ops::Read, when::signedIn);
  rules.allow(QStringLiteral("announcements/{id}"), ops::Write, when::admin);

  const QString ticket = QStringLiteral("support_tickets/{ticket}");
  rules.allow(ticket, ops::Read, when::fieldIsCaller(QStringLiteral("authorUid")));
  rules.allow(ticket, ops::Read, when::admin);
  rules.allow(ticket, ops::Create, filesTicket);
  rules.allow(ticket, ops::Update, authorReopens);
  rules.allow(ticket, ops::Update, adminSetsStatus);

  const QString message = QStringLiteral("support_tickets/{ticket}/messages/{id}");
  rules.allow(message, ops::Read, readsOwnTicketsMessage);
  rules.allow(message, ops::Read, when::admin);
  rules.allow(message, ops::Create, addsMessage);
}

}  // namespace orv::backend
