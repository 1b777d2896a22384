#pragma once
// "New Cloze Card": a fact typed as plain text, the parts to hide wrapped as
// {{cN::…}} with "Make Cloze", and either one card per cloze number or one
// card that hides them all ("Create 1 card (all)"). Cards are added one after
// another in ascending number order; a failure keeps the editor and its text.
#include "flashcards/ui/RecallWidgets.h"

class QPlainTextEdit;

namespace orv::flashcards {

class RecallProvider;

class ClozeEditorScreen : public RecallPage {
  Q_OBJECT
 public:
  ClozeEditorScreen(RecallProvider& recall, QString deckId, QWidget* parent = nullptr);

  QPlainTextEdit* field() const { return field_; }
  bool saving() const { return saving_; }
  // The distinct cloze numbers of the field's text.
  int clozeCount() const;

  void makeCloze();
  void createClozeCards(bool all);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  RecallProvider& recall_;
  QString deckId_;
  bool saving_ = false;
  QPlainTextEdit* field_;
  QLabel* count_;
  ui::FlatButton* createAll_;
  ui::FlatButton* create_;
};

}  // namespace orv::flashcards
