#pragma once
// The engine's key codes: what OnKeyEvent::key carries. The codes run along
// the keyboard rows starting with the movement keys W, A, S, D; 0 to 2 are
// never produced by the window. The window callbacks map GLFW's keys onto
// them (GlfwKeyToEngineKey); keys outside the table produce no event.
namespace EngineKey {

enum : int {
  W = 3, A = 4, S = 5, D = 6,
  Q = 7, E = 8, R = 9, T = 10, Y = 11, U = 12, I = 13, O = 14, P = 15,
  F = 16, G = 17, H = 18, J = 19, K = 20, L = 21,
  Z = 22, X = 23, C = 24, V = 25, B = 26, N = 27, M = 28,
  Backspace = 29, LeftShift = 30, Space = 31,
  Left = 32, Right = 33, Up = 34, Down = 35,
  LeftControl = 36, RightControl = 37, Escape = 38,
  Comma = 39, Period = 40, GraveAccent = 41, PageUp = 42, PageDown = 43,
  F1 = 44, F6 = 49, F7 = 50, F8 = 51, F9 = 52, F12 = 55,
  Keypad1 = 56, Keypad9 = 64,
};

// Not a key of the table.
constexpr int kNone = -1;

}  // namespace EngineKey

// The engine code of a GLFW key, or EngineKey::kNone.
int GlfwKeyToEngineKey(int glfwKey);
