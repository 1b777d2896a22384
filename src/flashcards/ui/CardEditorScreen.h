#pragma once
// The basic card editor: "Add Card" (no card) or "Edit Card". Two rich-text
// sides, FRONT (blue) and BACK (orange), shown one at a time with "Swap to
// Back" / "Swap to Front"; each side keeps its document and selection while
// the other shows. The toolbar's image button picks pictures (one picture goes
// through the image editor first) and inserts them where the caret is.
//
// Save writes the card first and closes only when the write succeeded; a
// failure shows "Failed to save: …" and keeps the editor with its content.
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>

#include "flashcards/FlashCard.h"
#include "flashcards/ui/RecallWidgets.h"

class QStackedLayout;

namespace orv::flashcards {

class RecallProvider;
class CardContentEditor;
class CardFormatToolbar;

inline const QColor kEditorPanel{0x1E, 0x1E, 0x2E};

class CardEditorScreen : public RecallPage {
  Q_OBJECT
 public:
  CardEditorScreen(RecallProvider& recall, QString deckId, std::optional<FlashCard> card, QWidget* parent = nullptr);

  bool showingFront() const { return showingFront_; }
  CardContentEditor* frontEditor() const { return front_; }
  CardContentEditor* backEditor() const { return back_; }
  CardContentEditor* shownEditor() const { return showingFront_ ? front_ : back_; }
  CardFormatToolbar* shownToolbar() const { return showingFront_ ? frontBar_ : backBar_; }

  // Stores the card and closes; false (the editor stays, with the failure
  // shown) when the write failed. Both sides empty: closes, storing nothing.
  bool save();
  void swapSides();
  // The toolbar's image action.
  void insertPickedImages();
  // Image embeds at the shown side's selection: the first replaces a forward
  // selection, the others follow it, the caret ends after the last.
  void insertImageEmbeds(const QStringList& references);
  void hideEditorKeyboard();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void showSide();
  QCoro::Task<void> pickAndInsertImages();
  RecallProvider& recall_;
  QString deckId_;
  std::optional<FlashCard> card_;
  bool showingFront_ = true;
  CardContentEditor* front_;
  CardContentEditor* back_;
  CardFormatToolbar* frontBar_;
  CardFormatToolbar* backBar_;
  QStackedLayout* sides_;
  QWidget* header_;
  QLabel* sideLabel_;
  ui::FlatButton* swap_;
};

}  // namespace orv::flashcards
