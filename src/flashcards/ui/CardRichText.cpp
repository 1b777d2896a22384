/*
 * Converts card content between its stored delta, a JSON array of insert operations, and a
 * QTextDocument, and builds the read-only view, editor and toolbar on that conversion. Loading
 * shows the attributes it understands and also keeps the arrived attributes as JSON in the text
 * and block formats; saving merges that JSON with what the document shows, so attributes it cannot
 * show survive the round trip. An embed is one object character that carries its own JSON and is
 * drawn by a shared text object. The toolbar changes the document through the editor and follows
 * it through its signals.
 */
#include "flashcards/ui/CardRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextObjectInterface>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "common/ui/Focus.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/ui/CardEmbeds.h"
#include "flashcards/ui/RecallWidgets.h"

namespace orv::flashcards {

namespace {

// The attributes a run, embed or line arrived with (JSON text), and an embed's object (JSON text).
constexpr int kRichAttrsProperty = QTextFormat::UserProperty + 71;
constexpr int kRichEmbedProperty = QTextFormat::UserProperty + 72;

// richMerge adds, changes or erases just the keys in these two lists; an attribute under another
// key passes through a load and save as it came.
const char* const kRichInlineKeys[] = {"bold", "italic", "underline", "strike", "color", "background"};
const char* const kRichBlockKeys[] = {"header", "list"};

// Invalid UTF-8 is written as the replacement character; the default handler would throw in the
// middle of a save or a format change.
QString richJson(const Map& m) { return QString::fromStdString(m.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)); }
// A missing property, malformed JSON and a value that is no object all give an empty object, so
// callers can test for keys without checking first.
Map richParse(const QVariant& v) {
  if (!v.isValid()) return Map::object();
  Map m = Map::parse(v.toString().toStdString(), nullptr, false);
  return m.is_object() ? m : Map::object();
}

std::optional<QColor> richColor(const Map& v) {
  if (!v.is_string()) return std::nullopt;
  const QColor c(QString::fromStdString(v.get<std::string>()));
  return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

// Only the integers 1 to 3 are headings; 0 stands for none, so a stored 4 or "2" is not shown as
// one.
int richHeader(const Map& v) {
  if (!v.is_number_integer()) return 0;
  const int n = v.get<int>();
  return n >= 1 && n <= 3 ? n : 0;
}

std::optional<QTextListFormat::Style> richListStyle(const Map& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  if (s == "bullet") return QTextListFormat::ListDisc;
  if (s == "ordered") return QTextListFormat::ListDecimal;
  return std::nullopt;
}

// Whether this document understands the value and shows it.
bool richApplies(const std::string& key, const Map& v) {
  if (key == "color" || key == "background") return richColor(v).has_value();
  if (key == "header") return richHeader(v) > 0;
  if (key == "list") return richListStyle(v).has_value();
  return v.is_boolean() && v.get<bool>();
}

// Colours are compared by value, not spelling: a stored "red" equals the "#ff0000" the document
// reports, and richMerge then leaves the stored spelling alone.
bool richSame(const std::string& key, const Map& a, const Map& b) {
  if (key == "color" || key == "background") return richColor(a) == richColor(b);
  return a == b;
}

// The attributes as written: the ones the text arrived with, updated by what
// the document now shows for the known keys.
template <size_t N>
Map richMerge(Map original, const Map& shown, const char* const (&keys)[N]) {
  // Absence from the document means a removal only if the document could have shown the value.
  // With nothing shown, {"bold": true, "link": "x"} loses bold and keeps link, while {"header": 5}
  // stays, as a level 5 heading was not displayed in the first place.
  for (const char* key : keys) {
    const bool has = shown.contains(key), had = original.contains(key);
    if (has && had && richSame(key, original[key], shown[key])) continue;
    if (has)
      original[key] = shown[key];
    else if (had && richApplies(key, original[key]))
      original.erase(key);
  }
  return original;
}

void richApplyInline(QTextCharFormat& f, const Map& attrs) {
  auto on = [&](const char* key) { return attrs.contains(key) && richApplies(key, attrs[key]); };
  if (on("bold")) f.setFontWeight(QFont::Bold);
  if (on("italic")) f.setFontItalic(true);
  if (on("underline")) f.setFontUnderline(true);
  if (on("strike")) f.setFontStrikeOut(true);
  if (on("color")) f.setForeground(*richColor(attrs["color"]));
  if (on("background")) f.setBackground(*richColor(attrs["background"]));
  // The whole set is kept, including values skipped above, because richInlineAttrs needs the
  // originals to merge with on saving.
  if (!attrs.empty()) f.setProperty(kRichAttrsProperty, richJson(attrs));
}

// Reads only what is set on the run itself. The white text of the card comes from the widget's
// palette, so it is not exported as a colour.
Map richShownInline(const QTextCharFormat& f) {
  Map m = Map::object();
  if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold) m["bold"] = true;
  if (f.fontItalic()) m["italic"] = true;
  if (f.fontUnderline()) m["underline"] = true;
  if (f.fontStrikeOut()) m["strike"] = true;
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
    m["color"] = f.foreground().color().name().toStdString();
  if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
    m["background"] = f.background().color().name().toStdString();
  return m;
}

Map richInlineAttrs(const QTextCharFormat& f) {
  return richMerge(richParse(f.property(kRichAttrsProperty)), richShownInline(f), kRichInlineKeys);
}

Map richBlockAttrs(const QTextBlock& b) {
  Map shown = Map::object();
  // A heading level or list style outside the stored forms is left out, so the merge sees it as
  // not shown.
  if (const int level = b.blockFormat().headingLevel(); level >= 1 && level <= 3) shown["header"] = level;
  if (const QTextList* list = b.textList()) {
    const auto style = list->format().style();
    if (style == QTextListFormat::ListDecimal) shown["list"] = "ordered";
    else if (style == QTextListFormat::ListDisc) shown["list"] = "bullet";
  }
  return richMerge(richParse(b.blockFormat().property(kRichAttrsProperty)), shown, kRichBlockKeys);
}

// Adds a text run, joining the last run when its attributes are the same.
void richAppendRun(Map& ops, const std::string& text, const Map& attrs) {
  if (text.empty()) return;
  if (!ops.empty()) {
    Map& last = ops.back();
    const bool lastPlain = !last.contains("attributes");
    // Runs join when both are plain or both carry equal attributes: "ab" followed by a plain "\n"
    // becomes the single insert "ab\n". An embed's insert is an object, so text after it starts a
    // new operation.
    if (last["insert"].is_string() &&
        ((attrs.empty() && lastPlain) || (!attrs.empty() && !lastPlain && last["attributes"] == attrs))) {
      last["insert"] = last["insert"].get<std::string>() + text;
      return;
    }
  }
  Map op = Map::object();
  op["insert"] = text;
  if (!attrs.empty()) op["attributes"] = attrs;
  ops.push_back(std::move(op));
}

// The heading's size on a line's text (adjustment 3, 2, 1 for levels 1–3; 0 resets).
void richStyleHeadingText(QTextCursor line, int level) {
  // The cursor is a copy, so selecting the line here does not move the caller's cursor or change
  // its selection.
  line.movePosition(QTextCursor::StartOfBlock);
  line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat size;
  size.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 4 - level : 0);
  line.mergeCharFormat(size);
  // An empty line has no characters to take the size; the block's character format holds it for
  // text typed there later.
  line.mergeBlockCharFormat(size);
}

