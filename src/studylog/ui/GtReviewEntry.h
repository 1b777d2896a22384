#pragma once
// The statistics screen's fourth page ("GT REVIEW"). The grand-test reviews
// belong to the planner, above the study log, so the app installs the page's
// maker at start-up; until then the tab shows an empty page.
#include <functional>

class QWidget;

namespace orv {

using GtReviewPageMaker = std::function<QWidget*()>;

const GtReviewPageMaker& gtReviewPageMaker();
void setGtReviewPageMaker(GtReviewPageMaker maker);

}  // namespace orv
