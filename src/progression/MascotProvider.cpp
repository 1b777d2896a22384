/*
 * Keeps the pack catalogue and one user's owned and equipped packs in memory, fed by two live
 * listeners. An auth change reaches bindMascotUser, which resets to the starters, restores the
 * stored equipped id and starts listening; deliveries then replace the state and emit changed().
 * Equipping and buying change memory around a merge write to the user document and undo their
 * change when it fails. Store failures in listeners are logged, while those in equip and purchase
 * reach the caller.
 */
#include "progression/MascotProvider.h"

#include "common/Diagnostics.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/prefs/Preferences.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {

const QString kPacksCollection = QStringLiteral("orvyPacks");

// These ids are owned by everybody, signed in or not, and need no entry in the user document.
QStringList starterIds() { return {kDefaultPackId, kSecondStarterPackId}; }

// The uid becomes part of a document path, so it is checked before that path is built.
void requireUid(const QString& uid) {
  if (!cloud::isValidDocumentId(uid))
    throw cloud::CloudError(QStringLiteral("invalid-argument"), QStringLiteral("not a user id: ") + uid);
}

}  // namespace

MascotProvider::MascotProvider(cloud::DocumentStore* store, Preferences& prefs, QObject* parent)
    : QObject(parent), store_(store), prefs_(prefs) {
  resetToStarters();
}

// The handlers capture this object, so the auth connection and both listeners are ended before its
// members go.
MascotProvider::~MascotProvider() {
  QObject::disconnect(authConnection_);
  packsSubscription_.remove();
  userDocSubscription_.remove();
}

// The store is not owned and may be destroyed first, which clears the QPointer. Throwing here
// turns that into a CloudError that the listening code catches and logs.
cloud::DocumentStore& MascotProvider::store() const {
  cloud::DocumentStore* s = store_.data();
  if (!s) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("no cloud store"));
  return *s;
}

Preferences& MascotProvider::prefs() const { return prefs_; }

// Does not emit changed(); bindMascotUser decides when to notify.
void MascotProvider::resetToStarters() {
  ownedIds_ = starterIds();
  equippedId_ = kDefaultPackId;
}

// The old connection goes first, so at most one service drives the binding. Passing null stops
// following but leaves the current user bound.
void MascotProvider::followAuth(auth::AuthService* auth) {
  QObject::disconnect(authConnection_);
  if (!auth) return;
  authConnection_ = auth->subscribeAuthState(
      this, [this](const std::optional<auth::AuthUser>& user) { bindMascotUser(user); });
}

void MascotProvider::bindMascotUser(const std::optional<auth::AuthUser>& user) {
  std::optional<QString> newUid;
  // A user with an empty uid is treated as signed out.
  if (user && !user->uid.isEmpty()) newUid = user->uid;
  // A repeated auth event for the same user stops here, so it neither resets the equipped pack nor
  // restarts the listeners.
  if (newUid == currentUid_) return;

  currentUid_ = newUid;
  userDocSubscription_.remove();
  resetToStarters();

  if (!newUid) {
    packsSubscription_.remove();
    cloudPacks_.clear();
    Q_EMIT changed();
    return;
  }

  listenMascotPacks();

  // The equipped id of the last session shows until the user document arrives.
  // It is taken as it stands; the document's delivery corrects an unowned id.
  const QString stored = prefs().stringOr(kEquippedPackKey);
  if (!stored.isEmpty() && currentUid_ == newUid) {
    equippedId_ = stored;
    Q_EMIT changed();
  }

  // Failing to listen does not undo the binding: the user keeps the starters and the restored
  // equipped id.
  try {
    const QString uid = *newUid;
    requireUid(uid);
    userDocSubscription_ = store().listenDocument(
        cloud::userDocPath(uid), this,
        [this, uid](const cloud::DocumentSnapshot& doc) {
          // The uid captured at subscription is compared with the bound one, so a late delivery
          // for an earlier user cannot overwrite the present user's packs.
          if (currentUid_ == uid) onMascotUserDoc(doc);
        },
        [](const cloud::CloudError& e) { debugError(QStringLiteral("listenMascotUserDoc error: "), e); });
  } catch (const std::exception& e) {
    debugError(QStringLiteral("listenMascotUserDoc error: "), e);
  }
}

void MascotProvider::listenMascotPacks() {
  packsSubscription_.remove();
  try {
    const cloud::Query query = cloud::Query(kPacksCollection).whereEqual(QStringLiteral("isActive"), true);
    packsSubscription_ = store().listenQuery(
        query, this, [this](const cloud::QuerySnapshot& snapshot) { onMascotPacks(snapshot); },
        [this](const cloud::CloudError& e) {
          debugError(QStringLiteral("listenMascotPacks error: "), e);
          // With the catalogue cleared, allPacks still returns the starters.
          cloudPacks_.clear();
          Q_EMIT changed();
        });
  } catch (const std::exception& e) {
    debugError(QStringLiteral("listenMascotPacks error: "), e);
  }
}

