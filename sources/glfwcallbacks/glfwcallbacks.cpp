/*
 * Translates GLFW's window input into engine event records and passes them to the listener found
 * through the window's user pointer. The input callbacks look that listener up anew on each call
 * and return quietly when there is none. Keys take the longest path: TranslateGlfwKey first picks
 * out hot keys, then looks the key up in two constant tables, and GlfwKeyCallback chooses the
 * listener method by the resulting kind. The translation functions touch no window and keep no
 * state. The error and close callbacks stand apart from InstallGlfwInputCallbacks and are set
 * separately.
 */
#include "glfwcallbacks/glfwcallbacks.h"

#include <array>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "glfwcallbacks/enginekeys.h"
#include "glfwcallbacks/windowinputlistener.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace {
// GLFW_API_UNAVAILABLE: the requested client API is not offered by the driver.
constexpr int kApiUnavailable = 65542;

// Runs of consecutive GLFW keys with consecutive engine codes.
struct KeyRun {
  int firstGlfwKey;
  int lastGlfwKey;
  // Engine code of firstGlfwKey; a later key in the run adds its distance from that key.
  int firstCode;
};

// GLFW numbers letters alphabetically while the engine follows the keyboard rows, so runs longer
// than one key exist only where both orders agree, as with O to P. The arrows need four entries
// because GLFW counts right, left, down, up and the engine left, right, up, down. Both ends of a
// run are inclusive, and a run may only be widened if the engine codes stay consecutive across it.
constexpr std::array<KeyRun, 31> kKeyRuns{{
    {GLFW_KEY_W, GLFW_KEY_W, EngineKey::W},
    {GLFW_KEY_A, GLFW_KEY_A, EngineKey::A},
    {GLFW_KEY_S, GLFW_KEY_S, EngineKey::S},
    {GLFW_KEY_D, GLFW_KEY_D, EngineKey::D},
    {GLFW_KEY_Q, GLFW_KEY_Q, EngineKey::Q},
    {GLFW_KEY_E, GLFW_KEY_E, EngineKey::E},
    {GLFW_KEY_R, GLFW_KEY_R, EngineKey::R},
    {GLFW_KEY_T, GLFW_KEY_T, EngineKey::T},
    {GLFW_KEY_Y, GLFW_KEY_Y, EngineKey::Y},
    {GLFW_KEY_U, GLFW_KEY_U, EngineKey::U},
    {GLFW_KEY_I, GLFW_KEY_I, EngineKey::I},
    {GLFW_KEY_O, GLFW_KEY_P, EngineKey::O},
    {GLFW_KEY_F, GLFW_KEY_H, EngineKey::F},
    {GLFW_KEY_J, GLFW_KEY_L, EngineKey::J},
    {GLFW_KEY_Z, GLFW_KEY_Z, EngineKey::Z},
    {GLFW_KEY_X, GLFW_KEY_X, EngineKey::X},
    {GLFW_KEY_C, GLFW_KEY_C, EngineKey::C},
    {GLFW_KEY_V, GLFW_KEY_V, EngineKey::V},
    {GLFW_KEY_B, GLFW_KEY_B, EngineKey::B},
    {GLFW_KEY_N, GLFW_KEY_N, EngineKey::N},
    {GLFW_KEY_M, GLFW_KEY_M, EngineKey::M},
    {GLFW_KEY_BACKSPACE, GLFW_KEY_BACKSPACE, EngineKey::Backspace},
    {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT_SHIFT, EngineKey::LeftShift},
    {GLFW_KEY_SPACE, GLFW_KEY_SPACE, EngineKey::Space},
    {GLFW_KEY_RIGHT, GLFW_KEY_RIGHT, EngineKey::Right},
    {GLFW_KEY_LEFT, GLFW_KEY_LEFT, EngineKey::Left},
    {GLFW_KEY_DOWN, GLFW_KEY_DOWN, EngineKey::Down},
    {GLFW_KEY_UP, GLFW_KEY_UP, EngineKey::Up},
    {GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_DOWN, EngineKey::PageUp},
    {GLFW_KEY_F1, GLFW_KEY_F12, EngineKey::F1},
    {GLFW_KEY_KP_1, GLFW_KEY_KP_9, EngineKey::Keypad1},
}};

