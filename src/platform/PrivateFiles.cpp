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

namespace {
// Whether path is a regular file; if so, makes it owner-only (when it is not yet).
bool makeOwnerOnlyIfFile(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 07777) != 0600) ::chmod(path.constData(), 0600);
  return true;
}
}  // namespace

void makeFilePrivate(const QString& path) { makeOwnerOnlyIfFile(QFile::encodeName(path)); }

namespace {
void privateTreeWalk(const QByteArray& dir) {
  struct stat st {};
  if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if ((st.st_mode & 07777) != 0700) ::chmod(dir.constData(), 0700);
  const QStringList names = QDir(QFile::decodeName(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QByteArray child = dir + '/' + QFile::encodeName(name);
    if (::lstat(child.constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) privateTreeWalk(child);
    else if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) ::chmod(child.constData(), 0600);
  }
}
}  // namespace

bool makeTreePrivate(const QString& dir) {
  if (!ensurePrivateDir(dir)) return false;
  privateTreeWalk(QFile::encodeName(dir));
  return true;
}

void preparePrivateDatabase(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  // An existing file is never opened here: closing any descriptor of a file
  // drops every POSIX lock this process holds on it, SQLite's included, and
  // another process would then take this process's connections for gone and
  // delete the write-ahead log under them.
  if (!makeOwnerOnlyIfFile(p)) {
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const QByteArray journal = p + suffix;
    makeOwnerOnlyIfFile(journal);
  }
}

}  // namespace orv
