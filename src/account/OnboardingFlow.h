#pragma once
// The first-run flow of a signed-in user without a username, as state the
// onboarding screen shows: step 0 the username (checked live, 450 ms after the
// last change), step 1 a starter mascot pack, step 2 the study category. The
// last step saves: the username and its reservation first (changeUsername),
// then one merge write of the mascot and category fields into users/{uid}.
// Emits changed() after every state change and snackRequested() for the
// messages the screen shows for 4 seconds.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace orv {

namespace cloud {
class DocumentStore;
}
namespace auth {
class AuthService;
}
class ClockTimer;
struct MascotPack;

struct StudyCategory {
  QString name;
  QString emoji;
};
// The twelve categories in display order.
const std::vector<StudyCategory>& studyCategories();
// The emoji of a category ("" for an unknown one).
QString categoryEmoji(const QString& category);

// What the save writes, taken from the screen's state when it starts.
struct OnboardingChoices {
  QString uid;
  QString username;  // trimmed, letter case kept
  QString packId;
  QString orvyImage;
  QMap<QString, QString> poses;  // pose name -> image
  QString category;
};

// How a save ended.
struct OnboardingSaveResult {
  std::optional<QString> refusal;  // changeUsername refused: its text
  std::optional<QString> error;    // a failure: "Failed to save profile: " + error
  bool usernameSet() const { return !refusal && !error.has_value(); }
};

// Sets the username (changeUsername with no previous name and no monthly
// count), then merge-writes orvy, orvyPackId, orvyPoses, category,
// displayName and onboardingComplete, then logs "onboarding_complete" and
// the user property "account_type". Needs no screen: it runs to the end even
// when the screen is gone. A failed profile write keeps the username set.
QCoro::Task<OnboardingSaveResult> saveOnboardingChoices(OnboardingChoices choices, cloud::DocumentStore* store);

class OnboardingFlow : public QObject {
  Q_OBJECT
 public:
  static constexpr int kUsernameCheckDelayMs = 450;
  using AvailabilityCheck = std::function<QCoro::Task<bool>(QString name)>;

  // service and store: the account service and the cloud store (not owned;
  // null when there is none); availability defaults to isUsernameAvailable on
  // that store.
  explicit OnboardingFlow(auth::AuthService* service, cloud::DocumentStore* store, AvailabilityCheck availability = {},
                          QObject* parent = nullptr);
  ~OnboardingFlow() override;

  int step() const { return step_; }
  QString usernameText() const { return usernameText_; }
  bool isCheckingUsername() const { return isChecking_; }
  std::optional<bool> usernameAvailable() const { return available_; }
  QString usernameStatus() const { return status_; }
  QString selectedPackId() const { return packId_; }
  QString selectedOrvyImage() const { return orvyImage_; }
  QMap<QString, QString> selectedPoses() const { return poses_; }
  std::optional<QString> selectedCategory() const { return category_; }
  bool isSaving() const { return isSaving_; }
  bool canContinue() const;
  QString continueLabel() const;
  QString stepLabel() const;  // "Step 1 of 3"

  // Every change of the username field.
  void checkUsernameInput(const QString& text);
  void advanceStep();
  void goBackStep();
  void selectStarterPack(const MascotPack& pack);
  void selectCategory(const QString& category);
  // The step-2 button.
  QCoro::Task<void> saveOnboarding();

 Q_SIGNALS:
  void changed();
  void snackRequested(const QString& text);

 private:
  QCoro::Task<void> runUsernameCheck(QString name);
  cloud::DocumentStore* store() const;

  auth::AuthService* service_;
  cloud::DocumentStore* store_;
  AvailabilityCheck availability_;
  std::unique_ptr<ClockTimer> checkTimer_;
  QString pendingName_;
  int step_ = 0;
  QString usernameText_;
  bool isChecking_ = false;
  std::optional<bool> available_;
  QString status_;
  QString packId_;
  QString orvyImage_;
  QMap<QString, QString> poses_;
  std::optional<QString> category_;
  bool isSaving_ = false;
};

}  // namespace orv
