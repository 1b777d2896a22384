#pragma once
// The statistics screen's fourth page ("GT REVIEW"). The grand-test reviews
// belong to the planner, above the study log, so the composition root gives
// the registration the page's maker (AppContext::gtReviewPage()); unset, the
// tab shows an empty page.
#include <functional>

class QWidget;

namespace orv {

using GtReviewPageMaker = std::function<QWidget*()>;

}  // namespace orv
