/*
 * Holds the planner's tasks by day and mirrors them to a copy in the preferences and, for a
 * signed-in user who is not anonymous, to the cloud. start() binds the user, loads the local copy
 * and opens the listener, whose snapshots applyDelivery() merges into tasks_. An edit changes
 * tasks_, emits changed(), rewrites the local copy and then sends its cloud write. inCloud_
 * remembers the ids of the latest snapshot, which lets the first delivery after a start tell a
 * task deleted elsewhere from one not yet uploaded.
 */
#include "planner/PlannerStore.h"

#include <QUuid>
#include <nlohmann/json.hpp>

#include "common/Diagnostics.h"
#include "common/DayKeys.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/prefs/Preferences.h"

namespace orv {

namespace {

using json = nlohmann::ordered_json;

// The hosted database refuses batches of more than 500 writes.
constexpr int kPlannerBatchLimit = 500;
// An extra field that saveLocalTodos() adds to a task in the local copy; it carries inCloud_ over
// to the next run.
const QString kInCloudKey = QStringLiteral("inCloud");

// A value of another kind than these four is written as null.
json plannerValueToJson(const cloud::Value& v) {
  if (auto b = v.asBool()) return *b;
  if (auto i = v.asInt()) return *i;
  if (auto d = v.asDouble()) return *d;
  if (auto s = v.asString()) return s->toStdString();
  return nullptr;
}

// Integers are tested before numbers in general, because is_number() accepts both: 3 stays an
// integer and 3.0 becomes a double. A nested list or object throws.
cloud::Map plannerJsonToMap(const json& object) {
  if (!object.is_object()) throw AppError(QStringLiteral("a task is not an object"), QStringLiteral("invalid-argument"));
  cloud::Map m;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    const json& v = it.value();
    if (v.is_null()) m.set(key, cloud::Value());
    else if (v.is_boolean()) m.set(key, v.get<bool>());
    else if (v.is_number_integer()) m.set(key, v.get<qint64>());
    else if (v.is_number()) m.set(key, v.get<double>());
    else if (v.is_string()) m.set(key, QString::fromStdString(v.get<std::string>()));
    else throw AppError(QStringLiteral("task field \"%1\" has an unknown kind").arg(key), QStringLiteral("invalid-argument"));
  }
  return m;
}

// Looks through every day, because a removal reported by the cloud is followed by id alone.
void removeTaskById(TasksByDay& tasks, const QString& id) {
  for (auto it = tasks.begin(); it != tasks.end(); ++it)
    it.value().removeIf([&](const PlannerTask& t) { return t.id == id; });
}

}  // namespace

// Only subscribes to the sign-in state; tasks are loaded by start(), or when the user changes.
PlannerStore::PlannerStore(PlannerServices services, QObject* parent)
    : QObject(parent), services_(services), store_(services.store) {
  Q_ASSERT(services_.prefs);
  if (services_.auth)
    authConnection_ = connect(services_.auth, &auth::AuthService::authStateChanged, this, &PlannerStore::rebindIfUserChanged);
}

PlannerStore::~PlannerStore() { stopListening(); }

// Each user has a separate local copy: uid "abc" gives the signed-out key followed by "_abc".
QString PlannerStore::localKeyFor(const std::optional<auth::AuthUser>& user) {
  if (!user || user->uid.isEmpty()) return kSignedOutKey;
  return kSignedOutKey + QLatin1Char('_') + user->uid;
}

QString PlannerStore::todosPath(const QString& uid) { return cloud::userSubPath(uid, {QStringLiteral("todos")}); }

QString PlannerStore::todoPath(const QString& uid, const QString& id) {
  return cloud::userSubPath(uid, {QStringLiteral("todos"), id});
}

QList<PlannerTask> PlannerStore::tasksForDay(QDate date) const { return tasks_.value(dayKey(date)); }

// The pointer leads into tasks_, so it must not be kept across a change of the tasks.
const PlannerTask* PlannerStore::task(const QString& key, const QString& id) const {
  auto it = tasks_.constFind(key);
  if (it == tasks_.constEnd()) return nullptr;
  for (const PlannerTask& t : it.value())
    if (t.id == id) return &t;
  return nullptr;
}

// A day keeps its entry after its last task is removed, so the lists have to be checked, not just
// the map.
bool PlannerStore::anyTasks() const {
  for (const auto& list : tasks_)
    if (!list.isEmpty()) return true;
  return false;
}

// The gate before each cloud access. A true result also means that owner_ and store_ are set,
// which the callers rely on when they use them.
bool PlannerStore::isCloudUser() const {
  if (!owner_ || owner_->isAnonymous || !store_) return false;
  // Only while the bound user is still the one signed in.
  const auto now = services_.auth ? services_.auth->currentUser() : std::nullopt;
  return now && now->uid == owner_->uid;
}

