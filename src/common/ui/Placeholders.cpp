/*
 * Builds a whole page in its constructor: an optional left-aligned back button, then a heading and
 * a dimmer body text, both centred. The widgets belong to the page, and a theme change recolours
 * the two texts in place. The heading and text are also kept as strings, so the getters need not
 * ask the widgets.
 */
#include "common/ui/Placeholders.h"

#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Widgets.h"

namespace orv {

PlaceholderScreen::PlaceholderScreen(const QString& objectName, const QString& heading, const QString& text,
                                     bool withBack, QWidget* parent)
    : GradientPage(parent), heading_(heading), text_(text) {
  setObjectName(objectName);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 24, 32, 32);
  if (withBack) {
    auto* back = new ui::FlatButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("placeholderBack"));
    back->setTextFont(ui::uiFont(14, 600));
    back->setPadding(8, 16);
    back->setCornerRadius(10);
    // Navigator::of is asked at the click, not at construction, since the page may be put under a
    // navigator later; without one the click does nothing.
    connect(back, &ui::FlatButton::clicked, this, [this] {
      if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
    });
    col->addWidget(back, 0, Qt::AlignLeft);
  }
  // The stretches of 1 here and 2 at the end put the texts above the middle: of 300 spare pixels,
  // 100 go above and 200 below.
  col->addStretch(1);
  const ui::ThemeColors& t = ui::currentTheme();
  auto* h = new ui::TextBlock(heading, this);
  h->setTextFont(ui::uiFont(28, 700, 0.5));
  h->setColor(t.text);
  h->setAlignment(Qt::AlignHCenter);
  col->addWidget(h);
  col->addSpacing(10);
  auto* body = new ui::TextBlock(text, this);
  body->setTextFont(ui::uiFont(15));
  body->setLineHeight(1.4);
  body->setColor(ui::withAlpha(t.text, 0.6));
  body->setAlignment(Qt::AlignHCenter);
  col->addWidget(body);
  col->addStretch(2);
  // Reads the theme again rather than capturing t. With this as the context the connection ends
  // with the page, so h and body, its children, are not used after it.
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, [h, body] {
    h->setColor(ui::currentTheme().text);
    body->setColor(ui::withAlpha(ui::currentTheme().text, 0.6));
  });
}

}  // namespace orv
