#include "flashcards/AnkiImportService.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <string_view>
#include <sqlite3.h>

#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/Cloze.h"
#include "flashcards/FlashCard.h"
#include "platform/AppPaths.h"
#include "platform/ZipArchive.h"

namespace orv::flashcards {

using namespace ankitexts;

// ---- field HTML to delta content ------------------------------------------------------

namespace {

// Builds the delta document as plain runs and writes its JSON text directly
// (the same text the JSON library writes for it): a package of 50,000 notes
// converts 100,000 faces, and a JSON object per run was most of that time.
// The runs are spans of one UTF-16 buffer (an op's text is always the end of
// the buffer while it grows). One writer converts all the faces of a package:
// its buffers are cleared and reused, so a face costs one allocation (its
// content, at its size) and never goes through UTF-8 and back.
struct AnkiHtmlWriter {
  enum : int { kBold = 1, kItalic = 2, kUnderline = 4, kImage = -1 };
  struct Op {
    qsizetype begin = 0, end = 0;  // the run, or the image reference, in buf
    int attrs = 0;                 // kBold | kItalic | kUnderline, or kImage
  };
  QString buf;
  std::vector<Op> ops;
  int bold = 0, italic = 0, underline = 0;
  bool atLineStart = true;
  bool pendingSpace = false;
  bool any = false;  // a visible character or a picture was written
  int pendingAttrs = 0;  // of the text the pending space belongs to
  struct ListLevel {
    bool ordered = false;
    int next = 1;
  };
  std::vector<ListLevel> lists;
  QString decoded;  // a text run with its entities decoded
  QString json;     // the content being written

  // Ready for the next face. Buffers grown by a very large face are let go.
  void reset() {
    constexpr qsizetype kKept = 64 * 1024;
    for (QString* s : {&buf, &decoded, &json}) {
      if (s->capacity() > kKept) *s = QString();
      else s->resize(0);
    }
    if (ops.capacity() > size_t(kKept)) ops = {};
    ops.clear();
    lists.clear();
    bold = italic = underline = 0;
    atLineStart = true;
    pendingSpace = any = false;
    pendingAttrs = 0;
  }

  int attributes() const { return (bold > 0 ? kBold : 0) | (italic > 0 ? kItalic : 0) | (underline > 0 ? kUnderline : 0); }

  // The text appended to buf since from, as a run. Runs of equal attributes
  // merge, so pushing pieces of a run one by one gives the same document as
  // pushing it whole.
  void pushAppended(qsizetype from, int attrs) {
    if (!ops.empty() && ops.back().attrs == attrs) ops.back().end = buf.size();
    else ops.push_back({from, buf.size(), attrs});
  }
  void push(QStringView text, int attrs) {
    const qsizetype from = buf.size();
    buf += text;
    pushAppended(from, attrs);
  }

  // White space folds to one space between words, none at a line's start.
  void text(QStringView decoded) {
    const int attrs = attributes();
    const qsizetype n = decoded.size();
    qsizetype i = 0;
    while (i < n) {
      if (decoded[i].isSpace()) {
        if (!pendingSpace) pendingAttrs = attrs;
        pendingSpace = true;
        ++i;
        continue;
      }
      // The word, and the words after it that one plain space parts from
      // it: they are written as they stand, in one piece.
      qsizetype word = i + 1;
      for (;;) {
        while (word < n && !decoded[word].isSpace()) ++word;
        if (word + 1 < n && decoded[word] == QLatin1Char(' ') && !decoded[word + 1].isSpace()) word += 2;
        else break;
      }
      if (pendingSpace && !atLineStart) push(u" ", pendingAttrs);
      pendingSpace = false;
      push(QStringView(decoded).mid(i, word - i), attrs);
      atLineStart = false;
      any = true;
      i = word;
    }
  }

  void newline() {
    push(u"\n", 0);
    atLineStart = true;
    pendingSpace = false;
  }
  void endLine() {
    if (!atLineStart) newline();
  }

  void image(const QString& reference) {
    if (pendingSpace && !atLineStart) push(u" ", pendingAttrs);
    pendingSpace = false;
    buf += reference;
    ops.push_back({buf.size() - reference.size(), buf.size(), kImage});  // never merged with a neighbour
    atLineStart = false;
    any = true;
  }

  // "• ", or in a list the indent of its level and "• " or "3. ".
  void listItem() {
    endLine();
    if (lists.empty()) return push(u"\u2022 ", 0);
    ListLevel& level = lists.back();
    const qsizetype from = buf.size();
    buf.resize(from + qsizetype(lists.size() - 1) * 2, QLatin1Char(' '));
    if (level.ordered) {
      appendNumber(buf, level.next++);
      buf += u". ";
    } else {
      buf += u"\u2022 ";
    }
    pushAppended(from, 0);
  }

