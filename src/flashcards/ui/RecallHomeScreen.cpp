/*
 * Runs the start page of the flashcards: it lists top-level folders and decks, offers the sheets
 * for adding and for settings, and shows the progress of cloud transfers. As on the folder screen,
 * changes go to the provider and come back through a RecallFollower that calls rebuild(). The
 * settings sheet hands its longer actions the home screen as context, because the sheet itself may
 * be gone while they run. Cloud transfers pass through runSyncAction, which keeps a
 * SyncProgressDialog open until the operation ends and then reports the result in the window.
 */
#include "flashcards/ui/RecallHomeScreen.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Errors.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "common/Clock.h"
#include "flashcards/DeckOverview.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/FolderScreen.h"
#include "flashcards/ui/RecallTransferActions.h"

namespace orv::flashcards {

// Takes the exception by reference, so its real type is still known to the cast. An AppError with
// the text "No space" becomes "Exception: No space"; other exceptions give their what() text
// unchanged, read as UTF-8.
QString recallErrorText(const std::exception& e) {
  if (const auto* app = dynamic_cast<const AppError*>(&e)) return QStringLiteral("Exception: ") + app->text();
  return QString::fromUtf8(e.what());
}

RecallHomeScreen::RecallHomeScreen(RecallProvider& recall, QWidget* parent)
    : RecallPage(QStringLiteral("Orvane Recall"), /*withBack=*/false, parent), recall_(recall) {
  setObjectName(QStringLiteral("recallHomeScreen"));
  // Must exist before the first rebuild(), which sets its icon.
  settings_ = recallIconButton(RecallIcon::Gear, QStringLiteral("Recall settings"), this);
  settings_->setObjectName(QStringLiteral("recallSettingsButton"));
  connect(settings_, &QToolButton::clicked, this, &RecallHomeScreen::openSettings);
  actions()->addWidget(settings_);
  connect(addFloatingButton(24, QStringLiteral("recallAddButton")), &ui::FlatButton::clicked, this,
          &RecallHomeScreen::openAddSheet);
  new RecallFollower(this, recall_, [this] { rebuild(); });
  rebuild();
  ui::postFrame(this, [this] { runRecallChange(QStringLiteral("Recall refresh"), [this] { recall_.refresh(); }); });
}

// Updates the gear icon, then refills the column if the key of the visible rows has changed since
// the last build.
void RecallHomeScreen::rebuild() {
  // Stands before the early return below, so that switching auto-sync recolours the gear even when
  // the rows stay the same.
  settings_->setIcon(recallIcon(RecallIcon::Gear, recall_.autoSyncEnabled() ? kRecallGreen : QColor(Qt::white)));
  settings_->setProperty("autoSyncShown", recall_.autoSyncEnabled());
  const QDateTime now = Clock::instance().now();
  QString key = recallRowsKey(recall_, now);
  if (key == shownKey_) return;  // a notification about something these rows do not show
  shownKey_ = std::move(key);
  clearColumn();
  QWidget* host = columnWidget();
  if (!recall_.folders().empty()) {
    column()->addWidget(sectionTitle(QStringLiteral("Folders"), false, host));
    for (const DeckFolder& folder : recall_.folders()) {
      // A folder with a parent is listed on that parent's screen instead.
      if (folder.parentId) continue;
      RecallTile* tile = folderRow(folder, folderDueTotal(folder.id, recall_.folders(), recall_.decks(), recall_.dueCounts()),
                                   /*chevron=*/false, QStringLiteral("folderTile"), host);
      // A child of its tile, so it disappears with the tile at the next rebuild. The handler may
      // use the plain pointer because the button itself sends the signal.
      auto* menu = recallIconButton(RecallIcon::More, QStringLiteral("Folder options"), tile);
      menu->setObjectName(QStringLiteral("folderMenuButton"));
      connect(menu, &QToolButton::clicked, this, [this, folder, menu] { openFolderMenu(folder, menu); });
      tile->addTrailing(menu);
      connect(tile, &RecallTile::clicked, this, [this, folder] {
        if (auto* nav = Navigator::of(this)) nav->push(new FolderScreen(recall_, folder), QStringLiteral("FolderScreen"));
      });
      tileEntrance(tile, folder.id, shown_);
      column()->addWidget(tile);
    }
  }
  if (!recall_.decks().empty()) {
    column()->addWidget(sectionTitle(QStringLiteral("Decks"), false, host));
    for (const Deck& deck : recall_.decks()) {
      // Decks inside a folder are reached through that folder.
      if (deck.folderId) continue;
      RecallTile* tile = deckRow(deck, recall_.dueCount(deck.id), now, QStringLiteral("deckTile"), host);
      connect(tile, &RecallTile::clicked, this, [this, deck] {
        if (auto* nav = Navigator::of(this)) nav->push(new DeckScreen(recall_, deck), QStringLiteral("DeckScreen"));
      });
      tileEntrance(tile, deck.id, shown_);
      column()->addWidget(tile);
    }
  }
  // Looks at the whole lists and not at the rows added, so the hint appears just when the provider
  // has no folder and no deck at all.
  if (recall_.folders().empty() && recall_.decks().empty()) {
    addEmptyText(column(), QStringLiteral("No decks yet. Tap + to create one."), QStringLiteral("recallEmptyText"), host);
    return;
  }
  column()->addSpacing(100);  // the last tile scrolls above the add button
  column()->addStretch(1);
  placeFloatingLast();
}

// Works like the sheet of a folder screen, but passes no parent id, so the new folder or deck
// lands on this page.
void RecallHomeScreen::openAddSheet() {
  auto* sheet = new SheetPanel(QString(), QStringLiteral("recallAddSheet"));
  QPointer<RecallHomeScreen> self(this);
  sheet->addRow(RecallIcon::Folder, kRecallAmber, QStringLiteral("New Folder"), QString(), [self] {
    if (!self) return;
    showNameDialog(self, QStringLiteral("New Folder"), QString(), false, [self](const QString& name) {
      if (self) runRecallChange(QStringLiteral("Create folder"), [&] { self->recall_.createFolder(name); });
    });
  }, QStringLiteral("newFolderRow"));
  sheet->addRow(RecallIcon::Deck, QColor(0x90, 0xCA, 0xF9), QStringLiteral("New Deck"), QString(), [self] {
    if (!self) return;
    showNameDialog(self, QStringLiteral("New Deck"), QString(), false, [self](const QString& name) {
      if (self) runRecallChange(QStringLiteral("Create deck"), [&] { self->recall_.createDeck(name); });
    });
  }, QStringLiteral("newDeckRow"));
  showRecallSheet(this, sheet);
}

// Opens the menu below the button and returns without waiting. The folder arrives by reference and
// is copied into the handlers, since they run after this call and perhaps after a rebuild.
void RecallHomeScreen::openFolderMenu(const DeckFolder& folder, QWidget* anchor) {
  QMenu* menu = recallMenu(anchor, QStringLiteral("folderMenu"),
                           {{"Rename", "renameFolderAction"}, {"Delete", "deleteFolderAction", true}});
  QPointer<RecallHomeScreen> self(this);
  // Actions are found by position, so 0 and 1 must match the order of the list above.
  QAction* rename = menu->actions().at(0);
  connect(rename, &QAction::triggered, this, [self, folder] {
    if (!self) return;
    // Takes along the id and not the whole folder, as that is what the change needs. The screen
    // stays open here, and the renamed row comes with the next rebuild.
    showNameDialog(self, QStringLiteral("Rename Folder"), folder.name, true, [self, id = folder.id](const QString& name) {
      if (self) runRecallChange(QStringLiteral("Rename folder"), [&] { self->recall_.renameFolder(id, name); });
    });
  });
  QAction* del = menu->actions().at(1);
  connect(del, &QAction::triggered, this, [self, folder] {
    if (!self) return;
    confirmDelete(self, QStringLiteral("Delete Folder"),
                  QStringLiteral("Are you sure you want to delete \"%1\" and all its contents?").arg(folder.name),
                  [self, id = folder.id] {
                    if (self) runRecallChange(QStringLiteral("Delete folder"), [&] { self->recall_.deleteFolder(id); });
                  });
  });
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Passes this screen to the sheet as the place where later dialogs and messages appear.
void RecallHomeScreen::openSettings() {
  showRecallSheet(this, new RecallSettingsSheet(recall_, this));
}

// ---- settings sheet ----------------------------------------------------------------

RecallSettingsSheet::RecallSettingsSheet(RecallProvider& recall, QWidget* screen)
    : SheetPanel(QStringLiteral("Recall Settings"), QStringLiteral("recallSettingsSheet"), /*dragHandle=*/true) {
  // The rows work with the home screen through this guarded pointer, and do nothing in the cloud,
  // backup and import rows if it has gone.
  QPointer<QWidget> home(screen);
  // A pointer, because capturing the reference by value would try to copy the provider into each
  // handler. The provider must outlive the actions started here.
  RecallProvider* r = &recall;
  body()->addWidget(sectionTitle(QStringLiteral("SYNC"), true, this));
  // Read once: the sheet shows the state at opening and does not follow later changes.
  const bool on = recall.autoSyncEnabled();
  RecallTile* autoSync = addRow(RecallIcon::Cloud, on ? kRecallGreen : QColor(Qt::white), QStringLiteral("Auto-sync"),
                                on ? QStringLiteral("On — every change uploads") : QStringLiteral("Off"), nullptr,
                                QStringLiteral("autoSyncRow"));
  // The row's own tap closes the sheet after the switch has been saved.
  disconnect(autoSync, &RecallTile::clicked, this, nullptr);
  auto* sw = new QCheckBox;
  sw->setObjectName(QStringLiteral("autoSyncSwitch"));
  sw->setChecked(on);
  // The checkbox is a mere display. Clicks pass through it to the row, so there is one place that
  // changes the setting.
  sw->setAttribute(Qt::WA_TransparentForMouseEvents);
  sw->setFocusPolicy(Qt::NoFocus);  // the row takes the focus
  autoSync->addTrailing(sw);
  QPointer<QWidget> self(this);
  // Has to come after the disconnect above, which drops all handlers of this signal that have the
  // sheet as receiver and would remove this one too. The new value is worked out from the provider
  // at the tap, not from the checkbox.
  connect(autoSync, &RecallTile::clicked, this, [self, r, home] {
    const bool value = !r->autoSyncEnabled();
    runRecallChange(QStringLiteral("Auto-sync switch"), [&] { r->setAutoSync(value); });
    // Closing the sheet can destroy it, so the message that follows goes to the window of the home
    // screen.
    if (self) ui::closeEnclosingLayer(self);
    if (home)
      ui::showSnack(home->window(), value ? QStringLiteral("Auto-sync enabled. New cards save to cloud as you go.")
                                          : QStringLiteral("Auto-sync disabled."));
  });
  // The transfer is handed over as a function, so that runSyncAction can show its dialog before it
  // starts. The returned task is dropped, since runSyncAction reports the result itself.
  addRow(RecallIcon::Cloud, Qt::white, QStringLiteral("Upload to Cloud"), QStringLiteral("Push your decks and cards to the cloud"),
         [home, r] {
           if (home)
             (void)runSyncAction(home, *r, QStringLiteral("Uploading to cloud"), [r] { return r->uploadToCloud(); },
                                 QStringLiteral("Upload complete!"));
         }, QStringLiteral("uploadRow"));
  addRow(RecallIcon::Cloud, Qt::white, QStringLiteral("Download from Cloud"),
         QStringLiteral("Pull the latest from the cloud to this device"), [home, r] {
           if (home)
             (void)runSyncAction(home, *r, QStringLiteral("Downloading from cloud"), [r] { return r->downloadFromCloud(); },
                                 QStringLiteral("Download complete!"));
         }, QStringLiteral("downloadRow"));

  body()->addWidget(sectionTitle(QStringLiteral("BACKUP"), true, this));
  addRow(RecallIcon::Archive, Qt::white, QStringLiteral("Create Backup"), QStringLiteral("Save a .zip backup to your device"),
         [home, r] {
           if (home) (void)runCreateBackup(home, *r);
         }, QStringLiteral("createBackupRow"));
  addRow(RecallIcon::Archive, Qt::white, QStringLiteral("Restore Backup"), QStringLiteral("Import a .zip backup file"),
         [home, r] {
           if (home) (void)runRestoreBackup(home, *r);
         }, QStringLiteral("restoreBackupRow"));
  body()->addWidget(sectionTitle(QStringLiteral("IMPORT"), true, this));
  addRow(RecallIcon::Deck, Qt::white, QStringLiteral("Import Anki Deck"), QStringLiteral("Bring in a .apkg deck from Anki"),
         [home, r] {
           if (home) (void)importAnkiDeckAction(home, *r);
         }, QStringLiteral("importAnkiRow"));
}

// ---- progress --------------------------------------------------------------------

SyncProgressDialog::SyncProgressDialog(RecallProvider& recall, const QString& title, QWidget* parent)
    : QWidget(parent), recall_(recall) {
  setObjectName(QStringLiteral("syncProgressDialog"));
  setMaximumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 22, 24, 22);
  col->setSpacing(14);
  col->addWidget(plainLabel(title, recallFont(18, 700), Qt::white, this));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("syncProgressBar"));
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,30); border: none; border-radius: 3px; }"
                                     " QProgressBar::chunk { background: #4CAF50; border-radius: 3px; }"));
  col->addWidget(bar_);
  auto* row = new QHBoxLayout;
  status_ = new ui::TextBlock(QString(), this);  // one line, cut at the end as it is drawn
  status_->setObjectName(QStringLiteral("syncStatus"));
  status_->setTextFont(recallFont(13, 400));
  status_->setColor(QColor(255, 255, 255, 180));
  status_->setElide(true);
  // A small minimum lets the layout shorten a long message instead of pushing the percentage out
  // of the row.
  status_->setMinimumWidth(10);
  row->addWidget(status_, 1);
  percent_ = plainLabel(QString(), recallFont(13, 600), Qt::white, this);
  percent_->setObjectName(QStringLiteral("syncPercent"));
  row->addWidget(percent_);
  col->addLayout(row);
  // Connected with the dialog as receiver, so the updates stop when it is destroyed. The direct
  // call after it fills the labels, which would otherwise stay empty until the first change.
  connect(&recall_, &RecallProvider::changed, this, &SyncProgressDialog::sync);
  sync();
}

