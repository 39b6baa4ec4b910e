#pragma once
// SelectorWindow: the desktop window as the VR selector switches it: full
// screen (borderless, covering the screen) or a framed window of the same
// place and size, and how its buffer swaps are paced. The program that
// made the window hands one to the selector; a selector without one (no
// window, or a host that owns its window) reports no full screen and
// switches nothing.
//
// Thread: render thread, with the window's context.
class SelectorWindow {
 public:
  virtual ~SelectorWindow() = default;
  virtual bool IsFullscreen() const = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  // The window's buffer swaps wait for `interval` vertical blanks (0: none)
  // from its next swap on.
  virtual void SetSwapInterval(int interval) = 0;
};
