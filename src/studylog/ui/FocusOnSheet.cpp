// Stand-in until the screen is built.
#include "studylog/ui/FocusOnSheet.h"

#include "common/ui/Overlay.h"
#include "app/Placeholders.h"

namespace orv {

void openFocusOnSheet(QWidget* context) {
  ui::showBottomSheet(context, new PlaceholderScreen(QStringLiteral("focusOnSheet"), QStringLiteral("Focus On"),
                                                    QStringLiteral("Subjects are on their way.")));
}

}  // namespace orv