QString PlannerStore::newTaskId() const {
  if (store_) return store_->newDocId();
  return QUuid::createUuid().toString(QUuid::Id128).left(20);
}

// The order matters: owner_ decides both the preference key and the cloud path, and inCloud_ is
// emptied before loadLocalTodos() fills it again.
void PlannerStore::start() {
  stopListening();
  owner_ = services_.auth ? services_.auth->currentUser() : std::nullopt;
  firstDeliveryApplied_ = false;
  inCloud_.clear();
  loadLocalTodos();
  listenTodos();
}

void PlannerStore::rebindIfUserChanged() {
  const auto now = services_.auth ? services_.auth->currentUser() : std::nullopt;
  // Being signed out counts as an empty uid, so signing in and signing out are both changes of
  // user.
  const QString was = owner_ ? owner_->uid : QString();
  const QString is = now ? now->uid : QString();
  if (was == is) {
    owner_ = now;  // the same user, perhaps no longer anonymous
    return;
  }
  // Another user: nothing of the previous user's tasks may reach the new one.
  stopListening();
  // Needed before start(), because loadLocalTodos() leaves tasks_ alone when the new user has no
  // local copy or an unreadable one.
  tasks_.clear();
  Q_EMIT changed();
  start();
}

// Returns false when the stored text cannot be read; having nothing stored counts as success.
bool PlannerStore::loadLocalTodos() {
  const QString key = localKeyFor(owner_);
  Preferences& p = prefs();
  std::optional<QString> text = p.getString(key);
  if (!text && key != kSignedOutKey) {
    // The first sign-in of this user here: the signed-out copy moves into it.
    if (auto signedOut = p.getString(kSignedOutKey)) {
      // Both keys go into one call, and the text is adopted only if that call reports success.
      if (p.setMany({{key, *signedOut}, {kSignedOutKey, QVariant()}})) text = signedOut;
    }
  }
  if (!text) return true;
  try {
    const json doc = json::parse(text->toStdString());
    if (!doc.is_object()) throw AppError(QStringLiteral("the local copy is not an object"));
    // Read into locals first, so that an error in a later day leaves tasks_ and inCloud_ as they
    // were.
    TasksByDay loaded;
    QSet<QString> inCloud;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (!it.value().is_array()) throw AppError(QStringLiteral("day \"%1\" is not a list").arg(QString::fromStdString(it.key())));
      QList<PlannerTask> list;
      for (const json& item : it.value()) {
        const cloud::Map m = plannerJsonToMap(item);
        const QString id = m.value(QStringLiteral("id")).toString();
        list.append(PlannerTask::fromMap(m, id));
        if (m.value(kInCloudKey).toBool()) inCloud.insert(id);
      }
      loaded.insert(QString::fromStdString(it.key()), list);
    }
    tasks_ = std::move(loaded);
    inCloud_ = std::move(inCloud);
  } catch (const std::exception& e) {
    debugError(QStringLiteral("Failed to load local todos: "), e);
    return false;
  }
  Q_EMIT changed();
  return true;
}

// Writes the whole of tasks_ as one object of day key to task list, so the change to be saved must
// already be in tasks_.
void PlannerStore::saveLocalTodos() {
  json doc = json::object();
  for (auto it = tasks_.constBegin(); it != tasks_.constEnd(); ++it) {
    json list = json::array();
    for (const PlannerTask& t : it.value()) {
      json item = json::object();
      for (const auto& [k, v] : t.toMap(it.key())) item[k.toStdString()] = plannerValueToJson(v);
      item["id"] = t.id.toStdString();
      if (inCloud_.contains(t.id)) item[kInCloudKey.toStdString()] = true;
      list.push_back(std::move(item));
    }
    doc[it.key().toStdString()] = std::move(list);
  }
  prefs().setString(localKeyFor(owner_), QString::fromStdString(doc.dump()));
}

// Sends the writes in order, 1200 of them as batches of 500, 500 and 200. An entry without a map
// is a deletion. A failure is printed and not rethrown: it skips the remaining batches, while
// those already committed stay.
QCoro::Task<void> PlannerStore::commitInChunks(QList<std::pair<QString, std::optional<cloud::Map>>> writes,
                                               QString failurePrefix) {
  // Kept in the coroutine's own frame and tested before each batch, so the loop touches no member
  // of the planner after a wait and notices when the store is gone.
  QPointer<cloud::DocumentStore> store = store_;
  try {
    for (qsizetype from = 0; from < writes.size(); from += kPlannerBatchLimit) {
      if (!store) co_return;
      cloud::WriteBatch batch;
      for (qsizetype i = from; i < std::min(writes.size(), from + kPlannerBatchLimit); ++i) {
        // Merging leaves fields of the document that the map does not name untouched.
        if (writes[i].second) batch.set(writes[i].first, *writes[i].second, cloud::SetOptions::Merge());
        else batch.remove(writes[i].first);
      }
      co_await store->commit(std::move(batch));
    }
  } catch (const std::exception& e) {
    debugError(failurePrefix, e);
  }
}

