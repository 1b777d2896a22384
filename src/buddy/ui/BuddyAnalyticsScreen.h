#pragma once
// The buddy's study time for a day, week or month against the user's own,
// with trackers, the subject breakdown and the buddy's streak.
#include <qcoro/qcorotask.h>

#include "buddy/BuddyAnalytics.h"
#include "buddy/BuddyFormat.h"
#include "buddy/ui/BuddyUi.h"
#include "common/ui/GradientPage.h"

class QVBoxLayout;

namespace orv::ui {
class TabBar;
class ToggleSwitch;
}  // namespace orv::ui

namespace orv {

class PartnerProvider;

class BuddyAnalyticsScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  BuddyAnalyticsScreen(PartnerProvider& partner, const QString& buddyId, const QString& buddyName,
                       const QColor& accent = buddyui::kDefaultAccent, QWidget* parent = nullptr);
  bool loading() const { return loading_; }
  bool comparing() const;
  int offset(BuddyPeriodKind kind) const { return offsets_[int(kind)]; }
  void setTab(int index);
  void step(int delta);  // the navigator's arrows
  void setCompare(bool on);
  const BuddyAnalyticsData& data() const { return data_; }

 private:
  QCoro::Task<void> fetchBuddyData();
  void rebuild();
  QWidget* periodPage(QWidget* parent);
  QString buddyId_;
  QString buddyName_;
  bool loading_ = true;
  bool compare_ = true;
  int tab_ = 0;
  int offsets_[3] = {0, 0, 0};
  BuddyAnalyticsData data_;
  QVBoxLayout* body_;
  ui::TabBar* tabs_;
  ui::ToggleSwitch* compareSwitch_ = nullptr;
  PartnerProvider& partner_;
};

}  // namespace orv
