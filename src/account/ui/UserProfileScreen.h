#pragma once
// The profile of a user (the signed-in user or another), pushed as a route:
//   Navigator::of(this)->push(createUserProfileScreen(&app, uid), QStringLiteral("UserProfileScreen"));
// A room seat opens the member's profile with its mirrored state.
#include <QDate>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace orv {

class AppContext;
struct ProfileParticipant;
struct UserProfile;

// app: the registration whose store, account, timer, mascots and theme the
// profile reads; without it the profile reads nothing.
QWidget* createUserProfileScreen(AppContext* app, const QString& uid);
QWidget* createUserProfileScreen(AppContext* app, const ProfileParticipant& participant);

// Hooks the profile calls into screens of other parts of the app, filled by the
// composition root in the registration (AppContext::profileHooks()); unset, the
// profile tells the user that the feature is not there yet.
struct ProfileScreenHooks {
  // The score breakdown sheet of the own profile's score chip.
  std::function<void(QWidget* context, const UserProfile& profile, const QMap<QDate, qint64>& dayTotals)>
      openScoreSheet;
  // The username change: nothing on success, else the refusal text; throws on
  // a failed read or write.
  std::function<QCoro::Task<std::optional<QString>>(const UserProfile& profile, QString newName)> changeUsername;
  // The strip of unlocked achievements at the end of the own profile's focus map block.
  std::function<QWidget*()> achievementsStrip;
  // The viewer's study buddy state toward the shown user: its buddy and whether
  // a pending request to that user was sent.
  std::function<std::pair<QString, bool>(const QString& profileUid)> buddyState;
  // The buddy button pressed on another user's profile (the request flow).
  std::function<void(QWidget* context, const QString& profileUid)> requestBuddy;
  // "Report user" sent for the shown user by the signed-in user, with the
  // reason picked; throws AppError with the refusal text (limits, no account)
  // and passes cloud failures on.
  std::function<QCoro::Task<void>(QString targetUid, QString targetName, QString reason)> reportUser;
  // The own mascot changed to image (the user document written): the rooms
  // push it into their member documents at once.
  std::function<void(const QString& image)> mascotChanged;
};

}  // namespace orv