QCoro::Task<void> PlannerStore::syncTodosToCloud() {
  if (!isCloudUser()) co_return;
  const QString uid = owner_->uid;
  // Collected completely before the first wait, so later edits of tasks_ cannot disturb the loop.
  QList<std::pair<QString, std::optional<cloud::Map>>> writes;
  for (auto it = tasks_.constBegin(); it != tasks_.constEnd(); ++it)
    for (const PlannerTask& t : it.value()) {
      // A task whose id cannot name a document stays in the local copy only.
      if (t.id.isEmpty() || !cloud::isValidDocumentId(t.id)) continue;
      writes.append({todoPath(uid, t.id), t.toMap(it.key())});
    }
  if (writes.isEmpty()) co_return;
  co_await commitInChunks(std::move(writes), QStringLiteral("Failed to sync todos to cloud: "));
}

void PlannerStore::listenTodos() {
  if (!isCloudUser()) return;
  listener_ = std::make_unique<cloud::ListenerRegistration>(store_->listenQuery(
      cloud::Query(todosPath(owner_->uid)), this, [this](const cloud::QuerySnapshot& snap) { applyDelivery(snap); },
      [](const cloud::CloudError& e) { debugLine(QStringLiteral("Failed to listen to todos: ") + e.text()); }));
}

// May be called repeatedly; without a listener it does nothing.
void PlannerStore::stopListening() {
  if (listener_) listener_->remove();
  listener_.reset();
}

// Merges a snapshot into tasks_. Example for a first delivery: with a, b and d held locally,
// inCloud_ = {a, b} and a snapshot of a and c, b is dropped as deleted elsewhere, c is added, and
// d is kept because it was not in the cloud before; the upload at the end then sends d as well.
void PlannerStore::applyDelivery(const cloud::QuerySnapshot& snapshot) {
  QSet<QString> present;
  for (const auto& doc : snapshot.docs) present.insert(doc.id);
  if (!firstDeliveryApplied_) {
    // Deleted elsewhere while this planner was closed.
    for (const QString& id : std::as_const(inCloud_))
      if (!present.contains(id)) removeTaskById(tasks_, id);
  } else {
    // From the second delivery on, only removals the snapshot reports count, so a local task that
    // is merely absent from it stays.
    for (const auto& change : snapshot.changes)
      if (change.type == cloud::DocumentChange::Type::Removed) removeTaskById(tasks_, change.doc.id);
  }
  for (const auto& doc : snapshot.docs) {
    const cloud::Value& day = doc.data.value(QStringLiteral("dayKey"));
    // Without a day key there is no list the task could go into.
    if (!day.isString()) continue;
    PlannerTask read;
    try {
      read = PlannerTask::fromMap(doc.data, doc.id);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Failed to read todo ") + doc.id + QStringLiteral(": "), e);
      // One unreadable document is passed over; a local task with that id remains, and the others
      // are still merged.
      continue;
    }
    QList<PlannerTask>& list = tasks_[*day.asString()];
    // A known task is replaced where it stands and keeps its position in the day; a new one goes
    // to the end.
    auto it = std::find_if(list.begin(), list.end(), [&](const PlannerTask& t) { return t.id == doc.id; });
    if (it == list.end()) list.append(std::move(read));
    else *it = std::move(read);
  }
  // Must be set before saveLocalTodos(), which takes the marks from it.
  inCloud_ = present;
  const bool first = !firstDeliveryApplied_;
  firstDeliveryApplied_ = true;
  Q_EMIT changed();
  saveLocalTodos();
  // The upload waits for the first merge; sent earlier, it would write tasks back that had been
  // deleted elsewhere.
  if (first) {
    QPointer<PlannerStore> self(this);
    // The pointer is a parameter, not a capture: the lambda object is gone after this statement,
    // while parameters live on in the coroutine. The planner may vanish during the wait, hence the
    // second check. cloudSynced() marks the end of the attempt, even when the upload failed.
    [](QPointer<PlannerStore> s) -> QCoro::Task<void> {
      co_await s->syncTodosToCloud();
      if (s) Q_EMIT s->cloudSynced();
    }(self);
  }
}

