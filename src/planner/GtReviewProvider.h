#pragma once
// Grand-test reviews: one GtReview per full mock test the user logged, kept in
// users/{uid}/gt_reviews (one whole document each) and held newest first by
// GtReviewProvider, the eighth state holder of the app. The provider fetches
// when the review screen opens; it keeps no preference keys.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/cloud/Value.h"

namespace orv {

namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}

struct GtReview {
  QString id;  // the document id
  QString testName = QStringLiteral("Unnamed Test");
  QDateTime dateTaken;
  qint64 totalQuestions = 0;
  qint64 attempted = 0;
  qint64 correct = 0;
  qint64 wrong = 0;
  qint64 fromStudyMaterial = 0;
  qint64 recallErrors = 0;
  qint64 correctBouncers = 0;

  qint64 skipped() const { return totalQuestions - attempted; }
  qint64 bouncers() const { return totalQuestions - fromStudyMaterial; }

  // The stored document, its nine fields in order (the id is not one of them).
  cloud::Map toMap() const;
  // Reads a stored document; a missing field takes its default ("Unnamed
  // Test", now for the date, 0 for counts), a count that is no integer throws.
  static GtReview fromMap(const cloud::Map& map, const QString& id, const QDateTime& now);
};

// Correct bouncers per 100 bouncers (0 when the test had none).
double bouncerAccuracy(const GtReview& review);

// What the log form computes: "Wrong" from Attempted and Correct ("" when
// Attempted < 1, Correct < 0 or Correct > Attempted), and a field's count
// (empty or unparsable: 0).
qint64 gtCount(const QString& text);
QString gtWrongText(const QString& attempted, const QString& correct);

class GtReviewProvider : public QObject {
  Q_OBJECT
 public:
  // Neither is owned; either may be null (then nothing is fetched or written).
  GtReviewProvider(cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent = nullptr);

  // users/{uid}/gt_reviews and users/{uid}/gt_reviews/{id}: every cloud path of the reviews.
  static QString reviewsPath(const QString& uid);
  static QString reviewPath(const QString& uid, const QString& id);

  const QList<GtReview>& reviews() const { return reviews_; }
  bool loading() const { return loading_; }
  // The signed-in user's uid ("" when signed out).
  QString uid() const;

  // Newest first; a failure prints "Error fetching GT reviews: " and keeps the list.
  QCoro::Task<void> fetchGtReviews();
  // Writes the review under a new id and puts it first; failures are printed
  // ("Error adding GT review: ") and rethrown, the list unchanged.
  QCoro::Task<void> addGtReview(GtReview review);
  // Deletes it, then drops it from the list; failures are printed ("Error
  // deleting GT review: ") and rethrown.
  QCoro::Task<void> deleteGtReview(QString id);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<cloud::DocumentStore> store_;
  QPointer<auth::AuthService> auth_;
  QList<GtReview> reviews_;
  bool loading_ = false;
};

}  // namespace orv
