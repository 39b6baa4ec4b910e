#pragma once
// IProgressSink: where an opened project shows its long work and the end of
// a short one: a named progress bar that one task holds at a time (the
// automatic count), and a timed message (the ray caster's export). The
// room implements it with the host's progress bar and the HUD, and the
// Core lends the room as this to the projects, so that they need neither.
//
// Thread: render thread.
#include <string>

class IProgressSink {
 public:
  // Whether some task's bar is open: another task leaves it alone.
  virtual bool HasProgressBar() const = 0;
  virtual void OpenProgressBar(const std::string& title) = 0;
  // A fraction of the whole work, 0 to 1.
  virtual void UpdateProgressBar(float fraction) = 0;
  virtual void CloseProgressBar() = 0;
  // A line of text shown for `durationMs` milliseconds.
  virtual void ShowMessage(const std::string& text, int durationMs) = 0;

 protected:
  ~IProgressSink() = default;
};
