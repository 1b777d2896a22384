#pragma once
// Cloze facts: "{{c" N "::" answer ["::" hint] "}}" marks a blank; markers
// with one number are hidden and revealed together. The markers are never
// stored: a cloze card is an ordinary card whose front masks the chosen blanks
// and whose back reveals them in colour, both as delta JSON texts.
#include <QList>
#include <QString>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

inline constexpr char kClozeAnswerColor[] = "#B794F6";

// The distinct cloze numbers of a text, ascending ("{{cN::" is enough).
QList<int> clozeNumbersOf(const QString& text);
// One more than the largest number, 1 when there is none.
int nextClozeNumber(const QString& text);
// The text with [start, end) wrapped as the next cloze; unchanged for a bad range.
QString wrapSelectionAsCloze(const QString& text, int start, int end);

// Adds text to a list of delta operations, joining a last plain text insert.
void appendDeltaText(Map& operations, const QString& text);
// The fact as a face: target is a cloze number, or -1 for every blank. The
// other numbers read as plain text; the target's blanks read "[hint]" or "[…]"
// on the front (reveal false) and their answer in colour and bold on the back.
QString buildClozeDelta(const QString& text, int target, bool reveal);
// The same on a face that is already delta content (an imported field with
// its formatting and pictures): markers are read from the face's text, the
// answers keep their attributes and embeds (revealed ones also colour and
// bold), the masks are plain text.
QString buildClozeContentDelta(const QString& content, int target, bool reveal);
inline QString buildClozeQuestionDelta(const QString& text, int target) { return buildClozeDelta(text, target, false); }
inline QString buildClozeAnswerDelta(const QString& text, int target) { return buildClozeDelta(text, target, true); }

}  // namespace orv::flashcards