  static void appendNumber(QString& out, int value) {
    char16_t digits[12];
    int at = 12;
    qint64 v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
      digits[--at] = char16_t(u'0' + v % 10);
      v /= 10;
    } while (v > 0);
    if (negative) digits[--at] = u'-';
    out += QStringView(digits + at, 12 - at);
  }

  // Writes s as a JSON string at out; withBreak: with a line break after it.
  // out has room for six characters for each of s (the longest escape).
  static char16_t* writeJsonString(char16_t* out, QStringView s, bool withBreak = false) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    *out++ = u'"';
    for (const QChar ch : s) {
      const char16_t c = ch.unicode();
      if (c >= 0x20 && c != u'"' && c != u'\\') {
        *out++ = c;
        continue;
      }
      *out++ = u'\\';
      switch (c) {
        case u'"': *out++ = u'"'; break;
        case u'\\': *out++ = u'\\'; break;
        case u'\b': *out++ = u'b'; break;
        case u'\f': *out++ = u'f'; break;
        case u'\n': *out++ = u'n'; break;
        case u'\r': *out++ = u'r'; break;
        case u'\t': *out++ = u't'; break;
        default:
          for (const char16_t e : {u'u', u'0', u'0', hex[c >> 4], hex[c & 15]}) *out++ = e;
      }
    }
    if (withBreak) {
      *out++ = u'\\';
      *out++ = u'n';
    }
    *out++ = u'"';
    return out;
  }
  static char16_t* write(char16_t* out, std::u16string_view text) {
    return std::copy(text.begin(), text.end(), out);
  }

  bool isBlank(qsizetype at) const { return buf[at] == QLatin1Char('\n') || buf[at] == QLatin1Char(' '); }

  // The document without blank lines around it, ending with one line break.
  QString finish() {
    size_t first = 0, last = ops.size();
    for (; first < last && ops[first].attrs == 0; ++first) {
      Op& op = ops[first];
      while (op.begin < op.end && isBlank(op.begin)) ++op.begin;
      if (op.begin < op.end) break;
    }
    for (; last > first && ops[last - 1].attrs == 0; --last) {
      Op& op = ops[last - 1];
      while (op.end > op.begin && isBlank(op.end - 1)) --op.end;
      if (op.end > op.begin) break;
    }
    // Room for the longest content the runs can give: each character
    // escaped, each run with all its attributes, and the closing break.
    const qsizetype room = buf.size() * 6 + qsizetype(last - first + 1) * 96 + 8;
    if (json.size() < room) json.resize(room);
    char16_t* const begin = reinterpret_cast<char16_t*>(json.data());
    char16_t* out = begin;
    *out++ = u'[';
    const auto insert = [&](QStringView text, int attrs, bool withBreak) {
      if (out - begin > 1) *out++ = u',';
      if (attrs == kImage) {
        out = write(out, u"{\"insert\":{\"image\":");
        out = writeJsonString(out, text);
        out = write(out, u"}}");
        return;
      }
      out = write(out, u"{\"insert\":");
      out = writeJsonString(out, text, withBreak);
      if (attrs != 0) {
        out = write(out, u",\"attributes\":{");
        bool firstName = true;
        using Name = std::pair<int, std::u16string_view>;
        for (const auto& [bit, name] : {Name{kBold, u"\"bold\":true"}, Name{kItalic, u"\"italic\":true"},
                                        Name{kUnderline, u"\"underline\":true"}}) {
          if (!(attrs & bit)) continue;
          if (!firstName) *out++ = u',';
          out = write(out, name);
          firstName = false;
        }
        *out++ = u'}';
      }
      *out++ = u'}';
    };
    // The closing line break joins the last run when that is plain text.
    const bool joinBreak = last > first && ops[last - 1].attrs == 0;
    for (size_t k = first; k < last; ++k) {
      const Op& op = ops[k];
      const bool withBreak = k + 1 == last && joinBreak;
      insert(QStringView(buf).mid(op.begin, op.end - op.begin), withBreak ? 0 : op.attrs, withBreak);
    }
    if (!joinBreak) insert(u"", 0, true);
    *out++ = u']';
    return QString(reinterpret_cast<const QChar*>(begin), out - begin);
  }
};

