#include "app/AppContext.h"

#include "settings/ThemeProvider.h"

namespace orv {

namespace {
AppContext* g_current = nullptr;
}

// One slot per holder, in registration order; members are destroyed in reverse,
// so a holder created with others always goes before them.
struct AppContext::Holders {
  //  1 AuthProvider
  //  2 TimerProvider
  //  3 StudyDataProvider
  //  4 BreaksProvider
  //  5 MascotProvider
  std::unique_ptr<ThemeProvider> theme;  // 6
  //  7 RecallProvider
  //  8 GtReviewProvider
  //  9 LockInProvider
  // 10 RoomProvider
  // 11 AchievementsProvider
  // 12 PartnerProvider
};

AppContext::AppContext(QObject* parent) : QObject(parent), h_(std::make_unique<Holders>()) {
  if (!g_current) g_current = this;
}

AppContext::~AppContext() {
  h_.reset();
  if (g_current == this) g_current = nullptr;
}

AppContext& AppContext::current() {
  Q_ASSERT_X(g_current, "AppContext::current", "no state holder registration");
  return *g_current;
}
AppContext* AppContext::currentOrNull() { return g_current; }
void AppContext::setCurrent(AppContext* context) { g_current = context; }

template <class T, class Make>
T& AppContext::lazy(std::unique_ptr<T>& slot, const char* name, Make&& make) {
  if (!slot) {
    auto made = make();  // creates the holders this one is created with first
    slot = std::move(made);
    created_.append(QString::fromLatin1(name));
    Q_EMIT holderCreated(QString::fromLatin1(name));
  }
  return *slot;
}

ThemeProvider& AppContext::theme() {
  return lazy(h_->theme, "ThemeProvider", [] { return std::make_unique<ThemeProvider>(); });
}
ThemeProvider* AppContext::themeIfCreated() const { return h_->theme.get(); }

}  // namespace orv
