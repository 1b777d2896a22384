#include "timer/ui/RecallActivity.h"

namespace orv::timerpage {

namespace {
RecallActivity& installedRecallActivity() {
  static RecallActivity activity;
  return activity;
}
}  // namespace

const RecallActivity& recallActivity() { return installedRecallActivity(); }
void setRecallActivity(RecallActivity activity) { installedRecallActivity() = std::move(activity); }

}  // namespace orv::timerpage