// Keys matched one by one, after the runs have found nothing.
constexpr std::array<std::pair<int, int>, 6> kSingleKeys{{
    {GLFW_KEY_LEFT_CONTROL, EngineKey::LeftControl},
    {GLFW_KEY_RIGHT_CONTROL, EngineKey::RightControl},
    {GLFW_KEY_ESCAPE, EngineKey::Escape},
    {GLFW_KEY_COMMA, EngineKey::Comma},
    {GLFW_KEY_PERIOD, EngineKey::Period},
    {GLFW_KEY_GRAVE_ACCENT, EngineKey::GraveAccent},
}};

// The system hot key Alt+P: X11 has no per-window hot keys, so the key
// callback plays the window layer's part and turns the press into the hot
// key's id, as a Windows hot-key message would arrive.
bool IsProfilerHotKey(int key, int action, int mods) {
  // Tests the Alt bit alone, so further modifiers held with it do not matter. Only the press
  // counts; repeat and release of P continue as ordinary key events.
  return key == GLFW_KEY_P && action == GLFW_PRESS && (mods & GLFW_MOD_ALT) != 0;
}

// What stands behind a window, or null.
WindowInputListener* ListenerOf(GLFWwindow* window) {
  // GLFW must not be asked for the user pointer of a null window.
  if (window == nullptr) return nullptr;
  return static_cast<WindowInputListener*>(glfwGetWindowUserPointer(window));
}

// GLFW's press, release and repeat as the engine's key action values.
int KeyAction(int action) {
  switch (action) {
    case GLFW_PRESS:
      return NQ::BasicEvents::kActionPress;
    case GLFW_RELEASE:
      return NQ::BasicEvents::kActionRelease;
    // GLFW_REPEAT is the one key action left.
    default:
      return NQ::BasicEvents::kActionRepeat;
  }
}

uint8_t MouseButton(int button) {
  switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT:
      return NQ::BasicEvents::kMouseLeft;
    case GLFW_MOUSE_BUTTON_RIGHT:
      return NQ::BasicEvents::kMouseRight;
    case GLFW_MOUSE_BUTTON_MIDDLE:
      return NQ::BasicEvents::kMouseMiddle;
    default:
      return NQ::BasicEvents::kMouseOther;
  }
}

int MouseAction(int action) {
  if (action == GLFW_PRESS) return NQ::BasicEvents::kActionPress;
  if (action == GLFW_RELEASE) return NQ::BasicEvents::kActionRelease;
  return -1;
}
}  // namespace

int GlfwKeyToEngineKey(int glfwKey) {
  for (const KeyRun& run : kKeyRuns) {
    // F6 is five keys after F1, so it becomes 44 + 5 = 49. The runs do not overlap, so their order
    // does not affect the result.
    if (glfwKey >= run.firstGlfwKey && glfwKey <= run.lastGlfwKey) return run.firstCode + (glfwKey - run.firstGlfwKey);
  }
  for (const auto& [key, code] : kSingleKeys) {
    if (glfwKey == key) return code;
  }
  return EngineKey::kNone;
}

TranslatedKey TranslateGlfwKey(int key, int scancode, int action, int mods) {
  TranslatedKey translated;
  // Must come before the table lookup, since P is itself in the table and would otherwise be
  // reported as key 15. The press is rewritten into the form of a delivered hot key, so the branch
  // below serves both cases.
  if (IsProfilerHotKey(key, action, mods)) {
    key = GLFW_KEY_UNKNOWN;
    scancode = kProfilerHotKeyId;
  }
  if (key == GLFW_KEY_UNKNOWN) {
    translated.kind = TranslatedKey::kHotKey;
    translated.hotKeyId = scancode;
    return translated;
  }
  const int code = GlfwKeyToEngineKey(key);
  // The kind is still kNothing here, so GlfwKeyCallback calls neither listener method.
  if (code == EngineKey::kNone) return translated;
  translated.kind = TranslatedKey::kKey;
  translated.event.key = code;
  translated.event.rawKey = key;
  translated.event.action = KeyAction(action);
  return translated;
}

