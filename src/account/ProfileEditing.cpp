/*
 * Writes a user's own profile edits to their document and works out what the profile screen may
 * offer. The coroutines take their strings and packs by value so that these survive the waits,
 * while the store and mascot provider are references that must outlive the call. Nothing is caught
 * here, so a failed read or write reaches whoever awaits the task.
 */
#include "account/ProfileEditing.h"

#include <QTimeZone>

#include "account/UserProfile.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "progression/MascotProvider.h"

namespace orv {

using cloud::Map;
using cloud::Value;

QCoro::Task<void> saveBio(cloud::DocumentStore& store, QString uid, QString bio) {
  const QString path = cloud::userDocPath(uid);
  Map fields;
  fields.set(QStringLiteral("bio"), bio.trimmed());
  co_await store.setMerge(path, std::move(fields));
}

bool canChangeUsername(const UserProfile& profile, const QDateTime& now) {
  if (profile.usernameChangesThisMonth < 2 || !profile.lastUsernameChange) return true;
  // Converted to the time zone of now before the months are compared: a change on 31 January at
  // 20:00 UTC counts as 1 February, 01:30, for a user at UTC+5:30.
  const QDate last = profile.lastUsernameChange->toTimeZone(now.timeZone()).date();
  // The year is compared too, so January of last year is not taken for this January.
  return last.year() != now.date().year() || last.month() != now.date().month();
}

const std::vector<std::pair<OrvyPose, QString>>& profilePoseChoices() {
  static const std::vector<std::pair<OrvyPose, QString>> choices = {
      {OrvyPose::normal, QStringLiteral("Studying")},     {OrvyPose::sleeping, QStringLiteral("Sleeping")},
      {OrvyPose::phone, QStringLiteral("Distracted")},    {OrvyPose::exhausted, QStringLiteral("Exhausted")},
      {OrvyPose::achieved, QStringLiteral("Achievement")}, {OrvyPose::fire, QStringLiteral("Fire mode")},
  };
  return choices;
}


const MascotPack* shownMascotPack(const std::vector<MascotPack>& owned, const QString& chosenId,
                                  const QString& profilePackId) {
  if (owned.empty()) return nullptr;
  // Only an empty id falls through to the next choice. A chosen id that is not owned does not try
  // the profile's pack but ends at the first owned one.
  const QString id = !chosenId.isEmpty() ? chosenId : !profilePackId.isEmpty() ? profilePackId : owned.front().id;
  // The result points into owned, so it is valid only while that vector lives unchanged.
  for (const MascotPack& pack : owned)
    if (pack.id == id) return &pack;
  return &owned.front();
}

QString packChipLabel(const MascotPack& pack) {
  // remove() edits the string in place, hence the copy.
  QString name = pack.name;
  return name.remove(QStringLiteral(" Orvie"));
}

QCoro::Task<void> setProfileMascot(cloud::DocumentStore& store, MascotProvider& mascot, QString uid, MascotPack pack,
                                   QString image) {
  Map poses;
  for (const auto& [pose, path] : pack.poses) poses.set(poseName(pose), path);
  const QString path = cloud::userDocPath(uid);
  // The pose map is named as a merge field so it is replaced whole, not merged.
  // (Built before the wait: a temporary initializer list must not live across a suspension.)
  Map fields;
  fields.set(QStringLiteral("orvy"), image);
  fields.set(QStringLiteral("orvyPackId"), pack.id);
  fields.set(QStringLiteral("orvyPoses"), std::move(poses));
  cloud::SetOptions options = cloud::SetOptions::MergeFields(
      QStringList{QStringLiteral("orvy"), QStringLiteral("orvyPackId"), QStringLiteral("orvyPoses")});
  co_await store.set(path, std::move(fields), std::move(options));
  // Equipped only after the document write succeeded. If this step throws, the new mascot fields
  // are already stored.
  co_await mascot.equipMascotPack(uid, pack.id);
}

QCoro::Task<QStringList> fetchBuddyQuestions(cloud::DocumentStore& store, QString uid) {
  const QString path = cloud::userDocPath(uid);
  const cloud::DocumentSnapshot snap = co_await store.getDocument(path);
  co_return snap.exists ? snap.data.value(QStringLiteral("studyPartnerQuestions")).toStringList() : QStringList();
}

QString withoutExceptionPrefix(QString text) {
  const int at = text.indexOf(QStringLiteral("Exception: "));
  // 11 is the length of "Exception: ", so "Exception: no network" becomes "no network". The match
  // may lie anywhere in the text, not just at its start.
  if (at >= 0) text.remove(at, 11);
  return text;
}

}  // namespace orv
