// The multiple-choice exercise: its results and results table, scoring,
// and how a run of questions shares one question page.
#include "foundation/learningmodules/multiplechoiceexercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/recordingexerciseservices.h"
#include "support/pythonoutput.h"

using testing::ElementsAre;

namespace exercise_test {
namespace {

// Builds red, green and blue questions whose right answer is "Red", and answers them through the
// callback that the question page was handed.
class MultipleChoiceExerciseTest : public ExerciseTest {
 protected:
  // Sequence and count place the question in a run, counted from 1; 0 of 0 is a question that
  // stands alone. Both are set before Init, and the question is returned ready to start.
  static std::unique_ptr<MultipleChoiceExercise> Question(int sequence, int count,
                                                          const std::string& explanation = "") {
    auto question = std::make_unique<MultipleChoiceExercise>(nullptr, "Q", explanation, 1,
                                                             std::vector<std::string>{"Red", "Green", "Blue"}, "Red");
    question->SetSequence(sequence);
    question->SetTotalSequenceCount(count);
    question->Init(nullptr);
    return question;
  }
  // Starts the question and submits `text` on the page it was shown on.
  void Answer(MultipleChoiceExercise& question, const std::string& text) {
    // ShowQuestion appends on every call, so the newest entry belongs to this question. The ASSERT
    // guards back() on an empty list, but it only leaves this helper, not the calling test.
    question.Start();
    ASSERT_FALSE(services_->questions.empty());
    services_->questions.back().answer(text);
  }
  // Counts the question pages now on the menu stack, not how many were ever pushed, so it falls
  // again when a page is popped.
  int QuestionPages() const {
    return static_cast<int>(std::count(services_->menus.begin(), services_->menus.end(), ExerciseServices::kQuestionMenu));
  }
};

TEST_F(MultipleChoiceExerciseTest, ResultsQuoteTheExplanationOrPromptAndScoreExactAnswersOnly) {
  const auto plain = Question(0, 0);
  EXPECT_EQ(plain->GetResults().explanation, "\"Q\"");
  EXPECT_EQ(plain->GetResults().correctAnswer, "\"Red\"");
  EXPECT_EQ(Question(0, 0, "Because")->GetResults().explanation, "\"Because\"");

  struct Case {
    const char* submitted;
    int32_t earned;
  };
  // Only the identical text scores: a different case, a trailing space and an empty answer each
  // earn 0, yet each one completes the question and is kept as the chosen answer.
  for (const Case& c : {Case{"Red", 1}, Case{"red", 0}, Case{"Red ", 0}, Case{"", 0}}) {
    const auto question = Question(0, 0);
    Answer(*question, c.submitted);
    EXPECT_EQ(question->GetResults().earnedPoints, c.earned) << c.submitted;
    EXPECT_EQ(question->GetResults().selectedAnswer, std::string("\"") + c.submitted + "\"");
    EXPECT_EQ(question->GetChosenAnswer(), c.submitted);
    EXPECT_TRUE(question->GetIsCompleted());
  }
}

TEST_F(MultipleChoiceExerciseTest, TheResultsTableGivesEveryFurtherOptionALineOfItsOwn) {
  const auto question = Question(0, 0);
  Answer(*question, "Red");
  EXPECT_EQ(question->GetDetailedResultsHeader(),
            "\nMultiple Choice Questions,Question Number,Question,Earned Points,Possible Points,Options,Chosen "
            "Answer,Correct Answer");
  // The explanation carries its quotes as a text of its own, as in the
  // report's quick view.
  EXPECT_EQ(question->GetDetailedResults(1), "\n,1,\"\"\"Q\"\"\",1,1,Red,Red,Red\n,,,,,Green\n,,,,,Blue");
  // The empty prompt is first quoted to two quote marks. As a CSV cell each is doubled, making
  // four, and the enclosing pair brings it to the six expected below.
  MultipleChoiceExercise empty;
  empty.Init(nullptr);
  EXPECT_EQ(empty.GetDetailedResults(2), "\n,2,\"\"\"\"\"\",0,1,,,") << "no options: the Options cell stays empty";
}

// Commas, quotes and line breaks in the texts stay inside their cells: a
// CSV reader sees the header's eight columns in the answer row and the
// option alone in the sixth column of its own row.
TEST_F(MultipleChoiceExerciseTest, TheResultsTableKeepsItsColumnsWhateverTheTextsHold) {
  // One option each with a comma, quotes and a line break, the three things that make a CSV cell
  // need quoting.
  MultipleChoiceExercise question(nullptr, "Which, of these?", "", 1,
                                  {"Red, dark", "\"Green\"", "Blue\nlight"}, "Red, dark");
  question.Init(nullptr);
  Answer(question, "\"Green\"");
  // Python prints the column count of each row and then its cells joined by "|", with line breaks
  // shown as "/". The table is passed inside single quotes to the shell, so the texts above must
  // not contain a single quote.
  const std::vector<std::string> rows = testing_support::CommandOutputLines(
      "/usr/bin/python3 -c 'import csv, io, sys; [print(len(r), \"|\".join(r).replace(\"\\n\", \"/\")) "
      "for r in csv.reader(io.StringIO(sys.argv[1]))]' '" +
      question.GetDetailedResults(4) + "'");
  // The table begins with a line break, which the reader returns as a row of 0 columns. The answer
  // row has 8, and the further options stop at their sixth.
  EXPECT_THAT(rows, ElementsAre("0 ", "8 |4|\"Which, of these?\"|0|1|Red, dark|\"Green\"|Red, dark", "6 |||||\"Green\"",
                                "6 |||||Blue/light"));
}

TEST_F(MultipleChoiceExerciseTest, TheQuestionGoesToThePageWithTheRunPositionAndTheLastChoice) {
  const auto question = Question(2, 3);
  question->Start();
  ASSERT_EQ(services_->questions.size(), 1u);
  // A reference into the questions vector. The second Start appends to that vector and may move
  // its elements, so shown is not used after it.
  const auto& shown = services_->questions[0];
  EXPECT_THAT(shown.options, ElementsAre("Red", "Green", "Blue"));
  EXPECT_EQ(shown.prompt, "Q");
  EXPECT_EQ(shown.number, 2);
  EXPECT_EQ(shown.count, 3);
  EXPECT_EQ(shown.selected, "");
  EXPECT_FALSE(services_->menuButtonEnabled);
  shown.answer("Blue");
  EXPECT_TRUE(services_->menuButtonEnabled);
  question->Reset();
  question->Start();
  EXPECT_EQ(services_->questions.back().selected, "Blue") << "a second run shows the previous choice";
  // Shows the question a third time without touching the menu stack. The one page still open dates
  // from the first Start, as question 2 of 3 leaves it open when answered.
  question->SetMenu();
  EXPECT_EQ(services_->questions.size(), 3u);
  EXPECT_EQ(QuestionPages(), 1) << "SetMenu pushes nothing";
}

TEST_F(MultipleChoiceExerciseTest, ARunOfThreeKeepsOnePageOpenUntilItsLastQuestion) {
  std::vector<std::unique_ptr<MultipleChoiceExercise>> run;
  // All three are initialised before the first is answered, so Init alone must not open or close a
  // page.
  for (int sequence = 1; sequence <= 3; ++sequence) run.push_back(Question(sequence, 3));
  Answer(*run[0], "Red");
  EXPECT_EQ(QuestionPages(), 1);
  EXPECT_EQ(services_->pops, 0);
  Answer(*run[1], "Green");
  EXPECT_EQ(QuestionPages(), 1) << "the second question reuses the page";
  EXPECT_EQ(services_->pops, 0);
  // Sequence 3 equals the count of 3, and that is what closes the page; whether the answer is
  // right plays no part.
  Answer(*run[2], "Blue");
  EXPECT_EQ(QuestionPages(), 0);
  EXPECT_EQ(services_->pops, 1);
}

TEST_F(MultipleChoiceExerciseTest, BackOnTheFirstQuestionClosesThePage) {
  const auto first = Question(1, 3);
  first->Start();
  // Back has to be flagged before Complete, which otherwise would keep the page open for question
  // 2 of 3.
  first->SetIsBackPressed();
  first->Complete();
  EXPECT_EQ(QuestionPages(), 0);
  const auto second = Question(2, 3);
  // The first question's page is gone by now, so this Start pushes a new one, and that is the page
  // counted below.
  second->Start();
  second->SetIsBackPressed();
  second->Complete();
  EXPECT_EQ(QuestionPages(), 1) << "back on a later question keeps the page for the one before";
}

TEST_F(MultipleChoiceExerciseTest, AStandAloneQuestionPutsTheMenuAndItsViewsBack) {
  services_->menuOpen = false;
  // Start switches off views 1, 3 and 4 and switches on view 0. The answer restores all four,
  // while 6 and 7 keep their values throughout.
  services_->views = {false, true, false, true, true, false, true, false};
  const auto question = Question(0, 0);
  question->Start();
  EXPECT_TRUE(services_->menuOpen);
  EXPECT_THAT(services_->views, ElementsAre(true, false, false, false, false, false, true, false))
      << "only the menu view of the six; the others untouched";
  services_->questions.back().answer("Red");
  EXPECT_EQ(services_->pops, 1);
  EXPECT_FALSE(services_->menuOpen);
  EXPECT_THAT(services_->views, ElementsAre(false, true, false, true, true, false, true, false));
}

TEST_F(MultipleChoiceExerciseTest, StopAlwaysClosesThePageAndAnAnswerAfterTheExerciseWentDoesNothing) {
  const auto question = Question(1, 3);
  question->Start();
  // Question 1 of 3 would leave its page open when answered, but Stop ends the whole run, so the
  // page has to go.
  question->Stop();
  EXPECT_EQ(QuestionPages(), 0);
  EXPECT_TRUE(services_->menuButtonEnabled);

  auto gone = Question(0, 0);
  gone->Start();
  const ExerciseServices::AnswerCallback answer = services_->questions.back().answer;
  // Destroys the question while its callback is still held. The pop count of 1 below shows that
  // neither the destructor nor the late answer closes a page.
  gone.reset();
  answer("Red");  // the page outlived the module that held the question
  EXPECT_EQ(services_->pops, 1) << "only the stop's";
}

TEST_F(MultipleChoiceExerciseTest, TheAnswerListHoldsTheOneAnswer) {
  // This constructor takes no Core, and the 4 is the question type, not the points, which stay at
  // 1.
  const MultipleChoiceExercise question("Pick", {"a", "b"}, "b", 4);
  EXPECT_THAT(question.GetAnswers(), ElementsAre("b"));
  EXPECT_EQ(question.GetQuestionType(), 4);
  EXPECT_EQ(question.GetPossiblePoints(), 1);
  EXPECT_EQ(question.GetExplanation(), "");
}

}  // namespace
}  // namespace exercise_test
