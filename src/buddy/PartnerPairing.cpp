// PartnerProvider: buddy requests, pairing and unpairing, blocking, the user
// search, the questions and the feature switch.
#include "buddy/BuddyPaths.h"
#include "buddy/PartnerProvider.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/cloud/CloudPaths.h"
#include "telemetry/AnalyticsService.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {

// Only builds the error; each caller throws it. A refusal thrown this way ends the coroutine, so
// the writes further down are not reached.
AppError pairingRefusal(const char* message) { return AppError(QString::fromUtf8(message)); }

// Turns each pair into a map with the keys question and answer, in the order of the list. An empty
// list gives an empty array, so the request still carries an answers field.
cloud::Value answersValue(const QList<PartnerAnswer>& answers) {
  cloud::Array out;
  for (const PartnerAnswer& a : answers)
    out.emplace_back(cloud::Map{{QStringLiteral("question"), a.question}, {QStringLiteral("answer"), a.answer}});
  return out;
}

}  // namespace

// Runs the refusals from cheapest to dearest: first what this object already knows, then the
// recipient's document, then a query for an open request. Only when all of them pass is the
// request document added. The arguments are taken by value because the coroutine continues after
// the caller's own strings may be gone.
QCoro::Task<void> PartnerProvider::sendPartnerRequest(QString recipientId, QStringList answers) {
  // A copy, because an account change during one of the awaits below clears or replaces uid_, and
  // the request must keep one sender throughout.
  const QString me = uid_;
  if (recipientId == me) throw pairingRefusal("You cannot send a request to yourself.");
  if (isUserBlocked(recipientId)) throw pairingRefusal("You have blocked this user.");
  const cloud::DocumentSnapshot recipient = co_await store().getDocument(buddy_paths::user(recipientId));
  if (!recipient.exists) throw pairingRefusal("User not found.");
  // A missing switch counts as on, the same default that applyPartnerSettings uses for the own
  // document.
  if (!recipient.data.value(QStringLiteral("studyPartnerEnabled")).toBool(true))
    throw pairingRefusal("This user has not enabled study buddy.");
  // This is the reverse of the isUserBlocked check above: here the recipient has blocked the
  // sender. The message does not say so.
  if (recipient.data.value(QStringLiteral("blockedUsers")).toStringList().contains(me))
    throw pairingRefusal("Unable to send request to this user.");
  // Asked after the await, so it sees a pairing that a settings snapshot delivered while the
  // recipient's document was being read.
  if (hasBuddy()) throw pairingRefusal("You already have a study buddy.");
  // Only a pending request from me to this recipient counts. One that was rejected or accepted
  // earlier does not prevent a new one, and neither does a request in the other direction.
  const cloud::Query pending = cloud::Query(buddy_paths::kRequests)
                                   .whereEqual(QStringLiteral("senderId"), me)
                                   .whereEqual(QStringLiteral("recipientId"), recipientId)
                                   .whereEqual(QStringLiteral("status"), QStringLiteral("pending"));
  if (!(co_await store().getQuery(pending)).empty()) throw pairingRefusal("Request already sent.");

  // The questions come from the recipient's document as read just now, while the answers come from
  // the caller. Their order therefore has to match the questions the caller showed.
  const QList<PartnerAnswer> paired =
      pairAnswers(recipient.data.value(QStringLiteral("studyPartnerQuestions")).toStringList(), answers);
  // The provider does not keep the user's own name or equipped mascot in a field, so the own
  // document is read for them.
  const cloud::DocumentSnapshot mine = co_await store().getDocument(buddy_paths::user(me));
  // Both names are copied into the request as they are at sending time, so a later rename does not
  // alter a request already stored. The status starts as pending, which is what the incoming list
  // and the transaction in respondToPartnerRequest look for.
  cloud::Map fields1{{QStringLiteral("senderId"), me},
                          {QStringLiteral("senderName"), displayNameOf(mine.data, QStringLiteral("Unknown"))},
                          {QStringLiteral("senderOrvy"), mine.data.value(QStringLiteral("equippedOrvy")).toString()},
                          {QStringLiteral("recipientId"), recipientId},
                          {QStringLiteral("recipientName"), displayNameOf(recipient.data, QStringLiteral("Unknown"))},
                          {QStringLiteral("answers"), answersValue(paired)},
                          {QStringLiteral("status"), QStringLiteral("pending")},
                          {QStringLiteral("createdAt"), clock().nowMs()}};
  co_await store().add(buddy_paths::kRequests, std::move(fields1));
  AnalyticsService::logEvent(QStringLiteral("partner_request_sent"));
}

