// The statistics screen's GT REVIEW page in a real (offscreen) window: the
// enable switch and its default, logging three grand tests through the form,
// the tiles, the trend chart and the past-test cards, and deleting one. With
// ORVANE_SCREENSHOT_DIR set, GtReviewShots.* writes the page.
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLineEdit>
#include <QXYSeries>
#include <gtest/gtest.h>

#include "common/ui/AppContext.h"
#include "app/MainWindow.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "planner/ui/GtReviewPage.h"
#include "common/ui/ThemeProvider.h"
#include "studylog/ui/ReportWidgets.h"
#include "support/CloudFixture.h"
#include "support/FakeAuth.h"

using namespace orv;

namespace {

class GtReviewScreenTest : public test::CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    static bool fonts = false;
    if (!fonts) fonts = !ui::loadBundledFonts().isEmpty();
    context_ = std::make_unique<AppContext>();
    AppContext::setCurrent(context_.get());
    ui::applyAppTheme(context_->theme().selectedStyle(), context_->theme().currentAccent());
    auth_ = std::make_unique<test::FakeAuth>(&store());
    provider_ = std::make_unique<GtReviewProvider>(&store(), auth_.get());
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 1400);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    provider_.reset();
    auth_.reset();
    context_.reset();
    AppContext::setCurrent(nullptr);
    CloudFixture::TearDown();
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
  void settle(int ms = 300) { test::waitUntil([] { return false; }, ms); }
  template <class T = QWidget>
  T* find(const QString& name) const {
    for (T* w : window_->findChildren<T*>(name))
      if (w->isVisibleTo(window_.get())) return w;
    return nullptr;
  }
  template <class T = QWidget>
  QList<T*> findAll(const QString& name) const {
    QList<T*> out;
    for (T* w : window_->findChildren<T*>(name))
      if (w->isVisibleTo(window_.get())) out.append(w);
    return out;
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

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<test::FakeAuth> auth_;
  std::unique_ptr<GtReviewProvider> provider_;
  std::unique_ptr<MainWindow> window_;
  ui::GtReviewPage* page_ = nullptr;
};

TEST_F(GtReviewScreenTest, ThreeLoggedTestsMakeTheTilesTheTrendAndThePastTests) {
  openPage("NEET PG aspirant");
  ASSERT_TRUE(page_->enabled().value_or(false));  // on by default for the category
  ASSERT_TRUE(test::waitUntil([&] { return find("gtEmpty") != nullptr; }));

  // The form: Wrong follows Attempted and Correct; Save without Attempted does nothing.
  static_cast<ui::FlatButton*>(find("gtLogButton"))->click();
  settle();
  ASSERT_NE(form(), nullptr);
  EXPECT_EQ(form()->field("gtFieldName")->text(), QStringLiteral("Mock Test"));
  EXPECT_EQ(form()->field("gtFieldTotal")->text(), QStringLiteral("200"));
  EXPECT_TRUE(form()->field("gtFieldWrong")->isReadOnly());
  form()->field("gtFieldAttempted")->setText("150");
  form()->field("gtFieldCorrect")->setText("120");
  EXPECT_EQ(form()->field("gtFieldWrong")->text(), QStringLiteral("30"));
  form()->field("gtFieldCorrect")->setText("160");
  EXPECT_EQ(form()->field("gtFieldWrong")->text(), QString());
  form()->field("gtFieldAttempted")->setText("");
  form()->save();
  settle();
  EXPECT_NE(form(), nullptr);
  EXPECT_TRUE(provider_->reviews().isEmpty());
  ui::OverlayHost::find(window_.get())->topLayer()->close();
  settle();

  logGt("GT A", "180", "130", "150", "22", "20");
  logGt("GT B", "190", "150", "160", "14", "25");
  logGt(QString(), "195", "160", "200", "9", "0");  // no name: "Mock Test"; no bouncers
  EXPECT_EQ(cardNames(), (QStringList{"Mock Test", "GT B", "GT A"}));
  EXPECT_EQ(provider_->reviews()[0].wrong, 35);

  // The newest test's tiles.
  EXPECT_EQ(text("gtRecallTileValue"), QStringLiteral("9"));
  EXPECT_EQ(text("gtBouncerTileValue"), QStringLiteral("0.0%"));
  EXPECT_EQ(text("gtBouncerTileCaption"), QStringLiteral("0 / 0 bouncers"));
  // The trend, oldest first, labelled GT 1 .. GT 3.
  auto* view = find<QChartView>("gtTrendChart");
  ASSERT_NE(view, nullptr);
  QList<QPointF> points;
  for (QAbstractSeries* s : view->chart()->series())
    if (auto* xy = qobject_cast<QXYSeries*>(s); xy && s->type() == QAbstractSeries::SeriesTypeScatter) points = xy->points();
  EXPECT_EQ(points, (QList<QPointF>{{0, 22}, {1, 14}, {2, 9}}));
  auto* axis = qobject_cast<QCategoryAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->categoriesLabels(), (QStringList{"GT 1", "GT 2", "GT 3"}));
  EXPECT_EQ(ui::gtChartLabel(1.6, 3), QStringLiteral("GT 2"));
  EXPECT_EQ(ui::gtChartLabel(3, 3), QString());
  EXPECT_EQ(ui::gtChartLabel(-0.5, 1), QString());
  // The cards: counts and the analysis line.
  EXPECT_EQ(findAll<ui::TextBlock>("gtPastTestBouncers").last()->text(), QStringLiteral("40.0% Bouncers"));
  EXPECT_EQ(findAll<ui::TextBlock>("gtPastTestRecall").last()->text(), QStringLiteral("22 Recall Errors"));

  // Delete the middle one through its confirmation.
  auto* del = findAll<ui::GlyphButton>("gtPastTestDelete")[1];
  Q_EMIT del->clicked();
  settle();
  static_cast<ui::FlatButton*>(find("gtDeleteConfirm"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return cardNames().size() == 2; }));
  EXPECT_EQ(cardNames(), (QStringList{"Mock Test", "GT A"}));
  EXPECT_EQ(test::await(store().getQuery(cloud::Query(GtReviewProvider::reviewsPath("alice")))).size(), 2);
}

