// The script console on real GLFW windows under Xvfb: the engine's shown
// windows are hidden for a run and shown again afterwards, a window hidden
// before stays hidden, and a failed segmentation leaves them as they were.
#include "foundation/voxels/autoannotation/scripts/scriptconsole.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/mat4x4.hpp>

#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
#include "processwindows.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

class ScriptConsoleGLTest : public testing::Test {
 protected:
  // Creates one visible and one hidden window and registers both, so that a test can tell "show
  // the same ones again" from "show all".
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    glfwDefaultWindowHints();
    // Only visibility is tested, so the windows get no OpenGL context of their own.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    m_shown = glfwCreateWindow(64, 64, "shown", nullptr, nullptr);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    m_hidden = glfwCreateWindow(64, 64, "hidden", nullptr, nullptr);
    // GLFW hints stay in force for later windows, so they are reset here.
    glfwDefaultWindowHints();
    ASSERT_NE(m_shown, nullptr);
    ASSERT_NE(m_hidden, nullptr);
    ProcessWindows::Add(m_shown);
    ProcessWindows::Add(m_hidden);
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so either window may still be
  // null.
  void TearDown() override {
    for (GLFWwindow* window : {m_shown, m_hidden}) {
      if (window == nullptr) continue;
      // Unregistered before it is destroyed, so that ProcessWindows never holds a pointer to a
      // dead window.
      ProcessWindows::Remove(window);
      glfwDestroyWindow(window);
    }
  }
  static bool Visible(GLFWwindow* window) { return glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE; }

  testing_support::HiddenGLContext m_context;
  GLFWwindow* m_shown = nullptr;
  GLFWwindow* m_hidden = nullptr;
};

TEST_F(ScriptConsoleGLTest, TheConsoleHidesTheShownWindowsAndShowsTheSameOnesAgain) {
  ASSERT_TRUE(Visible(m_shown));
  OpenScriptConsole();
  EXPECT_FALSE(Visible(m_shown));
  // Hidden from the start, this window must come through both opening and closing unchanged.
  EXPECT_FALSE(Visible(m_hidden));
  CloseScriptConsole();
  EXPECT_TRUE(Visible(m_shown));
  EXPECT_FALSE(Visible(m_hidden));
}

TEST_F(ScriptConsoleGLTest, AFailedSegmentationLeavesTheWindowsAsTheyWere) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::MessageBoxRecorder boxes;
  testing_support::TempFolder home;
  boost::filesystem::create_directories(home / "totalSegmentatorRunner");
  home.WriteFile("totalSegmentatorRunner/generateTotalSegmentatorMask.py", "import sys\nsys.exit(1)\n");
  CTScanOrganSegmenter segmenter(nullptr, ScriptRunner(home.Path().string()));
  // No project exists at this path. The script exits with 1, and the last check makes sure the
  // failed run did not create the project's folder.
  EXPECT_FALSE(segmenter.CreateTotalSegmentatorMask(home / "liver" / "liver.vqg", glm::mat4(1.0f), glm::vec4(0.0f)));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_THAT(boxes.Boxes()[0].text, testing::StartsWith("Inference failed"));
  EXPECT_TRUE(Visible(m_shown));
  EXPECT_FALSE(Visible(m_hidden));
  EXPECT_FALSE(boost::filesystem::exists(home / "liver"));
}

}  // namespace
