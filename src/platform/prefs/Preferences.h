#pragma once
// The key-value preference store: texts, integers, reals, booleans and text
// lists, kept in one JSON file. Reads come from memory; every change is durable
// before the call returns. A change is appended as one line to the journal
// "<file>.journal" and synced; once the journal passes a bound, and when the
// store closes, memory is written as the new file (temp file, fsync, rename,
// fsync of the folder) and the journal emptied. A crash or power cut at any
// moment leaves the old or the new state, never a half-written one: the store
// is the file plus the journal's complete lines.
// Types survive a restart exactly: an integer stays an integer, 1.0 stays a
// real, a bool is no number. Getters are strict: a key holding another kind
// reads as absent. Values of kinds this version does not know (objects, nulls,
// mixed lists written by a newer version) are kept untouched through rewrites.
//
// Several processes may share one file: every write takes an exclusive lock on
// "<file>.lock" and first re-reads the file when another process changed it,
// so no process loses another's keys. Changes of another process become
// visible here at this store's next write, refresh() or reload().
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orv {

class Preferences : public QObject {
  Q_OBJECT
 public:
  // Opens (or creates) the store at filePath. A corrupt or unreadable file is
  // moved aside under a timestamped name ("<file>.corrupt-yyyyMMdd-HHmmss"),
  // reported through reportPlatformError, and the store starts empty with
  // hadCorruptFile() true so the app can tell the user once.
  explicit Preferences(QString filePath, QObject* parent = nullptr);
  ~Preferences() override;

  // The process-wide store, opened at start-up (tests install their own).
  static Preferences& instance();
  static void setInstance(Preferences* prefs);  // not owned
  // <data folder of AppPaths::current()>/preferences.json
  static QString defaultFilePath();

  const QString& filePath() const { return path_; }
  bool hadCorruptFile() const { return corrupt_; }
  QString corruptFileMovedTo() const { return movedTo_; }

  std::optional<QString> getString(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  QString stringOr(const QString& key, const QString& fallback = QString()) const { return getString(key).value_or(fallback); }
  qint64 intOr(const QString& key, qint64 fallback = 0) const { return getInt(key).value_or(fallback); }
  double doubleOr(const QString& key, double fallback = 0) const { return getDouble(key).value_or(fallback); }
  bool boolOr(const QString& key, bool fallback = false) const { return getBool(key).value_or(fallback); }
  QStringList stringListOr(const QString& key, const QStringList& fallback = {}) const { return getStringList(key).value_or(fallback); }

  // Each returns false (and reports the failure) when the change could not be
  // made durable; memory then keeps the previous value. A real that is not
  // finite cannot be stored as JSON and is refused.
  bool setString(const QString& key, const QString& value);
  bool setInt(const QString& key, qint64 value);
  bool setDouble(const QString& key, double value);
  bool setBool(const QString& key, bool value);
  bool setStringList(const QString& key, const QStringList& value);
  bool remove(const QString& key);
  // Removes several keys with one write.
  bool removeKeys(const QStringList& keys);
  // Several changes with one write, applied in order. A QVariant holding a text,
  // an integer, a real, a bool or a text list sets the key; an invalid (default)
  // QVariant removes it. Any other kind refuses the whole batch.
  bool setMany(const QList<std::pair<QString, QVariant>>& changes);

  bool contains(const QString& key) const;
  QStringList keys() const;  // sorted

  // Drops memory and reads the file again (what a restart would see).
  void reload();
  // Reads the file again only when another process changed it since this
  // store last read or wrote it (cheap otherwise); emits changed() per key.
  void refresh();

  // Tests only: called after the new contents are durable in the temp file and
  // before it replaces the store's file (a crash there must lose nothing).
  static void setBeforeReplaceHookForTesting(void (*hook)());
  // Tests only: the journal size past which it is folded into the file.
  static void setJournalLimitForTesting(qint64 bytes);

 Q_SIGNALS:
  void changed(const QString& key);

 public:
  struct Impl;
  struct Change;

 private:
  bool commit(const std::vector<Change>& changes);
  void noteCorrupt(const QString& problem);
  std::unique_ptr<Impl> d_;
  QString path_;
  bool corrupt_ = false;
  QString movedTo_;
};

}  // namespace orv