// Appends s to out with its character references decoded (the named ones
// listed here, decimal and hexadecimal ones); anything else stays as written.
void ankiAppendDecoded(QStringView s, QString& out) {
  static constexpr std::pair<std::string_view, char16_t> named[] = {
      {"nbsp", u' '},       {"amp", u'&'},        {"lt", u'<'},         {"gt", u'>'},           {"quot", u'"'},
      {"apos", u'\''},      {"ndash", u'\u2013'}, {"mdash", u'\u2014'}, {"hellip", u'\u2026'},
  };
  qsizetype from = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('&')) continue;
    const qsizetype semi = s.indexOf(QLatin1Char(';'), i + 1);
    if (semi < 0 || semi - i > 10) continue;
    const QStringView name = s.mid(i + 1, semi - i - 1);
    char32_t code = 0;
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint value = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))) ? name.mid(2).toUInt(&ok, 16)
                                                                                                          : name.mid(1).toUInt(&ok, 10);
      // U+FEFF stays as written: the import has always read it as a byte
      // order mark, and the stored faces keep that.
      if (ok && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) && value != 0xFEFF) code = value;
    } else {
      for (const auto& [entity, c] : named)
        if (name == QLatin1StringView(entity.data(), qsizetype(entity.size()))) code = c;
    }
    if (code == 0) continue;
    out += s.mid(from, i - from);
    if (QChar::requiresSurrogates(code)) {
      out += QChar(QChar::highSurrogate(code));
      out += QChar(QChar::lowSurrogate(code));
    } else {
      out += QChar(char16_t(code));
    }
    i = semi;
    from = semi + 1;
  }
  out += s.mid(from);
}

QString ankiDecodeEntities(const QString& s) {
  if (!s.contains(QLatin1Char('&'))) return s;
  QString out;
  out.reserve(s.size());
  ankiAppendDecoded(s, out);
  return out;
}

// The value of one attribute of a tag's text ("img src=\"a.png\" alt=x").
QString ankiTagAttribute(const QString& tag, const QString& attribute) {
  static const QRegularExpression re(QStringLiteral("(?:^|\\s)([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'>]+)"));
  auto it = re.globalMatch(tag);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(1).compare(attribute, Qt::CaseInsensitive) != 0) continue;
    QString v = m.captured(2);
    if (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) v = v.mid(1, v.size() - 2);
    return ankiDecodeEntities(v);
  }
  return QString();
}

// The tags the conversion acts on.
enum class AnkiTag { Other, Bold, Italic, Underline, Break, List, OrderedList, Item, Image, Block, Hidden };

// A tag's name matched without regard to case. Case folding makes a few
// letters outside ASCII match too ("ſtrong" is a strong tag), so a name that
// is not all ASCII is compared the Unicode way.
AnkiTag ankiTagOf(QStringView name) {
  static constexpr std::pair<std::string_view, AnkiTag> tags[] = {
      {"b", AnkiTag::Bold},       {"strong", AnkiTag::Bold},      {"i", AnkiTag::Italic},      {"em", AnkiTag::Italic},
      {"u", AnkiTag::Underline},  {"ins", AnkiTag::Underline},    {"br", AnkiTag::Break},      {"ul", AnkiTag::List},
      {"ol", AnkiTag::OrderedList}, {"li", AnkiTag::Item},        {"img", AnkiTag::Image},     {"script", AnkiTag::Hidden},
      {"style", AnkiTag::Hidden}, {"head", AnkiTag::Hidden},      {"title", AnkiTag::Hidden},  {"div", AnkiTag::Block},
      {"p", AnkiTag::Block},      {"h1", AnkiTag::Block},         {"h2", AnkiTag::Block},      {"h3", AnkiTag::Block},
      {"h4", AnkiTag::Block},     {"h5", AnkiTag::Block},         {"h6", AnkiTag::Block},      {"tr", AnkiTag::Block},
      {"blockquote", AnkiTag::Block}, {"hr", AnkiTag::Block},     {"table", AnkiTag::Block},   {"pre", AnkiTag::Block},
  };
  char lower[16];
  bool ascii = name.size() < qsizetype(sizeof lower);
  for (qsizetype k = 0; ascii && k < name.size(); ++k) {
    const char16_t c = name[k].unicode();
    if (c >= 0x80) ascii = false;
    else lower[k] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
  }
  for (const auto& [tag, kind] : tags) {
    if (ascii ? tag == std::string_view(lower, size_t(name.size()))
              : name.compare(QLatin1StringView(tag.data(), qsizetype(tag.size())), Qt::CaseInsensitive) == 0)
      return kind;
  }
  return AnkiTag::Other;
}

