#pragma once
// Account commands run from the command line before any window opens:
//   orvane --reset-password LINK   sets a new password with a reset link from the mail outbox
//   orvane --verify-email LINK     marks the address verified with a link from the mail outbox
// The new password is read from standard input (without echo on a terminal).
#include <QString>
#include <optional>

class QCommandLineParser;
class QTextStream;

namespace orv::auth {

class AuthService;

void addAccountCommandLineOptions(QCommandLineParser& parser);

// nullopt when no account command was given; otherwise the process exit code
// after running it (messages go to out and err).
std::optional<int> runAccountCommandLine(const QCommandLineParser& parser, AuthService& auth, QTextStream& in,
                                         QTextStream& out, QTextStream& err);

}  // namespace orv::auth
