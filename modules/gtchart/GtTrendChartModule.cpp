// The module orvane_gtchart: the trend chart of src/planner/ui/GtTrendChart.h.
#include "planner/ui/GtTrendChart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLinearGradient>
#include <QPen>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// How far the x axis reaches past the first and the last test (in tests).
constexpr double kGtChartPad = 0.35;

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* orvaneGtTrendChart(const orv::ui::GtTrendChartInput& in, QWidget* parent) {
  const QColor accent = in.accent;
  const int n = int(in.values.size());
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  chart->setPlotAreaBackgroundVisible(false);
  chart->setMargins(QMargins(4, 8, 12, 4));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(150);

  auto* line = new QSplineSeries(chart);  // the area's edges, not shown themselves
  auto* base = new QSplineSeries(chart);
  auto* dots = new QScatterSeries;
  double top = 0;
  for (int i = 0; i < n; ++i) {
    const double y = in.values[i];
    top = std::max(top, y);
    line->append(i, y);
    base->append(i, 0);
    dots->append(i, y);
  }
  line->setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  auto* area = new QAreaSeries(line, base);
  QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
  fill.setCoordinateMode(QGradient::ObjectBoundingMode);
  fill.setColorAt(0, in.fillTop);
  fill.setColorAt(1, in.fillBottom);
  area->setBrush(fill);
  area->setPen(Qt::NoPen);
  dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  dots->setMarkerSize(10 + 3);
  dots->setColor(Qt::black);
  dots->setBorderColor(accent);
  dots->setPen(QPen(accent, 3));
  chart->addSeries(area);
  auto* lineOnTop = new QSplineSeries;  // the curve itself, drawn over the area
  for (const QPointF& pt : line->points()) lineOnTop->append(pt);
  lineOnTop->setPen(line->pen());
  chart->addSeries(lineOnTop);
  chart->addSeries(dots);

  auto* x = new QCategoryAxis;
  x->setStartValue(-1);
  x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  for (int i = 0; i < n; ++i) x->append(in.labels.value(i), i);
  // Room around the first and last test: their dots are drawn whole and the
  // label of the first ("GT 1") is not dropped at the axis's very edge.
  x->setRange(-kGtChartPad, std::max(0, n - 1) + kGtChartPad);
  x->setGridLineVisible(false);
  x->setLineVisible(false);
  x->setLabelsColor(in.labelColor);
  x->setLabelsFont(in.labelFont);
  auto* y = new QValueAxis;
  const double yMax = std::max(10.0, std::ceil((top + 1) / 10) * 10);
  // A little below 0 too, so a test without recall errors shows its whole dot.
  y->setRange(-yMax * 0.06, yMax);
  y->setTickType(QValueAxis::TicksDynamic);
  y->setTickAnchor(0);
  y->setTickInterval(10);
  y->setLabelsVisible(false);
  y->setLineVisible(false);
  y->setGridLinePen(QPen(in.gridColor, 1));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(x);
    s->attachAxis(y);
  }

  auto* view = new QChartView(chart, parent);
  view->setObjectName(QStringLiteral("gtTrendChart"));
  view->setRenderHint(QPainter::Antialiasing);
  view->setStyleSheet(QStringLiteral("background:transparent;"));
  view->setFrameShape(QFrame::NoFrame);
  return view;
}
