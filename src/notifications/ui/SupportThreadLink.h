#pragma once
// Opening a support ticket's conversation from the inbox. The support screens
// install the real screen with setSupportThreadScreenFactory; until then a
// placeholder page stands in.
#include <QString>
#include <functional>

class QWidget;

namespace orv {

using SupportThreadScreenFactory = std::function<QWidget*(const QString& ticketId, const QString& title, bool adminView)>;
// The conversation as factory makes it; without a factory, the placeholder.
QWidget* createSupportThreadScreen(const SupportThreadScreenFactory& factory, const QString& ticketId,
                                   const QString& title, bool adminView);

}  // namespace orv
