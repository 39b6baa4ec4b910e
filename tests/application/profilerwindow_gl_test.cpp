// The profiler window: Alt+P through the engine window's key callback opens
// a second window at the next frame, drawn with the log view; its close
// button ends that window only. And its layout file.
#include "profilerwindow.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "glfwcallbacks/glfwcallbacks.h"
#include "glfwcallbacks/windowinputlistener.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

using testing::Contains;

namespace {

// Hands the window's hot keys to the application, as the execution driver
// does.
struct HotKeys : WindowInputListener {
  explicit HotKeys(vqApplication& target) : app(target) {}
  void OnWindowKey(const NQ::BasicEvents::OnKeyEvent&) override {}
  void OnWindowHotKey(int id) override { app.OnHotKey(id); }
  void OnWindowChar(const NQ::BasicEvents::OnCharEvent&) override {}
  void OnWindowMouseButton(const NQ::BasicEvents::OnMouseButtonEvent&) override {}
  void OnWindowMouseMove(const NQ::BasicEvents::OnMouseMoveEvent&) override {}
  void OnWindowScroll(const NQ::BasicEvents::OnScrollEvent&) override {}
  void OnWindowIconify(bool) override {}
  void OnWindowCloseToBackground() override {}
  vqApplication& app;
};

// Members are destroyed in reverse order, after TearDown, so the GL context outlives the
// application and the redirected folders outlive both. The hot key listener keeps a reference to
// the application declared just above it.
class ProfilerWindowGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    engineWindow_ = glfwGetCurrentContext();
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    // GLFW keeps the user pointer as an untyped void*, so the cast to the base happens here;
    // whoever reads it back as a WindowInputListener* then gets the exact address that was stored.
    glfwSetWindowUserPointer(engineWindow_, static_cast<WindowInputListener*>(&hotKeys_));
  }
  // Free runs while the context still exists. The pointer is cleared because hotKeys_ is destroyed
  // before the window it was attached to.
  void TearDown() override {
    app_.Free();
    glfwSetWindowUserPointer(engineWindow_, nullptr);
  }
  void PressAltP() { GlfwKeyCallback(engineWindow_, GLFW_KEY_P, 33, GLFW_PRESS, GLFW_MOD_ALT); }
  // A file that cannot be opened reads as an empty string, so the searches on it find nothing.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  HotKeys hotKeys_{app_};
  GLFWwindow* engineWindow_ = nullptr;
};

TEST_F(ProfilerWindowGLTest, AltPOpensASecondWindowAndItsCloseButtonLeavesTheEngineRunning) {
  ProfilerWindow& profiler = *app_.GetProfilerWindow();
  PressAltP();
  EXPECT_FALSE(profiler.IsOpen()) << "the frame loop makes the window";
  app_.Update(0.016f);
  ASSERT_TRUE(profiler.IsOpen()) << log_.Text();
  EXPECT_NE(profiler.GetWindow(), engineWindow_);
  EXPECT_EQ(glfwGetCurrentContext(), engineWindow_) << "the engine's context stays current";
  EXPECT_THAT(profiler.GetDrawnViews(), Contains("Stats"));
  EXPECT_THAT(profiler.GetDrawnViews(), Contains("Graphs"));
  EXPECT_THAT(profiler.GetDrawnViews(), Contains("Logs"));

  // A second Alt+P replaces the window rather than adding one.
  PressAltP();
  // Had the second press toggled the window shut, IsOpen would be false after this frame.
  app_.Update(0.016f);
  EXPECT_TRUE(profiler.IsOpen());

  // This only sets the flag a click on the close button sets; the window goes in the next Update.
  glfwSetWindowShouldClose(profiler.GetWindow(), GLFW_TRUE);
  app_.Update(0.016f);
  EXPECT_FALSE(profiler.IsOpen());
  EXPECT_FALSE(glfwWindowShouldClose(engineWindow_));
  // One more frame with the window gone shows that the loop goes on and still leaves the engine's
  // context current.
  app_.Update(0.016f);
  EXPECT_EQ(glfwGetCurrentContext(), engineWindow_);
  EXPECT_NE(app_.GetCore(), nullptr);
}

TEST_F(ProfilerWindowGLTest, OtherHotKeysOpenNothing) {
  app_.OnHotKey(kProfilerHotKeyId + 1);
  // Opening waits for a frame, so without this Update the check would pass even if the id had been
  // accepted.
  app_.Update(0.016f);
  EXPECT_FALSE(app_.GetProfilerWindow()->IsOpen());
}

TEST_F(ProfilerWindowGLTest, TheLayoutFilePutsTheDefaultsBeforeTheUsersOwnPlaces) {
  const std::string path = ProfilerWindow::PrepareLayoutFile();
  ASSERT_FALSE(path.empty()) << log_.Text();
  // The temporary stream truncates the file and closes at the end of this statement, so the user's
  // entry is on disk before the second call reads it.
  std::ofstream(path) << "[Window][Stats]\nPos=1,2\n";
  ProfilerWindow::PrepareLayoutFile();
  const std::string text = Read(path);
  const size_t defaults = text.find("[Window][Stats]\nPos=25,34");
  const size_t users = text.find("[Window][Stats]\nPos=1,2");
  // npos is the largest size_t, so a missing user entry would pass the order check below unless
  // both finds are checked first.
  ASSERT_NE(defaults, std::string::npos) << text;
  ASSERT_NE(users, std::string::npos) << text;
  // Dear ImGui lets the later entry win.
  EXPECT_LT(defaults, users);
}

}  // namespace