// Puts the cursor's line into a list of that style, joining the list of the line above.
void richJoinList(QTextCursor& c, QTextListFormat::Style style) {
  const QTextBlock block = c.block();
  QTextList* above = block.previous().isValid() ? block.previous().textList() : nullptr;
  if (above && above->format().style() == style) {
    // Neighbouring lines must share one list for the numbers to run on. With a list for each line,
    // two ordered lines would both show 1.
    above->add(block);
  } else {
    QTextListFormat f;
    f.setStyle(style);
    f.setIndent(1);
    c.createList(f);
  }
}

// Ends the cursor's line with the attributes of its newline.
void richEndLine(QTextCursor& c, const Map& attrs) {
  if (attrs.empty()) return;
  // In a delta, a line's heading and list belong to the newline that ends it, so they arrive after
  // the text and are put on a block that is already filled.
  QTextBlockFormat bf = c.blockFormat();
  bf.setProperty(kRichAttrsProperty, richJson(attrs));
  const int level = attrs.contains("header") ? richHeader(attrs["header"]) : 0;
  if (level) bf.setHeadingLevel(level);
  // The block format is written before the list is joined. List membership lives in the block
  // format, so writing this earlier copy afterwards would take the line out of its list again.
  c.setBlockFormat(bf);
  if (level) richStyleHeadingText(c, level);
  if (attrs.contains("list"))
    if (const auto style = richListStyle(attrs["list"])) richJoinList(c, *style);
}

CardEmbedTextObject& richEmbedHandler() {
  // Layouts keep a bare pointer to the handler and do not own it, so it is a static object that
  // outlives the documents using it.
  static CardEmbedTextObject handler;
  return handler;
}

// The attributes of an embed are stored but not applied as styling, so documentToDelta can return
// them unchanged.
QTextCharFormat richEmbedFormat(const Map& embed, const Map& attrs) {
  QTextCharFormat f;
  f.setObjectType(kCardEmbedObjectType);
  f.setProperty(kRichEmbedProperty, richJson(embed));
  if (!attrs.empty()) f.setProperty(kRichAttrsProperty, richJson(attrs));
  return f;
}

