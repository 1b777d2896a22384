#pragma once
// What the flash-card screens share: the page with its gradient and title
// bar, the frosted rows of folders and decks with their due badge, the tile
// entrance, section titles, the bottom-sheet panel with its rows, the text
// prompt dialogs (names, cards per session) and the delete confirmation.
// Every text that may come from another user (deck, folder and card texts) is
// drawn as plain text.
#include <QColor>
#include <QFont>
#include <QSet>
#include <QWidget>
#include <functional>
#include <initializer_list>

#include "flashcards/FlashCard.h"

class QLabel;
class QMenu;
class QPainter;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QToolButton;

namespace orv::ui {
class FlatButton;
}

namespace orv::flashcards {

class RecallProvider;

inline const QColor kRecallGreen{0x4C, 0xAF, 0x50};
inline const QColor kRecallRed{0xFF, 0x52, 0x52};
inline const QColor kRecallBlue{0x44, 0x8A, 0xFF};
inline const QColor kRecallOrange{0xFF, 0xAB, 0x40};
inline const QColor kRecallAmber{0xFF, 0xC1, 0x07};
inline const QColor kRecallSheet{0x16, 0x16, 0x22};
inline constexpr int kRecallContentWidth = 820;

enum class RecallIcon { Folder, Deck, Plus, More, Gear, Share, Edit, Delete, Info, Chevron, Group, Person, Back, Check, Text, Cloze, Image, Cloud, Archive, Play, Shuffle, Undo, Redo };

QFont recallFont(int size, int weight = 400, double letterSpacing = 0);
QIcon recallIcon(RecallIcon icon, const QColor& color, int size = 24);
QToolButton* recallIconButton(RecallIcon icon, const QString& tooltip, QWidget* parent, const QColor& color = Qt::white);
// A three-dot menu of the flash-card screens: one action per item (objectName
// and data = its value), each row 48 high, destructive items in red.
struct RecallMenuItem {
  const char* label;
  const char* value;
  bool destructive = false;
};
QMenu* recallMenu(QWidget* parent, const QString& objectName, std::initializer_list<RecallMenuItem> items);

// A label showing text as typed (never rich text).
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// A flash-card page: the room style's first gradient colour at the top down to
// near-black, a title bar (back button when withBack, the title, actions) and a
// scrolling column at most 820 wide from a 720-wide window on.
class RecallPage : public QWidget {
  Q_OBJECT
 public:
  RecallPage(const QString& title, bool withBack, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QHBoxLayout* actions() const { return actions_; }
  // The column inside the scroll area; callers fill it (rebuilding freely).
  QVBoxLayout* column() const { return column_; }
  QWidget* columnWidget() const { return columnWidget_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The round "+" button at the lower right, raised above the bottom edge.
  ui::FlatButton* addFloatingButton(int raise, const QString& objectName);
  // Removes every item of the column.
  void clearColumn();
  // After the column was filled: Tab reaches the floating button last.
  void placeFloatingLast();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeFloating();
  QLabel* title_;
  QHBoxLayout* actions_;
  QScrollArea* scroll_;
  QWidget* columnWidget_;
  QVBoxLayout* column_;
  ui::FlatButton* floating_ = nullptr;
  int floatingRaise_ = 24;
};

// A rounded box: a fill and a 1-wide border (the editors' panels and tips).
class RecallPanel : public QWidget {
 public:
  RecallPanel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr)
      : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_, border_;
  qreal radius_;
};

// The due count of a deck or folder: a green check below 1, else the number in
// bold red over the word "Due".
class DueBadge : public QWidget {
  Q_OBJECT
 public:
  explicit DueBadge(int count, QWidget* parent = nullptr);
  int count() const { return count_; }
  QSize sizeHint() const override { return {44, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
};

// A rounded, frosted row: an icon, the title, an optional second line, the
// widgets at its right, tapped as a whole. It takes the keyboard focus with
// Tab and Enter or Space taps it.
class RecallTile : public QWidget {
  Q_OBJECT
 public:
  RecallTile(RecallIcon icon, const QColor& iconColor, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  QString title() const { return titleText_; }
  QString subtitle() const { return subtitleText_; }
  void addTrailing(QWidget* widget);
  void click() { Q_EMIT clicked(); }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString titleText_, subtitleText_;
  QHBoxLayout* row_;
};

// The rows of a deck ("Last reviewed: …", its due badge, a chevron) and of a
// folder (its due badge; a chevron unless the caller adds its own control).
// Tapping either emits clicked(); the id is in the property "deckId" or "folderId".
RecallTile* deckRow(const Deck& deck, int due, const QDateTime& now, const QString& objectName, QWidget* parent);
RecallTile* folderRow(const DeckFolder& folder, int due, bool chevron, const QString& objectName, QWidget* parent);
// The empty state of a list: the centred dimmed text between two stretches.
void addEmptyText(QVBoxLayout* column, const QString& text, const QString& objectName, QWidget* parent);

// Runs the entrance once: the widget fades in and rises from 20 below its
// place over 600 ms. Ids in shown are not animated again; id joins shown.
void tileEntrance(QWidget* tile, const QString& id, QSet<QString>& shown);
// A small letter-spaced section caption ("SETTINGS") or a header ("Decks").
QLabel* sectionTitle(const QString& text, bool caption, QWidget* parent);

// The content of a bottom sheet: rounded top corners, an optional drag handle,
// the heading, then rows.
class SheetPanel : public QWidget {
  Q_OBJECT
 public:
  SheetPanel(const QString& heading, const QString& objectName, bool dragHandle = false, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  // A row with an icon, a title and an optional one-line description; tapping
  // it closes the sheet and then runs action.
  RecallTile* addRow(RecallIcon icon, const QColor& iconColor, const QString& title, const QString& description,
                     std::function<void()> action, const QString& objectName = QString());

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
};
// Shows the panel as a bottom sheet over the window of context.
void showRecallSheet(QWidget* context, SheetPanel* panel);

// A dialog with a title, one focused single-line field (hint, initial text)
// and "Cancel" and a filled confirm button. accept gets the field's text and
// returns true to close the dialog (false keeps it open).
class TextPromptDialog : public QWidget {
  Q_OBJECT
 public:
  TextPromptDialog(const QString& title, const QString& hint, const QString& initial, const QString& confirmLabel,
                   std::function<bool(const QString& text)> accept, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  ui::FlatButton* confirmButton() const { return confirm_; }
  ui::FlatButton* cancelButton() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* field_;
  ui::FlatButton* confirm_;
  ui::FlatButton* cancel_;
};
void showTextPrompt(QWidget* context, TextPromptDialog* dialog);

// A name prompt: "Name" hint; the trimmed name goes to onName unless empty
// (then the dialog stays open); then the dialog closes.
TextPromptDialog* showNameDialog(QWidget* context, const QString& title, const QString& initial, bool renaming,
                                 std::function<void(const QString& name)> onName);

// The delete confirmation: the title, the message, "Cancel" and a red
// "Delete"; onConfirmed runs only after "Delete" (dismissing is a no).
void confirmDelete(QWidget* context, const QString& title, const QString& message, std::function<void()> onConfirmed);

// Follows RecallProvider for a screen: update runs at each notification while
// the screen is shown. While it is covered (a page pushed above it, such as a
// review, or hidden with its rail page) notifications only mark it stale, and
// one update runs when it is shown again, so nothing below the top page
// is rebuilt while the user works there.
class RecallFollower : public QObject {
 public:
  RecallFollower(QWidget* screen, RecallProvider& recall, std::function<void()> update);
  bool stale() const { return stale_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onChanged();
  QWidget* screen_;
  std::function<void()> update_;
  bool stale_ = false;
};

// What the folder and deck rows of the Recall pages show (names, places, due
// counts, "Last reviewed" days), as one text: a page rebuilds its rows only
// when it differs from the one it shows.
QString recallRowsKey(const RecallProvider& recall, const QDateTime& now);

// Runs a provider change started from a screen without waiting for it: a
// failure is reported (its text goes to the error reporter), never thrown
// into the event loop.
void runRecallChange(const QString& what, const std::function<void()>& change);

}  // namespace orv::flashcards
