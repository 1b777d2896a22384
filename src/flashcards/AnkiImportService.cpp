#include "flashcards/AnkiImportService.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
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
// the buffer while it grows), so a face costs a few allocations and never
// goes through UTF-8 and back.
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

  int attributes() const { return (bold > 0 ? kBold : 0) | (italic > 0 ? kItalic : 0) | (underline > 0 ? kUnderline : 0); }

  // Runs of equal attributes merge, so pushing pieces of a run one by one
  // gives the same document as pushing it whole.
  void push(QStringView text, int attrs) {
    buf += text;
    if (!ops.empty() && ops.back().attrs == attrs) ops.back().end = buf.size();
    else ops.push_back({buf.size() - text.size(), buf.size(), attrs});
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
      qsizetype word = i + 1;
      while (word < n && !decoded[word].isSpace()) ++word;
      if (pendingSpace && !atLineStart) push(u" ", pendingAttrs);
      pendingSpace = false;
      push(decoded.mid(i, word - i), attrs);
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

  void listItem() {
    endLine();
    if (lists.empty()) return push(u"\u2022 ", 0);
    ListLevel& level = lists.back();
    const QString indent(int(lists.size() - 1) * 2, QLatin1Char(' '));
    push(indent + (level.ordered ? QStringLiteral("%1. ").arg(level.next++) : QStringLiteral("\u2022 ")), 0);
  }

  static void appendJsonString(QString& out, QStringView s) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    out += u'"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
      const char16_t c = s[i].unicode();
      if (c >= 0x20 && c != u'"' && c != u'\\') continue;
      out += s.mid(from, i - from);
      from = i + 1;
      switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default: {
          const char16_t escaped[] = {u'\\', u'u', u'0', u'0', hex[c >> 4], hex[c & 15]};
          out += QStringView(escaped, 6);
        }
      }
    }
    out += s.mid(from);
    out += u'"';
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
    QString json;
    json.reserve(buf.size() + qsizetype(last - first) * 48 + 24);
    json += u'[';
    const auto insert = [&](QStringView text, int attrs) {
      if (json.size() > 1) json += u',';
      if (attrs == kImage) {
        json += u"{\"insert\":{\"image\":";
        appendJsonString(json, text);
        json += u"}}";
        return;
      }
      json += u"{\"insert\":";
      appendJsonString(json, text);
      if (attrs != 0) {
        json += u",\"attributes\":{";
        bool firstName = true;
        for (const auto& [bit, name] : {std::pair{kBold, u"bold"}, std::pair{kItalic, u"italic"}, std::pair{kUnderline, u"underline"}}) {
          if (!(attrs & bit)) continue;
          if (!firstName) json += u',';
          json += u'"';
          json += QStringView(name);
          json += u"\":true";
          firstName = false;
        }
        json += u'}';
      }
      json += u'}';
    };
    // The closing line break joins the last run when that is plain text.
    const bool joinBreak = last > first && ops[last - 1].attrs == 0;
    for (size_t k = first; k < last; ++k) {
      const Op& op = ops[k];
      const QStringView text = QStringView(buf).mid(op.begin, op.end - op.begin);
      if (k + 1 == last && joinBreak) insert(text.toString() + u'\n', 0);
      else insert(text, op.attrs);
    }
    if (!joinBreak) insert(u"\n", 0);
    json += u']';
    return json;
  }
};