// Runs fn on every text (non-embed) range of the selection. The ranges are
// gathered first: changing formats splits and joins the fragments.
void richForTextRanges(const QTextCursor& selection, const std::function<void(QTextCursor&)>& fn) {
  QTextDocument* doc = selection.document();
  const int start = selection.selectionStart(), end = selection.selectionEnd();
  std::vector<std::pair<int, int>> ranges;
  for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() <= end; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      // Embeds are skipped because replacing their character format would drop the properties that
      // hold the picture. A selection from 3 to 12 with a picture at 7 gives the ranges 3–7 and
      // 8–12.
      if (!frag.isValid() || frag.charFormat().objectType() == kCardEmbedObjectType) continue;
      const int from = std::max(start, frag.position()), to = std::min(end, frag.position() + frag.length());
      if (from < to) ranges.emplace_back(from, to);
    }
  }
  for (const auto& [from, to] : ranges) {
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    fn(c);
  }
}

}  // namespace

QSizeF CardEmbedTextObject::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
  // A document without a set width is measured as 480 wide. With a margin of 4 on each side and
  // the 4 spare pixels, that leaves 480 − 8 − 4 = 468 for the embed; the result does not go below
  // 40.
  const qreal width = doc->textWidth() > 0 ? doc->textWidth() : 480;
  return box(format).size(std::max<qreal>(40, width - 2 * doc->documentMargin() - 4));
}

void CardEmbedTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) {
  box(format).paint(*painter, rect);
}

// The box is built anew from the format's JSON for each measuring and painting, so the handler
// holds no state of its own and one instance can serve several documents.
EmbedBox CardEmbedTextObject::box(const QTextFormat& format) {
  return buildEmbedBox(richParse(format.property(kRichEmbedProperty)));
}

// ---- delta <-> document -------------------------------------------------------------

void deltaToDocument(const Map& operations, QTextDocument& doc) {
  // With undo off, loading leaves no steps that could be undone. The former setting is restored at
  // the end, and the document then counts as unmodified.
  const bool undo = doc.isUndoRedoEnabled();
  doc.setUndoRedoEnabled(false);
  doc.clear();
  // The handler is registered before any content goes in, so the layout can measure embeds from
  // the first one on.
  installCardEmbeds(doc);
  QTextCursor c(&doc);
  bool pendingLine = false;  // a newline was read: the next content starts a new line
  // A new document already has one block, and a delta line ends with a newline, so the next block
  // is opened only when more content follows. "a\n" thus gives one block instead of two, and
  // "a\nb\n" gives two.
  auto content = [&] {
    if (!pendingLine) return;
    // The new line starts with empty formats, so the heading or list of the line before does not
    // carry over.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    pendingLine = false;
  };
  if (operations.is_array()) {
    for (const Map& op : operations) {
      if (!op.is_object() || !op.contains("insert")) continue;
      const Map attrs = op.contains("attributes") && op["attributes"].is_object() ? op["attributes"] : Map::object();
      const Map& insert = op["insert"];
      if (insert.is_object()) {
        content();
        c.insertText(QString(QChar::ObjectReplacementCharacter), richEmbedFormat(insert, attrs));
        continue;
      }
      if (!insert.is_string()) continue;
      QTextCharFormat format;
      richApplyInline(format, attrs);
      const QStringList lines = QString::fromStdString(insert.get<std::string>()).split(QLatin1Char('\n'));
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
          content();
          c.insertText(lines[i], format);
        }
        if (i + 1 < lines.size()) {  // a newline ends the line with its attributes
          // An empty line must open its own block before it can be ended: in "a\n\n" the second
          // newline first creates the block that it then closes.
          content();
          richEndLine(c, attrs);
          pendingLine = true;
        }
      }
    }
  }
  doc.setUndoRedoEnabled(undo);
  doc.setModified(false);
}

// Each block contributes its text and embeds and then a newline with the block's attributes. The
// last block gets one too, so an empty document gives a single "\n" insert, and the deferred
// blocks in deltaToDocument undo exactly this.
Map documentToDelta(const QTextDocument& doc) {
  Map ops = Map::array();
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const QTextCharFormat f = frag.charFormat();
      const bool embeds = f.objectType() == kCardEmbedObjectType;
      // Text attributes are merged with the visible styling; an embed's go back as they came,
      // since nothing in the document displays them.
      const Map attrs = embeds ? richParse(f.property(kRichAttrsProperty)) : richInlineAttrs(f);
      QString run;
      auto flush = [&] {
        richAppendRun(ops, run.toStdString(), attrs);
        run.clear();
      };
      // Equal neighbouring embeds have the same format and can share one fragment, so an operation
      // is written for each object character, not for each fragment.
      for (const QChar ch : frag.text()) {
        if (ch == QChar::ObjectReplacementCharacter) {
          flush();
          if (!embeds) continue;  // an object of another kind has no delta form
          Map op = Map::object();
          op["insert"] = richParse(f.property(kRichEmbedProperty));
          if (!attrs.empty()) op["attributes"] = attrs;
          ops.push_back(std::move(op));
        } else {
          // A soft line break inside a block has no form of its own in the delta. It is saved as a
          // newline, so the text comes back as two lines.
          run += ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator ? QChar('\n') : ch;
        }
      }
      flush();
    }
    richAppendRun(ops, "\n", richBlockAttrs(b));
  }
  return ops;
}