// The conversion, also telling whether the face shows anything (so a card
// need not be parsed again to see that it is empty).
QString ankiConvertHtml(AnkiHtmlWriter& w, QStringView src, const std::function<std::optional<QString>(const QString& src)>& imageFor,
                        bool* empty) {
  w.reset();
  // Read through views of the field: a face of a large package is mostly
  // text runs and short tags, and copying each was much of the conversion.
  const auto textOf = [&](QStringView raw) {
    if (!raw.contains(QLatin1Char('&'))) return w.text(raw);
    w.decoded.resize(0);
    ankiAppendDecoded(raw, w.decoded);
    w.text(w.decoded);
  };
  qsizetype i = 0;
  const qsizetype n = src.size();
  while (i < n) {
    const qsizetype lt = src.indexOf(QLatin1Char('<'), i);
    if (lt < 0) {
      textOf(src.mid(i));
      break;
    }
    if (lt > i) textOf(src.mid(i, lt - i));
    if (lt + 1 < n && src[lt + 1] == QLatin1Char('!') && src.mid(lt, 4) == QLatin1String("<!--")) {
      const qsizetype end = src.indexOf(QLatin1String("-->"), lt + 4);
      i = end < 0 ? n : end + 3;
      continue;
    }
    const qsizetype gt = src.indexOf(QLatin1Char('>'), lt + 1);
    if (gt < 0) {
      textOf(src.mid(lt));
      break;
    }
    const QStringView inner = src.mid(lt + 1, gt - lt - 1).trimmed();
    i = gt + 1;
    const bool closing = inner.startsWith(QLatin1Char('/'));
    const QStringView body = closing ? inner.mid(1).trimmed() : inner;
    qsizetype nameEnd = 0;
    while (nameEnd < body.size() && (body[nameEnd].isLetterOrNumber())) ++nameEnd;
    const QStringView name = body.left(nameEnd);
    if (name.isEmpty()) {  // "<" that opens no tag, e.g. "a < b"
      if (!inner.startsWith(QLatin1Char('!')) && !inner.startsWith(QLatin1Char('?'))) {
        w.decoded.resize(0);
        w.decoded += QLatin1Char('<');
        ankiAppendDecoded(src.mid(lt + 1, gt - lt), w.decoded);
        w.text(w.decoded);
      }
      continue;
    }
    const AnkiTag tag = ankiTagOf(name);
    if (!closing && tag == AnkiTag::Hidden) {
      const qsizetype end = src.indexOf(QString(QStringLiteral("</") + name.toString()), i, Qt::CaseInsensitive);
      const qsizetype endGt = end < 0 ? -1 : src.indexOf(QLatin1Char('>'), end);
      i = endGt < 0 ? n : endGt + 1;
      continue;
    }
    const int delta = closing ? -1 : (body.endsWith(QLatin1Char('/')) ? 0 : 1);
    switch (tag) {
      case AnkiTag::Bold: w.bold = std::max(0, w.bold + delta); break;
      case AnkiTag::Italic: w.italic = std::max(0, w.italic + delta); break;
      case AnkiTag::Underline: w.underline = std::max(0, w.underline + delta); break;
      case AnkiTag::Break: w.newline(); break;
      case AnkiTag::List:
      case AnkiTag::OrderedList:
        w.endLine();
        if (!closing) w.lists.push_back({tag == AnkiTag::OrderedList, 1});
        else if (!w.lists.empty()) w.lists.pop_back();
        break;
      case AnkiTag::Item:
        if (closing) w.endLine();
        else w.listItem();
        break;
      case AnkiTag::Image: {
        if (closing) break;
        const QString attrSrc = ankiTagAttribute(body.mid(nameEnd).toString(), QStringLiteral("src"));
        if (attrSrc.isEmpty() || !imageFor) break;
        if (const std::optional<QString> ref = imageFor(attrSrc)) w.image(*ref);
        break;
      }
      case AnkiTag::Block: w.endLine(); break;
      case AnkiTag::Hidden:
      case AnkiTag::Other: break;
    }
  }
  if (empty) *empty = !w.any;
  return w.finish();
}
}  // namespace

QString ankiHtmlToContent(const QString& html, const std::function<std::optional<QString>(const QString& src)>& imageFor) {
  AnkiHtmlWriter w;
  return ankiConvertHtml(w, html, imageFor, nullptr);
}

// ---- the package ----------------------------------------------------------------------

