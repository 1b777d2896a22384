#pragma once
// Usernames: unique, reserved in lower case in usernames/{name} = {uid,
// createdAt}; users/{uid}.username keeps the letters as chosen.
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orv {

namespace cloud {
class DocumentStore;
}

inline constexpr int kUsernameMinLength = 3;
inline constexpr int kUsernameMaxLength = 24;
inline constexpr int kUsernameChangesPerMonth = 2;

// The refusal texts of changeUsername.
namespace usernameRefusal {
inline const QString kEmpty = QStringLiteral("Username cannot be empty.");
inline const QString kTooShort = QStringLiteral("Username must be at least 3 characters.");
inline const QString kTooLong = QStringLiteral("Username must be at most 24 characters.");
inline const QString kPattern = QStringLiteral("Only letters, numbers, underscores and dots allowed.");
inline const QString kMonthlyLimit = QStringLiteral("You can only change your username twice per month.");
inline const QString kTaken = QStringLiteral("That username is already taken.");
}  // namespace usernameRefusal

// Letters, digits, "_" and "." only, over the whole name (case-sensitive).
bool matchesUsernamePattern(const QString& name);
// "yyyy-MM" of a local time: the key of users/{uid}.usernameChanges.
QString usernameMonthKey(const QDateTime& localTime);

// True when usernames/{name trimmed, lower case} does not exist. Failures
// (and a name that cannot be a document id) reach the caller, as does a null
// store ("unavailable").
QCoro::Task<bool> isUsernameAvailable(QString name, cloud::DocumentStore* store);

// Sets users/{uid}.username to newName (trimmed) and moves the reservation,
// all in one transaction: the new lower-case name is reserved only when no
// one else holds it (a create-only write), and the previous one is released
// only when it is held for uid. Also stamps lastUsernameChange and counts the
// change in usernameChanges.{month}. Returns none on success, else the
// refusal text (the first that applies, see usernameRefusal); read and write
// failures reach the caller. A change of letter case only keeps the
// reservation and still counts.
QCoro::Task<std::optional<QString>> changeUsername(QString uid, QString previous, QString newName,
                                                   int changesThisMonth, std::optional<QDateTime> lastChange,
                                                   cloud::DocumentStore* store);

}  // namespace orv
