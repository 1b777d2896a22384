/*
 * Holds the breaks and break tags of one owner at a time in memory, in the preference store and,
 * for a signed-in cloud user, in the cloud. A change goes to memory first, is announced with
 * changed(), is saved locally and only then sent up, so a failed cloud write is logged and the
 * local change stays. A sign-in change swaps in the other owner's stored log and then starts the
 * cloud reads. owner_ picks the preference keys, and each cloud step first checks that it still
 * matches the signed-in user.
 */
#include "studylog/BreaksProvider.h"

#include <QPointer>
#include <QSet>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Format.h"
#include "platform/auth/AuthService.h"
#include "platform/prefs/Preferences.h"
#include "studylog/StudyCloud.h"

namespace orv {

namespace {

// An array element of customBreakTags as text.
QString tagText(const cloud::Value& v) {
  // An element that is not a text still yields a tag: the integer 7 becomes "7" and null becomes
  // "null".
  switch (v.type()) {
    case cloud::Value::Type::String: return *v.asString();
    case cloud::Value::Type::Int: return QString::number(*v.asInt());
    case cloud::Value::Type::Double: return QString::number(*v.asDouble());
    case cloud::Value::Type::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case cloud::Value::Type::Null: return QStringLiteral("null");
    default: return v.debugString();
  }
}

}  // namespace

const QStringList& BreaksProvider::builtInTags() {
  static const QStringList tags{QStringLiteral("Meals"), QStringLiteral("Snack"), QStringLiteral("Bathroom"),
                                QStringLiteral("Rest"),  QStringLiteral("Game"),  QStringLiteral("Others")};
  return tags;
}

// An empty uid means the device's own log: "" gives "breaks", "u1" gives "breaks_u1".
QString BreaksProvider::breaksKey(const QString& uid) {
  return uid.isEmpty() ? QStringLiteral("breaks") : QStringLiteral("breaks_") + uid;
}
QString BreaksProvider::tagsKey(const QString& uid) {
  return uid.isEmpty() ? QStringLiteral("customTags") : QStringLiteral("customTags_") + uid;
}

BreaksProvider::BreaksProvider(Preferences& prefs, cloud::DocumentStore* store, auth::AuthService* auth,
                               QObject* parent)
    : QObject(parent), prefs_(prefs), cloud_(store ? std::make_unique<StoreStudyCloud>(*store) : nullptr), auth_(auth) {
  // Must come before the two loads, which build their preference keys from owner_.
  owner_ = cloudUid();
  loadBreaks();
  loadCustomTags();
  // Subscribed last, so a notification finds the stored log in place; one for the same owner then
  // starts the cloud reads without a reload.
  if (auth_) auth_->subscribeAuthState(this, [this](const std::optional<auth::AuthUser>& u) { onAuthUser(u); });
}

// Defined here because the header only forward-declares StudyCloud, and unique_ptr needs the full
// type to delete it.
BreaksProvider::~BreaksProvider() = default;

// Empty when signed out, signed in anonymously or built without an account service; the cloud
// steps take empty as "do nothing".
QString BreaksProvider::cloudUid() const {
  if (!auth_) return {};
  const auto user = auth_->currentUser();
  return user && !user->isAnonymous ? user->uid : QString();
}

void BreaksProvider::onAuthUser(const std::optional<auth::AuthUser>& user) {
  const QString owner = user && !user->isAnonymous ? user->uid : QString();
  if (owner != owner_) {
    // Another account's log (or the device's own): nothing of the previous
    // one is shown, kept in memory or uploaded under the new account.
    owner_ = owner;
    // Cleared before loading, because the loads leave the lists as they are when nothing is stored
    // or the text cannot be read.
    breaks_.clear();
    customTags_.clear();
    loadBreaks();
    loadCustomTags();
    // The loads stay silent when they find nothing, so this makes listeners drop the previous
    // owner's entries.
    Q_EMIT changed();
  }
  if (!user) return;
  // Neither task is awaited. For an anonymous user owner is empty and both return at their first
  // check.
  syncBreaksFromCloud(owner);
  syncTagsFromCloud(owner);
}

void BreaksProvider::loadBreaks() {
  const auto text = prefs_.getString(breaksKey(owner_));
  if (!text) return;
  try {
    // The assignment happens only after the whole text has parsed, so a throw leaves breaks_
    // unchanged.
    breaks_ = BreakRecord::fromJsonText(*text);
    Q_EMIT changed();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error loading breaks locally: "), e);
    // The next save replaces the key: keep the unreadable text beside it.
    const QString aside = breaksKey(owner_) + QStringLiteral(".unreadable");
    // The first unreadable text is kept; a later one does not overwrite it.
    if (!prefs_.contains(aside)) prefs_.setString(aside, *text);
  }
}

void BreaksProvider::loadCustomTags() {
  if (const auto tags = prefs_.getStringList(tagsKey(owner_))) {
    customTags_ = *tags;
    Q_EMIT changed();
  }
}

void BreaksProvider::saveBreaks() { prefs_.setString(breaksKey(owner_), BreakRecord::toJsonText(breaks_)); }

void BreaksProvider::saveCustomTags() { prefs_.setStringList(tagsKey(owner_), customTags_); }

// The steps before co_await run during the call itself, since QCoro tasks start at once: a caller
// that drops the task still has the break listed and saved locally.
QCoro::Task<void> BreaksProvider::addBreak(QString dateStr, qint64 durationSeconds, QString tag) {
  BreakRecord record{uuidV4(), dateStr, durationSeconds, tag, Clock::instance().nowMs()};
  breaks_.push_back(record);
  Q_EMIT changed();
  saveBreaks();
  co_await uploadBreak(owner_, record);
}

QCoro::Task<void> BreaksProvider::updateBreak(QString id, qint64 durationSeconds, QString tag, qint64 timestamp) {
  auto it = std::find_if(breaks_.begin(), breaks_.end(), [&](const BreakRecord& r) { return r.id == id; });
  if (it == breaks_.end()) co_return;
  *it = BreakRecord{it->id, it->dateStr, durationSeconds, tag, timestamp};
  // Copied before the signal: a slot that changes breaks_ could invalidate the iterator.
  const BreakRecord record = *it;
  Q_EMIT changed();
  saveBreaks();
  co_await uploadBreak(owner_, record);
}

QCoro::Task<void> BreaksProvider::deleteBreak(QString id) {
  std::erase_if(breaks_, [&](const BreakRecord& r) { return r.id == id; });
  Q_EMIT changed();
  saveBreaks();
  // A copy, so that an account switch during the removal cannot change the uid in use.
  const QString uid = owner_;
  if (uid.isEmpty() || !cloud_ || cloudUid() != uid) co_return;
  try {
    co_await cloud_->removeDocument(uid, StudyCollection::Breaks, id);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error deleting break from cloud: "), e);
  }
}

QCoro::Task<void> BreaksProvider::addCustomTag(QString tag) {
  if (tag.isEmpty() || customTags_.contains(tag)) co_return;
  customTags_.append(tag);
  Q_EMIT changed();
  saveCustomTags();
  // The whole list is sent rather than the new tag alone, so the cloud field ends up equal to the
  // local list.
  co_await syncTagsToCloud(owner_, customTags_);
}

QCoro::Task<void> BreaksProvider::removeCustomTag(QString tag) {
  if (!customTags_.removeOne(tag)) co_return;
  Q_EMIT changed();
  saveCustomTags();
  co_await syncTagsToCloud(owner_, customTags_);
}

// Takes uid and record by value, because the coroutine may outlive the caller's variables and the
// list element may change while the write is pending.
QCoro::Task<void> BreaksProvider::uploadBreak(QString uid, BreakRecord record) {
  // Only a cloud user's own log goes up, and only while that user is signed in.
  if (uid.isEmpty() || !cloud_ || cloudUid() != uid) co_return;
  try {
    // Named first: GCC 12 destroys an aggregate temporary built inside co_await twice.
    StudyDocument doc{record.id, record.toMap()};
    co_await cloud_->writeDocument(uid, StudyCollection::Breaks, std::move(doc), false);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error syncing break to cloud: "), e);
  }
}

QCoro::Task<void> BreaksProvider::syncTagsToCloud(QString uid, QStringList tags) {
  if (uid.isEmpty() || !cloud_ || cloudUid() != uid) co_return;
  try {
    cloud::Map fields{{QStringLiteral("customBreakTags"), cloud::Value::fromStringList(tags)}};
    co_await cloud_->mergeUserDocument(uid, std::move(fields));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error syncing tags to cloud: "), e);
  }
}

// Only adds breaks the device lacks; a held id keeps its local version. With a and b held and b
// and c in the cloud, only c is appended.
QCoro::Task<void> BreaksProvider::syncBreaksFromCloud(QString uid) {
  if (uid.isEmpty() || !cloud_ || cloudUid() != uid) co_return;
  QPointer<BreaksProvider> self(this);
  try {
    const StudyDocuments docs = co_await cloud_->readAll(uid, StudyCollection::Breaks);
    // self is tested first: owner_ may not be touched once the object was destroyed during the
    // read.
    if (!self || owner_ != uid) co_return;  // another account signed in meanwhile
    // Indexed only now, so breaks added during the read count as held.
    QSet<QString> held;
    for (const auto& r : breaks_) held.insert(r.id);
    int appended = 0;
    for (const auto& doc : docs) {
      if (held.contains(doc.id)) continue;
      try {
        breaks_.push_back(BreakRecord::fromMap(doc.data, doc.id));
      } catch (const std::exception& e) {
        // One malformed document is reported and skipped; it must not keep
        // every later cloud break off the device.
        debugError(QStringLiteral("Error syncing breaks from cloud: "), e);
        continue;
      }
      // Guards against the same id turning up twice in docs.
      held.insert(doc.id);
      ++appended;
    }
    if (appended > 0) {
      Q_EMIT changed();
      saveBreaks();
    }
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error syncing breaks from cloud: "), e);
  }
}

QCoro::Task<void> BreaksProvider::syncTagsFromCloud(QString uid) {
  if (uid.isEmpty() || !cloud_ || cloudUid() != uid) co_return;
  QPointer<BreaksProvider> self(this);
  try {
    const std::optional<cloud::Map> doc = co_await cloud_->readUserDocument(uid);
    if (!self || owner_ != uid) co_return;
    const cloud::Value* field = doc ? doc->find(QStringLiteral("customBreakTags")) : nullptr;
    // A missing field keeps the device's tags, whereas a present but empty list clears them.
    if (!field) co_return;
    QStringList tags;
    for (const auto& v : field->array()) tags.append(tagText(v));
    // The cloud list replaces the local one whole, and only after every element was converted.
    customTags_ = tags;
    Q_EMIT changed();
    saveCustomTags();
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error syncing tags from cloud: "), e);
  }
}

}  // namespace orv
