#pragma once
// The break log: the breaks taken between focus segments and the user's own
// break tags, kept in the preference store and mirrored to the cloud user's
// documents users/{uid}/breaks/{id} (written whole) and users/{uid}.customBreakTags.
//
// Each account has its own log on the device, and so does the device itself:
// what is logged while signed out (or signed in anonymously) stays in the
// device's own log ("breaks", "customTags") and is never uploaded; a cloud
// user's log lives under "breaks_<uid>" and "customTags_<uid>". Signing in
// shows that account's log and merges its cloud breaks and tags into it;
// signing out shows the device's log again, and clears nothing.
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "studylog/BreakRecord.h"

namespace orv {
class Preferences;
class StudyCloud;
namespace cloud {
class DocumentStore;
}
namespace auth {
class AuthService;
struct AuthUser;
}  // namespace auth

class BreaksProvider : public QObject {
  Q_OBJECT
 public:
  // The built-in tags the break dialog offers before the custom ones.
  static const QStringList& builtInTags();

  // Keeps the log in prefs; store and auth may be null (no cloud, always
  // signed out). None is owned.
  BreaksProvider(Preferences& prefs, cloud::DocumentStore* store, auth::AuthService* auth, QObject* parent = nullptr);
  ~BreaksProvider() override;

  const std::vector<BreakRecord>& breaks() const { return breaks_; }
  const QStringList& customTags() const { return customTags_; }
  // The account whose log is shown; empty for the device's own log.
  const QString& ownerUid() const { return owner_; }

  // Each completes after its own writes; callers need not wait.
  QCoro::Task<void> addBreak(QString dateStr, qint64 durationSeconds, QString tag);
  QCoro::Task<void> updateBreak(QString id, qint64 durationSeconds, QString tag, qint64 timestamp);
  QCoro::Task<void> deleteBreak(QString id);
  // Ignores the empty text and a tag already present (case-sensitive).
  QCoro::Task<void> addCustomTag(QString tag);
  QCoro::Task<void> removeCustomTag(QString tag);

  static QString breaksKey(const QString& uid);
  static QString tagsKey(const QString& uid);

 Q_SIGNALS:
  void changed();

 private:
  void onAuthUser(const std::optional<auth::AuthUser>& user);
  void loadBreaks();
  void loadCustomTags();
  void saveBreaks();
  void saveCustomTags();
  QString cloudUid() const;
  QCoro::Task<void> uploadBreak(QString uid, BreakRecord record);
  QCoro::Task<void> syncTagsToCloud(QString uid, QStringList tags);
  QCoro::Task<void> syncBreaksFromCloud(QString uid);
  QCoro::Task<void> syncTagsFromCloud(QString uid);

  Preferences& prefs_;
  std::unique_ptr<StudyCloud> cloud_;  // on the store, when there is one
  auth::AuthService* auth_;
  QString owner_;
  std::vector<BreakRecord> breaks_;
  QStringList customTags_;
};

}  // namespace orv
