#pragma once
// One deck: its New / Due / Learning counts (DeckStatsCard), the review and
// cram buttons, the card list (CardTile, with "Details" and "Edit"), the
// "Cards per Session" setting, the add sheet, and the deck menu ("Share Deck",
// "Rename Deck", "Move to Folder", "Delete Deck") with its sheets.
//
// Card editors are opened through recallEditors(): by default the card editor
// (CardEditorScreen), the cloze editor and the occlusion editor; the add
// sheet offers a row only for an editor that is installed.
#include <QPointer>
#include <QSet>
#include <map>
#include <functional>
#include <optional>

#include "flashcards/DeckOverview.h"
#include "flashcards/FlashCard.h"
#include "flashcards/ui/RecallWidgets.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;

namespace orv::ui {
class FlatButton;
}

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
  void setCounts(DeckCounts counts);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DeckCounts counts_;
};

// One card of the deck: its front's picture and preview with the Due/Learned
// chip; opened (a click, or Enter/Space while it has the keyboard focus) it
// also shows both faces and "Details" and "Edit". The opened part is made the
// first time it opens.
class CardTile : public QWidget {
  Q_OBJECT
 public:
  CardTile(const FlashCard& card, bool due, QWidget* parent = nullptr);
  const FlashCard& card() const { return card_; }
  bool due() const { return due_; }
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString headerText() const { return headerText_; }
  // The tile's height at a width (word-wrapped texts, pictures).
  int heightAt(int width) const;

 Q_SIGNALS:
  void detailsRequested();
  void editRequested();
  void expandedChanged(bool expanded);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildBody();
  FlashCard card_;
  bool due_;
  bool expanded_ = false;
  QString headerText_;
  QString preview_;
  bool hasThumbnail_ = false;
  QWidget* body_ = nullptr;
};

// The deck's cards as tiles in the page's scroll. Only the tiles in and near
// the visible part of the page exist; every other card is a gap of its known
// (or, until it was once made, estimated) height. A deck of 50,000 cards so
// costs about what a screenful costs, and a change of one card remakes only
// its tile. Tab and Shift+Tab walk the cards in order, scrolling as they go.
class CardTileList : public QWidget {
  Q_OBJECT
 public:
  CardTileList(QScrollArea* scroll, QWidget* parent = nullptr);
  // A new list (the tiles of cards unchanged at their place are kept).
  void setCards(const std::vector<FlashCard>& cards, const QDateTime& now);
  // The cards at these positions changed; the rest are as before.
  void replaceCards(const std::vector<int>& positions, const std::vector<FlashCard>& cards, const QDateTime& now);
  int count() const { return int(cards_.size()); }
  const FlashCard& cardAt(int index) const { return cards_[size_t(index)]; }
  // The tiles that exist now, in card order.
  QList<CardTile*> tiles() const;
  // Scrolls the card's tile into view (making it) and returns it.
  CardTile* showTile(int index);
  // The widget Tab reaches after the cards (and Shift+Tab before them).
  void setFocusNeighbours(QWidget* before, QWidget* after);

 Q_SIGNALS:
  void detailsRequested(const FlashCard& card);
  void editRequested(const FlashCard& card);

 protected:
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CardTile* makeTile(int index);
  void dropTile(int index);
  void remeasure(int index);
  void updateTops();
  void placeTiles();
  int indexAt(int y) const;
  void chainFocus();
  QScrollArea* scroll_;
  std::vector<FlashCard> cards_;
  std::vector<char> due_;
  std::vector<int> heights_;
  std::vector<int> tops_;  // tops_[i]: y of card i; tops_.back(): the height of all
  std::map<int, CardTile*> built_;
  QSet<QString> expanded_;
  QPointer<QWidget> before_, after_;
  bool placing_ = false;
  bool movingFocus_ = false;
};

class DeckScreen : public RecallPage {
  Q_OBJECT
 public:
  DeckScreen(RecallProvider& recall, Deck deck, QWidget* parent = nullptr);
  const Deck& deck() const { return deck_; }
  CardTileList* cardList() const { return list_; }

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
  // Brings the counts, the buttons and the tiles up to the provider's deckCards.
  void showCards();
  void startReview(bool cram);
  RecallProvider& recall_;
  Deck deck_;
  DeckStatsCard* stats_;
  ui::FlatButton* review_;
  ui::FlatButton* cram_;
  QLabel* noCards_;
  CardTileList* list_;
  quint64 shownRevision_ = 0;
  bool shownAny_ = false;
};

}  // namespace orv::flashcards
