#pragma once
// The daily report's log editing: the "Add Log" sheet, the add, edit and
// delete dialogs, and the break time by tag.
#include <QString>

class QWidget;

namespace orv {

class AppContext;
struct DayLogEntry;

void openAddLogSheet(AppContext& app, QWidget* context, const QString& dayKey);
// study: a study log, else a break log.
void openAddLogDialog(AppContext& app, QWidget* context, const QString& dayKey, bool study);
void openEditLogDialog(AppContext& app, QWidget* context, const DayLogEntry& entry, const QString& dayKey);
void openDeleteLogDialog(AppContext& app, QWidget* context, const DayLogEntry& entry, const QString& dayKey);
void openBreakTagsDialog(AppContext& app, QWidget* context, const QString& dayKey);

}  // namespace orv
