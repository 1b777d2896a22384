// PartnerProvider: creation, the sign-in state, the own document and the
// listeners of the pair. The operations are in PartnerPairing.cpp (requests)
// and PartnerActivity.cpp (status, nudges, chat, challenges).
#include "buddy/PartnerProvider.h"

#include "buddy/BuddyPaths.h"
#include "buddy/BuddyTimer.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "notifications/NotificationService.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

namespace {

// Reads of the own document's buddy keys: a missing key gives the default, a
// value of another type throws with the key's name.
struct PartnerFieldReader {
  // A reference, not a copy: the reader must not outlive the snapshot it was made from.
  const cloud::Map& doc;

  // Being noreturn, it lets the readers below dereference the typed value straight after their
  // check.
  [[noreturn]] static void wrongType(const QString& key, const char* expected) {
    throw AppError(QStringLiteral("field ") + key + QStringLiteral(" is not ") + QLatin1String(expected),
                   QStringLiteral("invalid-argument"));
  }
  // Treats a key holding null like a missing one, so both lead to the default.
  const cloud::Value* present(const QString& key) const {
    const cloud::Value* v = doc.find(key);
    return v && !v->isNull() ? v : nullptr;
  }
  bool flag(const QString& key, bool fallback) const {
    const cloud::Value* v = present(key);
    if (!v) return fallback;
    if (!v->isBool()) wrongType(key, "a bool");
    return *v->asBool();
  }
  // Accepts only a value stored as an integer; a floating-point 10.0 throws instead of being
  // rounded.
  qint64 integer(const QString& key, qint64 fallback) const {
    const cloud::Value* v = present(key);
    if (!v) return fallback;
    if (!v->isInt()) wrongType(key, "an integer");
    return *v->asInt();
  }
  QStringList texts(const QString& key) const {
    const cloud::Value* v = present(key);
    if (!v) return {};
    if (!v->isArray()) wrongType(key, "a list of texts");
    QStringList out;
    for (const cloud::Value& e : v->array()) {
      // One entry of another type rejects the whole list, so a caller never receives a shortened
      // one.
      if (!e.isString()) wrongType(key, "a list of texts");
      out.append(*e.asString());
    }
    return out;
  }
  // Has no default: nullopt means missing or null, while an empty text stored in the document
  // comes back as an empty text.
  std::optional<QString> text(const QString& key) const {
    const cloud::Value* v = present(key);
    if (!v) return std::nullopt;
    if (!v->isString()) wrongType(key, "a text");
    return *v->asString();
  }
};

// Takes the task by value so that it lives in this coroutine's frame until it ends. Nobody awaits
// a detached task, so a failure has to be caught and printed here or it would go unnoticed.
QCoro::Task<void> partnerGuarded(QCoro::Task<void> task, QString prefix) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    debugError(prefix, e);
  }
}

}  // namespace

PartnerProvider::PartnerProvider(std::unique_ptr<BuddyTimerSource> timer, MascotProvider& mascots,
                                 StudyDataProvider& studyData, PartnerServices services, QObject* parent)
    : QObject(parent),
      timer_(std::move(timer)),
      mascots_(mascots),
      studyData_(studyData),
      store_(services.store),
      auth_(services.auth),
      clock_(services.clock),
      notifications_(services.notifications) {
  // Asserts on the members of services, since only pointers were copied from it, but on timer_
  // itself, because the timer argument has been moved from.
  Q_ASSERT(timer_ && services.store && services.auth && services.clock && services.notifications);
  // The timer, the mascot and the study data all feed the published status. A change in any of
  // them only schedules a sync and does not write at once.
  connect(timer_.get(), &BuddyTimerSource::changed, this, &PartnerProvider::schedulePartnerStatusSync);
  connect(&mascots_, &MascotProvider::changed, this, &PartnerProvider::schedulePartnerStatusSync);
  connect(&studyData_, &StudyDataProvider::changed, this, &PartnerProvider::schedulePartnerStatusSync);
  // Subscribed last, when every member is set, because the callback starts listeners that need the
  // store.
  authSubscription_ = auth_->subscribeAuthState(
      this, [this](const std::optional<auth::AuthUser>& user) { onPartnerAuthChanged(user); });
}

// The timer goes first so that no status sync fires during teardown, then the account callback, so
// that no new listeners are started after resetPartnerState has removed the existing ones.
PartnerProvider::~PartnerProvider() {
  statusSyncTimer_.reset();
  QObject::disconnect(authSubscription_);
  resetPartnerState();
}

void PartnerProvider::startDetached(QCoro::Task<void> task, QString prefix) {
  // The coroutine frame outlives the dropped Task and frees itself when done.
  (void)partnerGuarded(std::move(task), std::move(prefix));
}

