/*
 * Holds two slots, each a function-local static built empty on first use, replaced whole by its
 * setter and read by reference. Calling an unset std::function throws, so callers have to test it
 * first.
 */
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

namespace {
BuddyPanelFactory& installedBuddyPanelFactory() {
  static BuddyPanelFactory factory;
  return factory;
}
}  // namespace

const BuddyPanelFactory& buddyPanelFactory() { return installedBuddyPanelFactory(); }
void setBuddyPanelFactory(BuddyPanelFactory factory) { installedBuddyPanelFactory() = std::move(factory); }

}  // namespace orv::timerpage
