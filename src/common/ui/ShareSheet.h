#pragma once
// The system share sheet: a text, a subject line and the rectangle (in window
// coordinates) the sheet points at. A desktop has none, so sharing reports
// Unavailable and callers fall back (usually to the clipboard). Tests and a
// platform that gains a share facility install a handler.
#include <QRect>
#include <QString>
#include <functional>

namespace orv::ui {

enum class ShareOutcome { Shared, Dismissed, Unavailable };

struct ShareRequest {
  QString text;
  QString subject;
  QRect anchor;
};

using ShareSheetHandler = std::function<ShareOutcome(const ShareRequest&)>;

// Hands the request to the installed handler; Unavailable without one. A
// handler that throws counts as Unavailable.
ShareOutcome shareText(const ShareRequest& request);
// Installs handler (an empty one restores the desktop's: none).
void setShareSheetHandler(ShareSheetHandler handler);

}  // namespace orv::ui
