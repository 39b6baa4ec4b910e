#include "nqframework/nqbase/applog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "nqframework/nqbase/nqlog.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The default sink is the process-wide AppLog; each test starts it empty.
class AppLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoggingFunc, &AppendToLog);
    ClearAppLog();
  }
  AppLog& log() { return AppLog::GetInstance(); }
};

TEST_F(AppLogTest, OneCharacterLineRecordsItsLineEnd) {
  Log(0, "x");
  EXPECT_EQ(log().GetText(), "I: x\n");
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

TEST_F(AppLogTest, DrawsInsideAnImGuiFrameAndClearsScrollRequest) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  Log(0, "alpha");
  Log(2, "beta");
  ImGui::NewFrame();
  log().Draw("Logs");
  ImGui::Render();
  EXPECT_FALSE(log().GetScrollToBottom());
  EXPECT_EQ(log().GetText(), "I: alpha\nE: beta\n");
  ImGui::DestroyContext();
}

}  // namespace
