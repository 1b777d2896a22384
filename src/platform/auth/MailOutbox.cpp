/*
 * Builds the account mails and their action links, appends finished messages to an mbox text file,
 * and replaces small private files in one step. A link from actionLinkFor goes into one of the two
 * mail texts, and MailOutbox::send adds the headers and writes the result. Both writers share
 * outboxWriteAll and create their files with mode 0600, but they differ in kind: the outbox only
 * grows, while writePrivateFile swaps the whole content. send reports failure by throwing
 * AuthError, writePrivateFile by returning false with an optional reason.
 */
#include "platform/auth/MailOutbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PrivateFiles.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthService.h"

namespace orv::auth {

namespace {

QString outboxErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// write() may take fewer bytes than asked, so the loop goes on from where it stopped: of 10 bytes
// with 4 taken, p moves by 4 and 6 are left. An interrupted call is repeated; any other error
// leaves errno set for the caller's message.
bool outboxWriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

// The two-argument arg() fills both places in one pass, so a "%2" inside the address is not
// replaced in turn. The hour named in the text has to agree with
// EmbeddedAuthService::kActionCodeLifetimeMs.
MailText passwordResetMail(const QString& email, const QString& link) {
  return {QStringLiteral("Reset your password for Orvane"),
          QStringLiteral("Hello,\n\n"
                         "This link resets the Orvane password of your %1 account:\n\n"
                         "%2\n\n"
                         "To choose the new password, run:\n\n"
                         "  orvane --reset-password '%2'\n\n"
                         "The link works once and expires in one hour.\n"
                         "If you didn't ask to reset your password, you can ignore this message.\n\n"
                         "Thanks,\nYour Orvane team")
              .arg(email, link)};
}

MailText verificationMail(const QString& email, const QString& link) {
  return {QStringLiteral("Verify your email for Orvane"),
          QStringLiteral("Hello,\n\n"
                         "Follow this link to verify your email address %1:\n\n"
                         "%2\n\n"
                         "or run:\n\n"
                         "  orvane --verify-email '%2'\n\n"
                         "The link works once and expires in one hour.\n"
                         "If you didn't ask to verify this address, you can ignore this message.\n")
              .arg(email, link)};
}

QString actionLinkFor(const QString& authDomain, const QString& apiKey, const QString& mode, const QString& code) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  // Without a configured domain the link still needs a host to be a complete URL.
  url.setHost(authDomain.isEmpty() ? QStringLiteral("localhost") : authDomain);
  url.setPath(QStringLiteral("/__/auth/action"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("mode"), mode);
  q.addQueryItem(QStringLiteral("oobCode"), code);
  if (!apiKey.isEmpty()) q.addQueryItem(QStringLiteral("apiKey"), apiKey);
  url.setQuery(q);
  return url.toString(QUrl::FullyEncoded);
}

QString MailOutbox::pathBesideStore(const QString& storeFile) {
  // A relative store path is resolved against the current directory: "data/store.db" gives the
  // absolute path of "data/mail-outbox.txt".
  return QFileInfo(storeFile).absoluteDir().filePath(QStringLiteral("mail-outbox.txt"));
}

void MailOutbox::send(const QString& from, const QString& to, const QString& subject, const QString& body,
                      qint64 nowMs) const {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(nowMs).toUTC();
  QString text;
  text += QStringLiteral("From orvane ") + when.toString(QStringLiteral("ddd MMM d HH:mm:ss yyyy")) + QLatin1Char('\n');
  text += QStringLiteral("From: ") + from + QLatin1Char('\n');
  text += QStringLiteral("To: ") + to + QLatin1Char('\n');
  text += QStringLiteral("Date: ") + when.toString(Qt::RFC2822Date) + QLatin1Char('\n');
  text += QStringLiteral("Subject: ") + subject + QLatin1Char('\n');
  text += QStringLiteral("Content-Type: text/plain; charset=utf-8\n\n");
  // mbox quoting: a body line starting with "From " would start a new message.
  for (const QString& line : body.split(QLatin1Char('\n')))
    text += (line.startsWith(QLatin1String("From ")) ? QStringLiteral(">") : QString()) + line + QLatin1Char('\n');
  // The blank line ends the message, so the next "From " line is recognised as a separator.
  text += QLatin1Char('\n');

  auto failWith = [this](const QString& why) {
    return AuthError(QStringLiteral("internal-error"),
                     QStringLiteral("The e-mail could not be written to the mail outbox %1: %2").arg(path_, why));
  };
  if (!ensurePrivateDir(QFileInfo(path_).absolutePath())) throw failWith(QStringLiteral("cannot create the folder"));
  // O_APPEND puts each write at the current end of the file, so earlier messages are kept.
  const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw failWith(outboxErrnoText());
  // Keep the outbox private even when it was created by hand with other modes.
  ::fchmod(fd, 0600);
  const bool ok = outboxWriteAll(fd, text.toUtf8()) && ::fsync(fd) == 0;
  // Read before close(), which may change errno.
  const QString why = ok ? QString() : outboxErrnoText();
  ::close(fd);
  if (!ok) throw failWith(why);
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
  auto failed = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (!ensurePrivateDir(QFileInfo(path).absolutePath())) return failed(QStringLiteral("cannot create the folder"));
  // The temporary file sits in the target's own folder because rename() cannot cross file systems.
  // Readers of path see either the old content or the new, not a half-written file.
  const QString tmp = path + QStringLiteral(".tmp-") + randomToken(6);
  const QByteArray tmpName = QFile::encodeName(tmp);
  const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return failed(outboxErrnoText());
  const bool ok = outboxWriteAll(fd, bytes) && ::fsync(fd) == 0;
  const QString why = ok ? QString() : outboxErrnoText();
  ::close(fd);
  // A failed write skips the rename, so the old file at path survives.
  if (!ok || ::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
    // The reason is taken before unlink() can overwrite errno.
    const QString renameWhy = ok ? outboxErrnoText() : why;
    ::unlink(tmpName.constData());
    return failed(renameWhy);
  }
  return true;
}

}  // namespace orv::auth
