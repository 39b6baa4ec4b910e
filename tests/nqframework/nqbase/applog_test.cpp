/*
 * Checks that text sent through Log and PrintFunc reaches the process-wide AppLog by way of the
 * sink in LoggingFunc, and that the log notes the offset of each line break. The instance outlives
 * every test, so the fixture empties it first and offsets count from zero. The last test draws the
 * log inside an ImGui frame that has no window behind it.
 */
#include "nqframework/nqbase/applog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "nqframework/nqbase/nqlog.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The default sink is the process-wide AppLog; each test starts it empty.
class AppLogTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stops the test if another sink is installed, since logged text would then miss the AppLog
    // read below.
    ASSERT_EQ(LoggingFunc, &AppendToLog);
    ClearAppLog();
  }
  AppLog& log() { return AppLog::GetInstance(); }
};

TEST_F(AppLogTest, OneCharacterLineRecordsItsLineEnd) {
  Log(0, "x");
  EXPECT_EQ(log().GetText(), "I: x\n");
  // The text is "I: x\n": three prefix characters, the x at index 3, the line break at index 4.
  EXPECT_THAT(log().GetLineOffsets(), ElementsAre(4));
  EXPECT_TRUE(log().GetScrollToBottom());
}

TEST_F(AppLogTest, RecordsEveryLineBreakAndNoneForPlainText) {
  PrintFunc("a\nb\n");
  PrintFunc("tail");
  EXPECT_EQ(log().GetText(), "a\nb\ntail");
  EXPECT_THAT(log().GetLineOffsets(), ElementsAre(1, 3));
}

TEST_F(AppLogTest, ScriptOutputKeepsNoLineEnd) {
  // Level 4 also writes to standard output, so the capture keeps that text out of the test's own
  // output.
  testing::internal::CaptureStdout();
  Log(4, "p");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(log().GetText(), "P: p");
  EXPECT_THAT(log().GetLineOffsets(), IsEmpty());
}

TEST_F(AppLogTest, ClearStartsOverAtOffsetZero) {
  Log(1, "first");
  ClearAppLog();
  EXPECT_EQ(log().GetText(), "");
  EXPECT_THAT(log().GetLineOffsets(), IsEmpty());
  PrintFunc("\n");
  EXPECT_THAT(log().GetLineOffsets(), ElementsAre(0));
}

TEST_F(AppLogTest, LongLinesAreKeptWhole) {
  const std::string line(10000, 'q');
  PrintFunc("%s", line.c_str());
  EXPECT_EQ(log().GetText(), line);
}

// Each line reaches the log in parts (prefix, message, line end); lines of
// threads logging at once come out whole, every one in its thread's order.
TEST_F(AppLogTest, LinesOfThreadsLoggingAtOnceStayWhole) {
  constexpr int kLines = 2000;
  auto logLines = [](char thread) {
    for (int i = 0; i < kLines; ++i) Log(2, "thread %c line %d", thread, i);
  };
  std::thread first(logLines, 'a');
  std::thread second(logLines, 'b');
  first.join();
  second.join();
  std::istringstream text(log().GetText());
  // Holds the line number expected next from each thread; a missing key starts at 0.
  std::map<char, int> next;
  int lines = 0;
  for (std::string line; std::getline(text, line); ++lines) {
    ASSERT_EQ(line.rfind("E: thread ", 0), 0u) << "a line was cut into: " << line;
    // "E: thread " is ten characters long, so index 10 is the thread's letter.
    const char thread = line[10];
    ASSERT_EQ(line, "E: thread " + std::string(1, thread) + " line " + std::to_string(next[thread]++));
  }
  EXPECT_EQ(lines, 2 * kLines);
  EXPECT_EQ(log().GetLineOffsets().size(), static_cast<size_t>(2 * kLines));
  EXPECT_EQ(log().GetText().back(), '\n');
}

TEST_F(AppLogTest, DrawsInsideAnImGuiFrameAndClearsScrollRequest) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // NewFrame needs a display size and a built font atlas; asking for the pixels builds the atlas.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  Log(0, "alpha");
  Log(2, "beta");
  ImGui::NewFrame();
  log().Draw("Logs");
  ImGui::Render();
  // Logging raised the request, and Draw used it up without changing the text.
  EXPECT_FALSE(log().GetScrollToBottom());
  EXPECT_EQ(log().GetText(), "I: alpha\nE: beta\n");
  ImGui::DestroyContext();
}

}  // namespace
