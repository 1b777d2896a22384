/*
 * Defines what administration reads from the cloud and how it is turned into records and display
 * text. The query builders choose the documents, AdminLiveList keeps the latest result of such a
 * query, and openReports and the fromDoc functions turn documents into records. Each snapshot
 * replaces the whole list, so nothing is patched in place.
 */
#include "admin/AdminRecords.h"

#include <QHash>
#include <QLocale>

#include "admin/AdminPaths.h"
#include "common/Clock.h"

namespace orv {

namespace {
QString field(const cloud::DocumentSnapshot& doc, const char* name) {
  return doc.get(QString::fromLatin1(name)).toString();
}
}  // namespace

RoomReport RoomReport::fromDoc(const cloud::DocumentSnapshot& doc) {
  RoomReport r;
  r.id = doc.id;
  r.reporterUid = field(doc, "reporterUid");
  r.targetUid = field(doc, "targetUid");
  r.targetName = field(doc, "targetName");
  r.reason = field(doc, "reason");
  r.timestamp = doc.get(QStringLiteral("timestamp"));
  return r;
}

SupportTicket SupportTicket::fromDoc(const cloud::DocumentSnapshot& doc) {
  SupportTicket t;
  t.id = doc.id;
  t.type = field(doc, "type");
  t.message = field(doc, "message");
  t.authorName = field(doc, "authorName");
  t.authorEmail = field(doc, "authorEmail");
  t.authorUid = field(doc, "authorUid");
  t.platform = field(doc, "platform");
  t.status = field(doc, "status");
  t.createdAt = doc.get(QStringLiteral("createdAt"));
  return t;
}

QString SupportTicket::author() const {
  if (!authorName.isEmpty()) return authorName;
  if (!authorEmail.isEmpty()) return authorEmail;
  return authorUid;
}

TicketMessage TicketMessage::fromDoc(const cloud::DocumentSnapshot& doc) {
  return TicketMessage{field(doc, "senderUid"), field(doc, "role"), field(doc, "text")};
}

cloud::Query roomReportsQuery() {
  return cloud::Query(adminpaths::roomReports()).orderBy(QStringLiteral("timestamp"), true).limit(kAdminListLimit);
}

cloud::Query openTicketsQuery() {
  return cloud::Query(adminpaths::tickets())
      .whereEqual(QStringLiteral("status"), QStringLiteral("open"))
      .orderBy(QStringLiteral("createdAt"), true)
      .limit(kAdminListLimit);
}

cloud::Query ticketMessagesQuery(const QString& ticketId) {
  return cloud::Query(adminpaths::ticketMessages(ticketId)).orderBy(QStringLiteral("createdAt"));
}

std::vector<RoomReport> openReports(const std::vector<cloud::DocumentSnapshot>& docs) {
  std::vector<RoomReport> out;
  // Counts need a full pass before they can be handed out: with open reports against A, B and A,
  // the second loop gives 2, 1 and 2. Resolved reports are skipped before counting and so never
  // raise a number.
  QHash<QString, int> perTarget;
  for (const auto& doc : docs) {
    if (doc.get(QStringLiteral("resolved")).toBool()) continue;
    out.push_back(RoomReport::fromDoc(doc));
    ++perTarget[out.back().targetUid];
  }
  for (auto& r : out) r.openReportsOfTarget = perTarget.value(r.targetUid);
  return out;
}

QString formatReportTimestamp(const cloud::Value& value) {
  qint64 ms = 0;
  if (value.isTimestamp()) {
    ms = value.asTimestamp()->toMs();
  } else if (value.isInt()) {
    // Integers and whole doubles are taken as epoch milliseconds, while a double with a fraction,
    // such as 1.5, ends in the empty text.
    ms = *value.asInt();
  } else if (value.isDouble() && *value.asDouble() == qint64(*value.asDouble())) {
    ms = qint64(*value.asDouble());
  } else {
    return QString();
  }
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(Clock::instance().toLocal(ms), QStringLiteral("MMM d, h:mm AP"));
}

std::optional<int> parseBanDays(const QString& text) {
  bool ok = false;
  // toInt takes the whole trimmed text or fails, so " 7 " gives 7, while "7d", "1.5", the empty
  // text and numbers too large for an int give none.
  const int days = text.trimmed().toInt(&ok);
  if (!ok || days < 1) return std::nullopt;
  return days;
}

AdminLiveList::AdminLiveList(cloud::DocumentStore* store, const cloud::Query& query, QObject* parent)
    : QObject(parent) {
  // Without a store the list is final from the start and never emits changed(), so an owner has to
  // read its state once after construction.
  if (!store) {
    pending_ = false;
    error_ = QStringLiteral("The cloud store is not available.");
    return;
  }
  listener_ = store->listenQuery(
      query, this,
      [this](const cloud::QuerySnapshot& snap) {
        pending_ = false;
        error_.clear();
        docs_ = snap.docs;
        Q_EMIT changed();
      },
      [this](const cloud::CloudError& e) {
        pending_ = false;
        error_ = e.text();
        // Dropping the old documents keeps an error from standing beside stale rows; a later
        // snapshot clears the error again.
        docs_.clear();
        Q_EMIT changed();
      });
}

}  // namespace orv
