// Sign-in with e-mail and password on the embedded account service, Argon2id
// check included (libsodium's interactive limits). Target: under 500 ms.
#include "BenchMain.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AccountStore.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/EmbeddedAuthService.h"

namespace {

// Turns the event loop until the task ends, then returns its value or rethrows its exception in
// the caller, so a failed sign-in surfaces here instead of being lost in the wrapper coroutine.
template <typename T>
T run(QCoro::Task<T> task) {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  // The state goes in as parameters, not captures: the lambda is a temporary that dies before a
  // suspended coroutine resumes. The references stay valid because this function waits for d
  // before leaving.
  [](QCoro::Task<T> t, bool& d, std::optional<T>& v, std::exception_ptr& e) -> QCoro::Task<void> {
    try {
      v.emplace(co_await t);
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
  }(std::move(task), done, value, error);
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Yields the core between polls; the pause counts towards the measured time.
    if (!done) QThread::usleep(200);
  }
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

// Polls the task itself, since run() would need a std::optional<void>.
void signOut(orv::auth::AuthService& auth) {
  auto t = auth.signOut();
  while (!t.isReady()) QCoreApplication::processEvents();
}

void BM_SignInWithPassword(benchmark::State& state) {
  QTemporaryDir dir;
  const orv::AppPaths paths = orv::AppPaths::forProfile(dir.path() + QStringLiteral("/p"), dir.path() + QStringLiteral("/store.sqlite"));
  auto accounts = std::make_shared<orv::auth::AccountStore>(orv::auth::AccountStore::pathBesideStore(paths.storeFile));
  orv::auth::EmbeddedAuthService auth(accounts, orv::auth::EmbeddedAuthService::optionsFor(paths, {}), nullptr);
  const QString email = QStringLiteral("bench@example.com"), password = QStringLiteral("correct horse battery");
  run(auth.createUserWithEmailAndPassword(email, password));
  // Starts the first round signed out, like the later ones.
  signOut(auth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(auth.signInWithEmailAndPassword(email, password)));
    state.PauseTiming();
    signOut(auth);
    state.ResumeTiming();
  }
}
// Wall-clock time, because the main thread's CPU time would omit the sleeps in run() and any work
// on other threads.
BENCHMARK(BM_SignInWithPassword)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The hash alone, without event loop or account lookup, to compare with the whole sign-in.
void BM_HashPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(orv::auth::hashPassword(QStringLiteral("correct horse battery")));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
