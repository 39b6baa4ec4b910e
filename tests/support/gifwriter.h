#pragma once
// Writes small GIF files for tests with the same library the engine reads
// them with: every frame covers the whole canvas, one palette for all.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct GifFrameSpec {
  std::vector<uint8_t> indices;  // width * height palette indices, top-down
  int transparentIndex = -1;     // -1: none
  int disposal = 0;              // the GIF disposal mode (0..3)
  int delay = 4;                 // hundredths of a second
};

// `palette` holds RGB triples; its size (in colours) must be a power of two.
std::string WriteGif(int width, int height, const std::vector<uint8_t>& palette,
                     const std::vector<GifFrameSpec>& frames);

}  // namespace testing_support
