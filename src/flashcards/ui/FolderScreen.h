#pragma once
// One folder of the deck tree: its subfolders and decks with their due
// counts, the add sheet ("New Subfolder", "New Deck"), and the menu ("Rename
// Folder", "Move Deck Here", "Delete Folder"). Folder screens stack as the
// user descends the tree; renaming and deleting close this one.
#include <QSet>

#include "flashcards/FlashCard.h"
#include "flashcards/ui/RecallWidgets.h"

class QMenu;

namespace orv::flashcards {

class RecallProvider;

class FolderScreen : public RecallPage {
  Q_OBJECT
 public:
  FolderScreen(RecallProvider& recall, DeckFolder folder, QWidget* parent = nullptr);
  const DeckFolder& folder() const { return folder_; }

  // The three-dot menu (its actions are named "rename", "move_deck_here", "delete").
  QMenu* openMenu();
  void openAddSheet();
  void openRenameDialog();
  void openMoveDeckHereSheet();
  void confirmDeleteFolder();

 private:
  void rebuild();
  RecallProvider& recall_;
  DeckFolder folder_;
  QSet<QString> shown_;
  QString shownKey_{QChar(0)};  // never a real key: the first build always runs
};

}  // namespace orv::flashcards