void setCardContent(QTextDocument& doc, const QString& stored) { deltaToDocument(parseCardContent(stored), doc); }
QString cardContentOf(const QTextDocument& doc) { return contentText(documentToDelta(doc)); }

bool isEmptyCardDocument(const QTextDocument& doc) {
  // A block's length counts its closing separator, so 1 means no text. An embed takes up a
  // character, so a document with only a picture is not empty.
  return doc.blockCount() == 1 && doc.begin().length() <= 1;
}

void installCardEmbeds(QTextDocument& doc) {
  doc.documentLayout()->registerHandler(kCardEmbedObjectType, &richEmbedHandler());
}

// Goes through the same conversion as saving, so the embeds come in document order and as they
// would be stored.
std::vector<Map> documentEmbeds(const QTextDocument& doc) {
  std::vector<Map> out;
  for (const Map& op : documentToDelta(doc))
    if (op["insert"].is_object()) out.push_back(op["insert"]);
  return out;
}

// A selection in the cursor is replaced by the embed, which starts without attributes.
void insertEmbed(QTextCursor& cursor, const Map& embed) {
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), richEmbedFormat(embed, Map::object()));
  cursor.setCharFormat(QTextCharFormat());  // typing after the picture is plain text
}

// ---- the read-only view ---------------------------------------------------------------

namespace {
// Common look of the view and the editor. The base colour and the viewport are left unpainted so
// that the card behind shows through.
void richStyleAsCard(QTextEdit* edit) {
  edit->setFrameShape(QFrame::NoFrame);
  edit->setFont(recallFont(18, 500));
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, Qt::white);
  pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 97));
  edit->setPalette(pal);
  edit->viewport()->setAutoFillBackground(false);
  edit->setAttribute(Qt::WA_TranslucentBackground);
  // Registered here as well as on loading, so a picture put into an editor that has not been given
  // content is also drawn.
  installCardEmbeds(*edit->document());
  ui::styleThinScrollBar(edit->verticalScrollBar());
}
}  // namespace

CardContentView::CardContentView(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("cardContentView"));
  richStyleAsCard(this);
  setReadOnly(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
  // The view takes neither mouse nor focus and shows no scroll bars, so its full content is
  // visible only if the layout gives it the height it asks for.
  setAttribute(Qt::WA_TransparentForMouseEvents);  // swipes and taps belong to the card
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // An embed may measure differently once its picture is there. The whole document is marked for a
  // new layout first, then the parent layout is told to ask for the height again.
  connect(&cardPictureArrivals(), &CardPictureArrivals::arrived, this, [this] {
    document()->markContentsDirty(0, document()->characterCount());
    updateGeometry();
    viewport()->update();
  });
}

namespace {
// Splits the first block that holds an embed beside other content so that the
// embed has a line of its own; false when there is none left.
bool richSplitEmbedLine(QTextDocument& doc) {
  // Makes one split and returns, because inserting a block invalidates the block and fragment
  // iterators in use here; the caller repeats until nothing is left to split.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const int start = b.position(), end = b.position() + b.length() - 1;  // end: the block's own break
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().objectType() != kCardEmbedObjectType) continue;
      for (int at = f.position(); at < f.position() + f.length(); ++at) {
        // The break goes before an embed that has content ahead of it, else after one that has
        // content behind it; -1 means it already stands alone. "ab", picture, "cd" is first split
        // before the picture, and the next call splits after it. The third finds nothing, which
        // ends the caller's loop.
        const int split = at > start ? at : at + 1 < end ? at + 1 : -1;
        if (split < 0) continue;
        QTextBlockFormat line = b.blockFormat();
        line.setObjectIndex(-1);  // the new line joins no list
        QTextCursor c(&doc);
        c.setPosition(split);
        c.insertBlock(line, QTextCharFormat());
        return true;
      }
    }
  }
  return false;
}
}  // namespace

