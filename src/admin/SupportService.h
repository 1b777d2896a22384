#pragma once
// Support tickets: support_tickets/{id} with its conversation in
// support_tickets/{id}/messages. A signed-in user opens a ticket with its first
// message and answers in it; admins answer through the "adminReplyTicket"
// function and mark tickets resolved. The access rules let only the ticket's
// author (and admins) read it and write into it.
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/Errors.h"

namespace orv {
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}

// A refusal of the support service itself (not of the cloud), which the
// screens show as "Exception: " followed by the message.
class SupportError : public AppError {
 public:
  explicit SupportError(QString message) : AppError(std::move(message), QStringLiteral("support")) {}
};

// The ticket kinds; any other type is stored as "other".
QString normalizedTicketType(const QString& type);
// "Bug", "Complaint", "Feedback", "Report room", "Other" (the key itself when unknown).
QString ticketTypeLabel(const QString& type);
// The platform stored with each ticket.
QString ticketPlatform();

class SupportService {
 public:
  SupportService(cloud::DocumentStore* store, auth::AuthService* auth) : store_(store), auth_(auth) {}

  // Creates the ticket, then its first message; returns the ticket id.
  // SupportError "You must be signed in." / "Please describe the issue.";
  // cloud failures are passed on (a failed second write leaves the ticket
  // without its first message).
  QCoro::Task<QString> submitSupportTicket(QString message, QString type) const;

  // Adds the author's message and reopens the ticket (status "open").
  // SupportError "You must be signed in." and, for a ticket of another user,
  // "You can only reply to your own tickets."; a blank text does nothing.
  QCoro::Task<void> postUserTicketReply(QString ticketId, QString text) const;

  // Marks the ticket resolved (admins only, by the access rules).
  QCoro::Task<void> markTicketResolved(QString ticketId) const;

 private:
  cloud::DocumentStore* store_;
  auth::AuthService* auth_;
};

}  // namespace orv

namespace orv {
// How the support screens show a failure: "Exception: " and the message for
// the service's own refusals, the error's text for everything else.
QString supportFailureText(const std::exception& e);
}  // namespace orv
