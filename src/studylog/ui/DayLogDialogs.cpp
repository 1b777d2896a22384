/*
 * Builds the dialogs that add, edit and delete a day's study and break logs, and one that splits
 * break time by tag. Each opener fills a panel, connects its buttons and shows it over the context
 * widget; the add sheet first asks for the kind of log and then leads to the add dialog. The
 * changes themselves are made by the log functions, which get the holders through targets(). Click
 * handlers run after the opener has returned, so they copy what they need and keep only a
 * reference to the app context, which has to outlive the dialogs.
 */
#include "studylog/ui/DayLogDialogs.h"

#include <QComboBox>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

namespace {

using ui::textLabel;

const QColor kStudyColor(0xE2, 0x7D, 0x60);
const QColor kBreakColor(0x41, 0xB3, 0xA3);

// Bundles the holders a log change may touch. It is called when the user confirms, not when the
// dialog opens.
DayLogTargets targets(AppContext& app) {
  return DayLogTargets{&app.studyData(), &app.breaks(), app.dayTotalCorrection()};
}

const QString kDayLogFieldStyle = QStringLiteral(
    "QTimeEdit,QComboBox{background:rgba(255,255,255,18);border:1px solid rgba(255,255,255,30);border-radius:10px;"
    "padding:8px 10px;color:white;font-size:14px;}");

// Takes an edit field made without a parent and hands it to the row, so the field is deleted with
// the panel.
QWidget* timeRow(const QString& label, QTimeEdit* edit, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(textLabel(label, 14, 500, QColor(255, 255, 255, 200), row), 1);
  edit->setParent(row);
  edit->setDisplayFormat(QStringLiteral("h:mm AP"));
  edit->setStyleSheet(kDayLogFieldStyle);
  h->addWidget(edit);
  return row;
}

// The subject or tag drop-down; it follows the holders' changes while shown.
class SelectionBox : public QComboBox {
 public:
  // The initial value is stored before fill() runs, because fill() selects the matching item from
  // it. The activated signal comes only from a user's pick, so refilling the list never overwrites
  // selection_.
  SelectionBox(AppContext& app, bool study, std::optional<QString> initial, QWidget* parent)
      : QComboBox(parent), app_(app), study_(study), selection_(std::move(initial)) {
    setObjectName(study ? QStringLiteral("subjectBox") : QStringLiteral("tagBox"));
    setPlaceholderText(study ? QStringLiteral("Select Subject") : QStringLiteral("Select Tag"));
    setStyleSheet(kDayLogFieldStyle);
    if (study)
      connect(&app.studyData(), &StudyDataProvider::changed, this, [this] { fill(); });
    else
      connect(&app.breaks(), &BreaksProvider::changed, this, [this] { fill(); });
    fill();
    connect(this, &QComboBox::activated, this, [this](int index) { selection_ = itemData(index).toString(); });
  }
  // The chosen id or tag; an edit keeps the entry's value until the user picks.
  const std::optional<QString>& selection() const { return selection_; }