void CardContentView::setContent(const QString& stored) {
  // The splits below change only the displayed document, so converting it back would not give the
  // stored lines. Editing works on CardContentEditor, which keeps the lines as stored.
  setCardContent(*document(), stored);
  // A picture put in after the typed text shares the text's line in the stored
  // content; shown so, the line would be as tall as the picture on the text's
  // side too. Shown faces give every embed a line of its own.
  while (richSplitEmbedLine(*document())) {
  }
  // Centring is a default of the document, not a setting on each block, so it also covers the
  // lines just split off.
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
  updateGeometry();
}

int CardContentView::heightForWidth(int width) const {
  // Measures by laying the document out at the asked width, then puts the old width back so that
  // what is on screen stays as it was.
  QTextDocument* doc = document();
  const qreal old = doc->textWidth();
  // At least 1, since a negative text width means unlimited to the document and would measure
  // unwrapped lines.
  doc->setTextWidth(std::max(1, width));
  // A document 50.2 high gives 51 + 2 = 53.
  const int h = int(std::ceil(doc->size().height())) + 2;
  doc->setTextWidth(old);
  return h;
}

QSize CardContentView::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }
// The least height equals the preferred one: without scroll bars, a shorter view would cut content
// off.
QSize CardContentView::minimumSizeHint() const { return {40, heightForWidth(width() > 0 ? width() : 400)}; }

void CardContentView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The size hints depend on the current width, so a new width can call for another height. Asking
  // only when the two differ keeps a settled view from starting layout passes without end.
  const int h = heightForWidth(width());
  if (h != height()) updateGeometry();
}

// ---- the editor -------------------------------------------------------------------------

CardContentEditor::CardContentEditor(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("cardContentEditor"));
  // The shared style sets its own font, so the editor's smaller one has to come after it.
  richStyleAsCard(this);
  setFont(recallFont(16, 400));
  setAcceptRichText(false);
  setTabChangesFocus(true);
  connect(&cardPictureArrivals(), &CardPictureArrivals::arrived, this, [this] {
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
  });
  // Typing next to a picture never continues the picture's format.
  connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) {
    // (Only without a selection: with one, the format would go onto the selected text.)
    if (f.objectType() == kCardEmbedObjectType && !textCursor().hasSelection()) setCurrentCharFormat(QTextCharFormat());
  });
}

void CardContentEditor::setContent(const QString& stored) {
  setCardContent(*document(), stored);
  // deltaToDocument leaves undo as it found it. Switching it off clears the history, and switching
  // it on starts an empty one.
  document()->setUndoRedoEnabled(false);
  document()->setUndoRedoEnabled(true);  // the loaded content is no edit
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  setTextCursor(end);  // the caret starts after the content
}

void CardContentEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The new block takes over the current block's format, so Enter inside a list goes on with the
    // list.
    textCursor().insertBlock();  // a line break, never a submit
    ensureCursorVisible();
    return;
  }
  const QString typed = event->text();
  // Key presses with Ctrl or Alt are left to the base class, so shortcuts keep working.
  if (typed.size() == 1 && typed[0].isLower() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Sentence capitalisation: the first letter of a line or after ". ", "! ", "? ".
    QTextCursor c = textCursor();
    // Trimming lets the sentence mark be found behind the space: with "Hi. " before the caret, a
    // typed t goes in as T. A picture earlier on the line counts as content, so a letter right
    // after it stays small.
    const QString before = c.block().text().left(c.positionInBlock()).trimmed();
    if (!c.hasSelection() && (before.isEmpty() || before.endsWith(QLatin1Char('.')) || before.endsWith(QLatin1Char('!')) ||
                              before.endsWith(QLatin1Char('?')))) {
      c.insertText(typed.toUpper());
      return;
    }
  }
  QTextEdit::keyPressEvent(event);
}

void CardContentEditor::insertFromMimeData(const QMimeData* source) {
  // Serves both pasting and dropping. The text takes the format at the caret, and a clipboard
  // without text inserts nothing.
  if (source && source->hasText()) textCursor().insertText(source->text());  // pasted text arrives plain
}

// ---- the toolbar ------------------------------------------------------------------------

namespace {

// A colour button's face: a letter over a bar of the colour, or a filled swatch.
QIcon richSwatchIcon(const QColor& colour, const QString& letter) {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // An empty letter gives a plain swatch for the highlight menu, "ab" a swatch with letters for
  // the highlight button; another letter stands over a bar of the colour.
  if (letter.isEmpty() || letter == QLatin1String("ab")) {
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(8, 8, 24, 24), 6, 6);
    if (!letter.isEmpty()) {
      p.setPen(Qt::black);
      p.setFont(recallFont(14, 700));
      p.drawText(QRectF(8, 8, 24, 24), Qt::AlignCenter, letter);
    }
  } else {
    p.setPen(QColor(255, 255, 255, 220));
    p.setFont(recallFont(20, 700));
    p.drawText(QRectF(0, 0, 40, 30), Qt::AlignCenter, letter);
    p.fillRect(QRectF(9, 31, 22, 5), colour);
  }
  // The painter has to let go of the pixmap before the icon takes it.
  p.end();
  return QIcon(pm);
}

}  // namespace

