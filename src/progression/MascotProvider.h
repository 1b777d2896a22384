#pragma once
// MascotProvider: the catalogue of mascot packs, the signed-in user's owned
// packs and the equipped pack. Bound to one user at a time; while bound it
// follows the live catalogue (orvyPacks, active packs) and the user document
// users/{uid} (ownedOrvyPackIds, equippedOrvyPackId). Emits changed() after
// every change views may show.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "progression/MascotPack.h"

namespace orv {

class Preferences;

class MascotProvider : public QObject {
  Q_OBJECT
 public:
  // Preference holding the equipped pack id (one for the installation).
  static inline const QString kEquippedPackKey = QStringLiteral("equippedOrvyPackId");

  // Neither is owned. Without a store (no cloud) only the starters are
  // listed, and equipping or buying fails with "unavailable".
  MascotProvider(cloud::DocumentStore* store, Preferences& prefs, QObject* parent = nullptr);
  ~MascotProvider() override;

  // Binds to the user (or to nobody). Only a uid different from the bound one
  // does anything: owned and equipped go back to the starters; without a user
  // the catalogue is dropped and listeners notified; with one the catalogue and
  // the user document are listened to and the stored equipped id is restored.
  void bindMascotUser(const std::optional<auth::AuthUser>& user);
  // Binds to the service's current user now and again after every auth change.
  void followAuth(auth::AuthService* auth);

  // The starters overlaid by the catalogue, by sortOrder.
  std::vector<MascotPack> allPacks() const;
  std::optional<MascotPack> packById(const QString& id) const;
  bool isPackOwned(const QString& id) const { return ownedIds_.contains(id); }
  // The equipped pack, else the built-in "headphone_boy".
  MascotPack currentPackOrDefault() const;

  // Equips an owned pack: sets it at once, merge-writes users/{uid}
  // {equippedOrvyPackId}, stores the preference and notifies. An unowned id
  // does nothing. A failed write throws to the caller; the id then stays in
  // memory only (no preference, no notification).
  QCoro::Task<void> equipMascotPack(QString uid, QString packId);
  // Records a bought pack and equips it: ownedIds gains the id at once, then one
  // merge write of users/{uid} {ownedOrvyPackIds: array-union [id],
  // equippedOrvyPackId: id} plus extraUserFields (so a caller can store the new
  // coin balance in the same atomic write), then the preference and a
  // notification. Because ownership is recorded before the write, a second tap
  // finds the pack owned. A failed write takes the ownership back and throws
  // to the caller.
  QCoro::Task<void> purchasePack(QString uid, QString packId, cloud::Map extraUserFields = {});

  const std::optional<QString>& currentUid() const { return currentUid_; }
  const QString& equippedId() const { return equippedId_; }
  const QStringList& ownedIds() const { return ownedIds_; }
  const std::vector<MascotPack>& cloudPacks() const { return cloudPacks_; }
  bool isListeningToCatalogue() const { return packsSubscription_.isActive(); }
  bool isListeningToUser() const { return userDocSubscription_.isActive(); }

 Q_SIGNALS:
  void changed();

 private:
  void listenMascotPacks();
  void onMascotPacks(const cloud::QuerySnapshot& snapshot);
  void onMascotUserDoc(const cloud::DocumentSnapshot& doc);
  void resetToStarters();
  void storeEquippedId();
  cloud::DocumentStore& store() const;
  Preferences& prefs() const;

  QPointer<cloud::DocumentStore> store_;
  Preferences& prefs_;
  cloud::ListenerRegistration packsSubscription_;
  cloud::ListenerRegistration userDocSubscription_;
  QMetaObject::Connection authConnection_;
  std::optional<QString> currentUid_;
  std::vector<MascotPack> cloudPacks_;
  QStringList ownedIds_;
  QString equippedId_;
};

// The owned packs in catalogue order.
std::vector<MascotPack> ownedPacks(const MascotProvider& mascot);

}  // namespace orv
