#pragma once
// The planner's tasks while the planner screen is open: the in-memory map of
// day key to tasks, its local copy in the preference store and, for a signed-in
// user who is not anonymous, the cloud collection users/{uid}/todos (one
// document per task, the stored map without "id").
//
// The local copy belongs to one user: "local_todos_<uid>" for a signed-in user,
// "local_todos" while nobody is signed in. The signed-out copy moves into the
// first account whose copy does not exist yet, so tasks made before signing in
// reach that account and no other. A store is bound to the user who was signed
// in when it started; when another user signs in it drops its tasks and starts
// again for that user.
//
// Removals: a task deleted in the cloud while the planner is open leaves the
// store with the delivery that reports it. A task that was already in the
// cloud (marked "inCloud" in the local copy) and is missing from the first
// delivery was deleted on another device while this planner was closed: it is
// dropped before the local copy is uploaded, instead of being written back.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "planner/PlannerTask.h"
#include "platform/auth/AuthService.h"

namespace orv {

class Preferences;
namespace cloud {
class DocumentStore;
class ListenerRegistration;
struct QuerySnapshot;
}  // namespace cloud

struct PlannerServices {
  cloud::DocumentStore* store = nullptr;  // not owned; may be null (local only)
  auth::AuthService* auth = nullptr;      // not owned; may be null (signed out)
  Preferences* prefs = nullptr;           // not owned; required
};

// A plan's tasks by day, in the plan's order.
using PlanTasks = QList<QPair<QString, QList<PlannerTask>>>;

class PlannerStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kSignedOutKey = QStringLiteral("local_todos");

  explicit PlannerStore(PlannerServices services, QObject* parent = nullptr);
  ~PlannerStore() override;

  // The preference key of a user's local copy ("local_todos" when signed out).
  static QString localKeyFor(const std::optional<auth::AuthUser>& user);
  // users/{uid}/todos and users/{uid}/todos/{id}: every cloud path of the planner.
  static QString todosPath(const QString& uid);
  static QString todoPath(const QString& uid, const QString& id);

  const TasksByDay& tasksByDay() const { return tasks_; }
  // The day's list, or an empty one (the key is not added).
  QList<PlannerTask> tasksForDay(QDate date) const;
  const PlannerTask* task(const QString& dayKey, const QString& id) const;
  bool anyTasks() const;
  // The user the store is bound to (none: signed out).
  const std::optional<auth::AuthUser>& owner() const { return owner_; }
  bool isCloudUser() const;
  // A fresh document id, made locally.
  QString newTaskId() const;

  // Binds to the signed-in user, loads the local copy and, for a cloud user,
  // listens to the collection; the local copy is uploaded after the first
  // delivery (see the removals above).
  void start();
  // Returns false (printing "Failed to load local todos: ") when the copy
  // could not be read; the store is then left as it was.
  bool loadLocalTodos();
  void saveLocalTodos();
  // One write per task, committed in batches of at most 500.
  QCoro::Task<void> syncTodosToCloud();
  void listenTodos();
  void stopListening();

  // The storage steps after the caller changed the map.
  void saveTask(const PlannerTask& task, const QString& dayKey);
  void deleteTask(const QString& id);

  // Edits made by the screens: each changes the map, notifies, then saves.
  void appendTask(const QString& dayKey, const PlannerTask& task);
  // Replaces the task of the same id in its place; false when it is not there.
  bool updateTask(const QString& dayKey, const PlannerTask& task);
  // Flips the done flag; the new value, or none when the task is not there.
  std::optional<bool> toggleDone(const QString& dayKey, const QString& id);
  void removeTask(const QString& dayKey, const QString& id);
  void addPlanTasks(const PlanTasks& plan);
  // Removes every AI-generated task; the number removed.
  QCoro::Task<int> clearAiSchedule();

  // Applies one delivery of the collection (the merge rule, plus removals).
  void applyDelivery(const cloud::QuerySnapshot& snapshot);

 Q_SIGNALS:
  void changed();
  // After the first delivery has been applied and the upload has ended.
  void cloudSynced();

 private:
  void rebindIfUserChanged();
  QCoro::Task<void> commitInChunks(QList<std::pair<QString, std::optional<cloud::Map>>> writes, QString failurePrefix);
  void writeTaskToCloud(const PlannerTask& task, const QString& dayKey);
  Preferences& prefs() const { return *services_.prefs; }

  PlannerServices services_;
  QPointer<cloud::DocumentStore> store_;
  std::optional<auth::AuthUser> owner_;
  TasksByDay tasks_;
  QSet<QString> inCloud_;  // ids seen in the cloud collection
  std::unique_ptr<cloud::ListenerRegistration> listener_;
  bool firstDeliveryApplied_ = false;
  QMetaObject::Connection authConnection_;
};

}  // namespace orv
