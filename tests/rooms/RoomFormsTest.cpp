// The creation wizard's rules without widgets: the steppers, the checks of the
// first step and the arguments handed to createRoom; the join screen's
// password check and answers.
#include <gtest/gtest.h>

#include "rooms/RoomForms.h"

using namespace orv;

namespace {

// Capacity moves by five from 10 upwards and by one below it, within 2 to 50. The step size
// depends on the direction at the border: 10 goes down to 5 but 9 goes up to 10, so stepping down
// and then up need not return to the same value.
TEST(RoomFormsTest, StepperSteps) {
  struct Case {
    int from, direction, to;
  } cases[] = {{50, 1, 50}, {50, -1, 45}, {10, -1, 5}, {10, 1, 15}, {9, 1, 10}, {5, -1, 4}, {2, -1, 2}, {3, -1, 2}};
  for (const Case& c : cases) EXPECT_EQ(steppedRoomCapacity(c.from, c.direction), c.to) << c.from << " " << c.direction;
  // The daily goal stays put at both ends, 1 and 20, instead of wrapping or leaving the range.
  EXPECT_EQ(steppedDailyGoal(1, -1), 1);
  EXPECT_EQ(steppedDailyGoal(20, 1), 20);
  EXPECT_EQ(steppedDailyGoal(4, 1), 5);
  EXPECT_EQ(roomCategories().size(), 13u);
  EXPECT_EQ(roomCategories().front().value, QStringLiteral("NEET UG aspirant"));
  EXPECT_EQ(roomCategories().back().label, QStringLiteral("Others"));
}

TEST(RoomFormsTest, StepOneChecksInOrder) {
  const std::optional<QString> cat = QStringLiteral("UPSC");
  // Blanks and tabs count as no name, although a category is chosen.
  EXPECT_EQ(createStepOneProblem(QStringLiteral("  \t "), cat), QStringLiteral("Give your room a name first."));
  // Both answers are wrong here, the 51 letters and the missing category. The name's message must
  // win, which fixes the order of the checks.
  EXPECT_EQ(createStepOneProblem(QString(51, QLatin1Char('a')), std::nullopt),
            QStringLiteral("Keep the name under 50 characters."));
  // 52 characters as typed, 50 once trimmed: the limit applies to the trimmed name and includes 50
  // itself.
  EXPECT_EQ(createStepOneProblem(QStringLiteral(" ") + QString(50, QLatin1Char('a')) + QStringLiteral(" "), cat),
            std::nullopt);
  EXPECT_EQ(createStepOneProblem(QStringLiteral("Owls"), std::nullopt), QStringLiteral("Pick who this room is for."));
}

TEST(RoomFormsTest, WizardInputsBecomeCreateRoomArguments) {
  CreateRoomInputs in;
  in.name = QStringLiteral("  Owls ");
  in.category = QStringLiteral("GATE");
  in.passcode = QStringLiteral("   ");
  in.description = QStringLiteral(" Hi \n");
  in.questions = {QStringLiteral(" Why? "), QStringLiteral("  "), QStringLiteral("When?")};
  NewRoom open = newRoomFromInputs(in, {QStringLiteral("ana"), QStringLiteral("assets/images/boy_normal.png")});
  EXPECT_EQ(open.name, QStringLiteral("Owls"));
  EXPECT_EQ(open.password, QString());  // blanks only: an open room
  EXPECT_EQ(open.description, QStringLiteral("Hi"));
  EXPECT_EQ(open.joinMethod, kJoinNow);
  EXPECT_TRUE(open.signupQuestions.isEmpty());  // an open door ignores edited questions
  EXPECT_EQ(open.groupNickname, QStringLiteral("ana"));
  // The same inputs with only the door policy switched. The questions now count: each is trimmed,
  // and the blank one in the middle is dropped without leaving a gap.
  in.requiresApproval = true;
  NewRoom vetted = newRoomFromInputs(in, {});
  EXPECT_EQ(vetted.joinMethod, kJoinAfterApproval);
  EXPECT_EQ(vetted.signupQuestions, (QStringList{"Why?", "When?"}));
  // Approval with nothing but blank questions gives an empty list, not a list of empty strings.
  in.questions = {QStringLiteral(" "), QString()};
  EXPECT_TRUE(newRoomFromInputs(in, {}).signupQuestions.isEmpty());
}

TEST(RoomFormsTest, JoinPasswordsAndAnswers) {
  const QString prefix = QStringLiteral("p");
  // The stored form of "owl". The same prefix has to go into the hash and into the check below, or
  // the right password would be refused.
  const QString hash = hashRoomPassword(prefix, QStringLiteral("owl"));
  struct Case {
    QString stored, typed;
    bool accepted;
  } cases[] = {
      {QString(), QStringLiteral("anything"), true},
      {hash, QStringLiteral("owl"), true},
      {hash, QStringLiteral("owl "), false},  // typed text is not trimmed
      {hash, QString(), false},
      {hash.toUpper(), hash.toUpper(), true},  // not lower-hex: compared as plain text
      {QStringLiteral("plain"), QStringLiteral("plain"), true},
      {QStringLiteral("plain"), QStringLiteral("owl"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joinPasswordAccepted(prefix, c.stored, c.typed), c.accepted) << c.stored.toStdString() << "/" << c.typed.toStdString();
  EXPECT_EQ(trimmedJoinAnswers({QStringLiteral(" a "), QStringLiteral("b")}), (QStringList{"a", "b"}));
  // One blank answer rejects the whole set with nullopt. An empty list is a different result: no
  // questions were asked, so there is nothing to refuse.
  EXPECT_EQ(trimmedJoinAnswers({QStringLiteral("a"), QStringLiteral(" \n")}), std::nullopt);
  EXPECT_EQ(trimmedJoinAnswers({}), QStringList());
}

}  // namespace