NQ::BasicEvents::OnMouseButtonEvent TranslateGlfwMouseButton(int button, int action) {
  NQ::BasicEvents::OnMouseButtonEvent event;
  event.button = MouseButton(button);
  event.action = MouseAction(action);
  return event;
}

void GlfwKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener == nullptr) return;
  const TranslatedKey translated = TranslateGlfwKey(key, scancode, action, mods);
  if (translated.kind == TranslatedKey::kHotKey) listener->OnWindowHotKey(translated.hotKeyId);
  if (translated.kind == TranslatedKey::kKey) listener->OnWindowKey(translated.event);
}

void GlfwCharCallback(GLFWwindow* window, unsigned int codepoint) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener == nullptr) return;
  NQ::BasicEvents::OnCharEvent event;
  event.codepoint = codepoint;
  listener->OnWindowChar(event);
}

void GlfwMouseButtonCallback(GLFWwindow* window, int button, int action, int) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener == nullptr) return;
  listener->OnWindowMouseButton(TranslateGlfwMouseButton(button, action));
}

void GlfwCursorPosCallback(GLFWwindow* window, double x, double y) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener == nullptr) return;
  NQ::BasicEvents::OnMouseMoveEvent event;
  event.x = static_cast<float>(x);
  event.y = static_cast<float>(y);
  // GLFW gives the cursor position and the window size both in screen coordinates, so the two can
  // be related directly; the framebuffer size may differ on scaled displays.
  glfwGetWindowSize(window, &event.width, &event.height);
  listener->OnWindowMouseMove(event);
}

void GlfwScrollCallback(GLFWwindow* window, double, double yOffset) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener == nullptr) return;
  NQ::BasicEvents::OnScrollEvent event;
  event.delta = static_cast<float>(yOffset);
  listener->OnWindowScroll(event);
}

void GlfwIconifyCallback(GLFWwindow* window, int iconified) {
  WindowInputListener* listener = ListenerOf(window);
  if (listener != nullptr) listener->OnWindowIconify(iconified == GLFW_TRUE);
}

// The window must not be null. The listener may be attached before or after this call, because the
// callbacks read the user pointer only when they run.
void InstallGlfwInputCallbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, GlfwKeyCallback);
  glfwSetCharCallback(window, GlfwCharCallback);
  glfwSetMouseButtonCallback(window, GlfwMouseButtonCallback);
  glfwSetCursorPosCallback(window, GlfwCursorPosCallback);
  glfwSetScrollCallback(window, GlfwScrollCallback);
  glfwSetWindowIconifyCallback(window, GlfwIconifyCallback);
}

void GlfwErrorCallback(int code, const char* description) {
  LOG_ERROR("GLFW Error: %d, %s", code, description);
  if (code == kApiUnavailable) {
    // The texts are passed as arguments to a fixed format, so a percent sign in them would not be
    // read as a conversion.
    NotificationMessage("%s%s",
                        "Velquor rendering is not supported by your graphics drivers. Make sure your "
                        "drivers are up-to-date and that you are using a compatible GPU.",
                        "\n\nYou may still create and manage projects, but rendering and VR will be "
                        "disabled.");
  }
}

// GLFW sets the close flag before it calls this, so clearing the flag is what cancels the close.
// That happens even when no listener is attached.
void GlfwCloseToBackgroundCallback(GLFWwindow* window) {
  if (window == nullptr) return;
  WindowInputListener* listener = ListenerOf(window);
  if (listener != nullptr) listener->OnWindowCloseToBackground();
  glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void GlfwCloseDockCallback(GLFWwindow* window) {
  if (window == nullptr) return;
  glfwSetWindowShouldClose(window, GLFW_FALSE);
}
