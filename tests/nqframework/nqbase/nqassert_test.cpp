/*
 * Checks how a failed VQASSERT is logged, shown in a message box and silenced, and how box answers
 * turn into the results of AssertMessage and Ask. LogCapture collects the sink calls, while
 * MessageBoxRecorder records each box and answers it, so no test waits for a user. Ignore flags
 * belong to the assertion sites and outlive a test, which is why the main fixture clears them in
 * TearDown. The last test runs without the recorder to look at the default handler.
 */
#include "nqframework/nqbase/nqassert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "nqframework/nqbase/messagebox.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

// Counts how often a condition really runs, which tells a skipped site from one that was evaluated
// but not reported.
int g_evaluations = 0;
bool CountedFalse() {
  ++g_evaluations;
  return false;
}

int g_dumps = 0;
void CountDump() { ++g_dumps; }

class AssertTest : public testing::Test {
 protected:
  void SetUp() override {
    g_evaluations = 0;
    g_dumps = 0;
    // googletest allows one stdout capture at a time, so the capture begun here has to be ended in
    // TearDown.
    testing::internal::CaptureStdout();
  }
  // The sites a test silenced report again in the next.
  void TearDown() override {
    ForgetAssertIgnores();
    // The hook is global; left set, it would go on being called for failures in later tests.
    DumpLog = nullptr;
    stdout_ = testing::internal::GetCapturedStdout();
  }
  LogCapture log_;
  MessageBoxRecorder boxes_;
  std::string stdout_;
};