// The editor must exist before the toolbar and stay valid as long as it is used: the constructor
// connects to it and reads its state, and later actions go straight to it.
CardFormatToolbar::CardFormatToolbar(CardContentEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("cardFormatToolbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(2);
  row->addStretch(1);
  struct Spec {
    const char* action;
    const char* label;
    const char* tip;
    bool checkable;
  };
  // The action text ties the parts together: it names the button for button(), selects the branch
  // in trigger and is looked up by refresh. The order here is also the order on screen, and the
  // last entry is the one from which Tab moves on to the editor.
  const Spec specs[] = {{"bold", "B", "Bold", true},           {"italic", "I", "Italic", true},
                        {"underline", "U", "Underline", true}, {"strike", "S", "Strikethrough", true},
                        {"header", "H", "Heading", true},      {"bullet", "\u2022", "Bulleted list", true},
                        {"ordered", "1.", "Numbered list", true}, {"clear", "T\u2093", "Clear formatting", false},
                        {"undo", "", "Undo", false},           {"redo", "", "Redo", false},
                        {"color", "A", "Text colour", false},  {"background", "", "Highlight colour", false},
                        {"image", "", "Insert image", false}};
  for (const Spec& s : specs) {
    auto* b = new QToolButton(this);
    const QString action = QString::fromLatin1(s.action);
    b->setObjectName(QStringLiteral("format_") + action);
    b->setToolTip(QString::fromUtf8(s.tip));
    b->setCheckable(s.checkable);
    b->setAutoRaise(true);
    // Tab reaches it and Enter or Space presses it; a click takes no focus
    // (it goes on to the toolbar, which hands it to the editor: the caret stays).
    b->setFocusPolicy(Qt::TabFocus);
    ui::makeKeyActivatable(b);
    b->setFixedSize(34, 32);
    // Pictures and the undo arrows are drawn: the arrows' glyphs are in no face of our own.
    const std::optional<RecallIcon> drawn = action == QLatin1String("image")  ? std::optional(RecallIcon::Image)
                                            : action == QLatin1String("undo") ? std::optional(RecallIcon::Undo)
                                            : action == QLatin1String("redo") ? std::optional(RecallIcon::Redo)
                                                                              : std::nullopt;
    if (drawn) {
      b->setIcon(recallIcon(*drawn, QColor(255, 255, 255, 200), 20));
    } else {
      b->setText(QString::fromUtf8(s.label));
      QFont f = recallFont(15, action == QLatin1String("bold") ? 800 : 600);
      f.setItalic(action == QLatin1String("italic"));
      f.setUnderline(action == QLatin1String("underline"));
      f.setStrikeOut(action == QLatin1String("strike"));
      b->setFont(f);
    }
    b->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255,255,255,200); border: none; border-radius: 8px; }"
                                    "QToolButton:checked { background: rgba(68,138,255,60); color: white; }"
                                    "QToolButton:hover { background: rgba(255,255,255,20); }"));
    if (action == QLatin1String("color") || action == QLatin1String("background")) {
      // The colours the content format keeps on text, offered in a menu that
      // the keyboard can walk as well.
      const bool text = action == QLatin1String("color");
      if (!text) b->setIcon(richSwatchIcon(QColor(0xFF, 0xD7, 0x40), QStringLiteral("ab")));
      auto* menu = new QMenu(b);
      menu->setObjectName(QStringLiteral("format_") + action + QStringLiteral("Menu"));
      menu->setStyleSheet(QStringLiteral("QMenu { background: #1E1E2E; color: white; border: 1px solid rgba(255,255,255,30); }"
                                         "QMenu::item { padding: 6px 18px 6px 8px; } QMenu::item:selected { background: rgba(255,255,255,30); }"));
      QAction* none = menu->addAction(text ? QStringLiteral("Default colour") : QStringLiteral("No highlight"));
      none->setObjectName(QStringLiteral("colour_none"));
      // An absent colour means taking the colour off, not setting a default one.
      connect(none, &QAction::triggered, this, [this, text] { applyColour(text, std::nullopt); });
      for (const auto& [name, rgb] : cardTextColours()) {
        QAction* a = menu->addAction(richSwatchIcon(QColor(rgb), text ? QStringLiteral("A") : QString()), name);
        a->setObjectName(QStringLiteral("colour_") + QColor(rgb).name().mid(1));
        connect(a, &QAction::triggered, this, [this, text, c = QColor(rgb)] { applyColour(text, c); });
      }
      b->setPopupMode(QToolButton::InstantPopup);
      b->setMenu(menu);
      b->setStyleSheet(b->styleSheet() + QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }"));
      row->addWidget(b);
      // Colour buttons act through their menu items, so they skip the click connection below;
      // trigger has no branch for them.
      continue;
    }
    connect(b, &QToolButton::clicked, this, [this, action] { trigger(action); });
    row->addWidget(b);
  }
  row->addStretch(1);
  // The toolbar stands above its editor: Tab walks its buttons, then the editor.
  if (QToolButton* last = button(QString::fromLatin1(specs[std::size(specs) - 1].action))) QWidget::setTabOrder(last, editor_);
  // A click on a button must leave the caret in the editor: without this, the
  // click's focus would go to the nearest ancestor that takes it (the page's
  // scroll area) and the next typed letters would be lost. (No focus proxy:
  // that would make the toolbar a Tab stop leading past its buttons.)
  setFocusPolicy(Qt::ClickFocus);
  // Moving the caret can change the heading and list state, and a format change the inline state,
  // so both signals are needed to keep the buttons current.
  connect(editor_, &QTextEdit::cursorPositionChanged, this, &CardFormatToolbar::refresh);
  connect(editor_, &QTextEdit::currentCharFormatChanged, this, &CardFormatToolbar::refresh);
  refresh();
}

