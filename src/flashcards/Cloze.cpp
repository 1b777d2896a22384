#include "flashcards/Cloze.h"

#include <QRegularExpression>
#include <algorithm>

#include "flashcards/CardContent.h"

namespace orv::flashcards {

namespace {

const QRegularExpression& clozePattern() {
  static const QRegularExpression re(QStringLiteral("\\{\\{c(\\d+)::(.*?)(?:::(.*?))?\\}\\}"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

const QRegularExpression& clozeNumberPattern() {
  static const QRegularExpression re(QStringLiteral("\\{\\{c(\\d+)::"));
  return re;
}

bool clozeIsPlainTextOp(const Map& op) { return op.is_object() && op.contains("insert") && op["insert"].is_string() && !op.contains("attributes"); }

}  // namespace

QList<int> clozeNumbersOf(const QString& text) {
  QList<int> numbers;
  auto it = clozeNumberPattern().globalMatch(text);
  while (it.hasNext()) {
    bool ok = false;
    const int n = it.next().captured(1).toInt(&ok);
    if (ok && !numbers.contains(n)) numbers.append(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int nextClozeNumber(const QString& text) {
  const QList<int> numbers = clozeNumbersOf(text);
  return numbers.isEmpty() ? 1 : numbers.last() + 1;
}

QString wrapSelectionAsCloze(const QString& text, int start, int end) {
  if (start < 0 || end < start || end > text.size()) return text;
  const int n = nextClozeNumber(text);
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
  qsizetype position = 0;
  auto it = clozePattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    appendDeltaText(ops, text.mid(position, m.capturedStart() - position));
    const int n = m.captured(1).toInt();
    const QString answer = m.captured(2);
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
  if (!ops.empty() && clozeIsPlainTextOp(ops.back()))
    ops.back()["insert"] = ops.back()["insert"].get<std::string>() + "\n";
  else
    ops.push_back(Map{{"insert", "\n"}});
  return contentText(ops);
}

}  // namespace orv::flashcards
