/*
 * Checks DecodeSplashAnimation against small GIFs that WriteGif encodes from palette indices, so
 * the expected colours are known exactly. The tests decode into a SplashAnimation and look at its
 * frames through Pixel, which reads four bytes a pixel in rows of the canvas width. They cover
 * frame order and size, what shows through a transparent pixel after each disposal, and the reset
 * of the result when the input is refused.
 */
#include "splashanimation.h"

#include <gtest/gtest.h>

#include "support/gifwriter.h"

using testing_support::GifFrameSpec;
using testing_support::WriteGif;

namespace {

// Transparent-capable palette: 0 black, 1 red, 2 green, 3 blue.
const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

std::vector<uint8_t> Pixel(const SplashAnimation& a, size_t frame, int x, int y) {
  // On a canvas 3 wide, (2, 1) is pixel 1 * 3 + 2 = 5 and starts at byte 20. Nothing here checks
  // the range, so callers assert the frame count first.
  const uint8_t* p = &a.frames[frame][(static_cast<size_t>(y) * a.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

const std::vector<uint8_t> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255},
                           kBlue = {0, 0, 255, 255}, kClear = {0, 0, 0, 0};

TEST(SplashAnimationTest, FramesComeOutInOrderAtTheCanvasSize) {
  std::vector<GifFrameSpec> specs;
  for (uint8_t colour : {1, 2, 3, 0}) specs.push_back({std::vector<uint8_t>(3 * 2, colour)});
  SplashAnimation animation;
  ASSERT_TRUE(DecodeSplashAnimation(WriteGif(3, 2, kPalette, specs), animation));
  EXPECT_EQ(animation.width, 3);
  EXPECT_EQ(animation.height, 2);
  ASSERT_EQ(animation.frames.size(), 4u);
  EXPECT_EQ(Pixel(animation, 0, 2, 1), kRed);
  EXPECT_EQ(Pixel(animation, 1, 2, 1), kGreen);
  EXPECT_EQ(Pixel(animation, 2, 2, 1), kBlue);
  EXPECT_EQ(Pixel(animation, 3, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(animation.delays, (std::vector<int>{4, 4, 4, 4}));
}

// Frame 1 paints only its left pixel (the right one is transparent); what
// shows through depends on how frame 0 was disposed of.
TEST(SplashAnimationTest, TransparentPixelsShowWhatTheDisposalLeft) {
  struct Case {
    int disposal;
    std::vector<uint8_t> right;
  };
  const std::vector<Case> cases = {
      {1, kRed},    // keep: frame 0 stays under frame 1
      {2, kClear},  // background: frame 0's area is cleared
      {3, kClear},  // previous: back to the empty canvas before frame 0
  };
  for (const Case& c : cases) {
    // Frame 0 paints both pixels red and names no transparent index; frame 1 makes index 0
    // transparent, so its {2, 0} is green and then a hole.
    const std::vector<GifFrameSpec> specs = {{{1, 1}, -1, c.disposal}, {{2, 0}, 0}};
    SplashAnimation animation;
    ASSERT_TRUE(DecodeSplashAnimation(WriteGif(2, 1, kPalette, specs), animation));
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_EQ(Pixel(animation, 1, 0, 0), kGreen) << c.disposal;
    EXPECT_EQ(Pixel(animation, 1, 1, 0), c.right) << c.disposal;
  }
}

TEST(SplashAnimationTest, AnythingButAReadableGifIsRefused) {
  const std::string gif = WriteGif(2, 2, kPalette, {{{1, 2, 3, 0}}});
  for (const std::string& bytes :
       {std::string(), std::string("\x89PNG\r\n\x1a\n", 8), gif.substr(0, 6), gif.substr(0, gif.size() / 2)}) {
    SplashAnimation animation;
    // A leftover width shows that a refusal resets the result instead of leaving it untouched.
    animation.width = 7;
    EXPECT_FALSE(DecodeSplashAnimation(bytes, animation)) << bytes.size();
    EXPECT_TRUE(animation.frames.empty());
    EXPECT_EQ(animation.width, 0);
  }
}

}  // namespace
