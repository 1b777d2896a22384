#pragma once
// Incoming links: the link the app was launched with and the links forwarded
// to the running instance later ("orvane://join?code=ABC123", or the product's
// web address followed by "/join?code=ABC123").
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv::channels {

inline constexpr const char kLinkScheme[] = "orvane";

// A room code: exactly 6 characters of A-Z and 0-9.
bool isValidJoinCode(const QString& code);
// The join code of a link: the link's host is "join" or one of its path
// segments is "join", and its "code" parameter, trimmed and upper-cased, is a
// valid room code (the code becomes a document id, so nothing else passes).
std::optional<QString> joinCodeFromLink(const QString& link);
// The command-line arguments that are links the app handles (schemes
// "orvane", "http" and "https").
QStringList linksFromArguments(const QStringList& arguments);

class IncomingLinks : public QObject {
  Q_OBJECT
 public:
  static IncomingLinks& instance();

  // The link that launched this process (none when it was started without one).
  std::optional<QString> initialLink() const { return initial_; }
  void setInitialLink(std::optional<QString> link) { initial_ = std::move(link); }
  // A link received while the app runs.
  void deliver(const QString& link) { Q_EMIT linkReceived(link); }

 Q_SIGNALS:
  void linkReceived(const QString& link);

 private:
  using QObject::QObject;
  std::optional<QString> initial_;
};

}  // namespace orv::channels