void CardFormatToolbar::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Focus is passed on at once, so the toolbar itself does not hold it.
  editor_->setFocus(Qt::MouseFocusReason);
}

QToolButton* CardFormatToolbar::button(const QString& action) const {
  return findChild<QToolButton*>(QStringLiteral("format_") + action);
}

void CardFormatToolbar::trigger(const QString& action) {
  QTextCursor c = editor_->textCursor();
  // The format at the caret is read once and decides the direction for the whole selection: if it
  // is bold, mixed text becomes entirely normal, else entirely bold.
  const QTextCharFormat current = editor_->currentCharFormat();
  auto inlineFormat = [&](const QTextCharFormat& change) {
    // Without a selection, the change applies to what is typed next.
    if (c.hasSelection())
      richForTextRanges(c, [&](QTextCursor& range) { range.mergeCharFormat(change); });
    else
      editor_->mergeCurrentCharFormat(change);
  };
  QTextCharFormat f;
  if (action == QLatin1String("bold")) {
    f.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
    inlineFormat(f);
  } else if (action == QLatin1String("italic")) {
    f.setFontItalic(!current.fontItalic());
    inlineFormat(f);
  } else if (action == QLatin1String("underline")) {
    f.setFontUnderline(!current.fontUnderline());
    inlineFormat(f);
  } else if (action == QLatin1String("strike")) {
    f.setFontStrikeOut(!current.fontStrikeOut());
    inlineFormat(f);
  } else if (action == QLatin1String("clear")) {
    // The empty format also removes the stored attribute JSON, so inline attributes that were not
    // visible are cleared too. Heading level and list membership belong to the block and are not
    // touched.
    if (c.hasSelection())
      richForTextRanges(c, [](QTextCursor& range) { range.setCharFormat(QTextCharFormat()); });
    else
      editor_->setCurrentCharFormat(QTextCharFormat());
  } else if (action == QLatin1String("header")) {
    // None -> 1 -> 2 -> 3 -> none, on every line of the selection.
    const int level = (c.blockFormat().headingLevel() + 1) % 4;
    // The level comes from the caret's line and goes to all selected lines: if that line is at 1,
    // they all become 2, and after 3 comes (3 + 1) % 4 = 0. The edit block makes this a single
    // undo step.
    c.beginEditBlock();
    QTextCursor line(c);
    const int end = c.selectionEnd();
    for (QTextBlock b = editor_->document()->findBlock(c.selectionStart()); b.isValid() && b.position() <= end; b = b.next()) {
      line.setPosition(b.position());
      // Starting from the line's own format keeps its list and stored attributes; only the level
      // changes.
      QTextBlockFormat bf = b.blockFormat();
      bf.setHeadingLevel(level);
      line.setBlockFormat(bf);
      richStyleHeadingText(line, level);
    }
    c.endEditBlock();
  } else if (action == QLatin1String("bullet") || action == QLatin1String("ordered")) {
    const auto style = action == QLatin1String("bullet") ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
    c.beginEditBlock();
    // Pressing the style the caret's list already has takes the selected lines out of their lists.
    // Another style changes the caret's list as a whole, including its lines outside the
    // selection. Without a list, a new one is made.
    if (QTextList* list = c.currentList(); list && list->format().style() == style) {
      const int end = c.selectionEnd();
      for (QTextBlock b = editor_->document()->findBlock(c.selectionStart()); b.isValid() && b.position() <= end; b = b.next())
        if (QTextList* l = b.textList()) {
          l->remove(b);
          QTextCursor line(b);
          // Read after the removal: an earlier copy would still name the list and put the line
          // back into it. Leaving a list turns the list's indent into the line's own, hence the
          // reset to 0.
          QTextBlockFormat bf = b.blockFormat();
          bf.setIndent(0);
          line.setBlockFormat(bf);
        }
    } else if (QTextList* other = c.currentList()) {
      QTextListFormat lf = other->format();
      lf.setStyle(style);
      other->setFormat(lf);
    } else {
      QTextListFormat lf;
      lf.setStyle(style);
      lf.setIndent(1);
      c.createList(lf);
    }
    c.endEditBlock();
  } else if (action == QLatin1String("undo")) {
    editor_->undo();
  } else if (action == QLatin1String("redo")) {
    editor_->redo();
  } else if (action == QLatin1String("image")) {
    // The toolbar only announces the wish for a picture; inserting one is up to the receiver, so
    // there is no new state to show here.
    Q_EMIT imageRequested();
    return;
  }
  refresh();
}

