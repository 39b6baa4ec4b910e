/*
 * Checks what Log, PrintFunc and PrintFuncConsole pass to the log sink, the Python sink and
 * standard output. A single Log call reaches the sink in parts, so the tests compare lists of
 * calls rather than joined text. Both sinks are global function pointers, so each test that sets
 * PythonLoggingFunc puts it back to null.
 */
#include "nqframework/nqbase/nqlog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logcapture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::LogCapture;

namespace {

std::vector<std::string> g_pythonCalls;
// Formats at once, because the argument list is valid only during the call. Text beyond 255
// characters would be cut.
void PythonSink(const char* format, va_list args) {
  char buffer[256];
  vsnprintf(buffer, sizeof buffer, format, args);
  g_pythonCalls.emplace_back(buffer);
}

struct LevelCase {
  int level;
  std::vector<std::string> calls;
};

class LogLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelTest, SinkSeesPrefixMessageAndLineEndAsSeparateCalls) {
  LogCapture capture;
  Log(GetParam().level, "value %d", 42);
  EXPECT_THAT(capture.Calls(), ElementsAreArray(GetParam().calls));
}

// Level 4 gets a prefix but no line end. Levels outside 0 to 4, here 7 and -1, get no prefix but
// keep the message and the line end.
INSTANTIATE_TEST_SUITE_P(Levels, LogLevelTest,
                         testing::Values(LevelCase{0, {"I: ", "value 42", "\n"}},
                                         LevelCase{1, {"W: ", "value 42", "\n"}},
                                         LevelCase{2, {"E: ", "value 42", "\n"}},
                                         LevelCase{3, {"GL: ", "value 42", "\n"}},
                                         LevelCase{4, {"P: ", "value 42"}},
                                         LevelCase{7, {"value 42", "\n"}},
                                         LevelCase{-1, {"value 42", "\n"}}));

TEST(LogTest, ScriptOutputGoesToStdoutAndPythonSinkWithoutLineEnd) {
  LogCapture capture;
  g_pythonCalls.clear();
  PythonLoggingFunc = PythonSink;
  testing::internal::CaptureStdout();
  Log(4, "%s", "print('x')");
  const std::string out = testing::internal::GetCapturedStdout();
  PythonLoggingFunc = nullptr;
  EXPECT_EQ(out, "print('x')");
  EXPECT_THAT(g_pythonCalls, ElementsAre("print('x')"));
  // The prefix goes to the log sink alone; standard output and the Python sink get the bare
  // message.
  EXPECT_THAT(capture.Calls(), ElementsAre("P: ", "print('x')"));
}

TEST(LogTest, NullSinkSilencesAllButScriptOutput) {
  // No LogCapture is used here, so the sink is saved and restored by hand; a null sink left behind
  // would silence later tests.
  LogSinkFunc previous = LoggingFunc;
  LoggingFunc = nullptr;
  g_pythonCalls.clear();
  PythonLoggingFunc = PythonSink;
  testing::internal::CaptureStdout();
  // Levels 0 to 3 must leave no trace in standard output or the Python sink, so "loud" is all that
  // arrives there.
  for (int level = 0; level < 4; ++level) Log(level, "quiet %d", level);
  Log(4, "loud");
  const std::string out = testing::internal::GetCapturedStdout();
  PythonLoggingFunc = nullptr;
  LoggingFunc = previous;
  EXPECT_EQ(out, "loud");
  EXPECT_THAT(g_pythonCalls, ElementsAre("loud"));
}

TEST(LogTest, PrintFuncAddsNothing) {
  LogCapture capture;
  PrintFunc("a%sc", "b");
  EXPECT_THAT(capture.Calls(), ElementsAre("abc"));
}

TEST(LogTest, PrintFuncConsoleReachesStdoutAndBothSinks) {
  LogCapture capture;
  g_pythonCalls.clear();
  PythonLoggingFunc = PythonSink;
  testing::internal::CaptureStdout();
  PrintFuncConsole("n=%d", 3);
  const std::string out = testing::internal::GetCapturedStdout();
  PythonLoggingFunc = nullptr;
  EXPECT_EQ(out, "n=3");
  EXPECT_THAT(capture.Calls(), ElementsAre("n=3"));
  EXPECT_THAT(g_pythonCalls, ElementsAre("n=3"));
}

TEST(LogTest, WarningAndErrorSitesAddTheLocationLine) {
  LogCapture capture;
  LOG_ERROR("Missing file: %s", "a.txt");
  const std::vector<std::string> calls = capture.Calls();
  // Ends the test on a wrong count, since the lines below index up to calls[3].
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "E: ");
  EXPECT_EQ(calls[1], "Missing file: a.txt");
  EXPECT_EQ(calls[2], "\n");
  // The location follows the message's line end as a single call that holds two lines.
  EXPECT_THAT(calls[3], testing::MatchesRegex("File:.*nqlog_test.cpp\nline:[0-9]+\n"));
}

}  // namespace
