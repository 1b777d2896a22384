#pragma once
// The admin console's dialogs: the ban decision for a reported user and the
// confirmation of a tool that cannot be undone.
#include <QString>
#include <functional>

#include "admin/AdminRecords.h"

class QWidget;

namespace orv {
namespace ui {
class ModalLayer;
}

// "Ban " + name: an optional reason, the permanent switch (on at first) and,
// while it is off, the days (a whole number of at least 1; anything else
// keeps the dialog open with a note). "Ban" hands the decision to onBan;
// "Cancel" or closing it otherwise does nothing.
ui::ModalLayer* openBanUserDialog(QWidget* context, const QString& name, std::function<void(const BanDecision&)> onBan);

// Title, text, "Cancel" and "Confirm" (red); only "Confirm" runs onConfirm.
ui::ModalLayer* confirmAdminAction(QWidget* context, const QString& title, const QString& text,
                                   std::function<void()> onConfirm);

}  // namespace orv
