/*
 * Lists the direct subfolders and decks of one folder and offers the actions that change it. An
 * action does not touch the rows itself: it calls the provider through runRecallChange, and the
 * RecallFollower runs rebuild(), which fills the column again from the provider's lists. Tapping a
 * subfolder pushes another screen of the same class, so each level of the tree has its own. Menus,
 * sheets and dialogs answer after the method that opened them has returned, so their callbacks
 * hold a QPointer and check that the screen still exists.
 */
#include "flashcards/ui/FolderScreen.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Clock.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "flashcards/DeckOverview.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/DeckScreen.h"

namespace orv::flashcards {

// The base class is built before the members, so folder.name is still intact when the title reads
// it, and the move into folder_ comes after. The provider is held by reference and must outlive
// the screen.
FolderScreen::FolderScreen(RecallProvider& recall, DeckFolder folder, QWidget* parent)
    : RecallPage(folder.name, /*withBack=*/true, parent), recall_(recall), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("folderScreen"));
  auto* more = recallIconButton(RecallIcon::More, QStringLiteral("Folder options"), this);
  more->setObjectName(QStringLiteral("folderScreenMenuButton"));
  connect(more, &QToolButton::clicked, this, [this] { openMenu(); });
  actions()->addWidget(more);
  connect(addFloatingButton(90, QStringLiteral("folderAddButton")), &ui::FlatButton::clicked, this, &FolderScreen::openAddSheet);
  new RecallFollower(this, recall_, [this] { rebuild(); });
  // Fills the page from what the provider already holds; the refresh is put off until after a
  // frame, and its news arrives through the follower.
  rebuild();
  ui::postFrame(this, [this] { runRecallChange(QStringLiteral("Recall refresh"), [this] { recall_.refresh(); }); });
}

// Compares a key of what the rows show with the one from the last build, and clears and refills
// the column when they differ. Whatever a row displays must therefore be covered by recallRowsKey,
// or its change would not appear.
void FolderScreen::rebuild() {
  const QDateTime now = Clock::instance().now();
  QString key = recallRowsKey(recall_, now);
  if (key == shownKey_) return;  // a notification about something these rows do not show
  shownKey_ = std::move(key);
  clearColumn();
  QWidget* host = columnWidget();
  // "any" covers both sections and decides on the empty text; "header" tells whether the current
  // section already has its title, so a section without rows gets none.
  bool any = false;
  bool header = false;
  for (const DeckFolder& sub : recall_.folders()) {
    // Direct children pass; deeper folders appear on the screen of their own parent.
    if (sub.parentId != folder_.id) continue;
    if (!header) column()->addWidget(sectionTitle(QStringLiteral("Subfolders"), false, host));
    header = any = true;
    RecallTile* tile = folderRow(sub, folderDueTotal(sub.id, recall_.folders(), recall_.decks(), recall_.dueCounts()),
                                 /*chevron=*/true, QStringLiteral("subfolderTile"), host);
    // The subfolder is captured by value, because the tap comes long after the loop and the
    // provider's list may have changed by then.
    connect(tile, &RecallTile::clicked, this, [this, sub] {
      if (auto* nav = Navigator::of(this)) nav->push(new FolderScreen(recall_, sub), QStringLiteral("FolderScreen"));
    });
    tileEntrance(tile, sub.id, shown_);
    column()->addWidget(tile);
  }
  // Reset so that the decks get their own title, while "any" keeps what the subfolders found.
  header = false;
  for (const Deck& deck : recall_.decks()) {
    if (deck.folderId != folder_.id) continue;
    if (!header) column()->addWidget(sectionTitle(QStringLiteral("Decks"), false, host));
    header = any = true;
    RecallTile* tile = deckRow(deck, recall_.dueCount(deck.id), now, QStringLiteral("folderDeckTile"), host);
    connect(tile, &RecallTile::clicked, this, [this, deck] {
      if (auto* nav = Navigator::of(this)) nav->push(new DeckScreen(recall_, deck), QStringLiteral("DeckScreen"));
    });
    tileEntrance(tile, deck.id, shown_);
    column()->addWidget(tile);
  }
  if (!any) {
    addEmptyText(column(), QStringLiteral("No content in this folder. Tap + to add."), QStringLiteral("folderEmptyText"), host);
    return;
  }
  column()->addSpacing(100);  // the last row scrolls above the "+" button
  column()->addStretch(1);
  placeFloatingLast();
}

// Each action carries its command as data, and the handler picks the dialog by that string, so the
// strings in the list and in the comparisons must match. popup() does not wait for a choice, so
// the menu is returned while it is still open.
QMenu* FolderScreen::openMenu() {
  QMenu* menu = recallMenu(this, QStringLiteral("folderScreenMenu"),
                           {{"Rename Folder", "rename"}, {"Move Deck Here", "move_deck_here"}, {"Delete Folder", "delete", true}});
  QPointer<FolderScreen> self(this);
  for (QAction* a : menu->actions()) {
    connect(a, &QAction::triggered, this, [self, v = a->data().toString()] {
      if (!self) return;
      if (v == QLatin1String("rename")) self->openRenameDialog();
      if (v == QLatin1String("move_deck_here")) self->openMoveDeckHereSheet();
      if (v == QLatin1String("delete")) self->confirmDeleteFolder();
    });
  }
  // Opens 200 to the left of the right edge and 56 down: on a screen 400 wide, at x = 200.
  menu->popup(mapToGlobal(QPoint(width() - 200, 56)));
  return menu;
}

