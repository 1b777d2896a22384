/*
 * Works out the folders and store file of the instance and holds the current set in one
 * function-local static. That static starts as defaults() on first use, and setCurrent overwrites
 * it in place, so a reference from current() sees later changes.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv {

namespace {
AppPaths& currentPaths() {
  static AppPaths paths = AppPaths::defaults();
  return paths;
}
QString xdg(QStandardPaths::StandardLocation loc) {
  return QStandardPaths::writableLocation(loc);
}
}  // namespace

AppPaths AppPaths::defaults() {
  AppPaths p;
  const QString genericData = xdg(QStandardPaths::GenericDataLocation);
  p.dataDir = genericData + QStringLiteral("/orvane");
  p.configDir = xdg(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orvane");
  p.cacheDir = xdg(QStandardPaths::GenericCacheLocation) + QStringLiteral("/orvane");
  p.downloadsDir = xdg(QStandardPaths::DownloadLocation);
  p.storeFile = genericData + QStringLiteral("/orvane/cloud/store.sqlite");
  return p;
}

AppPaths AppPaths::forProfile(const QString& profileDir, const QString& storeFile) {
  AppPaths p = defaults();
  // The downloads folder and store file stay outside the profile: with "/tmp/p", data becomes
  // "/tmp/p/data" while storeFile keeps its default unless overridden below.
  if (!profileDir.isEmpty()) {
    const QString root = QDir(profileDir).absolutePath();
    p.dataDir = root + QStringLiteral("/data");
    p.configDir = root + QStringLiteral("/config");
    p.cacheDir = root + QStringLiteral("/cache");
  }
  if (!storeFile.isEmpty()) p.storeFile = QDir().absoluteFilePath(storeFile);
  return p;
}

const AppPaths& AppPaths::current() { return currentPaths(); }
void AppPaths::setCurrent(const AppPaths& paths) { currentPaths() = paths; }

bool AppPaths::ensureDirs() const {
  QDir d;
  bool ok = d.mkpath(dataDir) && d.mkpath(configDir) && d.mkpath(cacheDir);
  // The result is ignored: a missing downloads folder does not make ensureDirs fail.
  if (!downloadsDir.isEmpty()) d.mkpath(downloadsDir);
  return ok && d.mkpath(QFileInfo(storeFile).absolutePath());
}

}  // namespace orv
