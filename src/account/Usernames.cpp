/*
 * Changes a user's name while keeping each lower-case name reserved for one uid. changeUsername
 * first refuses a bad name or a used-up month without touching the store, then reads the
 * reservations and writes the user document and the reservation move in one transaction. The
 * outcome leaves the transaction body through a shared flag. isUsernameAvailable is a single read
 * that reserves nothing, so the transaction has the last word.
 */
#include "account/Usernames.h"

#include <QRegularExpression>
#include <memory>

#include "common/Clock.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

namespace {

cloud::DocumentStore& usernamesStore(cloud::DocumentStore* store) {
  if (store) return *store;
  throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store is not available."));
}

QString reservationPath(const QString& lowerName) {
  return cloud::joinPath({QStringLiteral("usernames"), lowerName});
}

// The first refusal of the name checks, in their order.
std::optional<QString> nameRefusal(const QString& name) {
  // The order decides the text: "a!" breaks both length and pattern and is refused as too short.
  if (name.isEmpty()) return usernameRefusal::kEmpty;
  if (name.size() < kUsernameMinLength) return usernameRefusal::kTooShort;
  if (name.size() > kUsernameMaxLength) return usernameRefusal::kTooLong;
  if (!matchesUsernamePattern(name)) return usernameRefusal::kPattern;
  return std::nullopt;
}

}  // namespace

bool matchesUsernamePattern(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_\\.]+$"));
  return pattern.match(name).hasMatch();
}

QString usernameMonthKey(const QDateTime& localTime) { return localTime.toString(QStringLiteral("yyyy-MM")); }

QCoro::Task<bool> isUsernameAvailable(QString name, cloud::DocumentStore* store) {
  // Length and pattern are not checked here, and a name held by the asking user also reads as not
  // available.
  const QString path = reservationPath(name.trimmed().toLower());
  const cloud::DocumentSnapshot doc = co_await usernamesStore(store).getDocument(path);
  co_return !doc.exists;
}

QCoro::Task<std::optional<QString>> changeUsername(QString uid, QString previous, QString newName,
                                                   int changesThisMonth, std::optional<QDateTime> lastChange,
                                                   cloud::DocumentStore* store) {
  const QString name = newName.trimmed();
  if (auto refusal = nameRefusal(name)) co_return refusal;
  const QDateTime now = Clock::instance().now();
  // The count matters only when the last change falls in the current month of now's time zone.
  // With changesThisMonth 2 and a change this month, 2 >= 2 refuses; a last change in an earlier
  // month passes whatever the count.
  if (lastChange) {
    const QDate last = lastChange->toTimeZone(now.timeZone()).date();
    if (last.year() == now.date().year() && last.month() == now.date().month() &&
        changesThisMonth >= kUsernameChangesPerMonth)
      co_return usernameRefusal::kMonthlyLimit;
  }

  cloud::DocumentStore& docs = usernamesStore(store);
  const QString lower = name.toLower();
  const QString previousLower = previous.trimmed().toLower();
  const bool moves = lower != previousLower;
  const QString monthKey = usernameMonthKey(now);
  const QString userPath = cloud::userDocPath(uid);
  // The body works on copied captures, so it reports through shared memory. It clears the flag at
  // its start, so a repeated run does not inherit an earlier answer.
  auto taken = std::make_shared<bool>(false);

  std::function<QCoro::Task<void>(cloud::Transaction&)> body =
      [=](cloud::Transaction& tx) -> QCoro::Task<void> {
    *taken = false;
    bool newHeldByMe = false;
    bool releaseOld = false;
    if (moves) {
      const cloud::DocumentSnapshot held = co_await tx.get(reservationPath(lower));
      if (held.exists) {
        if (held.get(QStringLiteral("uid")).toString() != uid) {
          *taken = true;
          co_return;  // nothing is written
        }
        newHeldByMe = true;
      }
      if (!previousLower.isEmpty() && cloud::isValidDocumentId(previousLower)) {
        const cloud::DocumentSnapshot old = co_await tx.get(reservationPath(previousLower));
        releaseOld = old.exists && old.get(QStringLiteral("uid")).toString() == uid;
      }
    }
    // Merge keeps the user's other fields, and increment adds to the stored count instead of
    // writing back the caller's. A change from "Neo" to "neo" gets here with moves false: this
    // write is made and the reservation is left alone.
    tx.set(userPath,
           cloud::Map{{QStringLiteral("username"), name},
                      {QStringLiteral("lastUsernameChange"), cloud::Value::serverTimestamp()},
                      {QStringLiteral("usernameChanges"), cloud::Map{{monthKey, cloud::Value::increment(1)}}}},
           cloud::SetOptions::Merge());
    if (releaseOld) tx.remove(reservationPath(previousLower));
    if (moves) {
      const cloud::Map reservation{{QStringLiteral("uid"), uid},
                                   {QStringLiteral("createdAt"), cloud::Value::serverTimestamp()}};
      // Create-only: a reservation made by someone else since the read fails the commit.
      if (newHeldByMe)
        tx.set(reservationPath(lower), reservation);
      else
        tx.create(reservationPath(lower), reservation);
    }
  };
  try {
    co_await docs.runTransaction(std::move(body));
  } catch (const cloud::CloudError& e) {
    // The create-only write lost to a reservation made after the read; the user sees the same text
    // as for a name found taken.
    if (e.code() == QLatin1String("already-exists")) co_return usernameRefusal::kTaken;
    throw;
  }
  if (*taken) co_return usernameRefusal::kTaken;
  co_return std::nullopt;
}

}  // namespace orv
