#pragma once
// The edits a user makes on their own profile (bio, profile mascot) and the
// rules the profile screen checks before offering a username change.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>
#include <qcoro/qcorotask.h>

#include "progression/MascotPack.h"

namespace orv {
namespace cloud {
class DocumentStore;
}
class MascotProvider;
struct UserProfile;

inline constexpr int kBioMaxLength = 160;

// Merge-writes {bio: bio trimmed} into users/{uid}; failures reach the caller.
QCoro::Task<void> saveBio(cloud::DocumentStore& store, QString uid, QString bio);

// True while this month's changes are below 2, without a recorded last change,
// or when the last change lies in another month (local time at now).
bool canChangeUsername(const UserProfile& profile, const QDateTime& now);

// The poses offered for the profile mascot, in order: normal "Studying",
// sleeping "Sleeping", phone "Distracted", exhausted "Exhausted", achieved
// "Achievement", fire "Fire mode".
const std::vector<std::pair<OrvyPose, QString>>& profilePoseChoices();

// The pack the mascot sheet shows among the owned packs (ownedPacks): the
// chosen id, else the profile's pack, else the first owned; the first owned
// when none of them is owned. Null when nothing is owned.
const MascotPack* shownMascotPack(const std::vector<MascotPack>& owned, const QString& chosenId,
                                  const QString& profilePackId);
// The chip label of a pack: its name with every " Orvie" removed.
QString packChipLabel(const MascotPack& pack);

// The profile mascot: merge-writes users/{uid} {orvy: image, orvyPackId,
// orvyPoses: every pose of the pack (the whole map replaced)}, then equips the
// pack. Failures of either step reach the caller.
QCoro::Task<void> setProfileMascot(cloud::DocumentStore& store, MascotProvider& mascot, QString uid, MascotPack pack,
                                   QString image);

// The recipient's buddy questions: users/{uid} studyPartnerQuestions as texts
// (empty when the document or the field is missing). A failed read reaches the caller.
QCoro::Task<QStringList> fetchBuddyQuestions(cloud::DocumentStore& store, QString uid);

// An error's text with its first "Exception: " removed.
QString withoutExceptionPrefix(QString text);

}  // namespace orv
