#pragma once
// The event records that travel through NQ::EventManager.
//
// Desktop input, as the window callbacks and the hosts deliver it to the
// application's input handlers, which publish it to every category:
// OnKeyEvent, OnCharEvent, OnMouseButtonEvent, OnMouseMoveEvent,
// OnScrollEvent, OnJoystickMoveEvent.
//
// GUI events: panels send the cursor records (GUICursorMove, GUICursorButton,
// GUICursorScroll) into a GUI tree with the category bit of that panel or
// view; widgets answer with GUIAction, GUIPress and GUIHover under the same
// mask. GUI positions are in the receiving tree's layout space; cursors are
// numbered 0 and 1.
#include <cstdint>
#include <string>

namespace NQ {
namespace BasicEvents {

// Key actions and mouse-button actions.
constexpr int kActionPress = 1;
constexpr int kActionRelease = 2;
constexpr int kActionRepeat = 4;

// Mouse buttons.
constexpr uint8_t kMouseLeft = 0;
constexpr uint8_t kMouseRight = 1;
constexpr uint8_t kMouseMiddle = 2;
constexpr uint8_t kMouseOther = 255;

struct OnKeyEvent {
  int key = 0;     // the engine key code
  int rawKey = 0;  // the window system's key code
  int action = 0;  // press, release or repeat
};

struct OnCharEvent {
  uint32_t codepoint = 0;  // Unicode code point
};

struct OnMouseButtonEvent {
  uint8_t button = 0;  // left, right, middle or other
  int action = 0;      // press, release, or -1 for anything else
};

struct OnMouseMoveEvent {
  float x = 0.0f;  // window pixels
  float y = 0.0f;
  int width = 0;  // the window size at that moment
  int height = 0;
};

struct OnScrollEvent {
  float delta = 0.0f;  // its sign gives the direction
  bool onlyWhenHovered = true;
  int cursor = 0;
};

struct OnJoystickMoveEvent {
  float axes[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // in the window layer's order
};

struct GUICursorMove {
  float x = 0.0f;
  float y = 0.0f;
  int32_t cursor = 0;
};

struct GUICursorButton {
  bool pressed = false;  // true on press, false on release
  // A draggable widget that takes the press sets it, so that later listeners
  // of the same dispatch ignore the press; receivers get the record const.
  mutable bool consumed = false;
  int32_t cursor = 0;
};

struct GUICursorScroll {
  float delta = 0.0f;
  bool onlyWhenHovered = false;  // react only while the cursor is over the widget
  int32_t cursor = 0;
};

struct GUIAction {
  std::string action;
  std::string argument;
  bool state = false;  // a check box's new state
  float value = 0.0f;
  float value2 = 0.0f;
  bool inProgress = true;  // cleared for a widget's final value
  int32_t cursor = 0;
};

struct GUIPress {
  std::string action;
  std::string argument;
  int32_t cursor = 0;
};

struct GUIHover {
  std::string text;  // a button's argument, a slider's action
  int32_t cursor = 0;
  bool hovered = false;  // true on entering, false on leaving
  float value = 0.0f;
};

// A cursor leaving a view is reported as one move to this position, so that
// every widget of the view clears its hover state.
constexpr float kCursorOutside = 3.4028235e38f;

}  // namespace BasicEvents
}  // namespace NQ
