// Cloze facts: the numbers a fact holds, wrapping a selection, and the two
// faces buildClozeDelta makes for each card (a table of facts and targets).
#include <gtest/gtest.h>

#include "flashcards/CardContent.h"
#include "flashcards/Cloze.h"

using namespace orv::flashcards;

namespace {

// The delta an answer revealed in colour takes.
std::string revealed(const std::string& answer) {
  // The answer is pasted into the JSON without escaping, so a caller passes text that is already
  // escaped: the line break case below gives "one\\ntwo", which reads as \n inside the JSON
  // string. The result is compared as text, so color has to come before bold.
  return R"({"insert":")" + answer + R"(","attributes":{"color":"#B794F6","bold":true}})";
}

// One row gives a fact, the card to build and its two expected faces. A positive target hides the
// blanks carrying that number, and -1 stands for the card that hides all of them.
struct ClozeDeltaCase {
  const char* name;
  const char* fact;
  int target;
  // Matched character by character against the built text, so key order, escaping and the way
  // neighbouring text runs are joined all count, not just the meaning of the JSON.
  std::string front, back;  // delta JSON texts
};

}  // namespace

// The numbers come back sorted and without repeats, so c3, c1, c3 gives {1, 3}. The next number is
// the highest plus one and does not fill gaps: {2, 5} leads to 6, not 1 or 3.
TEST(ClozeTest, NumbersAndNextNumber) {
  const struct {
    const char* fact;
    QList<int> numbers;
    int next;
  } cases[] = {
      {"no blanks", {}, 1},
      {"{{c2::x}} and {{c5::y}}", {2, 5}, 6},
      {"{{c3::a}} {{c1::b}} {{c3::c}}", {1, 3}, 4},
      {"{{c1::unclosed", {1}, 2},           // the number scan needs no closing braces
      {"{{c12::a}}", {12}, 13},
      {"{{c::a}} {{C1::b}} {c1::c}", {}, 1},  // no digits, wrong case, one brace
  };
  for (const auto& c : cases) {
    const QString fact = QString::fromUtf8(c.fact);
    EXPECT_EQ(clozeNumbersOf(fact), c.numbers) << c.fact;
    EXPECT_EQ(nextClozeNumber(fact), c.next) << c.fact;
  }
}

TEST(ClozeTest, WrapSelectionUsesTheNextNumberAndRefusesBadRanges) {
  const QString fact = QStringLiteral("The heart pumps blood.");
  // The end position is exclusive: "heart" takes up indexes 4 to 8, so the range is 4 to 9.
  EXPECT_EQ(wrapSelectionAsCloze(fact, 4, 9), QStringLiteral("The {{c1::heart}} pumps blood."));
  // Positions count in the raw text with its markers. "The " is 4 characters, the marker
  // {{c3::heart}} 13 and the space 1, so "pumps" starts at 18 and ends before 23. The highest
  // number in use is 3, so the new blank gets 4.
  const QString second = wrapSelectionAsCloze(QStringLiteral("The {{c3::heart}} pumps blood."), 18, 23);
  EXPECT_EQ(second, QStringLiteral("The {{c3::heart}} {{c4::pumps}} blood."));
  // The whole text is a valid range, since an end equal to the length is still inside the limit.
  EXPECT_EQ(wrapSelectionAsCloze(fact, 0, fact.size()), QStringLiteral("{{c1::The heart pumps blood.}}"));
  // A negative start, an end before the start and an end one past the length each return the fact
  // unchanged instead of clamping the range or throwing.
  for (const auto& [start, end] : {std::pair{-1, 3}, std::pair{5, 4}, std::pair{0, int(fact.size()) + 1}})
    EXPECT_EQ(wrapSelectionAsCloze(fact, start, end), fact) << start << ".." << end;
}

// Joining keeps a face to one op per run of plain text. A formatted run or an embed ends the run,
// because text added to it would take on its attributes or has no string to extend.
TEST(ClozeTest, AppendDeltaTextJoinsOnlyAPlainTextRun) {
  Map ops = Map::array();
  // Empty text adds no op at all, so a face never starts with an empty insert.
  appendDeltaText(ops, QString());
  EXPECT_TRUE(ops.empty());
  appendDeltaText(ops, QStringLiteral("a"));
  // The last op is the plain "a", so this extends it to "ab" instead of adding a second op.
  appendDeltaText(ops, QStringLiteral("b"));
  ops.push_back(Map{{"insert", "c"}, {"attributes", Map{{"bold", true}}}});
  // The last op is plain text too, but it has attributes; joining would make "d" bold.
  appendDeltaText(ops, QStringLiteral("d"));
  ops.push_back(Map{{"insert", Map{{"image", "local://x.png"}}}});
  // Here the last insert is an object and not a string, so "e" needs an op of its own.
  appendDeltaText(ops, QStringLiteral("e"));
  EXPECT_EQ(ops.dump(),
            R"([{"insert":"ab"},{"insert":"c","attributes":{"bold":true}},{"insert":"d"},{"insert":{"image":"local://x.png"}},)"
            R"({"insert":"e"}])");
}