TEST_F(AssertTest, HoldingConditionReportsNothing) {
  VQASSERT(1 + 1 == 2, "never shown");
  EXPECT_TRUE(log_.Calls().empty());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(AssertTest, FailureLogsWarningsWithLocationsDumpsThenShowsTheBox) {
  DumpLog = CountDump;
  // Names the line of the VQASSERT just below, so the two statements must stay next to each other.
  const int line = __LINE__ + 1;
  VQASSERT(CountedFalse(), "Execution Driver was previously %s", "initialized");
  const std::string file = __FILE__;
  const std::string location = "File:" + file + "\nline:" + std::to_string(line) + "\n";
  // Two warnings are expected, first the condition and then the formatted message. Each makes four
  // sink calls: prefix, text, line end and location, which gives eight in all.
  EXPECT_THAT(log_.Calls(),
              ElementsAre("W: ", file + "(" + std::to_string(line) + "): CountedFalse()", "\n",
                          location, "W: ", "Execution Driver was previously initialized", "\n",
                          location));
  EXPECT_EQ(g_dumps, 1);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  const auto box = boxes_.Boxes()[0];
  EXPECT_EQ(box.title, "VQASSERT failed at: " + file + "(" + std::to_string(line) + ")");
  EXPECT_EQ(box.text, "Execution Driver was previously initialized\nCountedFalse() - is false\n");
  EXPECT_EQ(box.buttons, MESSAGEBOX_YESNOCANCEL);
  EXPECT_THAT(box.captions, ElementsAre("Debug", "Ignore", "Continue"));
}

TEST_F(AssertTest, IgnoreSilencesOnlyThatSiteWithoutEvaluatingAgain) {
  boxes_.QueueAnswers({MESSAGEBOX_ANSWER_NO});
  // The loop passes one and the same site. The first pass evaluates the condition and is answered
  // Ignore, so the other two skip it and the count stays at 1.
  for (int i = 0; i < 3; ++i) VQASSERT(CountedFalse(), "site one");
  EXPECT_EQ(g_evaluations, 1);
  // A second VQASSERT in the source has its own flag, so it still evaluates and shows a box.
  VQASSERT(CountedFalse(), "site two");
  EXPECT_EQ(g_evaluations, 2);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
}

// Every thread passing a site shares its Ignore flag: each thread reports at
// most once, and once any answered Ignore nobody evaluates it again. The
// thread sanitizer build reports a plain flag here as a data race.
TEST_F(AssertTest, IgnoreFromAnyThreadSilencesTheSiteForEveryThread) {
  // A fallback is used instead of a queue because the number of boxes depends on how the threads
  // interleave.
  boxes_.SetFallback(MESSAGEBOX_ANSWER_NO);
  std::atomic<int> evaluations{0};
  auto failing = [&evaluations] {
    ++evaluations;
    return false;
  };
  // The macro stands in one lambda so that all threads pass the same site; a second copy of it
  // would have a separate flag.
  auto passSite = [&failing] { VQASSERT(failing(), "shared site"); };
  constexpr size_t kThreads = 8;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&passSite] {
      for (int i = 0; i < 200; ++i) passSite();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const size_t reports = boxes_.Boxes().size();
  // Several threads can evaluate the condition before the first Ignore is stored, so any number
  // from one to eight is right.
  EXPECT_GE(reports, 1u);
  EXPECT_LE(reports, kThreads);
  // Once the threads are joined, the flag is set, so one more pass must change neither the
  // evaluations nor the boxes.
  const int evaluated = evaluations;
  passSite();
  EXPECT_EQ(evaluations, evaluated);
  EXPECT_EQ(boxes_.Boxes().size(), reports);
}

TEST_F(AssertTest, AfterForgetAssertIgnoresEveryIgnoredSiteReportsOnceMore) {
  boxes_.SetFallback(MESSAGEBOX_ANSWER_NO);
  const auto first = [] { VQASSERT(CountedFalse(), "first site"); };
  const auto second = [] { VQASSERT(CountedFalse(), "second site"); };
  for (int i = 0; i < 2; ++i) {
    first();
    second();
  }
  // Two rounds over two sites evaluate each site once, giving 2. After the flags are cleared the
  // same rounds add 2 more, giving 4.
  EXPECT_EQ(g_evaluations, 2);
  ForgetAssertIgnores();
  for (int i = 0; i < 2; ++i) {
    first();
    second();
  }
  EXPECT_EQ(g_evaluations, 4) << "each reported again, then ignored again";
  EXPECT_EQ(boxes_.Boxes().size(), 4u);
}

TEST_F(AssertTest, ContinueReportsAgainNextTime) {
  // No answer is queued, and the recorder's own answer does not silence the site, so both passes
  // report.
  for (int i = 0; i < 2; ++i) VQASSERT(CountedFalse(), "again");
  EXPECT_EQ(g_evaluations, 2);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
}

TEST_F(AssertTest, AssertMessageMapsAnswers) {
  // Yes, No and Cancel stand for Debug, Ignore and Continue and give 0, 1 and 2. A box that
  // returns no answer counts as Continue.
  boxes_.QueueAnswers({MESSAGEBOX_ANSWER_YES, MESSAGEBOX_ANSWER_NO, MESSAGEBOX_ANSWER_CANCEL,
                       MESSAGEBOX_NONE});
  EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), 0);
  EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), 1);
  EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), 2);
  EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), 2);
}

TEST_F(AssertTest, LongMessagesAreCutTo2047Characters) {
  const std::string longText(5000, 'z');
  ErrorMessage("%s", longText.c_str());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  // The line break is added after the cut, so the box text is 2048 characters long.
  EXPECT_EQ(boxes_.Boxes()[0].text, std::string(2047, 'z') + "\n");
}

// One question with its answer. expectedResult is the zero-based index of the chosen option, or -1
// when none was chosen.
struct AskCase {
  std::vector<std::string> options;
  int answer;
  int expectedButtons;
  std::vector<std::string> expectedCaptions;
  int expectedResult;
};

