#pragma once
// The first-run onboarding: three steps (username, starter mascot, category)
// over the state of OnboardingFlow. The root view replaces it with the home
// shell once users/{uid} carries the username.
#include <QWidget>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace orv {

class AuthProvider;
class OnboardingFlow;

class OnboardingScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kHighlight{0xFF, 0xBF, 0x00};  // amber

  // flow: the state to show (owned; a new one when none is given).
  explicit OnboardingScreen(AuthProvider& auth, OnboardingFlow* flow = nullptr, QWidget* parent = nullptr);
  ~OnboardingScreen() override;

  OnboardingFlow& flow() const { return *flow_; }
  // Ends the running step slide at once (tests and screenshots).
  void finishAnimations();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class SlideStack;
  class ProgressBar;
  class ContinueButton;
  class StatusMark;
  class PackCard;
  class CategoryChip;
  QWidget* buildUsernameStep();
  QWidget* buildPackStep();
  QWidget* buildCategoryStep();
  void refresh();
  void onUsernameEdited(const QString& text);
  void signOut();

  AuthProvider& auth_;
  OnboardingFlow* flow_;
  QAbstractButton* signOutButton_;
  QAbstractButton* backButton_;
  QLabel* stepLabel_;
  ProgressBar* progress_;
  SlideStack* stack_;
  ContinueButton* continue_;
  QLineEdit* username_ = nullptr;
  StatusMark* mark_ = nullptr;
  QLabel* status_ = nullptr;
  QList<PackCard*> packs_;
  QList<CategoryChip*> chips_;
  int shownStep_ = 0;
};

}  // namespace orv
