// The statistics screen's GT REVIEW page in a real (offscreen) window: the
// enable switch and its default, logging three grand tests through the form,
// the tiles, the trend chart and the past-test cards, and deleting one.
#include <QCategoryAxis>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QXYSeries>

#include "planner/PlannerFixtures.h"

using namespace orv;

namespace {

using test::GtReviewScreenTest;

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
  // The first and last dots and the "GT 1" label lie inside the plot, not on its edge.
  EXPECT_LT(axis->min(), 0);
  EXPECT_GT(axis->max(), 2);
  auto* yAxis = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(yAxis, nullptr);
  EXPECT_LT(yAxis->min(), 0);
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

}  // namespace
