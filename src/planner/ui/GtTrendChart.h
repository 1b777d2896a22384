#pragma once
// The "Recall Error Trend" chart of the grand-test review, built by a module of
// its own (orvane_gtchart, the only code that links Qt Charts), which the
// review page opens the first time it shows a chart: Qt Charts and the OpenGL
// libraries it brings are then loaded by that page and not by every start.
#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

class QWidget;

namespace orv::ui {

struct GtTrendChartInput {
  QList<double> values;  // oldest first
  QStringList labels;    // one per value
  QColor accent;         // the line and the dots' rims
  QColor fillTop, fillBottom;  // the area under the line, top to bottom
  QFont labelFont;
  QColor labelColor;
  QColor gridColor;
};

// The module's entry point, looked up by this name: a chart view (objectName
// "gtTrendChart") of input, a child of parent.
using GtTrendChartFunction = QWidget* (*)(const GtTrendChartInput& input, QWidget* parent);
inline constexpr char kGtTrendChartSymbol[] = "orvaneGtTrendChart";

}  // namespace orv::ui
