#pragma once
// The statistics screens' fixture, shared by their tests and the screenshot
// tool: a window over a gradient page with the app's holders, the timer's
// counted seconds linked to the study log, an empty break log, and a month of
// study to seed.
#include <QLabel>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "common/ui/GradientPage.h"
#include "common/ui/TabBar.h"
#include "progression/ui/MascotAssets.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"
#include "support/ScreenWindow.h"
#include "support/StudySeed.h"
#include "timer/StudyLogLink.h"
#include "timer/TimerProvider.h"

namespace orv::test {

class StatsScreens : public ScreenWindowTest<ProfileTest> {
 protected:
  void SetUp() override {
    ensureImageResources();
    ScreenWindowTest::SetUp();
    // The break log is one per process: start each test with an empty one.
    BreaksProvider& breaks = context_->breaks();
    while (!breaks.breaks().empty()) QCoro::waitFor(breaks.deleteBreak(breaks.breaks().front().id));
    linkTimerToStudyLog(timer(), study());
    test::waitUntil([this] { return !timer().currentDayKey().isEmpty(); });
    root_ = new ui::GradientPage;
    showWindow({1100, 860}, root_);
    test::processEvents();
  }
  TimerProvider& timer() { return context_->timer(); }
  StudyDataProvider& study() { return context_->studyData(); }
  BreaksProvider& breaks() { return context_->breaks(); }
  void settle(int ms = 350) { ScreenWindowTest::settle(ms); }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::processEvents();
  }
  // The text of the shown label of that name inside parent.
  QString labelText(QWidget* parent, const QString& name) {
    if (!parent) return QStringLiteral("<none>");
    for (auto* l : parent->findChildren<QLabel*>(name))
      if (l->isVisibleTo(window_.get())) return l->text();
    return QStringLiteral("<none>");
  }
  void push(QWidget* page, const QString& name) {
    window_->navigator()->push(page, name, Navigator::Transition::None);
    settle(50);
  }
  void seedMonth() {
    QCoro::waitFor(seedStudyData(timer(), study(), breaks(), *clock_, {clock_->today(), 30, 7, true}));
    test::processEvents();
  }
  void showTab(int index) {
    auto* tabs = find<ui::TabView>(QStringLiteral("analyticsTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->tabBar()->setCurrentIndex(index);
    settle(100);
  }

  QWidget* root_ = nullptr;
};

}  // namespace orv::test
