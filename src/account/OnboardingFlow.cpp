/*
 * Drives a three-step onboarding. Edits of the username restart a delay timer whose timeout starts
 * an availability check; step moves and selections change members and emit changed(). The final
 * save copies those members into an OnboardingChoices and hands it to a free coroutine, which
 * writes the username first and the other profile fields second, and reports a refusal or an
 * exception as a result value. Member coroutines test a QPointer after their wait, because the
 * object may be destroyed while they are suspended.
 */
#include "account/OnboardingFlow.h"

#include <QPointer>

#include "account/Usernames.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/cloud/DocumentStore.h"
#include "progression/MascotPack.h"
#include "telemetry/AnalyticsService.h"

namespace orv {

namespace {

const QString kSaveFailed = QStringLiteral("Failed to save profile: ");

void logOnboardingStep(int step, const QString& stepName) {
  AnalyticsService::logEvent(QStringLiteral("onboarding_step"),
                             {{QStringLiteral("step"), step}, {QStringLiteral("step_name"), stepName}});
}

void logOnboardingComplete(const QString& category) {
  AnalyticsService::logEvent(QStringLiteral("onboarding_complete"), {{QStringLiteral("category"), category}});
}

// Turns a null store into an exception, so in saveOnboardingChoices a missing store takes the same
// catch path as a failed write.
cloud::DocumentStore& storeOrThrow(cloud::DocumentStore* store) {
  if (!store) throw cloud::CloudError(QStringLiteral("unavailable"), QStringLiteral("The cloud store is not available."));
  return *store;
}

QString onboardingUserPath(const QString& uid) { return cloud::userDocPath(uid); }

// The fields of users/{uid} the onboarding writes besides the username.
cloud::Map onboardingProfileFields(const OnboardingChoices& choices) {
  cloud::Map poses;
  for (auto it = choices.poses.cbegin(); it != choices.poses.cend(); ++it) poses.set(it.key(), it.value());
  return cloud::Map{{QStringLiteral("orvy"), choices.orvyImage},
                    {QStringLiteral("orvyPackId"), choices.packId},
                    {QStringLiteral("orvyPoses"), std::move(poses)},
                    {QStringLiteral("category"), choices.category},
                    {QStringLiteral("displayName"), choices.username},
                    {QStringLiteral("onboardingComplete"), true}};
}

}  // namespace

const std::vector<StudyCategory>& studyCategories() {
  // Built on the first call and shared afterwards, so the returned reference and the elements in
  // it stay valid for later callers.
  static const std::vector<StudyCategory> categories = {
      {QStringLiteral("School Student"), QStringLiteral("🌟")},
      {QStringLiteral("JEE aspirant"), QStringLiteral("⚡")},
      {QStringLiteral("NEET UG aspirant"), QStringLiteral("🩺")},
      {QStringLiteral("NEET PG aspirant"), QStringLiteral("🏥")},
      {QStringLiteral("Chartered accountant (CA)"), QStringLiteral("💼")},
      {QStringLiteral("UPSC"), QStringLiteral("🏛️")},
      {QStringLiteral("GATE"), QStringLiteral("🔬")},
      {QStringLiteral("CAT"), QStringLiteral("📊")},
      {QStringLiteral("University student (UG)"), QStringLiteral("🎓")},
      {QStringLiteral("University student (PG)"), QStringLiteral("🎓")},
      {QStringLiteral("10th Standard"), QStringLiteral("📚")},
      {QStringLiteral("12th Standard"), QStringLiteral("🎯")},
  };
  return categories;
}

// The comparison is exact and case-sensitive: "GATE" finds its emoji, "gate" gives an empty
// string.
QString categoryEmoji(const QString& category) {
  for (const StudyCategory& c : studyCategories())
    if (c.name == category) return c.emoji;
  return QString();
}

// The choices are taken by value so that the coroutine frame owns them across both waits, even if
// the screen that supplied them is gone. The store stays a borrowed pointer and is used again
// after the first wait.
QCoro::Task<OnboardingSaveResult> saveOnboardingChoices(OnboardingChoices choices, cloud::DocumentStore* store) {
  OnboardingSaveResult result;
  try {
    // The username and its reservation first: once users/{uid} carries it the
    // root view moves on to the home shell, while the rest below still runs.
    result.refusal = co_await changeUsername(choices.uid, QString(), choices.username, 0, std::nullopt, store);
    // A refusal is an ordinary answer, not an exception. Returning here keeps the mascot and
    // category from being written for a name that was not granted.
    if (result.refusal) co_return result;
  } catch (const std::exception& e) {
    result.error = kSaveFailed + errorText(e);
    co_return result;
  }
  // A separate try block, because at this point the username is already stored and a failure here
  // does not undo it.
  try {
    cloud::DocumentStore& docs = storeOrThrow(store);
    co_await docs.setMerge(onboardingUserPath(choices.uid), onboardingProfileFields(choices));
    // Logged after the awaited write, so a profile write that throws records no completion.
    logOnboardingComplete(choices.category);
    AnalyticsService::setUserProperty(QStringLiteral("account_type"), choices.category);
  } catch (const std::exception& e) {
    result.error = kSaveFailed + errorText(e);
  }
  co_return result;
}

OnboardingFlow::OnboardingFlow(auth::AuthService* service, cloud::DocumentStore* store, AvailabilityCheck availability,
                               QObject* parent)
    : QObject(parent),
      service_(service),
      store_(store),
      availability_(std::move(availability)),
      checkTimer_(Clock::instance().createTimer(this)) {
  // Used when the caller passed no check. The lambda reads the store through this, so it must not
  // be called once the object is gone.
  if (!availability_)
    availability_ = [this](QString name) { return isUsernameAvailable(std::move(name), this->store()); };
  // One timeout per start: a pause in typing gives a single check, not a repeating one.
  checkTimer_->setSingleShot(true);
  // pendingName_ is read when the timer fires and copied into the coroutine, so a later edit
  // cannot change the name being checked. The returned task is dropped and the check runs on by
  // itself.
  connect(checkTimer_.get(), &ClockTimer::timeout, this, [this] { runUsernameCheck(pendingName_); });
}

// Defined here because the header only forward-declares ClockTimer, and the unique_ptr needs the
// complete type to delete it.
OnboardingFlow::~OnboardingFlow() = default;

cloud::DocumentStore* OnboardingFlow::store() const { return store_; }

bool OnboardingFlow::canContinue() const {
  switch (step_) {
    case 0:
      // Comparing the optional with true is false both for "taken" and for "no answer yet", so an
      // unchecked name blocks the button.
      return available_ == true;
    case 1:
      return !packId_.isEmpty();
    // Step 2 lands here, since advanceStep() and goBackStep() keep step_ within 0 to 2.
    default:
      return category_.has_value();
  }
}

QString OnboardingFlow::continueLabel() const {
  return step_ == 2 ? QStringLiteral("Let's Study! →") : QStringLiteral("Continue →");
}

QString OnboardingFlow::stepLabel() const {
  return QStringLiteral("Step ") + QString::number(step_ + 1) + QStringLiteral(" of 3");
}

void OnboardingFlow::checkUsernameInput(const QString& text) {
  usernameText_ = text;
  // Stopped before the name is judged, otherwise a check scheduled for the previous text could
  // still fire after the new text was rejected locally.
  checkTimer_->stop();
  const QString name = text.trimmed();
  if (name.size() < kUsernameMinLength) {
    // A short name clears the answer instead of setting false, so an unfinished name can be told
    // apart from a rejected one. Both make canContinue() false on step 0.
    available_.reset();
    status_ = name.isEmpty() ? QString() : QStringLiteral("Min 3 characters");
    isChecking_ = false;
  } else if (!matchesUsernamePattern(name)) {
    // The pattern is tested before the maximum length, so a name that breaks both rules shows the
    // character message.
    available_ = false;
    status_ = QStringLiteral("Only letters, numbers, _ and . allowed");
    isChecking_ = false;
  } else if (name.size() > kUsernameMaxLength) {
    available_ = false;
    status_ = QStringLiteral("Max 24 characters");
    isChecking_ = false;
  } else {
    // The last finished answer keeps counting until this check answers.
    isChecking_ = true;
    status_ = QStringLiteral("Checking...");
    pendingName_ = name;
    // Each edit starts the delay anew: edits at 0, 200 and 400 ms lead to one check, at 850 ms.
    checkTimer_->start(kUsernameCheckDelayMs);
  }
  Q_EMIT changed();
}

QCoro::Task<void> OnboardingFlow::runUsernameCheck(QString name) {
  QPointer<OnboardingFlow> self(this);
  std::optional<bool> answer;
  QString failure;
  try {
    answer = co_await availability_(name);
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  // self has to be tested first, because usernameText_ belongs to the object. An outdated answer
  // is dropped without touching isChecking_, which the newer edit has already set for its own
  // text.
  if (!self || usernameText_.trimmed() != name) co_return;  // the name changed meanwhile
  isChecking_ = false;
  if (answer) {
    available_ = *answer;
    status_ = QStringLiteral("@") + name +
              (*answer ? QStringLiteral(" is available!") : QStringLiteral(" is already taken"));
  } else {
    // No answer: the last one keeps counting; the save checks again anyway.
    debugLine(QStringLiteral("Username check failed: ") + failure);
    status_ = QStringLiteral("Couldn't check @") + name + QStringLiteral(" right now");
  }
  Q_EMIT changed();
}

void OnboardingFlow::advanceStep() {
  // canContinue() is not consulted here, so the caller has to ask it before advancing.
  if (step_ >= 2) return;
  ++step_;
  Q_EMIT changed();
  // Logs the step just entered, after the increment: 1 is "orvy", 2 is "category".
  logOnboardingStep(step_, step_ == 1 ? QStringLiteral("orvy") : QStringLiteral("category"));
}

void OnboardingFlow::goBackStep() {
  if (step_ <= 0) return;
  --step_;
  Q_EMIT changed();
}

void OnboardingFlow::selectStarterPack(const MascotPack& pack) {
  packId_ = pack.id;
  orvyImage_ = imageForPose(pack, OrvyPose::normal);
  // Cleared first, otherwise poses that only the previously chosen pack has would stay in the map
  // and be saved with the new one.
  poses_.clear();
  for (const auto& [pose, image] : pack.poses) poses_.insert(poseName(pose), image);
  Q_EMIT changed();
}

void OnboardingFlow::selectCategory(const QString& category) {
  category_ = category;
  Q_EMIT changed();
}

QCoro::Task<void> OnboardingFlow::saveOnboarding() {
  // The category is dereferenced further down, so it must be set. isSaving_ makes a second press
  // during a running save do nothing.
  if (!category_ || isSaving_) co_return;
  isSaving_ = true;
  Q_EMIT changed();
  const auto user = service_ ? service_->currentUser() : std::nullopt;
  // Without a signed-in user there is no document to write to; the saving flag is taken back and
  // the flow stays on its step.
  if (!user) {
    isSaving_ = false;
    Q_EMIT changed();
    co_return;
  }
  QPointer<OnboardingFlow> self(this);
  // Named first: GCC 12 destroys a temporary built inside co_await twice.
  OnboardingChoices choices{user->uid, usernameText_.trimmed(), packId_, orvyImage_, poses_, *category_};
  const OnboardingSaveResult result = co_await saveOnboardingChoices(std::move(choices), store());
  if (!self) co_return;  // the root view moved on to the home shell
  isSaving_ = false;
  // A refusal concerns the username, so the user goes back to the step where it can be edited.
  // After an error the step stays and the save can be repeated.
  if (result.refusal) step_ = 0;
  Q_EMIT changed();
  if (result.refusal) Q_EMIT snackRequested(*result.refusal);
  if (result.error) Q_EMIT snackRequested(*result.error);
}

}  // namespace orv