QCoro::Task<void> PartnerProvider::respondToPartnerRequest(QString requestId, bool accept) {
  // Looks only in the in-memory list, which listenIncomingRequests fills with pending requests
  // addressed to this user. An id from anywhere else is refused before the store is asked.
  const auto found = std::find_if(incomingRequests_.begin(), incomingRequests_.end(),
                                  [&](const PartnerRequest& r) { return r.id == requestId; });
  if (found == incomingRequests_.end()) throw pairingRefusal("This request is no longer available.");
  // Only accepting needs a free place; a user who already has a buddy can still reject.
  if (accept && hasBuddy()) throw pairingRefusal("You already have a study buddy.");
  const QString me = uid_;
  // Copied before the first await: a new snapshot replaces incomingRequests_ and would leave the
  // iterator dangling.
  const QString senderId = found->senderId;
  // One transaction: the request must still be pending, and accepting reads
  // the sender's document so that a sender who has paired with someone else
  // since sending keeps that pairing.
  auto body = [me, senderId, requestId, accept](cloud::Transaction& tx) -> QCoro::Task<void> {
    const cloud::DocumentSnapshot request = co_await tx.get(buddy_paths::request(requestId));
    // The list in memory can lag behind the store, so the status is checked again here. A request
    // answered on another device in the meantime is refused.
    if (!request.exists || request.data.value(QStringLiteral("status")).toString() != QLatin1String("pending"))
      throw pairingRefusal("This request is no longer available.");
    if (accept) {
      const cloud::DocumentSnapshot sender = co_await tx.get(buddy_paths::user(senderId));
      // A missing document or key reads as an empty text, meaning the sender is free. With me as
      // "u1", a value of "" or "u1" passes and "u9" is refused.
      const QString sendersBuddy = sender.data.value(QStringLiteral("studyPartnerId")).toString();
      if (!sendersBuddy.isEmpty() && sendersBuddy != me) throw pairingRefusal("This user already has a study buddy.");
    }
    // Both reads come before this first write. A rejection writes only this status and touches
    // neither user document.
    tx.update(buddy_paths::request(requestId),
              {{QStringLiteral("status"), accept ? QStringLiteral("accepted") : QStringLiteral("rejected")}});
    if (accept) {
      // The accepted request's id lets the back end check that the sender asked for this pairing.
      tx.set(buddy_paths::user(me),
             {{QStringLiteral("studyPartnerId"), senderId}, {QStringLiteral("studyPartnerRequestId"), requestId}},
             cloud::SetOptions::Merge());
      // The link is stored on both sides, here and in the own document above, and merging leaves
      // the other fields of each document alone.
      tx.set(buddy_paths::user(senderId), {{QStringLiteral("studyPartnerId"), me}}, cloud::SetOptions::Merge());
    }
  };
  co_await store().runTransaction(body);
  AnalyticsService::logEvent(QStringLiteral("partner_request_responded"), {{QStringLiteral("accepted"), accept}});
}

// Clears the link in both user documents with one batch, so that neither side is left pointing at
// the other. The fields in memory are not touched here; applyPartnerSettings resets them when the
// changed own document arrives.
QCoro::Task<void> PartnerProvider::removePartner() {
  if (!hasBuddy() || uid_.isEmpty()) co_return;
  cloud::WriteBatch batch;
  batch.update(buddy_paths::user(uid_), {{QStringLiteral("studyPartnerId"), cloud::Value::deleteField()}});
  // The hasBuddy check at the top guarantees that the optional holds a non-empty id here.
  batch.update(buddy_paths::user(*studyPartnerId_), {{QStringLiteral("studyPartnerId"), cloud::Value::deleteField()}});
  co_await store().commit(std::move(batch));
}