// The timer is null until a first sync has been scheduled and again after it is reset, hence the
// pointer check.
bool PartnerProvider::statusSyncPending() const { return statusSyncTimer_ && statusSyncTimer_->isActive(); }

// The qualifier is needed: inside the class the plain name finds this member and hides the free
// function. A missing buddy is passed on as an empty id.
QString PartnerProvider::buddyPairId() const { return orv::buddyPairId(uid_, studyPartnerId_.value_or(QString())); }

int PartnerProvider::pendingBuddyRequestCount() const {
  int n = 0;
  // Adds 1 for each comparison that is true. The listener already stores only pending requests, so
  // the result equals the size of the list.
  for (const PartnerRequest& r : incomingRequests_) n += r.status == QLatin1String("pending");
  return n;
}

// Without a status the buddy counts as offline. The clock is read on each call, so the answer is
// always judged against the present moment and not against the arrival of the snapshot.
bool PartnerProvider::isBuddyOnline() const {
  return partnerLiveStatus_ && orv::isBuddyOnline(*partnerLiveStatus_, clock_->nowMs());
}

void PartnerProvider::onPartnerAuthChanged(const std::optional<auth::AuthUser>& user) {
  const QString id = user ? user->uid : QString();
  // The same account reported again changes nothing, which keeps the listeners and the state
  // already loaded.
  if (id == uid_) return;
  // Must come before the assignment, because the reset clears uid_. Signing out stops after it,
  // with an empty uid_ and no listeners.
  resetPartnerState();
  uid_ = id;
  if (uid_.isEmpty()) return;
  listenPartnerSettings();
  listenIncomingRequests();
  listenSentRequests();
}

// Drops the listeners before clearing the fields, so that no snapshot of the previous account can
// refill them. It does not emit changed().
void PartnerProvider::resetPartnerState() {
  settingsSubscription_.remove();
  partnerDocSubscription_.remove();
  incomingSubscription_.remove();
  sentSubscription_.remove();
  chatUnreadSubscription_.remove();
  challengesSubscription_.remove();
  nudgesSubscription_.remove();
  uid_.clear();
  studyPartnerEnabled_ = false;
  studyPartnerQuestions_.clear();
  studyPartnerId_.reset();
  partnerName_.clear();
  blockedUsers_.clear();
  // These are the same values as the member initialisers in the header and the fallbacks in
  // applyPartnerSettings; keep the three in step.
  studyPartnerChatEnabled_ = true;
  maxPartnerChatsPerDay_ = 10;
  partnerChatEnabled_ = true;
  showStudyBuddyOrvy_ = true;
  muteStudyPartnerChat_ = false;
  studyPartnerChatLastRead_ = 0;
  hasUnread_ = false;
  partnerLiveStatus_.reset();
  incomingRequests_.clear();
  sentRequests_.clear();
  // challenges_ and lastStatusHash_ keep their values.
}

