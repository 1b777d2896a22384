/*
 * Confirms a logged segment with a snack that gets a green check badge and the length as its
 * subtitle; when showSnack returns null, the rest is skipped.
 */
#include "timer/ui/SegmentLogging.h"

#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "studylog/StudyDataProvider.h"

namespace orv {

namespace {
constexpr int kSessionLoggedMs = 3000;
const QColor kLoggedGreen(0x22, 0xC5, 0x5E);
}  // namespace

void showSessionLogged(QWidget* context, const SessionLoggedNotice& notice) {
  ui::SnackMessage* snack = ui::showSnack(context, notice.title, kSessionLoggedMs);
  if (!snack) return;
  snack->setObjectName(QStringLiteral("sessionLoggedSnack"));
  snack->setBadge(kLoggedGreen, int(ui::Icon::Check));
  snack->setSubtitle(notice.lengthText);
}

}  // namespace orv