// Stores the block first, then unpairs if the blocked user is the buddy, and last starts the
// removal of the requests between the two. If unpairing fails, the block is already stored.
QCoro::Task<void> PartnerProvider::blockUser(QString otherUid) {
  if (uid_.isEmpty()) co_return;
  const QString me = uid_;
  // Sends only the one uid as a union. Writing back the whole blockedUsers_ list could drop an
  // entry that has not yet reached this device.
  cloud::Map fields2{{QStringLiteral("blockedUsers"), cloud::Value::arrayUnion({cloud::Value(otherUid)})}};
  co_await store().update(buddy_paths::user(me), std::move(fields2));
  AnalyticsService::logEvent(QStringLiteral("user_blocked"), {{QStringLiteral("source"), QStringLiteral("partner")}});
  // An empty optional never equals a uid, so without a buddy this is false and nothing is
  // unpaired.
  if (studyPartnerId_ == otherUid) co_await removePartner();
  // The requests between the two, both ways, go without waiting.
  auto purge = [](QPointer<cloud::DocumentStore> store, QString sender, QString recipient) -> QCoro::Task<void> {
    // There is no condition on the status, so answered requests are removed along with pending
    // ones.
    const cloud::Query q = cloud::Query(buddy_paths::kRequests)
                               .whereEqual(QStringLiteral("senderId"), sender)
                               .whereEqual(QStringLiteral("recipientId"), recipient);
    const cloud::QuerySnapshot found = co_await store->getQuery(q);
    for (const cloud::DocumentSnapshot& d : found.docs)
      if (store) co_await store->remove(d.path);
  };
  // Each query fixes one sender and one recipient, so both directions need their own run. The
  // lambda captures nothing and gets copies, which lets it go on after blockUser has returned; the
  // QPointer turns null if the store is destroyed meanwhile.
  startDetached(purge(store_, me, otherUid), QStringLiteral("blockUser request cleanup error: "));
  startDetached(purge(store_, otherUid, me), QStringLiteral("blockUser request cleanup error: "));
}

QCoro::Task<std::optional<std::vector<cloud::Map>>> PartnerProvider::searchUsers(QString query) {
  // For example, " Ann " becomes "ann" and matches the name "Joanna", since names are lower-cased
  // too and compared by containment.
  const QString q = query.trimmed().toLower();
  // Set before the sign-in check and the await, so that an older search still running finds a
  // different text here when it resumes and gives up its result.
  currentSearch_ = q;
  if (uid_.isEmpty()) co_return std::vector<cloud::Map>{};
  const QString me = uid_;
  const QStringList blocked = blockedUsers_;
  cloud::QuerySnapshot found;
  try {
    found = co_await store().getQuery(cloud::Query(cloud::usersCollection())
                                          .whereEqual(QStringLiteral("studyPartnerEnabled"), true)
                                          .limit(kSearchLimit));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("searchUsers error: "), e);
    reportError(e, QString(), QStringLiteral("searchUsers failed"));
    throw;
  }
  // A newer search with another query owns the screen now.
  if (currentSearch_ != q) co_return std::nullopt;
  std::vector<cloud::Map> out;
  for (const cloud::DocumentSnapshot& d : found.docs) {
    // The blocked list is the copy taken before the await, while the other side's list comes from
    // the result itself. A block in either direction hides the user.
    if (d.id == me || blocked.contains(d.id)) continue;
    if (d.data.value(QStringLiteral("blockedUsers")).toStringList().contains(me)) continue;
    // An empty query keeps everyone left. The limit was applied by the store before this filter,
    // so 100 documents with 3 matching names give 3 results, even if more matches exist beyond
    // them.
    if (!q.isEmpty() && !displayNameOf(d.data, QString()).toLower().contains(q)) continue;
    cloud::Map entry{{QStringLiteral("id"), d.id}};
    for (const auto& [key, value] : d.data) entry.set(key, value);
    out.push_back(std::move(entry));
  }
  co_return out;
}

