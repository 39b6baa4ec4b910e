// The window callbacks deliver to the listener behind a real (hidden)
// window, found through the window's user pointer.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glfwcallbacks/glfwcallbacks.h"
#include "glfwcallbacks/windowinputlistener.h"

namespace {

// Writes each call down as text.
struct RecordingListener : WindowInputListener {
  void OnWindowKey(const NQ::BasicEvents::OnKeyEvent& e) override {
    Add("key " + std::to_string(e.key) + " raw " + std::to_string(e.rawKey) + " action " + std::to_string(e.action));
  }
  void OnWindowHotKey(int id) override { Add("hot key " + std::to_string(id)); }
  void OnWindowChar(const NQ::BasicEvents::OnCharEvent& e) override { Add("char " + std::to_string(e.codepoint)); }
  void OnWindowMouseButton(const NQ::BasicEvents::OnMouseButtonEvent& e) override {
    Add("button " + std::to_string(e.button) + " action " + std::to_string(e.action));
  }
  void OnWindowMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& e) override {
    // The cast drops the decimals that std::to_string would print for a double, so the expected
    // text reads "12,34" and not "12.000000,34.000000".
    Add("move " + std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y)) + " in " +
        std::to_string(e.width) + "x" + std::to_string(e.height));
  }
  void OnWindowScroll(const NQ::BasicEvents::OnScrollEvent& e) override {
    Add("scroll " + std::to_string(static_cast<int>(e.delta)));
  }
  void OnWindowIconify(bool iconified) override { Add(iconified ? "iconified" : "restored"); }
  void OnWindowCloseToBackground() override { Add("close to background"); }

  void Add(const std::string& call) { calls.push_back(call); }
  std::vector<std::string> calls;
};

// SetUp makes the window and ties the listener to it; the tests then call the callbacks directly,
// so no event loop, focus or real input device is involved.
class WindowCallbacksTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks the
    // window for null.
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The callbacks need a window but no graphics context, so none is created with it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    window_ = glfwCreateWindow(80, 60, "callbacks", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // The user pointer is a void*, which forgets the type. The cast to the base comes first so
    // that the stored address is that of the WindowInputListener part, the type it has to be read
    // back as.
    glfwSetWindowUserPointer(window_, static_cast<WindowInputListener*>(&listener_));
  }
  void TearDown() override {
    // The window goes before glfwTerminate, and the listener, a member, outlives both, so the user
    // pointer does not dangle while the window exists.
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  GLFWwindow* window_ = nullptr;
  RecordingListener listener_;
};

TEST_F(WindowCallbacksTest, TranslatedInputReachesTheListener) {
  GlfwKeyCallback(window_, GLFW_KEY_W, 17, GLFW_PRESS, 0);
  // Alt+P arrives as hot key 100 and leaves no key record, so these three key calls add only two
  // entries.
  GlfwKeyCallback(window_, GLFW_KEY_P, 33, GLFW_PRESS, GLFW_MOD_ALT);
  GlfwKeyCallback(window_, GLFW_KEY_TAB, 23, GLFW_PRESS, 0);
  GlfwCharCallback(window_, 0x263A);
  GlfwMouseButtonCallback(window_, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
  // The callback is given only the position; the 80x60 in the record is the size SetUp gave the
  // window.
  GlfwCursorPosCallback(window_, 12.0, 34.0);
  // Only the vertical offset, -2, reaches the listener; the horizontal 5 is dropped.
  GlfwScrollCallback(window_, 5.0, -2.0);
  GlfwIconifyCallback(window_, GLFW_TRUE);
  GlfwIconifyCallback(window_, GLFW_FALSE);

  // The tab key is not in the engine's table and goes nowhere.
  const std::vector<std::string> expected = {
      "key 3 raw 87 action 1", "hot key 100",  "char 9786", "button 1 action 2", "move 12,34 in 80x60",
      "scroll -2",             "iconified",    "restored"};
  EXPECT_EQ(listener_.calls, expected);
}

TEST_F(WindowCallbacksTest, CloseToBackgroundTellsTheListenerAndKeepsTheWindow) {
  // GLFW raises this flag itself before it runs a close callback. The test calls the callback
  // directly and so has to raise it by hand, or the check that it was cleared would prove nothing.
  glfwSetWindowShouldClose(window_, GLFW_TRUE);
  GlfwCloseToBackgroundCallback(window_);
  EXPECT_EQ(listener_.calls, std::vector<std::string>{"close to background"});
  EXPECT_FALSE(glfwWindowShouldClose(window_));

  // Without a listener the close is cancelled all the same.
  glfwSetWindowUserPointer(window_, nullptr);
  glfwSetWindowShouldClose(window_, GLFW_TRUE);
  GlfwCloseToBackgroundCallback(window_);
  // With the user pointer null the key press has nobody to go to, so the count stays at the one
  // call made earlier.
  GlfwKeyCallback(window_, GLFW_KEY_W, 17, GLFW_PRESS, 0);
  EXPECT_EQ(listener_.calls.size(), 1u);
  EXPECT_FALSE(glfwWindowShouldClose(window_));
}

}  // namespace