// One palette for both the text and the highlight menu. Values are 0xAARRGGBB, and a colour is
// saved by name without its alpha: Red, 0xFFFF5252, becomes "#ff5252".
const std::vector<std::pair<QString, QRgb>>& cardTextColours() {
  static const std::vector<std::pair<QString, QRgb>> colours{
      {QStringLiteral("Red"), 0xFFFF5252},    {QStringLiteral("Orange"), 0xFFFFAB40}, {QStringLiteral("Yellow"), 0xFFFFD740},
      {QStringLiteral("Green"), 0xFF4CAF50},  {QStringLiteral("Blue"), 0xFF448AFF},   {QStringLiteral("Purple"), 0xFFB794F6},
      {QStringLiteral("Grey"), 0xFF9E9E9E}};
  return colours;
}

void CardFormatToolbar::applyColour(bool text, const std::optional<QColor>& colour) {
  QTextCursor c = editor_->textCursor();
  auto apply = [&](QTextCursor& range) {
    if (colour) {
      QTextCharFormat f;
      if (text) f.setForeground(*colour);
      else f.setBackground(*colour);
      range.mergeCharFormat(f);
    } else {
      // Merging can add or change properties but not remove one, so the format is copied, cleared
      // and set whole. The range lies within one fragment, so its format holds for all of it. The
      // stored JSON may still name the colour; richMerge erases it on saving because it is no
      // longer shown.
      QTextCharFormat f = range.charFormat();
      f.clearProperty(text ? QTextFormat::ForegroundBrush : QTextFormat::BackgroundBrush);
      range.setCharFormat(f);
    }
  };
  if (c.hasSelection()) {
    // Groups the separate text ranges into one undo step.
    c.beginEditBlock();
    richForTextRanges(c, apply);
    c.endEditBlock();
  } else {
    QTextCharFormat f = editor_->currentCharFormat();
    if (colour) {
      if (text) f.setForeground(*colour);
      else f.setBackground(*colour);
    } else {
      f.clearProperty(text ? QTextFormat::ForegroundBrush : QTextFormat::BackgroundBrush);
    }
    editor_->setCurrentCharFormat(f);
  }
  // The menu may have taken the focus, so it goes back to the editor and typing can continue.
  editor_->setFocus(Qt::OtherFocusReason);
  refresh();
}

// Brings the buttons in line with the caret. setChecked does not emit clicked, so this cannot set
// off trigger and change the document.
void CardFormatToolbar::refresh() {
  const QTextCharFormat f = editor_->currentCharFormat();
  const QTextCursor c = editor_->textCursor();
  const QTextList* list = c.currentList();
  auto set = [this](const char* action, bool on) {
    if (QToolButton* b = button(QString::fromLatin1(action))) b->setChecked(on);
  };
  set("bold", f.fontWeight() >= QFont::Bold);
  set("italic", f.fontItalic());
  set("underline", f.fontUnderline());
  set("strike", f.fontStrikeOut());
  const int level = c.blockFormat().headingLevel();
  set("header", level > 0);
  // The label names the level, such as H2, since the checked state alone cannot tell the three
  // apart.
  if (QToolButton* h = button(QStringLiteral("header"))) h->setText(level > 0 ? QStringLiteral("H%1").arg(level) : QStringLiteral("H"));
  set("bullet", list && list->format().style() == QTextListFormat::ListDisc);
  set("ordered", list && list->format().style() == QTextListFormat::ListDecimal);
  if (QToolButton* colour = button(QStringLiteral("color")))
    colour->setIcon(richSwatchIcon(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::white),
                                   QStringLiteral("A")));
}

}  // namespace orv::flashcards