TEST(ClozeTest, FacesForEachTarget) {
  const std::string ellipsis = "[\u2026]";
  // On the front a target blank becomes its hint in brackets, or the ellipsis without a usable
  // hint; on the back it becomes the coloured answer. Blanks of other numbers show their bare
  // answer on both faces. For {{c1::A}} and {{c2::B::letter}} with target 2, the front is "A and
  // [letter]" and the back is "A and " followed by a coloured B.
  const ClozeDeltaCase cases[] = {
      {"the tip's example", "The {{c1::heart}} pumps blood.", 1, R"([{"insert":"The )" + ellipsis + R"( pumps blood.\n"}])",
       R"([{"insert":"The "},)" + revealed("heart") + R"(,{"insert":" pumps blood.\n"}])"},
      {"card 1 of two", "{{c1::A}} and {{c2::B::letter}}", 1, R"([{"insert":")" + ellipsis + R"( and B\n"}])",
       "[" + revealed("A") + R"(,{"insert":" and B\n"}])"},
      {"card 2 of two (hint)", "{{c1::A}} and {{c2::B::letter}}", 2, R"([{"insert":"A and [letter]\n"}])",
       R"([{"insert":"A and "},)" + revealed("B") + R"(,{"insert":"\n"}])"},
      {"the all-card", "{{c1::A}} and {{c2::B::letter}}", -1, R"([{"insert":")" + ellipsis + R"( and [letter]\n"}])",
       "[" + revealed("A") + R"(,{"insert":" and "},)" + revealed("B") + R"(,{"insert":"\n"}])"},
      {"one number twice", "{{c1::a}} or {{c1::b}}", 1, R"([{"insert":")" + ellipsis + " or " + ellipsis + R"(\n"}])",
       "[" + revealed("a") + R"(,{"insert":" or "},)" + revealed("b") + R"(,{"insert":"\n"}])"},
      {"a hint of blanks", "x {{c1::a::   }}", 1, R"([{"insert":"x )" + ellipsis + R"(\n"}])",
       R"([{"insert":"x "},)" + revealed("a") + R"(,{"insert":"\n"}])"},
      {"an untrimmed hint", "{{c1::a:: two words }}", 1, R"([{"insert":"[ two words ]\n"}])",
       "[" + revealed("a") + R"(,{"insert":"\n"}])"},
      {"an answer across a line break", "Lines: {{c1::one\ntwo}}!", 1, R"([{"insert":"Lines: )" + ellipsis + R"(!\n"}])",
       R"([{"insert":"Lines: "},)" + revealed("one\\ntwo") + R"(,{"insert":"!\n"}])"},
      {"an unclosed marker stays as typed", "{{c1::open", 1, R"([{"insert":"{{c1::open\n"}])",
       R"([{"insert":"{{c1::open\n"}])"},
      {"four closing braces", "{{c1::a}}}}", 1, R"([{"insert":")" + ellipsis + R"(}}\n"}])",
       "[" + revealed("a") + R"(,{"insert":"}}\n"}])"},
      // The shortest answer ends at the first "::" or "}}": an inner marker's
      // "::" starts the outer marker's hint, and the braces left over stay as text.
      {"nested braces", "{{c1::{{c2::x}}}}", 1, R"([{"insert":"[x]}}\n"}])", "[" + revealed("{{c2") + R"(,{"insert":"}}\n"}])"},
      {"nested braces, inner number", "{{c1::{{c2::x}}}}", 2, R"([{"insert":"{{c2}}\n"}])", R"([{"insert":"{{c2}}\n"}])"},
      {"a hint holding '::'", "{{c1::a::b::c}}", 1, R"([{"insert":"[b::c]\n"}])", "[" + revealed("a") + R"(,{"insert":"\n"}])"},
      {"no text at all", "", 1, R"([{"insert":"\n"}])", R"([{"insert":"\n"}])"},
      {"a blank at the end", "Ends {{c1::here}}", 1, R"([{"insert":"Ends )" + ellipsis + R"(\n"}])",
       R"([{"insert":"Ends "},)" + revealed("here") + R"(,{"insert":"\n"}])"},
  };
  for (const ClozeDeltaCase& c : cases) {
    const QString fact = QString::fromUtf8(c.fact);
    // Both faces are built from the same fact and target. When no blank matches the target, as
    // with the unclosed marker, they come out the same.
    EXPECT_EQ(buildClozeQuestionDelta(fact, c.target).toStdString(), c.front) << c.name;
    EXPECT_EQ(buildClozeAnswerDelta(fact, c.target).toStdString(), c.back) << c.name;
    // Every face is a valid delta document.
    EXPECT_TRUE(parseCardContent(buildClozeAnswerDelta(fact, c.target)).back()["insert"].get<std::string>().ends_with("\n"))
        << c.name;
  }
}
