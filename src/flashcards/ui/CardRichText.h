#pragma once
// Card faces as rich text: the delta format (a JSON list of inserts with
// optional attributes, see CardContent.h) on a QTextDocument, a read-only view
// of a face and the editor with its small formatting toolbar.
//
// The document understands a few attributes: bold, italic, underline, strike,
// color and background on text; header (1–3) and list ("bullet", "ordered")
// on a line's newline. Every attribute it does not understand, and every
// embed, is kept on the text it came with and written back unchanged:
// delta -> document -> delta returns the delta (runs with equal attributes
// joined, the final newline added when missing). Embeds ("image",
// "occlusion", "video", or any other) are single objects in the text, drawn
// by the builders of CardEmbeds.h.
#include <QTextEdit>
#include <optional>
#include <vector>
#include <QTextObjectInterface>
#include <QWidget>

#include "flashcards/FlashCard.h"

class QTextDocument;
class QToolButton;

namespace orv::flashcards {

// The text object type of an embed inside a document.
inline constexpr int kCardEmbedObjectType = QTextFormat::UserObject + 71;

// Fills doc with the operations of a delta (a list; anything else gives an empty document).
void deltaToDocument(const Map& operations, QTextDocument& doc);
// The delta of a document, ending with a newline.
Map documentToDelta(const QTextDocument& doc);
// parseCardContent + deltaToDocument, and documentToDelta encoded as JSON text.
void setCardContent(QTextDocument& doc, const QString& stored);
QString cardContentOf(const QTextDocument& doc);
// Whether the document holds nothing but its final line break.
bool isEmptyCardDocument(const QTextDocument& doc);
// Draws the embeds of doc (needed once per document that is laid out).
void installCardEmbeds(QTextDocument& doc);
// The embed objects in a document, in order ({"image": …} and so on).
std::vector<Map> documentEmbeds(const QTextDocument& doc);
// Inserts an embed at the cursor's position (replacing its selection).
void insertEmbed(QTextCursor& cursor, const Map& embed);

class EmbedBox;
// Sizes and draws the embeds of a document through the builders.
class CardEmbedTextObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position, const QTextFormat& format) override;
  static EmbedBox box(const QTextFormat& format);
};

// A face shown read-only: its height follows its content at the given width.
class CardContentView : public QTextEdit {
  Q_OBJECT
 public:
  explicit CardContentView(QWidget* parent = nullptr);
  void setContent(const QString& stored);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// A face being edited: placeholder, Enter inserts a line break, the first
// letter of a sentence is capitalised as it is typed.
class CardContentEditor : public QTextEdit {
  Q_OBJECT
 public:
  explicit CardContentEditor(QWidget* parent = nullptr);
  void setContent(const QString& stored);
  QString content() const { return cardContentOf(*document()); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

// The colours the text and highlight menus offer (name, ARGB).
const std::vector<std::pair<QString, QRgb>>& cardTextColours();

// The simple toolbar over an editor: bold, italic, underline, strikethrough,
// heading, bulleted and numbered lists, clear formatting, undo, redo, the text
// and highlight colours and the image button (whose action the owner connects
// to imageRequested). Clicking its buttons leaves the keyboard focus in the editor.
class CardFormatToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit CardFormatToolbar(CardContentEditor* editor, QWidget* parent = nullptr);
  // The button of one action: "bold", "italic", "underline", "strike",
  // "header", "bullet", "ordered", "clear", "undo", "redo", "color",
  // "background", "image".
  QToolButton* button(const QString& action) const;
  void trigger(const QString& action);
  // Text (or highlight) colour on the selection, or for what is typed next;
  // none removes it.
  void applyColour(bool text, const std::optional<QColor>& colour);

 Q_SIGNALS:
  void imageRequested();

 protected:
  // A click's focus goes on to the editor.
  void focusInEvent(QFocusEvent* event) override;

 private:
  void refresh();
  CardContentEditor* editor_;
};

}  // namespace orv::flashcards
