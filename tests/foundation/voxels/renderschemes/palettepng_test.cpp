// User palette pictures of every PNG layout come out as packed RGB or RGBA.
#include "foundation/voxels/renderschemes/palettepng.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "foundation/voxels/imagefixtures.h"

namespace {

// Writes small PNG files, reads them back as raw bytes and hands those to DecodePalettePng, which
// has to return 8 or 16-bit pixels with three or four channels. One test compares the exact output
// for several stored layouts, the other feeds it broken input.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PalettePngTest, EveryLayoutIsNormalisedToEightOrSixteenBitColour) {
  voxel_fixtures::TempFolder folder;
  struct Case {
    const char* what;
    int colorType;
    int bitDepth;
    std::vector<uint8_t> row;  // three pixels as stored
    std::vector<uint8_t> palette;
    int channels;
    int depth;
    std::vector<uint8_t> expected;
  };
  // Packed pixels start at the high bits: 0b00011011 holds 0, 1, 2 and an unused 3, and 2-bit grey
  // scales by 255 / 3 = 85 to 0, 85, 170. The nibbles of 0x01, 0x20 are the palette indices 0, 1,
  // 2. PNG stores 16-bit samples high byte first, and the expected bytes are swapped: 0x12, 0x34
  // becomes 0x34, 0x12.
  const Case cases[] = {
      {"grey of 2 bits", PNG_COLOR_TYPE_GRAY, 2, {0b00011011}, {}, 3, 8, {0, 0, 0, 85, 85, 85, 170, 170, 170}},
      {"palette of 4 bits", PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x20}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 3, 8,
       {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 255, 2, 128, 3, 0}, {}, 4, 8,
       {1, 1, 1, 255, 2, 2, 2, 128, 3, 3, 3, 0}},
      {"RGB of 16 bits", PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0},
       {}, 3, 16, {0x34, 0x12, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.Path("palette.png");
    voxel_fixtures::WritePNG(path, 3, 1, c.colorType, c.bitDepth, {c.row}, c.palette);
    // A fresh result for each case keeps one layout's pixels from passing for the next one's.
    PalettePng png;
    ASSERT_TRUE(DecodePalettePng(ReadAll(path), png)) << c.what;
    EXPECT_EQ(png.width, 3u) << c.what;
    EXPECT_EQ(png.height, 1u) << c.what;
    EXPECT_EQ(png.channels, c.channels) << c.what;
    EXPECT_EQ(png.bitDepth, c.depth) << c.what;
    EXPECT_EQ(png.pixels, c.expected) << c.what;
  }
}

TEST(PalettePngTest, DamagedOrCutBytesAreRefused) {
  voxel_fixtures::TempFolder folder;
  const std::string path = folder.Path("palette.png");
  voxel_fixtures::WritePNG(path, 4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)));
  const std::string whole = ReadAll(path);
  // The same object serves every call below, so it still holds a good picture when the first bad
  // input arrives.
  PalettePng png;
  ASSERT_TRUE(DecodePalettePng(whole, png));
  EXPECT_FALSE(DecodePalettePng(whole.substr(0, whole.size() / 2), png));
  EXPECT_FALSE(DecodePalettePng("", png));
  EXPECT_FALSE(DecodePalettePng(std::string(100, 'x'), png));
  // A refused decode must not leave the pixels of the earlier success behind.
  EXPECT_TRUE(png.pixels.empty());
}

}  // namespace
