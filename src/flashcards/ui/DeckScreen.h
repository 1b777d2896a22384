#pragma once
// One deck: its New / Due / Learning counts (DeckStatsCard), the review and
// cram buttons, the card list (CardTile, with "Details" and "Edit"), the
// "Cards per Session" setting, the add sheet, and the deck menu ("Share Deck",
// "Rename Deck", "Move to Folder", "Delete Deck") with its sheets.
//
// Card editors are opened through recallEditors(): by default the card editor
// (CardEditorScreen), the cloze editor and the occlusion editor; the add
// sheet offers a row only for an editor that is installed.
#include <QSet>
#include <functional>
#include <optional>

#include "flashcards/DeckOverview.h"
#include "flashcards/FlashCard.h"
#include "flashcards/ui/RecallWidgets.h"

class QMenu;
class QPlainTextEdit;

namespace orv::flashcards {

class RecallProvider;

struct RecallEditors {
  // An editor page for a new card (card none) or an existing one of the deck.
  std::function<QWidget*(RecallProvider& recall, const QString& deckId, const std::optional<FlashCard>& card)> cardEditor;
  std::function<QWidget*(RecallProvider& recall, const QString& deckId)> clozeEditor;
  std::function<QWidget*(RecallProvider& recall, const QString& deckId)> occlusionEditor;
};
RecallEditors& recallEditors();

// The picture of a face's first image or occlusion embed, scaled to fit the
// box (cover: cropped to fill); none when there is none or it cannot be read.
std::optional<QPixmap> cardThumbnail(const QString& content, QSize box, bool cover);

class DeckStatsCard : public QWidget {
  Q_OBJECT
 public:
  explicit DeckStatsCard(DeckCounts counts, QWidget* parent = nullptr);
  const DeckCounts& counts() const { return counts_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DeckCounts counts_;
};

class CardTile : public QWidget {
  Q_OBJECT
 public:
  CardTile(const FlashCard& card, bool due, QWidget* parent = nullptr);
  const FlashCard& card() const { return card_; }
  bool due() const { return due_; }
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString headerText() const { return headerText_; }

 Q_SIGNALS:
  void detailsRequested();
  void editRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  FlashCard card_;
  bool due_;
  bool expanded_ = false;
  QString headerText_;
  QWidget* body_;
};

class DeckScreen : public RecallPage {
  Q_OBJECT
 public:
  DeckScreen(RecallProvider& recall, Deck deck, QWidget* parent = nullptr);
  const Deck& deck() const { return deck_; }

  void openAddSheet();
  void openCardDetails(const FlashCard& card);
  void openCardEditor(const std::optional<FlashCard>& card);
  void openCardsPerSessionDialog();
  // The deck menu (actions named "share", "rename", "move", "delete").
  QMenu* openMenu();
  void openShareSheet();
  void openRenameDialog();
  void openMoveToFolderSheet();
  void confirmDeleteDeck();

 private:
  void rebuild();
  void startReview(bool cram);
  RecallProvider& recall_;
  Deck deck_;
};

}  // namespace orv::flashcards
