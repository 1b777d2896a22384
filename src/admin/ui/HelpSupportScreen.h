#pragma once
// The help and support form, pushed as a page, starting on a ticket category ("bug" from the settings).
#include <QString>

class QWidget;

namespace orv {

QWidget* createHelpSupportScreen(const QString& initialCategory);

}  // namespace orv