// This fixture does not clear Ignore flags. The assertion inside Ask is therefore answered with
// Cancel; an Ignore for the one-option case would hide the report that the four-option case
// expects.
class AskTest : public testing::TestWithParam<AskCase> {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override { testing::internal::GetCapturedStdout(); }
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_P(AskTest, ShowsOptionsAsCaptionsAndMapsTheAnswer) {
  const AskCase& c = GetParam();
  const bool badCount = c.options.size() < 2 || c.options.size() > 3;
  // A bad option count first raises the assertion box; Continue it.
  if (badCount) boxes_.QueueAnswers({MESSAGEBOX_ANSWER_CANCEL});
  boxes_.SetFallback(c.answer);
  EXPECT_EQ(Ask(c.options, "Proceed with %s?", "it"), c.expectedResult);
  const auto boxes = boxes_.Boxes();
  // With a bad count the assertion box comes first and the question still follows, so the question
  // is always the last box.
  ASSERT_EQ(boxes.size(), badCount ? 2u : 1u);
  if (badCount) {
    EXPECT_THAT(boxes[0].text, HasSubstr("Should be 2 or 3"));
    EXPECT_THAT(log_.Text(), HasSubstr("options.size() > 1 && options.size() < 4"));
  }
  EXPECT_EQ(boxes.back().title, "Question");
  EXPECT_EQ(boxes.back().text, "Proceed with it?\n");
  EXPECT_EQ(boxes.back().buttons, c.expectedButtons);
  EXPECT_EQ(boxes.back().captions, c.expectedCaptions);
}

// Options become button captions from left to right. With one or four options the question falls
// back to a plain OK box without captions, and even an OK answer returns -1.
INSTANTIATE_TEST_SUITE_P(
    Options, AskTest,
    testing::Values(
        AskCase{{"Save", "Discard"}, MESSAGEBOX_ANSWER_YES, MESSAGEBOX_YESNO, {"Save", "Discard"}, 0},
        AskCase{{"Save", "Discard"}, MESSAGEBOX_ANSWER_NO, MESSAGEBOX_YESNO, {"Save", "Discard"}, 1},
        AskCase{{"A", "B", "C"}, MESSAGEBOX_ANSWER_CANCEL, MESSAGEBOX_YESNOCANCEL, {"A", "B", "C"}, 2},
        AskCase{{"A", "B", "C"}, MESSAGEBOX_NONE, MESSAGEBOX_YESNOCANCEL, {"A", "B", "C"}, -1},
        AskCase{{"Only"}, MESSAGEBOX_ANSWER_OK, MESSAGEBOX_OK, {}, -1},
        AskCase{{"1", "2", "3", "4"}, MESSAGEBOX_ANSWER_OK, MESSAGEBOX_OK, {}, -1}));

TEST_F(AssertTest, ErrorAndNotificationDifferOnlyInTitle) {
  ErrorMessage("disk %d full", 2);
  NotificationMessage("disk %d full", 2);
  const auto boxes = boxes_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[1].title, "Notification");
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "disk 2 full\n");
    EXPECT_EQ(box.buttons, MESSAGEBOX_OK);
  }
}

TEST(MessageBoxDefaultTest, NeverBlocksAndAnswersLikeEscapeOrFromTheEnvironment) {
  // A null handler selects the default one, which answers by itself: Cancel where the box has that
  // button, OK where OK is the only one.
  SetMessageBoxHandler(nullptr);
  {
    const testing_support::ScopedEnvironmentVariable unset("VELQUOR_MESSAGEBOX_ANSWER", nullptr);
    EXPECT_EQ(ShowMessageBoxWithButtons("t", "x", MESSAGEBOX_YESNOCANCEL, nullptr, nullptr, nullptr),
              MESSAGEBOX_ANSWER_CANCEL);
    EXPECT_EQ(ShowMessageBoxWithButtons("t", "x", MESSAGEBOX_OK, nullptr, nullptr, nullptr),
              MESSAGEBOX_ANSWER_OK);
  }
  // With the variable set to "no", the same three-button box answers No instead of Cancel.
  const testing_support::ScopedEnvironmentVariable no("VELQUOR_MESSAGEBOX_ANSWER", "no");
  EXPECT_EQ(ShowMessageBoxWithButtons("t", "x", MESSAGEBOX_YESNOCANCEL, nullptr, nullptr, nullptr),
            MESSAGEBOX_ANSWER_NO);
}

}  // namespace
