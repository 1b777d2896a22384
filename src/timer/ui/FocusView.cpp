// Stand-in until the screen is built.
#include "timer/ui/FocusView.h"

#include "app/Navigator.h"
#include "app/Placeholders.h"

namespace orv {

void openFocusView(QWidget* context) {
  if (auto* nav = Navigator::of(context))
    nav->push(new PlaceholderScreen(QStringLiteral("focusView"), QStringLiteral("Focus"),
                                    QStringLiteral("The focus view is on its way."), /*withBack=*/true),
              QStringLiteral("FocusView"), Navigator::Transition::Fade);
}

}  // namespace orv
