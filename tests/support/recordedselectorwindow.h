#pragma once
// A desktop window for the VR selector that remembers what it was told:
// whether it is in full screen, how often that switched, and every swap
// interval asked of it, in order.
#include <vector>

#include "vrselector/selectorwindow.h"

namespace testing_support {

struct RecordedSelectorWindow : SelectorWindow {
  explicit RecordedSelectorWindow(bool startsFullscreen = false) : fullscreen(startsFullscreen) {}
  bool IsFullscreen() const override { return fullscreen; }
  void SetFullscreen(bool on) override {
    fullscreen = on;
    ++switches;
  }
  void SetSwapInterval(int interval) override { swapIntervals.push_back(interval); }

  bool fullscreen;
  int switches = 0;
  std::vector<int> swapIntervals;
};

}  // namespace testing_support
