/*
 * Finds cloze markers in a text and builds the masked or revealed face from it. Both builders walk
 * the matches from left to right, copy the text between them, and put an answer, a mask or a
 * coloured answer in place of each marker. buildClozeDelta works on plain text, while
 * buildClozeContentDelta first flattens a formatted face and remembers which operation each
 * character came from. Plain runs pass through appendDeltaText, which keeps neighbouring ones
 * merged into one insert.
 */
#include "flashcards/Cloze.h"

#include <QRegularExpression>
#include <algorithm>

#include "flashcards/CardContent.h"

namespace orv::flashcards {

namespace {

const QRegularExpression& clozePattern() {
  // The answer is matched lazily, so it ends at the first "::" or "}}". "{{c1::Paris::city}}"
  // gives 1, "Paris" and "city"; "{{c1::a::b::c}}" gives the answer "a" and the hint "b::c". The
  // dot option lets answers span lines.
  static const QRegularExpression re(QStringLiteral("\\{\\{c(\\d+)::(.*?)(?:::(.*?))?\\}\\}"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

const QRegularExpression& clozeNumberPattern() {
  // Only the opening is matched, so a marker still missing its "}}" already claims its number.
  static const QRegularExpression re(QStringLiteral("\\{\\{c(\\d+)::"));
  return re;
}

// An insert with an attributes key, even an empty one, does not count as plain.
bool clozeIsPlainTextOp(const Map& op) { return op.is_object() && op.contains("insert") && op["insert"].is_string() && !op.contains("attributes"); }

}  // namespace

QList<int> clozeNumbersOf(const QString& text) {
  QList<int> numbers;
  auto it = clozeNumberPattern().globalMatch(text);
  while (it.hasNext()) {
    bool ok = false;
    const int n = it.next().captured(1).toInt(&ok);
    // A number too large for int fails the conversion and is left out.
    if (ok && !numbers.contains(n)) numbers.append(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int nextClozeNumber(const QString& text) {
  const QList<int> numbers = clozeNumbersOf(text);
  // The list is sorted, so the last entry is the largest. Gaps are not filled: numbers 1 and 4
  // give 5.
  return numbers.isEmpty() ? 1 : numbers.last() + 1;
}

QString wrapSelectionAsCloze(const QString& text, int start, int end) {
  // An empty selection is allowed and yields a marker with an empty answer.
  if (start < 0 || end < start || end > text.size()) return text;
  const int n = nextClozeNumber(text);
  // arg is applied to the opening alone, so a "%1" in the user's text is left as it is. Selecting
  // 0 to 5 of "Paris is big" gives "{{c1::Paris}} is big".
  return text.left(start) + QStringLiteral("{{c%1::").arg(n) + text.mid(start, end - start) + QStringLiteral("}}") +
         text.mid(end);
}

void appendDeltaText(Map& operations, const QString& text) {
  if (text.isEmpty()) return;
  if (!operations.empty() && clozeIsPlainTextOp(operations.back())) {
    operations.back()["insert"] = operations.back()["insert"].get<std::string>() + text.toStdString();
    return;
  }
  operations.push_back(Map{{"insert", text.toStdString()}});
}

QString buildClozeDelta(const QString& text, int target, bool reveal) {
  Map ops = Map::array();
  // Marks the end of the last marker handled; the text from here to the next marker is copied
  // unchanged.
  qsizetype position = 0;
  auto it = clozePattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    appendDeltaText(ops, text.mid(position, m.capturedStart() - position));
    const int n = m.captured(1).toInt();
    const QString answer = m.captured(2);
    // The start is -1 when the marker has no hint part. "{{c1::a::}}" has one, but it is empty, so
    // the trimmed check below still picks the "[…]" mask.
    const bool hasHint = m.capturedStart(3) >= 0;
    const QString hint = m.captured(3);
    if (target != -1 && n != target) {
      appendDeltaText(ops, answer);
    } else if (reveal) {
      Map attributes = Map::object();
      attributes["color"] = kClozeAnswerColor;
      attributes["bold"] = true;
      ops.push_back(Map{{"insert", answer.toStdString()}, {"attributes", attributes}});
    } else {
      appendDeltaText(ops, hasHint && !hint.trimmed().isEmpty() ? QLatin1Char('[') + hint + QLatin1Char(']')
                                                                 : QStringLiteral("[\u2026]"));
    }
    position = m.capturedEnd();
  }
  appendDeltaText(ops, text.mid(position));
  // The closing line break joins a plain run but never a coloured one, which would pass its
  // formatting on. "In {{c1::Paris::city}}" with target 1 gives "In [city]\n" on the front, and
  // "In ", a coloured "Paris" and "\n" on the back.
  if (!ops.empty() && clozeIsPlainTextOp(ops.back()))
    ops.back()["insert"] = ops.back()["insert"].get<std::string>() + "\n";
  else
    ops.push_back(Map{{"insert", "\n"}});
  return contentText(ops);
}

namespace {

// Adds a text run with its attributes (none: plain), joining the last run when it has the same ones.
void clozeAppendRun(Map& ops, const QString& text, const Map* attributes) {
  if (text.isEmpty()) return;
  if (!attributes || attributes->empty()) return appendDeltaText(ops, text);
  if (!ops.empty()) {
    Map& last = ops.back();
    const auto insert = last.find("insert");
    const auto attrs = last.find("attributes");
    if (insert != last.end() && insert->is_string() && attrs != last.end() && *attrs == *attributes) {
      *insert = insert->get<std::string>() + text.toStdString();
      return;
    }
  }
  ops.push_back(Map{{"insert", text.toStdString()}, {"attributes", *attributes}});
}

}  // namespace

QString buildClozeContentDelta(const QString& content, int target, bool reveal) {
  // The face's text with one object character per embed, and for each of its
  // UTF-16 units the operation it came from: markers are found in the text,
  // and every unit keeps its operation's attributes (or stays that embed).
  const Map source = parseCardContent(content);
  QString plain;
  std::vector<size_t> opOf;
  for (size_t i = 0; i < source.size(); ++i) {
    const auto insert = source[i].find("insert");
    // An operation without an insert adds nothing to the text, so no index in opOf ever points to
    // it.
    if (insert == source[i].end()) continue;
    const QString piece = insert->is_string() ? QString::fromStdString(insert->get<std::string>()) : QString(QChar(0xFFFC));
    plain += piece;
    // plain and opOf must stay equally long, since match offsets in plain index opOf directly.
    // "ab", a picture and "c" give four units and the indexes 0, 0, 1, 2.
    opOf.insert(opOf.end(), size_t(piece.size()), i);
  }
  Map ops = Map::array();
  // Copies a range of plain back into operations, cutting it wherever the source operation changes
  // so that each piece gets its own formatting.
  auto copyRange = [&](qsizetype from, qsizetype to, bool revealed) {
    qsizetype at = from;
    while (at < to) {
      const size_t op = opOf[size_t(at)];
      qsizetype end = at;
      while (end < to && opOf[size_t(end)] == op) ++end;
      const Map& original = source[op];
      if (!original["insert"].is_string()) {
        // An embed is a single unit, so it is copied whole, attributes included, and takes no
        // answer colour.
        ops.push_back(original);
      } else {
        Map attributes = original.contains("attributes") && original["attributes"].is_object() ? original["attributes"] : Map::object();
        // These are changes to a copy. A colour the answer already had is replaced, while other
        // formatting such as italics stays.
        if (revealed) {
          attributes["color"] = kClozeAnswerColor;
          attributes["bold"] = true;
        }
        clozeAppendRun(ops, plain.mid(at, end - at), &attributes);
      }
      at = end;
    }
  };
  qsizetype position = 0;
  auto it = clozePattern().globalMatch(plain);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    copyRange(position, m.capturedStart(), false);
    const int n = m.captured(1).toInt();
    if (target != -1 && n != target) {
      copyRange(m.capturedStart(2), m.capturedEnd(2), false);
    } else if (reveal) {
      copyRange(m.capturedStart(2), m.capturedEnd(2), true);
    } else {
      // An embed inside the hint cannot be shown in a text mask, so its object character is
      // removed. The answer's range is not copied in this branch, which keeps its pictures off the
      // front as well.
      const QString hint = m.captured(3).remove(QChar(0xFFFC));
      appendDeltaText(ops, m.capturedStart(3) >= 0 && !hint.trimmed().isEmpty() ? QLatin1Char('[') + hint + QLatin1Char(']')
                                                                                  : QStringLiteral("[\u2026]"));
    }
    position = m.capturedEnd();
  }
  // Copies what follows the last marker, or the whole face when there was no marker.
  copyRange(position, plain.size(), false);
  // A face that already ends in a line break gets no second one, even if that break carries
  // attributes.
  const bool endsWithBreak = !ops.empty() && ops.back().contains("insert") && ops.back()["insert"].is_string() &&
                             QString::fromStdString(ops.back()["insert"].get<std::string>()).endsWith(QLatin1Char('\n'));
  if (!endsWithBreak) appendDeltaText(ops, QStringLiteral("\n"));
  return contentText(ops);
}

}  // namespace orv::flashcards