void MascotProvider::onMascotPacks(const cloud::QuerySnapshot& snapshot) {
  // Parsed into a local list and moved over only when every document was read, so a throw halfway
  // cannot leave a partial catalogue.
  std::vector<MascotPack> packs;
  packs.reserve(snapshot.docs.size());
  try {
    for (const cloud::DocumentSnapshot& doc : snapshot.docs) packs.push_back(parseMascotPack(doc.id, doc.data));
  } catch (const std::exception& e) {
    // A malformed catalogue document spoils this delivery only: the packs shown
    // so far stay, and the fault is reported for the back end's owners.
    debugError(QStringLiteral("listenMascotPacks error: "), e);
    reportError(e, QString(), QStringLiteral("orvyPacks delivery failed"));
    return;
  }
  cloudPacks_ = std::move(packs);
  Q_EMIT changed();
}

// Rebuilds the owned list from the starters plus the stored ids, skipping empty and repeated ones:
// ["nova", "headphone_boy", "nova"] gives the two starters and then "nova". A document that does
// not exist leaves just the starters.
void MascotProvider::onMascotUserDoc(const cloud::DocumentSnapshot& doc) {
  QStringList owned = starterIds();
  const QStringList stored = doc.exists ? doc.data.value(QStringLiteral("ownedOrvyPackIds")).toStringList() : QStringList();
  for (const QString& id : stored)
    if (!id.isEmpty() && !owned.contains(id)) owned.append(id);
  ownedIds_ = owned;

  const std::optional<QString> equipped =
      doc.exists ? doc.data.value(QStringLiteral("equippedOrvyPackId")).asString() : std::nullopt;
  equippedId_ = (equipped && ownedIds_.contains(*equipped)) ? *equipped : kDefaultPackId;

  // Writes the corrected id back to the preference, so an unowned id is not restored at the next
  // start.
  storeEquippedId();
  Q_EMIT changed();
}

void MascotProvider::storeEquippedId() { prefs().setString(kEquippedPackKey, equippedId_); }

std::vector<MascotPack> MascotProvider::allPacks() const { return mergePacks(cloudPacks_); }

std::optional<MascotPack> MascotProvider::packById(const QString& id) const {
  for (const MascotPack& p : allPacks())
    if (p.id == id) return p;
  return std::nullopt;
}

// An equipped id may have no pack, for instance before the catalogue arrives or once the pack is
// inactive. The default is shown then, but equippedId_ keeps its value, so the pack returns when
// it is listed again.
MascotPack MascotProvider::currentPackOrDefault() const { return packById(equippedId_).value_or(defaultPack()); }

// The ids are taken by value because the coroutine still needs them after it suspends.
QCoro::Task<void> MascotProvider::equipMascotPack(QString uid, QString packId) {
  if (!ownedIds_.contains(packId)) co_return;
  requireUid(uid);
  const QString previous = equippedId_;
  equippedId_ = packId;
  // This object may be destroyed while the write is pending, so members are touched afterwards
  // only if the pointer is still set.
  QPointer<MascotProvider> self(this);
  // (Fields are set one by one: brace-initialised maps inside a coroutine trip GCC.)
  cloud::Map fields;
  fields.set(QString(QLatin1String("equippedOrvyPackId")), packId);
  try {
    co_await store().setMerge(cloud::userDocPath(uid), std::move(fields));
  } catch (...) {
    // Nothing was stored: the previous pack stays equipped (unless another change came meanwhile).
    if (self && equippedId_ == packId) equippedId_ = previous;
    throw;
  }
  if (!self) co_return;
  storeEquippedId();
  Q_EMIT changed();
}

QCoro::Task<void> MascotProvider::purchasePack(QString uid, QString packId, cloud::Map extraUserFields) {
  requireUid(uid);
  if (packId.isEmpty()) throw AppError(QString(QLatin1String("no pack id")), QString(QLatin1String("invalid-argument")));
  // Remembered so that a failed write removes only ownership that this call added, not that of a
  // pack owned before.
  const bool wasOwned = ownedIds_.contains(packId);
  if (!wasOwned) ownedIds_.append(packId);

  // The caller's fields go in first, so the two pack fields set below replace any of the same
  // name.
  cloud::Map fields = std::move(extraUserFields);
  cloud::Array added;
  added.push_back(cloud::Value(packId));
  // The union adds this id to the stored list without sending the whole list, so ids missing from
  // memory are not lost.
  fields.set(QString(QLatin1String("ownedOrvyPackIds")), cloud::Value::arrayUnion(std::move(added)));
  fields.set(QString(QLatin1String("equippedOrvyPackId")), packId);
  QPointer<MascotProvider> self(this);
  try {
    co_await store().setMerge(cloud::userDocPath(uid), std::move(fields));
  } catch (...) {
    // Nothing was stored: the pack is not owned after all (a second tap meanwhile
    // found it owned, so it could not be bought twice).
    if (self && !wasOwned) ownedIds_.removeAll(packId);
    throw;
  }
  if (!self) co_return;
  // Equipped only after the write succeeded, unlike in equipMascotPack, so a failure has no
  // earlier id to restore.
  equippedId_ = packId;
  storeEquippedId();
  Q_EMIT changed();
}

// Filters the merged catalogue, so an owned id with no listed pack is left out.
std::vector<MascotPack> ownedPacks(const MascotProvider& mascot) {
  std::vector<MascotPack> out;
  for (const MascotPack& pack : mascot.allPacks())
    if (mascot.isPackOwned(pack.id)) out.push_back(pack);
  return out;
}

}  // namespace orv