QString ankiDecodeEntities(const QString& s) {
  if (!s.contains(QLatin1Char('&'))) return s;
  static const QHash<QString, QString> named{
      {QStringLiteral("nbsp"), QStringLiteral(" ")}, {QStringLiteral("amp"), QStringLiteral("&")},
      {QStringLiteral("lt"), QStringLiteral("<")},   {QStringLiteral("gt"), QStringLiteral(">")},
      {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("apos"), QStringLiteral("'")},
      {QStringLiteral("ndash"), QStringLiteral("\u2013")}, {QStringLiteral("mdash"), QStringLiteral("\u2014")},
      {QStringLiteral("hellip"), QStringLiteral("\u2026")},
  };
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('&')) {
      out += s[i];
      continue;
    }
    const qsizetype semi = s.indexOf(QLatin1Char(';'), i + 1);
    if (semi < 0 || semi - i > 10) {
      out += s[i];
      continue;
    }
    const QString name = s.mid(i + 1, semi - i - 1);
    QString replacement;
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint code = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))) ? name.mid(2).toUInt(&ok, 16)
                                                                                                          : name.mid(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        const char32_t c = code;
        replacement = QString::fromUcs4(&c, 1);
      }
    } else {
      replacement = named.value(name);
    }
    if (replacement.isEmpty()) {
      out += s[i];
      continue;
    }
    out += replacement;
    i = semi;
  }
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

}  // namespace

