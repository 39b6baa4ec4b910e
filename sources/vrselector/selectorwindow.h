#pragma once
// SelectorWindow: the desktop window as the VR selector switches it
// between full screen (borderless, covering the screen) and a framed
// window of the same place and size. The program that made the window
// hands one to the selector; a selector without one (no window, or a host
// that owns its window) reports no full screen and switches nothing.
//
// Thread: render thread, with the window's context.
class SelectorWindow {
 public:
  virtual ~SelectorWindow() = default;
  virtual bool IsFullscreen() const = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
};
