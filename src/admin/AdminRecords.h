#pragma once
// What the admin console and the ticket conversation read: room reports,
// open support tickets and a ticket's messages, each followed live
// (AdminLiveList), and the small rules the screens apply to them.
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "platform/cloud/DocumentStore.h"

namespace orv {

inline constexpr int kAdminListLimit = 200;

struct RoomReport {
  QString id;  // reporterUid "_" targetUid
  QString reporterUid;
  QString targetUid;
  QString targetName;
  QString reason;
  cloud::Value timestamp;
  int openReportsOfTarget = 1;  // open reports of targetUid among the loaded ones

  static RoomReport fromDoc(const cloud::DocumentSnapshot& doc);
  QString displayName() const { return targetName.isEmpty() ? targetUid : targetName; }
  QString displayReason() const { return reason.isEmpty() ? QStringLiteral("(no reason given)") : reason; }
};

struct SupportTicket {
  QString id;
  QString type;
  QString message;
  QString authorName;
  QString authorEmail;
  QString authorUid;
  QString platform;
  QString status;
  cloud::Value createdAt;

  static SupportTicket fromDoc(const cloud::DocumentSnapshot& doc);
  QString typeCaption() const { return (type.isEmpty() ? QStringLiteral("other") : type).toUpper(); }
  QString author() const;  // the name, else the e-mail address, else the uid
};

struct TicketMessage {
  QString senderUid;
  QString role;
  QString text;
  bool isAdmin() const { return role == QLatin1String("admin"); }
  static TicketMessage fromDoc(const cloud::DocumentSnapshot& doc);
};

// roomReports, newest first, at most 200.
cloud::Query roomReportsQuery();
// Open tickets, newest first, at most 200.
cloud::Query openTicketsQuery();
// A ticket's messages, oldest first.
cloud::Query ticketMessagesQuery(const QString& ticketId);

// The reports still open (resolved ones dropped), in query order, each with
// the number of open reports of its target.
std::vector<RoomReport> openReports(const std::vector<cloud::DocumentSnapshot>& docs);

// "MMM d, h:mm a" in local time for a timestamp or whole epoch milliseconds;
// the empty text for anything else.
QString formatReportTimestamp(const cloud::Value& value);

// The days of a temporary ban: a whole number of at least 1 (blanks around
// it allowed); none for anything else.
std::optional<int> parseBanDays(const QString& text);

struct BanDecision {
  QString reason;
  std::optional<int> durationDays;  // none: permanent
};

// A query followed live: pending until its first result, then its documents
// or the error's text.
class AdminLiveList : public QObject {
  Q_OBJECT
 public:
  AdminLiveList(cloud::DocumentStore* store, const cloud::Query& query, QObject* parent = nullptr);
  bool pending() const { return pending_; }
  const QString& error() const { return error_; }  // empty while none
  const std::vector<cloud::DocumentSnapshot>& docs() const { return docs_; }

 Q_SIGNALS:
  void changed();

 private:
  bool pending_ = true;
  QString error_;
  std::vector<cloud::DocumentSnapshot> docs_;
  cloud::ListenerRegistration listener_;
};

}  // namespace orv