// Copies the provider's progress, a fraction from 0 to 1, into the bar and the labels. 0.42 sets
// the bar to 420 of 1000 and the text to "42%"; 1.2 is held at 1000 and "100%".
void SyncProgressDialog::sync() {
  const double v = recall_.syncProgress();
  if (v == 0) {
    // A range of 0 to 0 is Qt's busy indicator, used while the progress is exactly 0; the label
    // then reads "0%".
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, 1000);
    bar_->setValue(int(std::lround(std::clamp(v, 0.0, 1.0) * 1000)));
  }
  // An empty message gets a general text. The tooltip holds the full message, as the line itself
  // may be cut.
  const QString message = recall_.syncMessage().isEmpty() ? QStringLiteral("Working…") : recall_.syncMessage();
  status_->setToolTip(message);
  status_->setText(message);
  percent_->setText(QString::number(std::lround(std::clamp(v * 100, 0.0, 100.0))) + QStringLiteral("%"));
}

QString SyncProgressDialog::statusText() const { return status_->text(); }
QString SyncProgressDialog::percentText() const { return percent_->text(); }
// True after sync() has taken its zero branch, the one place that sets the maximum to 0.
bool SyncProgressDialog::indeterminate() const { return bar_->maximum() == 0; }

// Draws the rounded background of the dialog; the child widgets are painted over it.
void SyncProgressDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kRecallSheet);
  p.drawRoundedRect(rect(), 20, 20);
}