void PlannerStore::writeTaskToCloud(const PlannerTask& task, const QString& key) {
  if (!isCloudUser() || !cloud::isValidDocumentId(task.id)) return;
  // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
  // being awaited.
  commitInChunks({{todoPath(owner_->uid, task.id), task.toMap(key)}}, QStringLiteral("Failed to save todo to cloud: "));
}

// The task must already be in tasks_, because the local copy is written from there and the
// argument serves the cloud write alone.
void PlannerStore::saveTask(const PlannerTask& task, const QString& key) {
  saveLocalTodos();
  writeTaskToCloud(task, key);
}

// Does not touch tasks_ itself; removeTask() takes the task out first, otherwise the local copy
// would still contain it.
void PlannerStore::deleteTask(const QString& id) {
  saveLocalTodos();
  if (!isCloudUser() || !cloud::isValidDocumentId(id)) return;
  commitInChunks({{todoPath(owner_->uid, id), std::nullopt}}, QStringLiteral("Failed to delete todo from cloud: "));
}

// Creates the day if needed and does not look for an existing task with the same id.
void PlannerStore::appendTask(const QString& key, const PlannerTask& task) {
  tasks_[key].append(task);
  Q_EMIT changed();
  saveTask(task, key);
}

// Looks for the id within the given day only. When it is not there, nothing is emitted or saved.
bool PlannerStore::updateTask(const QString& key, const PlannerTask& task) {
  auto it = tasks_.find(key);
  if (it == tasks_.end()) return false;
  for (PlannerTask& t : it.value()) {
    if (t.id != task.id) continue;
    t = task;
    Q_EMIT changed();
    saveTask(t, key);
    return true;
  }
  return false;
}

std::optional<bool> PlannerStore::toggleDone(const QString& key, const QString& id) {
  const PlannerTask* found = task(key, id);
  if (!found) return std::nullopt;
  // Flipped on a copy, since task() gives read access only; updateTask() then stores it, emits
  // changed() and saves.
  PlannerTask t = *found;
  t.isDone = !t.isDone;
  updateTask(key, t);
  return t.isDone;
}

// The cloud deletion is sent even if the day does not hold the id.
void PlannerStore::removeTask(const QString& key, const QString& id) {
  auto it = tasks_.find(key);
  if (it != tasks_.end()) it.value().removeIf([&](const PlannerTask& t) { return t.id == id; });
  Q_EMIT changed();
  deleteTask(id);
}

void PlannerStore::addPlanTasks(const PlanTasks& plan) {
  QList<std::pair<QString, std::optional<cloud::Map>>> writes;
  // Asked once for the whole plan, not for each task.
  const bool cloudUser = isCloudUser();
  for (const auto& [key, list] : plan) {
    QList<PlannerTask>& day = tasks_[key];
    for (const PlannerTask& t : list) {
      day.append(t);
      if (cloudUser && cloud::isValidDocumentId(t.id)) writes.append({todoPath(owner_->uid, t.id), t.toMap(key)});
    }
  }
  Q_EMIT changed();
  // One rewrite of the local copy and one batch per 500 tasks, not one of each per task.
  saveLocalTodos();
  if (!writes.isEmpty()) commitInChunks(std::move(writes), QStringLiteral("Failed to sync todos to cloud: "));
}

// Removes the generated tasks of all days and returns how many left tasks_, whether or not the
// cloud deletions succeed. No member is used after the wait.
QCoro::Task<int> PlannerStore::clearAiSchedule() {
  const bool cloudUser = isCloudUser();
  const QString uid = owner_ ? owner_->uid : QString();
  QList<std::pair<QString, std::optional<cloud::Map>>> deletes;
  int counter = 0;
  // A copy of the keys, so the loop does not iterate over the map while it is being modified.
  const QStringList keys = tasks_.keys();
  for (const QString& key : keys) {
    QList<PlannerTask>& list = tasks_[key];
    // Runs backwards so that removeAt() does not shift entries still to be visited. With generated
    // tasks at 0 and 2, it removes 2, then 0, and prepending lists their deletions as 0, 2 again.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
      if (!list[i].aiGenerated) continue;
      if (cloudUser && cloud::isValidDocumentId(list[i].id)) deletes.prepend({todoPath(uid, list[i].id), std::nullopt});
      list.removeAt(i);
      ++counter;
    }
  }
  Q_EMIT changed();
  // The local copy keeps the change whatever the cloud answers.
  saveLocalTodos();
  if (!deletes.isEmpty()) co_await commitInChunks(std::move(deletes), QStringLiteral("Failed to delete from cloud: "));
  co_return counter;
}

}  // namespace orv