void PartnerProvider::listenPartnerSettings() {
  settingsSubscription_ = store().listenDocument(
      buddy_paths::user(uid_), this, [this](const cloud::DocumentSnapshot& s) { applyPartnerSettings(s); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider settings error: "), e); });
}

// Copies the own document into the fields and then compares the buddy id with the one held, to
// start or stop the listeners that belong to the pair. Most snapshots leave the id alone and only
// refresh the fields.
void PartnerProvider::applyPartnerSettings(const cloud::DocumentSnapshot& snapshot) {
  if (!snapshot.exists) return;
  const PartnerFieldReader doc{snapshot.data};
  // Kept apart from studyPartnerId_ so that the old id is still there for the comparison below.
  std::optional<QString> partnerId;
  try {
    studyPartnerEnabled_ = doc.flag(QStringLiteral("studyPartnerEnabled"), true);
    studyPartnerChatEnabled_ = doc.flag(QStringLiteral("studyPartnerChatEnabled"), true);
    maxPartnerChatsPerDay_ = int(doc.integer(QStringLiteral("maxPartnerChatsPerDay"), 10));
    studyPartnerQuestions_ = doc.texts(QStringLiteral("studyPartnerQuestions"));
    blockedUsers_ = doc.texts(QStringLiteral("blockedUsers"));
    showStudyBuddyOrvy_ = doc.flag(QStringLiteral("showStudyBuddyOrvy"), true);
    muteStudyPartnerChat_ = doc.flag(QStringLiteral("muteStudyPartnerChat"), false);
    studyPartnerChatLastRead_ = doc.integer(QStringLiteral("studyPartnerChatLastRead"), 0);
    partnerId = doc.text(QStringLiteral("studyPartnerId"));
  } catch (const AppError& e) {
    // The keys read so far keep their new values; the rest of the snapshot is dropped.
    debugError(QStringLiteral("PartnerProvider settings error: "), e);
    return;
  }
  // A document without the switch (as sign-up leaves it) reads as on, but the
  // search asks for users whose document holds it: the default is written down,
  // so others find the user by name.
  if (!snapshot.data.contains(QStringLiteral("studyPartnerEnabled")))
    startDetached(store().setMerge(buddy_paths::user(uid_), cloud::Map{{QStringLiteral("studyPartnerEnabled"), true}}),
                  QStringLiteral("studyPartnerEnabled default error: "));
  if (partnerId != studyPartnerId_) {
    // Set before the listeners start: listenChatUnread, listenBuddyChallenges and listenNudges all
    // test hasBuddy(), and the first two build their path from buddyPairId().
    studyPartnerId_ = partnerId;
    partnerDocSubscription_.remove();
    // An empty text counts as no buddy, just like a missing key.
    if (partnerId && !partnerId->isEmpty()) {
      listenPartnerStatus(*partnerId);
      // The last-read mark was taken from this same snapshot above, so the first message is
      // compared with the stored mark and not with the reset value 0.
      listenChatUnread();
      listenBuddyChallenges();
      listenNudges();
      startDetached(syncStatus(), QStringLiteral("syncStatus error: "));
    } else {
      // Everything that belonged to the former buddy goes together: status, name, chat and nudge
      // listeners, challenges and the unread flag.
      partnerLiveStatus_.reset();
      partnerName_.clear();
      chatUnreadSubscription_.remove();
      challengesSubscription_.remove();
      nudgesSubscription_.remove();
      challenges_.clear();
      hasUnread_ = false;
    }
  }
  Q_EMIT changed();
}

void PartnerProvider::listenIncomingRequests() {
  // Asks for every request to this user and filters by status in the callback. A request that
  // stops being pending then drops out with the next snapshot.
  const cloud::Query q = cloud::Query(buddy_paths::kRequests).whereEqual(QStringLiteral("recipientId"), uid_);
  incomingSubscription_ = store().listenQuery(
      q, this,
      [this](const cloud::QuerySnapshot& snap) {
        // Built apart from the member, so that a document that fails to parse leaves the previous
        // list whole instead of a half-filled one.
        QList<PartnerRequest> pending;
        try {
          for (const cloud::DocumentSnapshot& d : snap.docs) {
            PartnerRequest r = parsePartnerRequest(d.data, d.id);
            if (r.status == QLatin1String("pending")) pending.append(std::move(r));
          }
        } catch (const AppError& e) {
          debugError(QStringLiteral("PartnerProvider incoming error: "), e);
          return;
        }
        incomingRequests_ = std::move(pending);
        Q_EMIT changed();
      },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider incoming error: "), e); });
}

void PartnerProvider::listenSentRequests() {
  // Unlike the incoming list, this one keeps every status, so accepted and rejected requests
  // remain visible to the sender's views.
  const cloud::Query q = cloud::Query(buddy_paths::kRequests).whereEqual(QStringLiteral("senderId"), uid_);
  sentSubscription_ = store().listenQuery(
      q, this,
      [this](const cloud::QuerySnapshot& snap) {
        QList<PartnerRequest> sent;
        try {
          for (const cloud::DocumentSnapshot& d : snap.docs) sent.append(parsePartnerRequest(d.data, d.id));
        } catch (const AppError& e) {
          debugError(QStringLiteral("PartnerProvider sent error: "), e);
          return;
        }
        sentRequests_ = std::move(sent);
        Q_EMIT changed();
      },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider sent error: "), e); });
}

void PartnerProvider::listenPartnerStatus(const QString& partnerId) {
  partnerDocSubscription_ = store().listenDocument(
      buddy_paths::user(partnerId), this, [this](const cloud::DocumentSnapshot& s) { applyPartnerDoc(s); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider partner status error: "), e); });
}

void PartnerProvider::applyPartnerDoc(const cloud::DocumentSnapshot& snapshot) {
  if (!snapshot.exists) return;
  // The fallback covers a buddy without a name; the notifications for chat, nudges and studying
  // use this field too.
  partnerName_ = displayNameOf(snapshot.data, QStringLiteral("Partner"));
  partnerChatEnabled_ = snapshot.data.value(QStringLiteral("studyPartnerChatEnabled")).toBool(true);
  // A missing or null status keeps the last one known, while the name and the chat switch above
  // are still renewed.
  if (const cloud::Value* status = snapshot.data.find(QStringLiteral("partnerStatus")); status && !status->isNull()) {
    // Both values are taken before the new status is stored, since the notification depends on the
    // change from one to the other.
    const bool hadStatus = partnerLiveStatus_.has_value();
    const bool wasOnline = isBuddyOnline();
    try {
      if (!status->isMap())
        throw AppError(QStringLiteral("field partnerStatus is not a map"), QStringLiteral("invalid-argument"));
      partnerLiveStatus_ = parsePartnerStatus(status->map());
    } catch (const AppError& e) {
      debugError(QStringLiteral("PartnerProvider partner status error: "), e);
      // The status before this one stays and changed() is not emitted, although the name and chat
      // switch have been set.
      return;
    }
    // Notifies only on a change from offline to online. The first status after starting or pairing
    // has nothing before it, so a buddy who is already studying then causes no notification.
    if (hadStatus && !wasOnline && isBuddyOnline()) notifications_->showBuddyStarted(partnerName_);
  }
  Q_EMIT changed();
}

void PartnerProvider::listenChatUnread() {
  // Removed before the check, so that a call without a buddy also ends the old listener.
  chatUnreadSubscription_.remove();
  if (!hasBuddy() || uid_.isEmpty()) return;
  const cloud::Query q =
      cloud::Query(buddy_paths::messages(buddyPairId())).orderBy(QStringLiteral("timestamp"), true).limit(1);
  chatUnreadSubscription_ = store().listenQuery(
      q, this, [this](const cloud::QuerySnapshot& s) { applyChatUnread(s); },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider chat unread error: "), e); });
}

void PartnerProvider::applyChatUnread(const cloud::QuerySnapshot& snapshot) {
  if (snapshot.empty()) return;
  const cloud::Map& newest = snapshot.docs.front().data;
  const qint64 t = newest.value(QStringLiteral("timestamp")).toEpochMs(0);
  // Writing a message oneself counts as having read the chat. With a last-read mark of 1000, a
  // buddy's message at 1000 is read and one at 1001 is unread; a missing timestamp reads as 0 and
  // so never counts as unread.
  if (newest.value(QStringLiteral("senderId")).toString() == uid_ || t <= studyPartnerChatLastRead_) {
    if (hasUnread_) {
      hasUnread_ = false;
      Q_EMIT changed();
    }
    return;
  }
  // Further messages while the flag is set stay silent: there is one notification until the chat
  // has been read or answered.
  if (hasUnread_) return;
  hasUnread_ = true;
  // Muting suppresses the notification only; the unread flag is set either way.
  if (!muteStudyPartnerChat_)
    notifications_->showChatMessage(partnerName_, newest.value(QStringLiteral("text")).toString());
  Q_EMIT changed();
}

void PartnerProvider::listenBuddyChallenges() {
  challengesSubscription_.remove();
  if (!hasBuddy() || uid_.isEmpty()) return;
  challengesSubscription_ = store().listenQuery(
      cloud::Query(buddy_paths::challenges(buddyPairId())), this,
      [this](const cloud::QuerySnapshot& snap) {
        // Each snapshot holds the full set, so the list is rebuilt and a deleted challenge
        // disappears. The progress is recomputed only after the new list is in place.
        std::vector<BuddyChallenge> next;
        next.reserve(snap.docs.size());
        for (const cloud::DocumentSnapshot& d : snap.docs) next.push_back({d.id, d.data});
        challenges_ = std::move(next);
        startDetached(updateChallengeProgress(), QStringLiteral("updateChallengeProgress error: "));
      },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider challenges error: "), e); });
}

void PartnerProvider::listenNudges() {
  nudgesSubscription_.remove();
  if (!hasBuddy() || uid_.isEmpty()) return;
  // Taken before listening, because the first snapshot delivers the newest nudge already stored,
  // which may be old.
  nudgesListenStartMs_ = clock_->nowMs();
  const cloud::Query q = cloud::Query(buddy_paths::nudges(uid_)).orderBy(QStringLiteral("sentAt"), true).limit(1);
  nudgesSubscription_ = store().listenQuery(
      q, this,
      [this](const cloud::QuerySnapshot& snap) {
        if (snap.empty()) return;
        const cloud::Map& newest = snap.docs.front().data;
        const qint64 sentAt = newest.value(QStringLiteral("sentAt")).toEpochMs(0);
        // With a start at 5000, a nudge sent at 4000 is ignored and one at 5001 is shown. The
        // sender must also be the present buddy, so a nudge left from a former one shows nothing.
        if (sentAt > nudgesListenStartMs_ && newest.value(QStringLiteral("fromId")).toString() == studyPartnerId_)
          notifications_->showNudge(partnerName_);
      },
      [](const cloud::CloudError& e) { debugError(QStringLiteral("PartnerProvider nudge error: "), e); });
}

// Does nothing when signed out, as there is no document to write to. A failed write reaches the
// caller, because it is awaited here and not started detached.
QCoro::Task<void> PartnerProvider::setShowBuddyOrvy(bool value) {
  if (uid_.isEmpty()) co_return;
  cloud::Map fields1{{QStringLiteral("showStudyBuddyOrvy"), value}};
  co_await store().update(buddy_paths::user(uid_), std::move(fields1));
}

}  // namespace orv