namespace {
// The conversion, also telling whether the face shows anything (so a card
// need not be parsed again to see that it is empty).
QString ankiConvertHtml(const QString& html, const std::function<std::optional<QString>(const QString& src)>& imageFor, bool* empty) {
  AnkiHtmlWriter w;
  // Read through views of the field: a face of a large package is mostly
  // text runs and short tags, and copying each was much of the conversion.
  const QStringView src(html);
  const auto textOf = [&](QStringView raw) {
    if (raw.contains(QLatin1Char('&'))) w.text(ankiDecodeEntities(raw.toString()));
    else w.text(raw);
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
    if (src.mid(lt, 4) == QLatin1String("<!--")) {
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
    const auto is = [&](const char* tag) { return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0; };
    if (name.isEmpty()) {  // "<" that opens no tag, e.g. "a < b"
      if (!inner.startsWith(QLatin1Char('!')) && !inner.startsWith(QLatin1Char('?')))
        w.text(QLatin1Char('<') + ankiDecodeEntities(src.mid(lt + 1, gt - lt).toString()));
      continue;
    }
    if (!closing && (is("script") || is("style") || is("head") || is("title"))) {
      const qsizetype end = src.indexOf(QString(QStringLiteral("</") + name.toString()), i, Qt::CaseInsensitive);
      const qsizetype endGt = end < 0 ? -1 : src.indexOf(QLatin1Char('>'), end);
      i = endGt < 0 ? n : endGt + 1;
      continue;
    }
    const int delta = closing ? -1 : (body.endsWith(QLatin1Char('/')) ? 0 : 1);
    if (is("b") || is("strong")) w.bold = std::max(0, w.bold + delta);
    else if (is("i") || is("em")) w.italic = std::max(0, w.italic + delta);
    else if (is("u") || is("ins")) w.underline = std::max(0, w.underline + delta);
    else if (is("br")) w.newline();
    else if (is("ul") || is("ol")) {
      w.endLine();
      if (!closing) w.lists.push_back({is("ol"), 1});
      else if (!w.lists.empty()) w.lists.pop_back();
    } else if (is("li")) {
      if (closing) w.endLine();
      else w.listItem();
    } else if (is("img")) {
      if (closing) continue;
      const QString attrSrc = ankiTagAttribute(body.mid(nameEnd).toString(), QStringLiteral("src"));
      if (attrSrc.isEmpty() || !imageFor) continue;
      if (const std::optional<QString> ref = imageFor(attrSrc)) w.image(*ref);
    } else {
      static constexpr const char* blocks[] = {"div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "blockquote", "hr", "table", "pre"};
      if (std::any_of(std::begin(blocks), std::end(blocks), is)) w.endLine();
    }
  }
  if (empty) *empty = !w.any;
  return w.finish();
}
}  // namespace

QString ankiHtmlToContent(const QString& html, const std::function<std::optional<QString>(const QString& src)>& imageFor) {
  return ankiConvertHtml(html, imageFor, nullptr);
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

// The face's HTML for a note: what ankiRenderTemplate gives, without reading
// the template again.
QString ankiRenderPlan(const AnkiTemplatePlan& plan, const QStringList& fieldNames, const QStringList& values) {
  if (plan.sections) return ankiRenderTemplate(plan.source, ankiFieldsByName(fieldNames, values));
  QString out;
  for (const AnkiTemplatePlan::Piece& piece : plan.pieces) {
    out += piece.before;
    if (piece.field < 0) continue;
    const QString value = values.value(piece.field);
    out += piece.textOnly ? ankiStripHtml(value).toHtmlEscaped() : value;
  }
  out += plan.tail;
  return out;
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
    auto imageFor = [&](const QString& src) -> std::optional<QString> {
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
    auto withoutSounds = [&](const QString& html) {
      static const QRegularExpression soundTag(QStringLiteral("\\[sound:([^\\]]*)\\]"));
      if (!html.contains(QLatin1String("[sound:"))) return html;
      QString out = html;
      auto found = soundTag.globalMatch(html);
      while (found.hasNext()) sounds.insert(found.next().captured(1).trimmed());
      out.remove(soundTag);
      return out;
    };

    // Cards in note order, each with its deck (a card of a filtered deck
    // belongs to its original deck).
    std::vector<AnkiParsedDeck> decks;
    QHash<qint64, size_t> deckIndex;
    sql.rows(
        "SELECT n.mid, n.flds, CASE WHEN c.odid != 0 THEN c.odid ELSE c.did END, c.ord"
        " FROM cards c JOIN notes n ON n.id = c.nid ORDER BY c.nid, c.ord, c.id",
        [&](sqlite3_stmt* s) {
          const auto type = noteTypes.constFind(sqlite3_column_int64(s, 0));
          if (type == noteTypes.constEnd()) return;
          const QStringList values = ankiColumnText(s, 1).split(QChar(0x1f));
          const int ord = sqlite3_column_int(s, 3);

          AnkiParsedCard card;
          if (type->cloze) {
            const QHash<QString, QString> fields = ankiFieldsByName(type->fieldNames, values);
            const AnkiNoteType::Template* tmpl = type->templates.empty() ? nullptr : &type->templates.front();
            QString textField = type->fieldNames.value(0);
            static const QRegularExpression clozeTag(QStringLiteral("\\{\\{cloze:([^}]+)\\}\\}"));
            if (tmpl) {
              const QRegularExpressionMatch m = clozeTag.match(tmpl->qfmt);
              if (m.hasMatch()) textField = m.captured(1).trimmed();
            }
            // The field as content with its formatting and pictures; the
            // blanks are cut from that content, as in the basic cards.
            const QString html = withoutSounds(fields.value(textField));
            if (!clozeNumbersOf(html).contains(ord + 1)) return;  // no blank of this number: an empty card
            const QString text = ankiHtmlToContent(html, imageFor);
            card.front = buildClozeContentDelta(text, ord + 1, false);
            QString extra;
            if (tmpl) {
              QString answer = ankiAnswerPart(tmpl->afmt);
              answer.remove(clozeTag);
              bool extraEmpty = false;
              extra = ankiConvertHtml(withoutSounds(ankiRenderTemplate(answer, fields)), imageFor, &extraEmpty);
              if (extraEmpty) extra.clear();
            }
            const QString answerFace = buildClozeContentDelta(text, ord + 1, true);
            card.back = extra.isEmpty() ? answerFace : ankiJoinFaces(answerFace, extra);
          } else {
            const auto tmpl = std::find_if(type->templates.begin(), type->templates.end(),
                                           [&](const AnkiNoteType::Template& t) { return t.ord == ord; });
            if (tmpl == type->templates.end()) return;
            bool frontEmpty = false, backEmpty = false;
            card.front = ankiConvertHtml(withoutSounds(ankiRenderPlan(tmpl->front, type->fieldNames, values)), imageFor, &frontEmpty);
            card.back = ankiConvertHtml(withoutSounds(ankiRenderPlan(tmpl->back, type->fieldNames, values)), imageFor, &backEmpty);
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
