/*
 * Converts grand-test reviews to and from cloud documents, computes the figures derived from them,
 * and keeps the signed-in user's list in step with the cloud. Adding and deleting wait for the
 * cloud first and change reviews_ only after it succeeds. Fetching replaces the list as a whole.
 * Each of these coroutines does nothing when nobody is signed in, and checks after waiting that
 * the provider still exists.
 */
#include "planner/GtReviewProvider.h"

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

namespace {

const QString kGtTestName = QStringLiteral("testName");
const QString kGtDateTaken = QStringLiteral("dateTaken");
// The order must match the pointers in gtCountOf(): the two lists are joined by index alone, so a
// swap would store one count under another's name.
const char* const kGtCountFields[] = {"totalQuestions", "attempted", "correct", "wrong",
                                      "fromStudyMaterial", "recallErrors", "correctBouncers"};

// The index must lie within kGtCountFields; it is not checked here.
qint64* gtCountOf(GtReview& r, int index) {
  qint64* fields[] = {&r.totalQuestions, &r.attempted, &r.correct, &r.wrong,
                      &r.fromStudyMaterial, &r.recallErrors, &r.correctBouncers};
  return fields[index];
}

AppError gtNoStore() { return AppError(QStringLiteral("The cloud store is not available."), QStringLiteral("unavailable")); }

}  // namespace

cloud::Map GtReview::toMap() const {
  cloud::Map m;
  m.set(kGtTestName, testName);
  m.set(kGtDateTaken, cloud::Timestamp::fromMs(dateTaken.toMSecsSinceEpoch()));
  // gtCountOf() hands out writable pointers, which a const object cannot give, so the counts are
  // read from a copy.
  GtReview copy = *this;
  for (int i = 0; i < int(std::size(kGtCountFields)); ++i) m.set(QLatin1String(kGtCountFields[i]), *gtCountOf(copy, i));
  return m;
}

// Tells a missing or null field, which takes its default, from one of the wrong type, which throws
// and names the field and the review.
GtReview GtReview::fromMap(const cloud::Map& map, const QString& id, const QDateTime& now) {
  GtReview r;
  r.id = id;
  const cloud::Value& name = map.value(kGtTestName);
  if (!name.isNull() && !name.isString())
    throw AppError(QStringLiteral("testName of GT review %1 is not a text").arg(id), QStringLiteral("invalid-argument"));
  r.testName = name.toString(QStringLiteral("Unnamed Test"));
  const cloud::Value& date = map.value(kGtDateTaken);
  if (!date.isNull() && !date.isTimestamp())
    throw AppError(QStringLiteral("dateTaken of GT review %1 is not a timestamp").arg(id), QStringLiteral("invalid-argument"));
  r.dateTaken = date.isTimestamp() ? QDateTime::fromMSecsSinceEpoch(date.asTimestamp()->toMs()) : now;
  for (int i = 0; i < int(std::size(kGtCountFields)); ++i) {
    const QString field = QLatin1String(kGtCountFields[i]);
    const cloud::Value& v = map.value(field);
    if (v.isNull()) continue;
    if (!v.isInt())
      throw AppError(QStringLiteral("%1 of GT review %2 is not an integer").arg(field, id), QStringLiteral("invalid-argument"));
    *gtCountOf(r, i) = *v.asInt();
  }
  return r;
}

// With 200 questions, 150 of them from study material, there are 50 bouncers; 30 correct ones give
// 60.0. The early return avoids a division by zero.
double bouncerAccuracy(const GtReview& review) {
  const qint64 bouncers = review.bouncers();
  if (bouncers == 0) return 0;
  return double(review.correctBouncers) / double(bouncers) * 100.0;
}

// Surrounding spaces are accepted, so " 12 " gives 12, while "4.5" gives 0. A negative number
// passes through as it is.
qint64 gtCount(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

// "180" and "150" give "30". An empty Correct field counts as 0, so "180" and "" give "180", while
// an empty Attempted field fails the first test.
QString gtWrongText(const QString& attempted, const QString& correct) {
  const qint64 a = gtCount(attempted);
  const qint64 c = gtCount(correct);
  if (a < 1 || c < 0 || a < c) return QString();
  return QString::number(a - c);
}

GtReviewProvider::GtReviewProvider(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent)
    : QObject(parent), store_(store), auth_(auth) {}

QString GtReviewProvider::reviewsPath(const QString& uid) {
  return cloud::userSubPath(uid, {QStringLiteral("gt_reviews")});
}

QString GtReviewProvider::reviewPath(const QString& uid, const QString& id) {
  return cloud::userSubPath(uid, {QStringLiteral("gt_reviews"), id});
}

QString GtReviewProvider::uid() const {
  const auto user = auth_ ? auth_->currentUser() : std::nullopt;
  return user ? user->uid : QString();
}

QCoro::Task<void> GtReviewProvider::fetchGtReviews() {
  const QString user = uid();
  if (user.isEmpty()) co_return;
  // The provider may be destroyed while the coroutine waits; the guard turns null then, and no
  // member may be touched afterwards.
  QPointer<GtReviewProvider> self(this);
  loading_ = true;
  Q_EMIT changed();
  try {
    if (!store_) throw gtNoStore();
    const cloud::QuerySnapshot snap =
        co_await store_->getQuery(cloud::Query(reviewsPath(user)).orderBy(kGtDateTaken, true));
    if (!self) co_return;
    // Taken once, so that all reviews without a date in this fetch get the same one.
    const QDateTime now = Clock::instance().now();
    // One unreadable document throws out of the loop. Collecting into a separate list means that
    // reviews_ then keeps its former content.
    QList<GtReview> read;
    for (const auto& doc : snap.docs) read.append(GtReview::fromMap(doc.data, doc.id, now));
    reviews_ = std::move(read);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error fetching GT reviews: "), e);
  }
  // Reached after a failure too, so loading_ is cleared either way. The check is repeated because
  // the wait may also have ended in an exception.
  if (!self) co_return;
  loading_ = false;
  Q_EMIT changed();
}

// The review is taken by value so that the coroutine owns it for as long as the write lasts.
QCoro::Task<void> GtReviewProvider::addGtReview(GtReview review) {
  const QString user = uid();
  if (user.isEmpty()) co_return;
  QPointer<GtReviewProvider> self(this);
  try {
    if (!store_) throw gtNoStore();
    // Replaces whatever id the caller had set.
    review.id = store_->newDocId();
    co_await store_->set(reviewPath(user, review.id), review.toMap());
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error adding GT review: "), e);
    throw;
  }
  if (!self) co_return;
  // Goes to the front without comparing dateTaken; the next fetch orders by date.
  reviews_.prepend(review);
  Q_EMIT changed();
}

QCoro::Task<void> GtReviewProvider::deleteGtReview(QString id) {
  const QString user = uid();
  if (user.isEmpty()) co_return;
  QPointer<GtReviewProvider> self(this);
  try {
    if (!store_) throw gtNoStore();
    co_await store_->remove(reviewPath(user, id));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Error deleting GT review: "), e);
    throw;
  }
  if (!self) co_return;
  // Runs only after the cloud confirmed, so a review whose deletion failed stays in the list.
  reviews_.removeIf([&](const GtReview& r) { return r.id == id; });
  Q_EMIT changed();
}

}  // namespace orv