 private:
  // Rebuilds the list after each change of the holder and selects the stored value again. The
  // blocker stops the passing index changes from being signalled while the list is emptied and
  // refilled.
  void fill() {
    QSignalBlocker block(this);
    clear();
    AppContext& app = app_;
    if (study_) {
      for (const auto& s : app.studyData().allSubjectsWithTrackers()) addItem(s.name, s.id);
      // Items are found by id, so a renamed subject stays selected. An id that is no longer listed
      // gives -1 and shows the placeholder, while selection_ keeps the id.
      setCurrentIndex(selection_ ? findData(*selection_) : -1);
    } else {
      addItem(QStringLiteral("others"), QStringLiteral("others"));
      for (const auto& t : app.breaks().customTags()) addItem(t, t);
      if (!selection_) {
        setCurrentIndex(-1);
      } else {
        const int i = findData(*selection_);
        // A tag that isn't in the list is displayed as the first item, others, but selection_
        // still holds the original tag until the user picks something.
        setCurrentIndex(i >= 0 ? i : 0);
      }
    }
  }
  AppContext& app_;
  bool study_;
  std::optional<QString> selection_;
};

ui::FlatButton* cancelButton(QWidget* panel) {
  auto* b = ui::dialogButton(QStringLiteral("Cancel"), Qt::transparent, panel);
  b->setObjectName(QStringLiteral("cancelButton"));
  QObject::connect(b, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  return b;
}

// Creates the button only; the caller connects the click. The delete dialog uses it too, with its
// own text, colour and object name.
ui::FlatButton* saveButton(QWidget* panel, const QString& text = QStringLiteral("Save"),
                           const QColor& fill = ui::primaryColor()) {
  auto* b = ui::dialogButton(text, fill, panel);
  b->setObjectName(QStringLiteral("saveButton"));
  return b;
}

}  // namespace

void openAddLogSheet(AppContext& app, QWidget* context, const QString& dayKey) {
  auto* panel = new ui::DialogPanel(QStringLiteral("Add Log"));
  panel->setObjectName(QStringLiteral("addLogSheet"));
  // The widget under the sheet can be deleted while the sheet is open, so it is checked again
  // before the next dialog opens on it.
  QPointer<QWidget> ctx(context);
  auto add = [&](const QString& text, const QColor& color, const QString& name, bool study) {
    auto* b = ui::dialogButton(text, color, panel);
    b->setObjectName(name);
    b->setPadding(14, 16);
    // add itself captures by reference, which is fine as it is called only within this function.
    // This handler runs later and so takes copies of the panel, key and kind.
    QObject::connect(b, &ui::FlatButton::clicked, panel, [&app, panel, ctx, dayKey, study] {
      // The sheet closes before the dialog opens, and the dialog is placed over the original
      // context, not over the closing panel.
      ui::closeEnclosingLayer(panel);
      if (ctx) openAddLogDialog(app, ctx, dayKey, study);
    });
    panel->body()->addWidget(b);
  };
  add(QStringLiteral("Add Study Log"), kStudyColor, QStringLiteral("addStudyLog"), true);
  add(QStringLiteral("Add Break Log"), kBreakColor, QStringLiteral("addBreakLog"), false);
  panel->body()->addSpacing(8);
  ui::showBottomSheet(context, panel);
}

void openAddLogDialog(AppContext& app, QWidget* context, const QString& dayKey, bool study) {
  auto* panel = new ui::DialogPanel(study ? QStringLiteral("Add Study Log") : QStringLiteral("Add Break Log"));
  panel->setObjectName(QStringLiteral("addLogDialog"));
  panel->setMaximumWidth(440);
  const QTime now = Clock::instance().now().time();
  // Both fields start at the current time without its seconds, so 14:37:52 becomes 14:37:00.
  auto* start = new QTimeEdit(QTime(now.hour(), now.minute()));
  start->setObjectName(QStringLiteral("startTime"));
  auto* end = new QTimeEdit(QTime(now.hour(), now.minute()));
  end->setObjectName(QStringLiteral("endTime"));
  panel->body()->addWidget(timeRow(QStringLiteral("Start Time"), start, panel));
  panel->body()->addWidget(timeRow(QStringLiteral("End Time"), end, panel));
  auto* box = new SelectionBox(app, study, std::nullopt, panel);
  panel->body()->addWidget(box);
  if (study) {
    auto* note = textLabel(
        QStringLiteral("Note: Manual study logs will not be counted towards your Daily Streak or Synapse calculations."),
        12, 400, QColor(255, 255, 255, 130), panel);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("manualNote"));
    panel->body()->addWidget(note);
  }
  auto* save = saveButton(panel);
  // The fields and the box are read at the click, so the values last shown are the ones stored.
  QObject::connect(save, &ui::FlatButton::clicked, panel, [&app, panel, start, end, box, dayKey, study] {
    if (study) {
      QDate date = parseDayKey(dayKey);
      // A key that can't be parsed gives an invalid date, and today stands in for it. The key
      // itself is passed on unchanged.
      if (!date.isValid()) date = Clock::instance().today();
      addStudyLog(targets(app), dayKey, date, start->time(), end->time(), box->selection());
    } else {
      // A break without a chosen tag is passed as an empty string, whereas a study log passes its
      // missing subject on as an empty option.
      addBreakLog(targets(app), dayKey, start->time(), end->time(), box->selection().value_or(QString()));
    }
    ui::closeEnclosingLayer(panel);
  });
  panel->addActions({cancelButton(panel), save});
  ui::showDialog(context, panel);
}