namespace {

// A template read once per note type, so that a card's face is the text
// between its field tags joined with the note's field values: the general
// rendering matches regular expressions over the template for every card.
// Templates with sections ("{{#Field}}…{{/Field}}") keep the general rendering.
struct AnkiTemplatePlan {
  QString source;
  bool sections = false;
  struct Piece {
    QString before;         // the template's text before the tag
    int field = -1;         // the note's field the tag shows (-1: none)
    bool textOnly = false;  // "{{text:Field}}": the field's text, escaped
  };
  std::vector<Piece> pieces;
  QString tail;
};

struct AnkiNoteType {
  bool cloze = false;
  QStringList fieldNames;  // in field order
  struct Template {
    int ord = 0;
    QString qfmt, afmt;
    AnkiTemplatePlan front, back;  // qfmt, and afmt without the question above the answer
  };
  std::vector<Template> templates;
};

QString ankiJsonText(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
int ankiJsonInt(const nlohmann::json& j, const char* key, int fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<int>() : fallback;
}

// Field names referred to by the field tags of a template ("{{Front}}", "{{cloze:Text}}").
QString ankiFieldOfTag(const QString& tag) {
  const qsizetype colon = tag.lastIndexOf(QLatin1Char(':'));
  return (colon < 0 ? tag : tag.mid(colon + 1)).trimmed();
}

QString ankiStripHtml(const QString& html) { return contentPlainText(ankiHtmlToContent(html, {})).trimmed(); }

const QRegularExpression& ankiSectionTag() {
  static const QRegularExpression section(QStringLiteral("\\{\\{([#^])\\s*([^}]+?)\\s*\\}\\}"));
  return section;
}
const QRegularExpression& ankiFieldTag() {
  static const QRegularExpression tag(QStringLiteral("\\{\\{([^}]*)\\}\\}"));
  return tag;
}

// A template with its sections and field tags filled from the note's fields.
QString ankiRenderTemplate(QString tmpl, const QHash<QString, QString>& fields) {
  for (int guard = 0; guard < 200; ++guard) {
    const QRegularExpressionMatch m = ankiSectionTag().match(tmpl);
    if (!m.hasMatch()) break;
    const QString name = m.captured(2);
    const QString close = QStringLiteral("{{/") + name + QStringLiteral("}}");
    const qsizetype end = tmpl.indexOf(close, m.capturedEnd());
    const QString inside = end < 0 ? QString() : tmpl.mid(m.capturedEnd(), end - m.capturedEnd());
    const bool filled = !ankiStripHtml(fields.value(ankiFieldOfTag(name))).isEmpty();
    const bool keep = (m.captured(1) == QLatin1String("#")) == filled;
    tmpl.replace(m.capturedStart(), (end < 0 ? m.capturedEnd() : end + close.size()) - m.capturedStart(),
                 keep ? inside : QString());
  }
  QString out;
  qsizetype pos = 0;
  auto it = ankiFieldTag().globalMatch(tmpl);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += tmpl.mid(pos, m.capturedStart() - pos);
    pos = m.capturedEnd();
    const QString spec = m.captured(1).trimmed();
    if (spec.startsWith(QLatin1String("type:")) || spec.startsWith(QLatin1Char('/'))) continue;
    const QString value = fields.value(ankiFieldOfTag(spec));
    out += spec.startsWith(QLatin1String("text:")) ? ankiStripHtml(value).toHtmlEscaped() : value;
  }
  out += tmpl.mid(pos);
  return out;
}

// The note's fields by name (a name given twice shows its last field).
QHash<QString, QString> ankiFieldsByName(const QStringList& names, const QStringList& values) {
  QHash<QString, QString> fields;
  for (qsizetype f = 0; f < names.size(); ++f) fields.insert(names[f], values.value(f));
  return fields;
}

AnkiTemplatePlan ankiPlanTemplate(const QString& tmpl, const QStringList& fieldNames) {
  AnkiTemplatePlan plan;
  plan.source = tmpl;
  plan.sections = ankiSectionTag().match(tmpl).hasMatch();
  if (plan.sections) return plan;
  qsizetype pos = 0;
  auto it = ankiFieldTag().globalMatch(tmpl);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    AnkiTemplatePlan::Piece piece{tmpl.mid(pos, m.capturedStart() - pos)};
    pos = m.capturedEnd();
    const QString spec = m.captured(1).trimmed();
    if (!spec.startsWith(QLatin1String("type:")) && !spec.startsWith(QLatin1Char('/'))) {
      piece.field = int(fieldNames.lastIndexOf(ankiFieldOfTag(spec)));
      piece.textOnly = spec.startsWith(QLatin1String("text:"));
    }
    plan.pieces.push_back(std::move(piece));
  }
  plan.tail = tmpl.mid(pos);
  return plan;
}

// A note's fields, as views of its field text (split at 0x1F).
void ankiSplitFields(QStringView flds, std::vector<QStringView>& values) {
  values.clear();
  qsizetype from = 0;
  for (qsizetype sep; (sep = flds.indexOf(QChar(0x1f), from)) >= 0; from = sep + 1) values.push_back(flds.mid(from, sep - from));
  values.push_back(flds.mid(from));
}
QStringList ankiFieldList(const std::vector<QStringView>& values) {
  QStringList list;
  list.reserve(qsizetype(values.size()));
  for (QStringView v : values) list.append(v.toString());
  return list;
}

// The face's HTML for a note (what ankiRenderTemplate gives, without reading
// the template again), written to out, which is cleared first.
void ankiRenderPlan(const AnkiTemplatePlan& plan, const QStringList& fieldNames, const std::vector<QStringView>& values, QString& out) {
  if (plan.sections) {
    out = ankiRenderTemplate(plan.source, ankiFieldsByName(fieldNames, ankiFieldList(values)));
    return;
  }
  out.resize(0);
  for (const AnkiTemplatePlan::Piece& piece : plan.pieces) {
    out += piece.before;
    if (piece.field < 0) continue;
    const QStringView value = size_t(piece.field) < values.size() ? values[size_t(piece.field)] : QStringView();
    if (piece.textOnly) out += ankiStripHtml(value.toString()).toHtmlEscaped();
    else out += value;
  }
  out += plan.tail;
}

