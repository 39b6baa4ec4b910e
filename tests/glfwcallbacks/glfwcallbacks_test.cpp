// The window layer's translation of GLFW input into the engine's records,
// and its error report.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "glfwcallbacks/enginekeys.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "support/logcapture.h"

namespace {

// The pairs sample the table at the ends of its runs, such as F1 to F12 on 44 to 55 and keypad 1
// to 9 on 56 to 64, where a shifted run would show.
TEST(GlfwKeyTable, MapsTheKeyboardRowsOntoTheEngineCodes) {
  const std::pair<int, int> cases[] = {
      {GLFW_KEY_W, 3},          {GLFW_KEY_A, 4},          {GLFW_KEY_S, 5},           {GLFW_KEY_D, 6},
      {GLFW_KEY_Q, 7},          {GLFW_KEY_P, 15},         {GLFW_KEY_F, 16},          {GLFW_KEY_L, 21},
      {GLFW_KEY_Z, 22},         {GLFW_KEY_M, 28},         {GLFW_KEY_BACKSPACE, 29},  {GLFW_KEY_LEFT_SHIFT, 30},
      {GLFW_KEY_SPACE, 31},     {GLFW_KEY_LEFT, 32},      {GLFW_KEY_RIGHT, 33},      {GLFW_KEY_UP, 34},
      {GLFW_KEY_DOWN, 35},      {GLFW_KEY_LEFT_CONTROL, 36}, {GLFW_KEY_RIGHT_CONTROL, 37}, {GLFW_KEY_ESCAPE, 38},
      {GLFW_KEY_COMMA, 39},     {GLFW_KEY_PERIOD, 40},    {GLFW_KEY_GRAVE_ACCENT, 41}, {GLFW_KEY_PAGE_UP, 42},
      {GLFW_KEY_PAGE_DOWN, 43}, {GLFW_KEY_F1, 44},        {GLFW_KEY_F6, 49},         {GLFW_KEY_F12, 55},
      {GLFW_KEY_KP_1, 56},      {GLFW_KEY_KP_9, 64},
  };
  for (const auto& [key, code] : cases) EXPECT_EQ(GlfwKeyToEngineKey(key), code) << "GLFW key " << key;
  // These sit just outside mapped keys: keypad 0 beside 1 to 9, F13 after F12, and the right
  // shift, although the left one has a code.
  for (int key : {GLFW_KEY_TAB, GLFW_KEY_ENTER, GLFW_KEY_KP_0, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_F13, GLFW_KEY_1}) {
    EXPECT_EQ(GlfwKeyToEngineKey(key), EngineKey::kNone) << "GLFW key " << key;
  }
}

TEST(GlfwKeyTranslation, CarriesTheActionAndTheRawKey) {
  // The engine numbers actions differently from GLFW, whose release is 0, press 1 and repeat 2. A
  // repeat becomes 4, not 3, so the codes cannot be had by adding one.
  const std::pair<int, int> actions[] = {{GLFW_PRESS, 1}, {GLFW_RELEASE, 2}, {GLFW_REPEAT, 4}};
  for (const auto& [glfwAction, action] : actions) {
    const TranslatedKey translated = TranslateGlfwKey(GLFW_KEY_W, 17, glfwAction, 0);
    // The kind is asserted before the event is read, since the event's fields matter only for a
    // translated key.
    ASSERT_EQ(translated.kind, TranslatedKey::kKey);
    EXPECT_EQ(translated.event.key, 3);
    EXPECT_EQ(translated.event.rawKey, GLFW_KEY_W);
    EXPECT_EQ(translated.event.action, action);
  }
  EXPECT_EQ(TranslateGlfwKey(GLFW_KEY_TAB, 23, GLFW_PRESS, 0).kind, TranslatedKey::kNothing);
}

TEST(GlfwKeyTranslation, HotKeysArriveAsKeyMinusOneWithTheirIdInTheScancode) {
  // GLFW_KEY_UNKNOWN is -1. For that key the scancode, here 42, is passed on unchanged as the hot
  // key's id.
  const TranslatedKey hotKey = TranslateGlfwKey(GLFW_KEY_UNKNOWN, 42, GLFW_PRESS, 0);
  EXPECT_EQ(hotKey.kind, TranslatedKey::kHotKey);
  EXPECT_EQ(hotKey.hotKeyId, 42);

  // Here the scancode 33 plays no part: Alt+P has the fixed id 100.
  const TranslatedKey altP = TranslateGlfwKey(GLFW_KEY_P, 33, GLFW_PRESS, GLFW_MOD_ALT);
  EXPECT_EQ(altP.kind, TranslatedKey::kHotKey);
  EXPECT_EQ(altP.hotKeyId, 100);
  // P alone, and Alt+P held down, stay keys.
  EXPECT_EQ(TranslateGlfwKey(GLFW_KEY_P, 33, GLFW_PRESS, 0).kind, TranslatedKey::kKey);
  // Only the press counts as the hot key, so holding Alt+P down does not fire it again with each
  // repeat.
  EXPECT_EQ(TranslateGlfwKey(GLFW_KEY_P, 33, GLFW_REPEAT, GLFW_MOD_ALT).kind, TranslatedKey::kKey);
}

TEST(GlfwMouseTranslation, NamesThreeButtonsAndKeepsTheRealActionOfOthers) {
  struct Case {
    int button, action;
    uint8_t expectedButton;
    int expectedAction;
  };
  // Left, right and middle keep GLFW's numbers 0, 1 and 2. The fourth button becomes 255, the
  // largest value the uint8_t holds, yet its release is still reported as 2. An action that is
  // neither press nor release gives -1.
  const Case cases[] = {{GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0, 1},
                        {GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 1, 2},
                        {GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 2, 1},
                        {GLFW_MOUSE_BUTTON_4, GLFW_RELEASE, 255, 2},
                        {GLFW_MOUSE_BUTTON_LEFT, GLFW_REPEAT, 0, -1}};
  for (const Case& c : cases) {
    const auto event = TranslateGlfwMouseButton(c.button, c.action);
    EXPECT_EQ(event.button, c.expectedButton) << c.button;
    EXPECT_EQ(event.action, c.expectedAction) << c.button;
  }
}

TEST(GlfwErrorCallback, TellsTheUserOnlyWhenOpenGLIsUnavailable) {
  // Both recorders have to exist before the first callback runs, so that its log line is caught
  // and the absence of a box can be told.
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  // 65544 is GLFW_PLATFORM_ERROR: it is logged and the user is not disturbed.
  GlfwErrorCallback(65544, "platform error");
  EXPECT_TRUE(log.Contains("GLFW Error: 65544, platform error"));
  EXPECT_TRUE(boxes.Boxes().empty());

  // 65542 is GLFW_API_UNAVAILABLE, the one code of the two that also opens a box.
  GlfwErrorCallback(65542, "no GL");
  // The next check indexes the first box, so a missing one has to end the test here.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // The notification box ends the text with its own line break.
  EXPECT_EQ(boxes.Boxes()[0].text,
            "Velquor rendering is not supported by your graphics drivers. Make sure your drivers are up-to-date "
            "and that you are using a compatible GPU.\n\nYou may still create and manage projects, but rendering "
            "and VR will be disabled.\n");
}

// Without a window nothing is reached: no log line, no box, and no GLFW
// call (GLFW is not initialised here, so any call would leave an error).
TEST(GlfwCallbacks, DoNothingWithoutAWindow) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  glfwGetError(nullptr);  // forgets any earlier error
  // The three key calls take the three ways a key can go: a plain key, a hot key by its scancode,
  // and Alt+P.
  GlfwKeyCallback(nullptr, GLFW_KEY_W, 0, GLFW_PRESS, 0);
  GlfwKeyCallback(nullptr, GLFW_KEY_UNKNOWN, 42, GLFW_PRESS, 0);
  GlfwKeyCallback(nullptr, GLFW_KEY_P, 33, GLFW_PRESS, GLFW_MOD_ALT);
  GlfwCharCallback(nullptr, 'a');
  GlfwMouseButtonCallback(nullptr, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  GlfwCursorPosCallback(nullptr, 10.0, 20.0);
  GlfwScrollCallback(nullptr, 0.0, 1.0);
  GlfwIconifyCallback(nullptr, GLFW_TRUE);
  // With a window but no listener this callback still clears the close flag, so a check for the
  // listener alone would not keep it from calling GLFW with a null window.
  GlfwCloseToBackgroundCallback(nullptr);
  GlfwCloseDockCallback(nullptr);
  const char* description = nullptr;
  // glfwGetError sets the description to null when there is no error, and streaming a null char
  // pointer is undefined, hence the fallback to an empty text.
  EXPECT_EQ(glfwGetError(&description), GLFW_NO_ERROR) << (description ? description : "");
  EXPECT_TRUE(log.Calls().empty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
