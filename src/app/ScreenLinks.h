#pragma once
// What the screens and holders of lower folders reach of the folders above
// them, one set per registration (AppHolders keeps it, AppContext hands it
// out): the composition root fills it when it makes the registration.
#include <QString>
#include <functional>

#include "account/ui/UserProfileScreen.h"
#include "notifications/ui/SupportThreadLink.h"
#include "studylog/DayLog.h"
#include "studylog/RecallBridge.h"
#include "studylog/ui/GtReviewEntry.h"
#include "timer/ui/TimerPage.h"

class QWidget;

namespace orv {

class AppContext;

struct ScreenLinks {
  ProfileScreenHooks profile;
  TimerPageHooks timerPage;
  RecallBridge recall = noCardsRecallBridge();
  DayTotalCorrection dayTotals;
  GtReviewPageMaker gtReviewPage;
  std::function<void(QWidget* from, const QString& uid)> openUserProfile;
  SupportThreadScreenFactory supportThread;
};

// The screens' part (app/RootScreens.cpp): the profile's hooks, the timer
// page's settings drawer and planner, the GT REVIEW page, the profile opener
// and the support threads, each made on context's holders and services.
void fillScreenLinks(AppContext& context, ScreenLinks& links);

}  // namespace orv