// The answer side without the question repeated above it.
QString ankiAnswerPart(const QString& afmt) {
  static const QRegularExpression answerRule(QStringLiteral("<hr[^>]*id\\s*=\\s*[\"']?answer[\"']?[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = answerRule.match(afmt);
  QString rest = m.hasMatch() ? afmt.mid(m.capturedEnd()) : afmt;
  rest.remove(QStringLiteral("{{FrontSide}}"));
  return rest;
}

bool ankiContentEmpty(const QString& content) {
  return contentPlainText(content).trimmed().isEmpty() && contentImageReferences(content).isEmpty();
}

// The cloze answer followed by what else the answer side shows ("Back Extra").
QString ankiJoinFaces(const QString& first, const QString& second) {
  if (ankiContentEmpty(second)) return first;
  Map ops = parseCardContent(first);
  for (const Map& op : parseCardContent(second)) {
    const bool plain = op.contains("insert") && op["insert"].is_string() && !op.contains("attributes");
    if (plain) appendDeltaText(ops, QString::fromStdString(op["insert"].get<std::string>()));
    else ops.push_back(op);
  }
  return contentText(ops);
}

struct AnkiSqlite {
  sqlite3* db = nullptr;
  ~AnkiSqlite() {
    if (db) sqlite3_close_v2(db);
  }
  // Runs a fixed statement, calling fn for each row; throws on any error.
  template <class Fn>
  void rows(const char* sql, Fn&& fn) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
      throw AppError(QStringLiteral("collection query failed: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) fn(raw);
    if (rc != SQLITE_DONE) throw AppError(QStringLiteral("collection read failed: ") + QString::fromUtf8(sqlite3_errmsg(db)));
  }
};

QString ankiColumnText(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

// The extension of a package's media file name, when it is a plain one.
QString ankiMediaExtension(const QString& fileName) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1);
  return plain.match(ext).hasMatch() ? ext : QString();
}

// The temporary collection copy: deleted whatever happens.
struct AnkiTempFile {
  QString path;
  ~AnkiTempFile() {
    if (path.isEmpty()) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
  }
};

// Nested deck names ("Languages::Spanish::Verbs") become folders with the deck
// at the leaf; a deck that has subdecks of its own sits in its own folder,
// beside them.
void ankiPlaceInFolders(std::vector<AnkiParsedDeck>& decks) {
  QSet<QString> parents;
  for (const AnkiParsedDeck& d : decks) {
    QStringList parts;
    for (const QString& part : d.name.split(QStringLiteral("::")))
      if (!part.trimmed().isEmpty()) parts.append(part.trimmed());
    for (qsizetype n = 1; n < parts.size(); ++n) parents.insert(parts.mid(0, n).join(QStringLiteral("::")));
  }
  for (AnkiParsedDeck& d : decks) {
    QStringList parts;
    for (const QString& part : d.name.split(QStringLiteral("::")))
      if (!part.trimmed().isEmpty()) parts.append(part.trimmed());
    if (parts.isEmpty()) continue;
    d.name = parts.takeLast();
    d.folders = parts;
    if (parents.contains((parts + QStringList{d.name}).join(QStringLiteral("::")))) d.folders.append(d.name);
  }
}

}  // namespace

AnkiImportService::AnkiImportService(QString databasesDir) : databasesDir_(std::move(databasesDir)) {}

AnkiImportResult AnkiImportService::parsePackage(const QString& path) const {
  AnkiImportResult result;
  std::unique_ptr<zip::ZipReader> package;
  try {
    package = zip::ZipReader::open(path, kAnkiPackageLimits);
  } catch (const std::exception&) {
    throw AnkiImportException(kInvalidPackage);
  }

  const zip::ZipEntry* collection = package->findFile(QStringLiteral("collection.anki21"));
  const zip::ZipEntry* newest = package->findFile(QStringLiteral("collection.anki21b"));
  // A newest-format export carries a placeholder "collection.anki2" whose one
  // card asks to upgrade: that placeholder is no deck of the user's.
  if (!collection && !newest) collection = package->findFile(QStringLiteral("collection.anki2"));
  if (!collection) throw AnkiImportException(newest ? kNewestFormat : kNoCollection);

  // Media file name -> archive entry name.
  QHash<QString, QString> media;
  if (const zip::ZipEntry* index = package->findFile(QStringLiteral("media"))) {
    bool readable = false;
    try {
      const QByteArray bytes = package->read(*index);
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = utf8.decode(bytes);
      if (!utf8.hasError()) {
        const nlohmann::json parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (parsed.is_object()) {
          readable = true;
          for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            if (!it->is_string()) {
              readable = false;
              continue;
            }
            media.insert(QString::fromStdString(it->get<std::string>()), QString::fromStdString(it.key()));
          }
        }
      }
    } catch (const std::exception&) {
      readable = false;
    }
    if (!readable) result.warnings.append(kMediaWarning);
  }

  try {
    const QString dir = databasesDir_.isEmpty() ? AppPaths::current().databasesDir() : databasesDir_;
    QDir().mkpath(dir);
    AnkiTempFile temp;
    const qint64 ms = Clock::instance().nowMs();
    QString tempPath = dir + QStringLiteral("/anki_import_%1.db").arg(ms);
    for (int n = 1; QFile::exists(tempPath); ++n) tempPath = dir + QStringLiteral("/anki_import_%1_%2.db").arg(ms).arg(n);
    temp.path = tempPath;
    package->extractTo(*collection, tempPath);

    AnkiSqlite sql;
    const QByteArray uri = QUrl::fromLocalFile(tempPath).toEncoded() + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &sql.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
      throw AppError(QStringLiteral("cannot open the collection: ") +
                     QString::fromUtf8(sql.db ? sqlite3_errmsg(sql.db) : "out of memory"));

    // Note types and deck names from the collection row.
    QHash<qint64, AnkiNoteType> noteTypes;
    QHash<qint64, QString> deckNames;
    bool haveRow = false;
    sql.rows("SELECT models, decks FROM col LIMIT 1", [&](sqlite3_stmt* s) {
      haveRow = true;
      const nlohmann::json models = nlohmann::json::parse(ankiColumnText(s, 0).toStdString());
      const nlohmann::json decks = nlohmann::json::parse(ankiColumnText(s, 1).toStdString());
      if (!models.is_object() || !decks.is_object()) throw AppError(QStringLiteral("the collection row holds no note types"));
      for (auto it = models.begin(); it != models.end(); ++it) {
        AnkiNoteType type;
        type.cloze = ankiJsonInt(*it, "type", 0) == 1;
        std::vector<std::pair<int, QString>> fields;
        if (const auto f = it->find("flds"); f != it->end() && f->is_array())
          for (const auto& field : *f) fields.emplace_back(ankiJsonInt(field, "ord", int(fields.size())), ankiJsonText(field, "name"));
        std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& f : fields) type.fieldNames.append(f.second);
        if (const auto t = it->find("tmpls"); t != it->end() && t->is_array())
          for (const auto& tmpl : *t)
            type.templates.push_back({ankiJsonInt(tmpl, "ord", int(type.templates.size())), ankiJsonText(tmpl, "qfmt"), ankiJsonText(tmpl, "afmt"), {}, {}});
        if (!type.cloze)
          for (AnkiNoteType::Template& t : type.templates) {
            t.front = ankiPlanTemplate(t.qfmt, type.fieldNames);
            t.back = ankiPlanTemplate(ankiAnswerPart(t.afmt), type.fieldNames);
          }
        noteTypes.insert(QString::fromStdString(it.key()).toLongLong(), std::move(type));
      }
      for (auto it = decks.begin(); it != decks.end(); ++it)
        deckNames.insert(QString::fromStdString(it.key()).toLongLong(), ankiJsonText(*it, "name"));
    });
    if (!haveRow) throw AppError(QStringLiteral("the collection has no collection row"));

    // Pictures copied once each, by the file name the note refers to.
    QHash<QString, std::optional<QString>> copied;
    // A std::function once, not one made for each face converted.
    const std::function<std::optional<QString>(const QString& src)> imageFor = [&](const QString& src) -> std::optional<QString> {
      if (src.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || src.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return src;
      QString name = src;
      if (!media.contains(name)) name = QUrl::fromPercentEncoding(src.toUtf8());
      if (const auto it = copied.constFind(name); it != copied.constEnd()) return *it;
      std::optional<QString> reference;
      const auto entryName = media.constFind(name);
      if (entryName != media.constEnd()) {
        if (const zip::ZipEntry* entry = package->findFile(*entryName)) {
          // Streamed to its file: never the whole picture in memory, and the
          // package's limits hold while it inflates.
          reference = saveDownloadedImage(ankiMediaExtension(name), [&](const QString& target) { package->extractTo(*entry, target); });
          ++result.imageCount;
        }
      }
      copied.insert(name, reference);
      return reference;
    };

    // The app plays no sound: "[sound:name]" tags leave the faces, and the
    // summary says how many sound files were skipped.
    QSet<QString> sounds;
    auto removeSounds = [&](QString& html) {
      static const QRegularExpression soundTag(QStringLiteral("\\[sound:([^\\]]*)\\]"));
      const auto isSoundTag = [&](qsizetype at) { return QStringView(html).mid(at).startsWith(QLatin1String("[sound:")); };
      qsizetype at = html.indexOf(QLatin1Char('['));
      while (at >= 0 && !isSoundTag(at)) at = html.indexOf(QLatin1Char('['), at + 1);
      if (at < 0) return;
      auto found = soundTag.globalMatch(html);
      while (found.hasNext()) sounds.insert(found.next().captured(1).trimmed());
      html.remove(soundTag);
    };

    // Cards in note order, each with its deck (a card of a filtered deck
    // belongs to its original deck).
    std::vector<AnkiParsedDeck> decks;
    QHash<qint64, size_t> deckIndex;
    // Reused from note to note: the fields' views, a face's HTML, the writer.
    std::vector<QStringView> values;
    QString face;
    AnkiHtmlWriter writer;
    sql.rows(
        "SELECT n.mid, n.flds, CASE WHEN c.odid != 0 THEN c.odid ELSE c.did END, c.ord"
        " FROM cards c JOIN notes n ON n.id = c.nid ORDER BY c.nid, c.ord, c.id",
        [&](sqlite3_stmt* s) {
          const auto type = noteTypes.constFind(sqlite3_column_int64(s, 0));
          if (type == noteTypes.constEnd()) return;
          const QString flds = ankiColumnText(s, 1);
          ankiSplitFields(flds, values);
          const int ord = sqlite3_column_int(s, 3);

          AnkiParsedCard card;
          if (type->cloze) {
            const QHash<QString, QString> fields = ankiFieldsByName(type->fieldNames, ankiFieldList(values));
            const AnkiNoteType::Template* tmpl = type->templates.empty() ? nullptr : &type->templates.front();
            QString textField = type->fieldNames.value(0);
            static const QRegularExpression clozeTag(QStringLiteral("\\{\\{cloze:([^}]+)\\}\\}"));
            if (tmpl) {
              const QRegularExpressionMatch m = clozeTag.match(tmpl->qfmt);
              if (m.hasMatch()) textField = m.captured(1).trimmed();
            }
            // The field as content with its formatting and pictures; the
            // blanks are cut from that content, as in the basic cards.
            QString html = fields.value(textField);
            removeSounds(html);
            if (!clozeNumbersOf(html).contains(ord + 1)) return;  // no blank of this number: an empty card
            const QString text = ankiConvertHtml(writer, html, imageFor, nullptr);
            card.front = buildClozeContentDelta(text, ord + 1, false);
            QString extra;
            if (tmpl) {
              QString answer = ankiAnswerPart(tmpl->afmt);
              answer.remove(clozeTag);
              bool extraEmpty = false;
              QString extraHtml = ankiRenderTemplate(answer, fields);
              removeSounds(extraHtml);
              extra = ankiConvertHtml(writer, extraHtml, imageFor, &extraEmpty);
              if (extraEmpty) extra.clear();
            }
            const QString answerFace = buildClozeContentDelta(text, ord + 1, true);
            card.back = extra.isEmpty() ? answerFace : ankiJoinFaces(answerFace, extra);
          } else {
            const auto tmpl = std::find_if(type->templates.begin(), type->templates.end(),
                                           [&](const AnkiNoteType::Template& t) { return t.ord == ord; });
            if (tmpl == type->templates.end()) return;
            bool frontEmpty = false, backEmpty = false;
            ankiRenderPlan(tmpl->front, type->fieldNames, values, face);
            removeSounds(face);
            card.front = ankiConvertHtml(writer, face, imageFor, &frontEmpty);
            ankiRenderPlan(tmpl->back, type->fieldNames, values, face);
            removeSounds(face);
            card.back = ankiConvertHtml(writer, face, imageFor, &backEmpty);
            if (frontEmpty && backEmpty) return;
          }
          const qint64 did = sqlite3_column_int64(s, 2);
          auto at = deckIndex.constFind(did);
          if (at == deckIndex.constEnd()) {
            QString name = deckNames.value(did).trimmed();
            if (name.isEmpty()) name = QStringLiteral("Imported Anki Deck");
            at = deckIndex.insert(did, decks.size());
            decks.push_back({name, {}, {}});
          }
          decks[*at].cards.push_back(std::move(card));
          ++result.cardCount;
        });
    // Parents before their subdecks ("A" before "A::B"), then by name.
    std::stable_sort(decks.begin(), decks.end(), [](const AnkiParsedDeck& a, const AnkiParsedDeck& b) {
      return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    ankiPlaceInFolders(decks);
    result.decks = std::move(decks);
    result.soundCount = int(sounds.size());
  } catch (const AnkiImportException&) {
    throw;
  } catch (const zip::ZipLimitError& e) {
    throw AnkiImportException(QStringLiteral("This Anki package is too large to import: ") + e.message() + QLatin1Char('.'));
  } catch (const std::exception& e) {
    debugError(QStringLiteral("AnkiImportService parse error: "), e);
    throw AnkiImportException(kUnreadable);
  }
  return result;
}

}  // namespace orv::flashcards
