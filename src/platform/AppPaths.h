#pragma once
// Where this instance keeps its files. Defaults follow the XDG folders (through
// QStandardPaths); --profile DIR puts data, config and cache under DIR, and
// --store FILE points the instance at another embedded cloud store.
#include <QString>

namespace orv {

struct AppPaths {
  QString dataDir;       // preferences, local databases, device files, telemetry logs
  QString configDir;     // deployment settings (orvane.conf)
  QString cacheDir;      // image cache
  QString downloadsDir;  // share images
  QString storeFile;     // the embedded cloud store shared by every process on the machine

  // XDG defaults. The store file defaults to <XDG data>/orvane/cloud/store.sqlite,
  // outside any profile folder, so every profile on the machine shares it.
  static AppPaths defaults();
  // Defaults with the profile folder and store file overridden (empty = default).
  static AppPaths forProfile(const QString& profileDir, const QString& storeFile = QString());

  // The paths of the running instance (set once at start-up; tests set their own).
  static const AppPaths& current();
  static void setCurrent(const AppPaths& paths);

  // The folder of the app's local SQLite databases: <data>/databases.
  QString databasesDir() const { return dataDir + QStringLiteral("/databases"); }

  // Creates every folder; false when one cannot be created.
  bool ensureDirs() const;
};

}  // namespace orv
