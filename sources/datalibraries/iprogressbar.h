#pragma once
// Where long library work (exporting and unpacking projects) shows its
// progress: the room's host progress bar. The libraries call it on the main
// thread only (values from workers are posted there first).
#include <string>

class IProgressBar {
 public:
  virtual ~IProgressBar() = default;
  virtual void OpenProgressBar(const std::string& text) = 0;
  // A fraction of the whole work, 0 to 1.
  virtual void UpdateProgressBar(float fraction) = 0;
  virtual void CloseProgressBar() = 0;
  // A line for the users about how the work went (what failed, say).
  virtual void ShowProgressMessage(const std::string& text) = 0;
};
