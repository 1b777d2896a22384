#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

bool ensurePrivateDir(const QString& dir) {
  if (QFileInfo(dir).isDir()) return true;
  // Each missing level is made owner-only, so no new folder on the way is open to others.
  const QString parent = QFileInfo(dir).absolutePath();
  if (parent != dir && !ensurePrivateDir(parent)) return false;
  if (!QDir().mkdir(dir) && !QFileInfo(dir).isDir()) return false;
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  return true;
}

void preparePrivateDatabase(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const QByteArray journal = p + suffix;
    if (::access(journal.constData(), F_OK) == 0) ::chmod(journal.constData(), 0600);
  }
}

}  // namespace orv