TEST_F(GtReviewScreenTest, TheSwitchStartsFromTheCategoryAndIsStoredWhenFlipped) {
  openPage("JEE aspirant");
  ASSERT_TRUE(page_->enabled().has_value());
  EXPECT_FALSE(*page_->enabled());
  EXPECT_NE(find("gtDisabled"), nullptr);
  EXPECT_EQ(find("gtLogButton"), nullptr);
  find<ui::ToggleSwitch>("gtEnableSwitch")->toggle();
  ASSERT_TRUE(test::waitUntil([&] { return find("gtReviewScreen") != nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] {
    return test::await(store().getDocument(QStringLiteral("users/alice"))).data.value("isGtReviewEnabled") == cloud::Value(true);
  }));
  find<ui::ToggleSwitch>("gtEnableSwitch")->toggle();
  ASSERT_TRUE(test::waitUntil([&] { return find("gtDisabled") != nullptr; }));
}

class GtReviewShots : public GtReviewScreenTest {
 protected:
  void SetUp() override {
    out_ = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (out_.isEmpty()) GTEST_SKIP() << "set ORVANE_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(out_);
    GtReviewScreenTest::SetUp();
  }
  void TearDown() override {
    if (!out_.isEmpty()) GtReviewScreenTest::TearDown();
  }
  void save(const QString& name) {
    settle(400);
    ASSERT_TRUE(ui::saveWidgetPng(window_.get(), out_ + QLatin1Char('/') + name + QStringLiteral(".png"), QRect(), 1.0));
  }
  QString out_;
};

TEST_F(GtReviewShots, EmptyFormAndTrend) {
  openPage("NEET PG aspirant");
  test::waitUntil([&] { return find("gtEmpty") != nullptr; });
  save(QStringLiteral("gt-empty"));
  logGt("Grand Test 1", "180", "130", "150", "22", "20");
  logGt("Grand Test 2", "190", "150", "160", "14", "25");
  static_cast<ui::FlatButton*>(find("gtLogButton"))->click();
  settle();
  form()->field("gtFieldName")->setText("Grand Test 3");
  form()->field("gtFieldAttempted")->setText("195");
  form()->field("gtFieldCorrect")->setText("160");
  form()->field("gtFieldMaterial")->setText("170");
  form()->field("gtFieldRecall")->setText("9");
  form()->field("gtFieldBouncers")->setText("18");
  save(QStringLiteral("gt-log-form"));
  form()->save();
  test::waitUntil([&] { return form() == nullptr; });
  save(QStringLiteral("gt-trend"));
}

}  // namespace
