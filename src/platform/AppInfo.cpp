#include "platform/AppInfo.h"

#include <QDir>

#include "common/Errors.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"

namespace orv {

namespace {
struct AppInfoValues {
  QString documentsDir;
  QString version;
  QString (*versionSource)() = nullptr;
};
AppInfoValues& values() {
  static AppInfoValues v;
  return v;
}
QString buildVersion() { return QStringLiteral(ORVANE_VERSION); }
}  // namespace

QString documentsDirectoryPath() { return values().documentsDir; }

void cacheDocumentsDirectory() {
  const QString dir = AppPaths::current().dataDir + QStringLiteral("/documents");
  // The card pictures are the user's own: the folder and every file in it are
  // private, also those an older version left readable to others.
  if (!makeTreePrivate(dir)) throw AppError(QStringLiteral("cannot create the documents folder ") + dir);
  values().documentsDir = dir;
}

QString appVersionText() { return values().version; }

void cacheAppVersion() {
  auto& v = values();
  if (!v.version.isEmpty()) return;
  try {
    v.version = v.versionSource ? v.versionSource() : buildVersion();
  } catch (...) {
    v.version.clear();
  }
}

void resetAppInfoForTests(QString (*versionSource)()) {
  values() = AppInfoValues{};
  values().versionSource = versionSource;
}

}  // namespace orv
