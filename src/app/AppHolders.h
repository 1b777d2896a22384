#pragma once
// The composition root's registration of the state holders: creates each
// holder of AppContext lazily on the registration's platform services and
// wires what the layers below the holders use of them (see
// common/ui/AppContext.h for the slots and how to add one).
#include <memory>

#include "common/ui/AppContext.h"

namespace orv {

namespace flashcards {
struct DeckShareChannels;
}

class AppHolders final : public AppContext {
 public:
  // Without services it takes the process's preference store, cloud store,
  // account service and back-end functions.
  explicit AppHolders(QObject* parent = nullptr);
  explicit AppHolders(AppServices services, QObject* parent = nullptr);
  ~AppHolders() override;

  AuthProvider& auth() override;
  AuthProvider* authIfCreated() const override;
  TimerProvider& timer() override;
  TimerProvider* timerIfCreated() const override;
  StudyDataProvider& studyData() override;
  StudyDataProvider* studyDataIfCreated() const override;
  BreaksProvider& breaks() override;
  BreaksProvider* breaksIfCreated() const override;
  MascotProvider& mascot() override;
  MascotProvider* mascotIfCreated() const override;
  ThemeProvider& theme() override;
  ThemeProvider* themeIfCreated() const override;
  flashcards::RecallProvider& recall() override;
  flashcards::RecallProvider* recallIfCreated() const override;
  GtReviewProvider& gtReviews() override;
  GtReviewProvider* gtReviewsIfCreated() const override;
  LockInProvider& lockIn() override;
  LockInProvider* lockInIfCreated() const override;
  RoomProvider& rooms() override;
  RoomProvider* roomsIfCreated() const override;
  AchievementsProvider& achievements() override;
  AchievementsProvider* achievementsIfCreated() const override;
  PartnerProvider& partner() override;
  PartnerProvider* partnerIfCreated() const override;
  ScoreLedger& score() override;
  ScoreLedger* scoreIfCreated() const override;
  DisplaySettings& display() override;
  DisplaySettings* displayIfCreated() const override;
  LeaderboardReader& leaderboards() override;
  LeaderboardReader* leaderboardsIfCreated() const override;
  StudyTimer& studyTimer() override;
  StudyTimer* studyTimerIfCreated() const override;

  ProfileScreenHooks& profileHooks() override;
  TimerPageHooks& timerPageHooks() override;
  RecallBridge& recallBridge() override;
  DayTotalCorrection& dayTotalCorrection() override;
  std::function<QWidget*()>& gtReviewPage() override;
  std::function<void(QWidget* from, const QString& uid)>& openUserProfile() override;
  std::function<QWidget*(const QString& ticketId, const QString& title, bool adminView)>& supportThreadScreen() override;

 private:
  void wireRecall();
  void wireBuddy();
  void wireDeckSharing(flashcards::DeckShareChannels& share);
  struct Holders;
  template <class T, class Make>
  T& lazy(std::unique_ptr<T>& slot, const char* name, Make&& make);
  std::unique_ptr<Holders> h_;
};

}  // namespace orv
