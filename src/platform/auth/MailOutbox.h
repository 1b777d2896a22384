#pragma once
// The embedded back end's outgoing mail. There is no mail server on this
// machine: messages are appended to one mbox-style text file beside the cloud
// store ("mail-outbox.txt"), created readable and writable by the machine user
// only. Each message starts with a "From " line, then headers, a blank line and
// the body.
#include <QByteArray>
#include <QString>

namespace orv::auth {

class MailOutbox {
 public:
  explicit MailOutbox(QString filePath) : path_(std::move(filePath)) {}
  static QString pathBesideStore(const QString& storeFile);

  const QString& filePath() const { return path_; }
  // Appends the message; throws AuthError("internal-error") when it could not be written.
  void send(const QString& from, const QString& to, const QString& subject, const QString& body, qint64 nowMs) const;

 private:
  QString path_;
};

// The messages of the account service's e-mail links.
struct MailText {
  QString subject;
  QString body;
};
MailText passwordResetMail(const QString& email, const QString& link);
MailText verificationMail(const QString& email, const QString& link);
// The link of an e-mail action ("resetPassword", "verifyEmail") on the auth domain.
QString actionLinkFor(const QString& authDomain, const QString& apiKey, const QString& mode, const QString& code);

// Writes bytes to path through a temporary file and a rename, mode 0600 (the
// folder is created with mode 0700 when missing). False on failure.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace orv::auth
