#pragma once
// The daily report's log editing: the "Add Log" sheet, the add, edit and
// delete dialogs, and the break time by tag.
#include <QString>

class QWidget;

namespace orv {
struct DayLogEntry;

void openAddLogSheet(QWidget* context, const QString& dayKey);
// study: a study log, else a break log.
void openAddLogDialog(QWidget* context, const QString& dayKey, bool study);
void openEditLogDialog(QWidget* context, const DayLogEntry& entry, const QString& dayKey);
void openDeleteLogDialog(QWidget* context, const DayLogEntry& entry, const QString& dayKey);
void openBreakTagsDialog(QWidget* context, const QString& dayKey);

}  // namespace orv
