/*
 * Runs the password reset and e-mail verification commands to their end before returning an exit
 * code. The account calls are coroutines, so runToEnd turns the event loop until each has finished
 * and passes on its result or exception. Prompts and messages go through the streams the caller
 * supplies, and an AppError becomes a message and exit code 1.
 */
#include "platform/auth/AccountCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "platform/auth/AuthService.h"

namespace orv::auth {

namespace {

// Runs an account call to its end on this thread's event loop.
template <typename T>
T runToEnd(QCoro::Task<T> task) {
  struct State {
    bool done = false;
    std::exception_ptr error;
    // An optional cannot hold void, so bool stands in for it and stays unset.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  };
  auto state = std::make_shared<State>();
  // The task and state are passed as parameters, which the coroutine keeps in its own frame;
  // captures would die with the temporary lambda at the first suspension.
  [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>)
        co_await t;
      else
        s->value.emplace(co_await t);
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
  }(std::move(task), state);
  // processEvents returns at once when nothing is waiting, so the short sleep keeps the loop from
  // taking a whole core.
  while (!state->done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!state->done) QThread::msleep(1);
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

const QString kResetOption = QStringLiteral("reset-password");
const QString kVerifyOption = QStringLiteral("verify-email");

// Reads one line; on a terminal the typed text is not echoed.
QString readSecretLine(QTextStream& in, QTextStream& out, const QString& prompt) {
  out << prompt;
  out.flush();
  // A stream that reads from a string has nothing to do with the terminal, so its settings are
  // left alone.
  const bool tty = in.string() == nullptr && ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= tcflag_t(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const QString line = in.readLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the line break is written here.
    out << "\n";
    return line;
  }
  return in.readLine();
}

}  // namespace

void addAccountCommandLineOptions(QCommandLineParser& parser) {
  parser.addOption(QCommandLineOption(kResetOption, QStringLiteral("Set a new password with a reset LINK from the mail outbox."),
                                      QStringLiteral("LINK")));
  parser.addOption(QCommandLineOption(kVerifyOption, QStringLiteral("Verify an e-mail address with a LINK from the mail outbox."),
                                      QStringLiteral("LINK")));
}

std::optional<int> runAccountCommandLine(const QCommandLineParser& parser, AuthService& auth, QTextStream& in,
                                         QTextStream& out, QTextStream& err) {
  try {
    if (parser.isSet(kResetOption)) {
      const QString link = parser.value(kResetOption);
      // The link is checked before any prompt: if this throws, no password is asked for.
      const QString email = runToEnd(auth.verifyPasswordResetCode(link));
      const QString first = readSecretLine(in, out, QStringLiteral("New password for %1: ").arg(email));
      const QString second = readSecretLine(in, out, QStringLiteral("Repeat the new password: "));
      if (first != second) {
        err << "The two passwords differ; nothing was changed.\n";
        return 1;
      }
      runToEnd(auth.confirmPasswordReset(link, first));
      out << "The password of " << email << " was changed. Sign in with the new password.\n";
      return 0;
    }
    // Reached only without a reset option; when both are given, the reset alone runs.
    if (parser.isSet(kVerifyOption)) {
      runToEnd(auth.applyActionCode(parser.value(kVerifyOption)));
      out << "The e-mail address is verified.\n";
      return 0;
    }
  } catch (const AppError& e) {
    err << "Failed (" << e.code() << "): " << e.text() << "\n";
    return 1;
  }
  // Tells the caller that no account command was given, so the normal start can go on.
  return std::nullopt;
}

}  // namespace orv::auth