// Both rows go through a name dialog and then create the item with folder_.id as its parent. The
// screen is checked twice, at the tap and again when the name arrives, since it can close between
// the two.
void FolderScreen::openAddSheet() {
  auto* sheet = new SheetPanel(QString(), QStringLiteral("folderAddSheet"));
  QPointer<FolderScreen> self(this);
  sheet->addRow(RecallIcon::Folder, kRecallAmber, QStringLiteral("New Subfolder"), QString(), [self] {
    if (!self) return;
    showNameDialog(self, QStringLiteral("New Subfolder"), QString(), false, [self](const QString& name) {
      if (self) runRecallChange(QStringLiteral("Create folder"), [&] { self->recall_.createFolder(name, self->folder_.id); });
    });
  }, QStringLiteral("newSubfolderRow"));
  sheet->addRow(RecallIcon::Deck, QColor(0x90, 0xCA, 0xF9), QStringLiteral("New Deck"), QString(), [self] {
    if (!self) return;
    showNameDialog(self, QStringLiteral("New Deck"), QString(), false, [self](const QString& name) {
      if (self) runRecallChange(QStringLiteral("Create deck"), [&] { self->recall_.createDeck(name, self->folder_.id); });
    });
  }, QStringLiteral("newDeckRow"));
  showRecallSheet(this, sheet);
}

// folder_ and the page title are set once, in the constructor, and renaming does not update them.
// The screen therefore closes after the change, and opening the folder again reads the new name.
void FolderScreen::openRenameDialog() {
  QPointer<FolderScreen> self(this);
  showNameDialog(this, QStringLiteral("Rename Folder"), folder_.name, true, [self](const QString& name) {
    if (!self) return;
    runRecallChange(QStringLiteral("Rename folder"), [&] { self->recall_.renameFolder(self->folder_.id, name); });
    if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
  });
}

void FolderScreen::openMoveDeckHereSheet() {
  auto* sheet = new SheetPanel(QStringLiteral("Move Deck Here"), QStringLiteral("moveDeckHereSheet"));
  auto* scroll = new QScrollArea(sheet);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from row to row
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  ui::styleThinScrollBar(scroll->verticalScrollBar());
  auto* list = new QWidget(scroll);
  list->setAttribute(Qt::WA_TranslucentBackground);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  QPointer<FolderScreen> self(this);
  int n = 0;
  for (const Deck& deck : recall_.decks()) {  // taken once, now
    // Decks already here are skipped; those in other folders and those in none are offered.
    if (deck.folderId == folder_.id) continue;
    ++n;
    auto* row = new RecallTile(RecallIcon::Deck, QColor(0x90, 0xCA, 0xF9), deck.name, QString(), list);
    row->setObjectName(QStringLiteral("moveDeckRow"));
    row->setProperty("deckId", deck.id);
    // The sheet is the context, so the connection ends with it, while the screen is checked
    // separately. The sheet closes even if the screen has gone.
    connect(row, &RecallTile::clicked, sheet, [self, sheet, id = deck.id] {
      if (self) runRecallChange(QStringLiteral("Move deck"), [&] { self->recall_.moveDeck(id, self->folder_.id); });
      ui::closeEnclosingLayer(sheet);
    });
    rows->addWidget(row);
  }
  if (n == 0) {
    auto* none = plainLabel(QStringLiteral("No other decks available to move."), recallFont(14, 400),
                            QColor(255, 255, 255, 150), sheet);
    none->setObjectName(QStringLiteral("noDecksToMove"));
    sheet->body()->addWidget(none);
    // The list widget is a child of the scroll area, so it goes too.
    delete scroll;
  } else {
    rows->addStretch(1);
    scroll->setWidget(list);
    // setWidget() turns on the background fill of the widget it receives, so this has to come
    // after it to keep the list transparent.
    list->setAutoFillBackground(false);
    // Allows 64 per row for up to five rows: 2 decks give 128, while 5 or 12 give 320 and the rest
    // scrolls.
    scroll->setMinimumHeight(std::min(n, 5) * 64);
    sheet->body()->addWidget(scroll);
  }
  showRecallSheet(this, sheet);
}

// The folder's name is put into the question when the dialog opens. On confirmation the folder is
// deleted by its id, and then this screen is popped, as it has nothing left to show.
void FolderScreen::confirmDeleteFolder() {
  QPointer<FolderScreen> self(this);
  confirmDelete(this, QStringLiteral("Delete Folder"),
                QStringLiteral("Are you sure you want to delete \"%1\" and all its contents?").arg(folder_.name), [self] {
                  if (!self) return;
                  runRecallChange(QStringLiteral("Delete folder"), [&] { self->recall_.deleteFolder(self->folder_.id); });
                  if (auto* nav = Navigator::of(self)) nav->popRouteOf(self);
                });
}

}  // namespace orv::flashcards
