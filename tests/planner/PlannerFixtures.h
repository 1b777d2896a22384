#pragma once
// The planner's screen fixtures, shared by its tests and the screenshot tool:
// the planner screen signed out on the local copy (PlannerScreenTest), signed
// in with the AI study plan answered by the embedded back end (AiPlanTest),
// and the statistics tab's GT REVIEW page (GtReviewScreenTest). Each is a
// ScreenWindowTest: the app's holders, its theme and a MainWindow.
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

#include "common/ui/GradientPage.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "planner/ui/AiStudyPlannerDialog.h"
#include "planner/ui/DayView.h"
#include "planner/ui/GtReviewPage.h"
#include "planner/ui/PlannerCalendar.h"
#include "planner/ui/PlannerScreen.h"
#include "planner/ui/TaskSheet.h"
#include "platform/auth/AuthFixture.h"
#include "platform/backend/StudyPlanFunction.h"
#include "platform/functions/StudyPlanClient.h"
#include "studylog/ui/ReportWidgets.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"
#include "support/ScreenWindow.h"
#include "timer/TimerProvider.h"

namespace orv::test {

class PlannerScreenTest : public ScreenWindowTest<ProfileTest> {
 protected:
  void SetUp() override {
    ScreenWindowTest::SetUp();
    test::waitUntil([this] { return !context_->timer().currentDayKey().isEmpty(); });
    showWindow({1000, 1400}, new ui::GradientPage);
    // Signed out: the planner works on the local copy only.
    screen_ = new PlannerScreen(PlannerServices{nullptr, nullptr, prefs_.get()}, &context_->timer(), &context_->studyData());
    window_->navigator()->push(screen_, QStringLiteral("PlannerScreen"), Navigator::Transition::None);
    settle();
  }
  // Scrolls w into view first: events reach the widget under the window position.
  void reveal(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        area->ensureWidgetVisible(w, 0, 0);
        break;
      }
    test::processEvents();
  }
  // Mouse events go to the widget itself: the page's drag scroller holds back
  // presses on its viewport while the page can scroll.
  static void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  void click(QWidget* w, std::optional<QPoint> at = std::nullopt) {
    ASSERT_NE(w, nullptr);
    reveal(w);
    const QPoint p = at.value_or(w->rect().center());
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    settle(50);
  }
  QString text(const QString& name) const {
    auto* t = find<ui::TextBlock>(name);
    return t ? t->text() : QStringLiteral("<none>");
  }
  ui::TaskSheet* sheet() const { return find<ui::TaskSheet>(QStringLiteral("taskSheet")); }
  // Adds a task through the sheet of the selected day.
  void addTask(const QString& title, bool exam = false) {
    click(find(QStringLiteral("dayViewAdd")));
    ASSERT_NE(sheet(), nullptr);
    find<QLineEdit>(QStringLiteral("taskSheetTitleField"))->setText(title);
    if (exam) sheet()->setExam(true);
    sheet()->save();
    // The sheet animates out; under load that takes longer than its 150 ms.
    test::waitUntil([&] { return sheet() == nullptr; });
    settle(100);
  }
  ui::DayCell* cell(QDate d) const { return screen_->calendar()->cellFor(d); }

  PlannerScreen* screen_ = nullptr;
};