// A missing document or key gives an empty list rather than an error.
QCoro::Task<QStringList> PartnerProvider::fetchPartnerQuestions(QString uid) {
  const cloud::DocumentSnapshot doc = co_await store().getDocument(buddy_paths::user(uid));
  co_return doc.data.value(QStringLiteral("studyPartnerQuestions")).toStringList();
}

cloud::ListenerRegistration PartnerProvider::listenChatMessages(QObject* context, cloud::QueryCallback onNext,
                                                                cloud::ErrorCallback onError) {
  // Without a buddy the caller gets an empty registration, and neither callback is called.
  if (!hasBuddy() || uid_.isEmpty() || buddyPairId().isEmpty()) return {};
  const cloud::Query q =
      cloud::Query(buddy_paths::messages(buddyPairId())).orderBy(QStringLiteral("timestamp"), true).limit(50);
  return store().listenQuery(q, context, std::move(onNext), std::move(onError));
}

cloud::ListenerRegistration PartnerProvider::listenChallengeList(QObject* context, cloud::QueryCallback onNext,
                                                                 cloud::ErrorCallback onError) {
  // The path is built from the pair id once, at this call. After a change of buddy the caller has
  // to listen again to follow the new pair.
  if (!hasBuddy() || uid_.isEmpty() || buddyPairId().isEmpty()) return {};
  const cloud::Query q = cloud::Query(buddy_paths::challenges(buddyPairId())).orderBy(QStringLiteral("createdAt"), true);
  return store().listenQuery(q, context, std::move(onNext), std::move(onError));
}

QCoro::Task<PartnerProvider::BuddyDataReads> PartnerProvider::fetchBuddyData(QString buddyId) {
  cloud::DocumentStore& s = store();
  // All four reads are started before the first is awaited, so the wait is about that of the
  // slowest and not the sum. Moving an await up between them would make them run one after
  // another.
  auto subjects = s.getQuery(cloud::Query(buddy_paths::userCollection(buddyId, QStringLiteral("subjects"))));
  auto stats = s.getQuery(cloud::Query(buddy_paths::userCollection(buddyId, QStringLiteral("subjectStats"))));
  auto user = s.getDocument(buddy_paths::user(buddyId));
  auto days = s.getQuery(cloud::Query(buddy_paths::userCollection(buddyId, QStringLiteral("dailyStats"))));
  BuddyDataReads out;
  out.subjects = co_await std::move(subjects);
  out.subjectStats = co_await std::move(stats);
  out.user = co_await std::move(user);
  out.dailyStats = co_await std::move(days);
  co_return out;
}

QCoro::Task<void> PartnerProvider::saveBuddyQuestions(QStringList questions) {
  if (uid_.isEmpty()) co_return;
  cloud::Map fields3{
      {QStringLiteral("studyPartnerQuestions"), cloud::Value::fromStringList(questions.mid(0, kMaxQuestions))}};
  co_await store().setMerge(buddy_paths::user(uid_), std::move(fields3));
}

QCoro::Task<void> PartnerProvider::setStudyPartnerEnabled(bool enabled) {
  if (uid_.isEmpty()) co_return;
  cloud::Map fields4{{QStringLiteral("studyPartnerEnabled"), enabled}};
  co_await store().setMerge(buddy_paths::user(uid_), std::move(fields4));
  // Reached only once the switch is stored. The status is published detached, so a failure there
  // is printed and does not make the switch itself appear to have failed.
  if (enabled) {
    startDetached(syncStatus(), QStringLiteral("syncStatus error: "));
    AnalyticsService::logEvent(QStringLiteral("partner_enabled"));
  } else {
    AnalyticsService::logEvent(QStringLiteral("partner_disabled"));
  }
  AnalyticsService::setUserProperty(QStringLiteral("study_partner_enabled"),
                                    enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace orv
