#pragma once
// How the engine sizes its desktop window from the primary monitor.
#include <cmath>

namespace NQ {

// Pixels per inch along one axis. A monitor that reports no physical size
// is taken to have the desktop's customary 96 pixels per inch.
inline int PixelDensity(int pixels, int millimetres) {
  if (millimetres <= 0) return 96;
  return static_cast<int>(std::lround(25.4f / static_cast<float>(millimetres) * static_cast<float>(pixels)));
}

// The density handed to the application's text and GUI scaling.
inline int ApplicationDensity(int density) { return density * 72 / 95; }

// The initial window, from the horizontal density: 12.5 by 8.33 inches.
// The product is taken in double precision so that 96 pixels per inch gives
// 1200 x 799, not a height rounded up to 800 in single precision.
inline int InitialWindowWidth(int densityX) { return static_cast<int>(densityX * double{12.5f}); }
inline int InitialWindowHeight(int densityX) { return static_cast<int>(densityX * double{8.333333f}); }

}  // namespace NQ