// Shows the dialog, awaits the operation, then closes the dialog and reports success or the error.
// The strings and the function are taken by value, so they live in the coroutine after the caller
// has returned.
QCoro::Task<void> runSyncAction(QWidget* context, RecallProvider& recall, QString title,
                                std::function<QCoro::Task<void>()> operation, QString successText) {
  // The window is kept and not the context, which is not used again and may be gone before the
  // operation ends.
  QPointer<QWidget> window = context->window();
  auto* dialog = new SyncProgressDialog(recall, title);
  ui::LayerOptions options;
  // A tap outside must not close the dialog while the transfer is running.
  options.barrierDismissible = false;
  QPointer<ui::ModalLayer> layer = ui::showDialog(window, dialog, options);
  // Without a layer nobody has taken over the dialog, which has no parent, so it is deleted here.
  // The operation still runs, just without a progress display.
  if (!layer) delete dialog;
  try {
    co_await operation();
    // Layer and window are checked after the wait, because either can disappear during it.
    if (layer) layer->close();
    if (window) ui::showSnack(window, successText);
  } catch (const std::exception& e) {
    // The error path closes the dialog too; as it cannot be dismissed by a tap outside, it would
    // otherwise stay over the window.
    if (layer) layer->close();
    if (window) {
      if (ui::SnackMessage* snack = ui::showSnack(window, recallErrorText(e)))
        snack->setColors(kRecallRed, Qt::white);
    }
  }
}

}  // namespace orv::flashcards
