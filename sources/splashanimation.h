#pragma once
// The pictures of the start-up splash: an animated GIF decoded into whole
// RGBA frames, each already composed over the ones before it as the GIF's
// disposal rules say, so that showing frame n needs nothing but frame n.
#include <cstdint>
#include <string>
#include <vector>

struct SplashAnimation {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes each, rows top-down, straight (not
  // premultiplied) alpha; transparent where no image covers the canvas.
  std::vector<std::vector<uint8_t>> frames;
  // Display time of each frame in hundredths of a second, as stored.
  std::vector<int> delays;
};

// Decodes `bytes` (a whole GIF file). Returns false, with `out` empty, for
// anything that is not a readable GIF with at least one image.
bool DecodeSplashAnimation(const std::string& bytes, SplashAnimation& out);