class AiPlanTest : public ScreenWindowTest<AuthFixture> {
 protected:
  void SetUp() override {
    ScreenWindowTest::SetUp();
    test::waitUntil([this] { return !context_->timer().currentDayKey().isEmpty(); });
    backend::EmbeddedBackend* backend = backend_.get();
    client_ = std::make_unique<functions::StudyPlanClient>(
        QString(), auth_.get(), [backend](const QByteArray& body, const QByteArray& authorization) {
          const backend::HttpsReply r = backend::serveGenerateStudyPlan(*backend, body, authorization);
          return functions::StudyPlanClient::LocalReply{r.status, r.body};
        });
    showWindow({1000, 1300}, new ui::GradientPage);
  }
  void TearDown() override {
    window_.reset();  // the planner screen holds the client
    client_.reset();
    ScreenWindowTest::TearDown();
  }
  void openPlanner() {
    screen_ = new PlannerScreen(PlannerServices{&store(), auth_.get(), prefs_.get()}, &context_->timer(),
                                &context_->studyData(), AiPlanServices{client_.get(), {"Core 45", "C45"}});
    window_->navigator()->push(screen_, QStringLiteral("PlannerScreen"), Navigator::Transition::None);
    settle();
  }
  ui::AiStudyPlannerDialog* dialog() const { return find<ui::AiStudyPlannerDialog>(QStringLiteral("aiStudyPlannerDialog")); }
  ui::AiStudyPlannerDialog* openDialog() {
    static_cast<ui::FlatButton*>(find(QStringLiteral("aiPlanButton")))->click();
    settle();
    return dialog();
  }
  int aiTasks() const {
    int n = 0;
    for (const auto& list : screen_->store().tasksByDay())
      for (const auto& t : list) n += t.aiGenerated ? 1 : 0;
    return n;
  }
  QDateTime midnight(int daysFromToday) const { return QDateTime(clock_->now().date().addDays(daysFromToday), QTime(0, 0)); }

  std::unique_ptr<functions::StudyPlanClient> client_;
  PlannerScreen* screen_ = nullptr;
};

class GtReviewScreenTest : public ScreenWindowTest<CloudFixture> {
 protected:
  void SetUp() override {
    ScreenWindowTest::SetUp();
    auth_ = std::make_unique<test::FakeAuth>(&store());
    provider_ = std::make_unique<GtReviewProvider>(&store(), auth_.get());
    showWindow({1000, 1400});
  }
  void TearDown() override {
    window_.reset();  // the page holds the provider
    provider_.reset();
    auth_.reset();
    ScreenWindowTest::TearDown();
  }
  // The page as the statistics tab holds it: in a scroll area, at most 960 wide.
  void openPage(const char* category) {
    auth_->signIn(QStringLiteral("alice"));
    test::await(store().set(QStringLiteral("users/alice"), cloud::Map{{"username", "alice"}, {"category", category}}));
    page_ = new ui::GtReviewPage(*provider_, &store());
    auto* root = new ui::GradientPage;
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ui::transparentScrollArea(new ui::MaxWidthBox(page_, 960)));
    window_->setRootView(root);
    settle();
  }
  QString text(const QString& name) const {
    auto* t = find<ui::TextBlock>(name);
    return t ? t->text() : QStringLiteral("<none>");
  }
  ui::LogGtForm* form() const { return find<ui::LogGtForm>(QStringLiteral("logGtForm")); }
  void logGt(const QString& name, const QString& attempted, const QString& correct, const QString& material,
             const QString& recall, const QString& bouncers) {
    static_cast<ui::FlatButton*>(find("gtLogButton"))->click();
    settle();
    ASSERT_NE(form(), nullptr);
    form()->field("gtFieldName")->setText(name);
    form()->field("gtFieldAttempted")->setText(attempted);
    form()->field("gtFieldCorrect")->setText(correct);
    form()->field("gtFieldMaterial")->setText(material);
    form()->field("gtFieldRecall")->setText(recall);
    form()->field("gtFieldBouncers")->setText(bouncers);
    form()->save();
    ASSERT_TRUE(test::waitUntil([&] { return form() == nullptr; }));
    clock_->advance(24 * 60 * 60 * 1000);
    settle();
  }
  QStringList cardNames() const {
    QStringList out;
    for (auto* t : findAll<ui::TextBlock>("gtPastTestName")) out.append(t->text());
    return out;
  }

  std::unique_ptr<test::FakeAuth> auth_;
  std::unique_ptr<GtReviewProvider> provider_;
  ui::GtReviewPage* page_ = nullptr;
};

inline const QDate kPlannerToday(2026, 3, 10);  // the test clock's date

}  // namespace orv::test
