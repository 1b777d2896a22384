/*
 * Passes share requests to one handler kept for the whole process.
 */
#include "common/ui/ShareSheet.h"

namespace orv::ui {

namespace {
// Created on first use, so a handler can be installed even during static initialisation.
ShareSheetHandler& shareSheetHandler() {
  static ShareSheetHandler handler;
  return handler;
}
}  // namespace

ShareOutcome shareText(const ShareRequest& request) {
  const ShareSheetHandler& handler = shareSheetHandler();
  if (!handler) return ShareOutcome::Unavailable;
  try {
    return handler(request);
  } catch (...) {
    return ShareOutcome::Unavailable;
  }
}

void setShareSheetHandler(ShareSheetHandler handler) { shareSheetHandler() = std::move(handler); }

}  // namespace orv::ui