// Opens with the times and the subject or tag of the entry. The entry is copied into the save
// handler, since the reference may be gone by the time of the click.
void openEditLogDialog(AppContext& app, QWidget* context, const DayLogEntry& entry, const QString& dayKey) {
  const bool study = entry.type == DayLogEntry::Type::Study;
  auto* panel = new ui::DialogPanel(study ? QStringLiteral("Edit Study Log") : QStringLiteral("Edit Break Log"));
  panel->setObjectName(QStringLiteral("editLogDialog"));
  panel->setMaximumWidth(440);
  auto* start = new QTimeEdit(entry.startTime.time());
  start->setObjectName(QStringLiteral("startTime"));
  auto* end = new QTimeEdit(entry.endTime.time());
  end->setObjectName(QStringLiteral("endTime"));
  panel->body()->addWidget(timeRow(QStringLiteral("Start Time"), start, panel));
  panel->body()->addWidget(timeRow(QStringLiteral("End Time"), end, panel));
  auto* box = new SelectionBox(app, study, study ? entry.subjectId : std::optional<QString>(entry.tag), panel);
  panel->body()->addWidget(box);
  // A picked time replaces hour and minute (seconds 0); an untouched row keeps its moment.
  struct Moments {
    QDateTime start, end;
  };
  // Shared by the two time handlers and the save handler, which all outlive this function. Full
  // moments are kept because the fields hold only a time of day: for a log from 23:30 to 00:20,
  // picking 00:40 leaves the end on its own, later date.
  auto moments = std::make_shared<Moments>(Moments{entry.startTime, entry.endTime});
  QObject::connect(start, &QTimeEdit::timeChanged, panel,
                   [moments](QTime t) { moments->start = withTimeOfDay(moments->start, t); });
  QObject::connect(end, &QTimeEdit::timeChanged, panel,
                   [moments](QTime t) { moments->end = withTimeOfDay(moments->end, t); });
  auto* save = saveButton(panel);
  QObject::connect(save, &ui::FlatButton::clicked, panel, [&app, panel, entry, dayKey, box, moments] {
    QPointer<QWidget> shown(panel);
    // Tells the running save whether the dialog is still open; one that is deleted, without a
    // layer or already closing counts as gone.
    auto still = [shown] { return !shown.isNull() && ui::ModalLayer::of(shown) && !ui::ModalLayer::of(shown)->isClosing(); };
    // The arguments live in the coroutine frame during the wait. The moments are passed as a copy,
    // so changing a field after the click doesn't affect a save that is under way.
    [](DayLogTargets targets, DayLogEntry entry, QString dayKey, Moments m, std::optional<QString> sel,
       QPointer<QWidget> shown, std::function<bool()> still) -> QCoro::Task<void> {
      co_await saveEditedLog(targets, entry, dayKey, m.start, m.end, sel, still);
      // The user may have closed the dialog while the save was waiting, so the panel is checked
      // before it is used.
      if (shown) ui::closeEnclosingLayer(shown);
    }(targets(app), entry, dayKey, *moments, box->selection(), shown, still);
  });
  panel->addActions({cancelButton(panel), save});
  ui::showDialog(context, panel);
}

void openDeleteLogDialog(AppContext& app, QWidget* context, const DayLogEntry& entry, const QString& dayKey) {
  auto* panel = new ui::DialogPanel(QStringLiteral("Delete Log"));
  panel->setObjectName(QStringLiteral("deleteLogDialog"));
  panel->setMaximumWidth(420);
  auto* text = textLabel(QStringLiteral("Are you sure you want to delete this log? This action cannot be undone."), 14,
                         400, QColor(255, 255, 255, 200), panel);
  text->setWordWrap(true);
  panel->body()->addWidget(text);
  auto* del = saveButton(panel, QStringLiteral("Delete"), QColor(0xFF, 0x52, 0x52));
  del->setObjectName(QStringLiteral("deleteButton"));
  // The deletion is called directly without a wait, so the panel can be closed right after it with
  // no check.
  QObject::connect(del, &ui::FlatButton::clicked, panel, [&app, panel, entry, dayKey] {
    deleteLog(targets(app), entry, dayKey);
    ui::closeEnclosingLayer(panel);
  });
  panel->addActions({cancelButton(panel), del});
  ui::showDialog(context, panel);
}

// Shows the day's break time per tag as it is when the dialog opens; the rows don't follow later
// changes.
void openBreakTagsDialog(AppContext& app, QWidget* context, const QString& dayKey) {
  auto* panel = new ui::DialogPanel(QStringLiteral("Break Time by Tag"));
  panel->setObjectName(QStringLiteral("breakTagsDialog"));
  panel->setMaximumWidth(420);
  const auto rows = reports::breakSecondsByTag(app.breaks().breaks(), dayKey);
  qint64 total = 0;
  // The shares refer to the sum of the listed tags, not to the whole day: 1800 and 600 seconds add
  // up to 2400 and give 75 and 25 percent. Without rows the sum stays zero, but then no share is
  // computed.
  for (const auto& r : rows) total += r.second;
  for (const auto& [tag, seconds] : rows) {
    auto* row = new QWidget(panel);
    row->setObjectName(QStringLiteral("tagRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* chip = textLabel(tag, 13, 600, Qt::white, row);
    chip->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);border-radius:10px;padding:4px 10px;"));
    h->addWidget(chip);
    h->addStretch();
    h->addWidget(textLabel(reports::formatHourMinute(seconds), 14, 600, Qt::white, row));
    h->addWidget(textLabel(QString::number(reports::truncatedPercent(seconds, total)) + QLatin1Char('%'), 13, 500,
                           QColor(255, 255, 255, 150), row));
    panel->body()->addWidget(row);
  }
  ui::showDialog(context, panel);
}

}  // namespace orv
