#include <gtest/gtest.h>

#include <cstring>

#include "roomdisplayimage.h"

namespace {

TEST(RoomDisplayImageTest, ImagesAreLetterboxedToThreeByTwo) {
  struct Case {
    int width, height;
    glm::ivec2 canvas, offset;
  };
  const Case cases[] = {{200, 100, {200, 133}, {0, 16}},
                        {100, 100, {150, 100}, {25, 0}},
                        {150, 100, {150, 100}, {0, 0}},
                        {101, 100, {150, 100}, {24, 0}}};
  for (const Case& c : cases) {
    const LetterboxPlacement placement = LetterboxThreeByTwo(c.width, c.height);
    EXPECT_EQ(placement.canvas, c.canvas) << c.width << "x" << c.height;
    EXPECT_EQ(placement.offset, c.offset) << c.width << "x" << c.height;
  }
}

TEST(RoomDisplayImageTest, TheImageSitsOnAZeroCanvasOfItsType) {
  Raster image = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(200, 100, 1));
  std::memset(image.GetData(), 0xAB, 200 * 100 * 3);
  const Raster canvas = LetterboxToThreeByTwo(image);
  ASSERT_EQ(canvas.GetSize(), glm::ivec3(200, 133, 1));
  EXPECT_EQ(canvas.GetDataType(), Raster::RGB8);
  const uint8_t* bytes = canvas.GetData();
  const auto at = [&](int x, int y) { return bytes[(y * 200 + x) * 3]; };
  EXPECT_EQ(at(0, 15), 0);
  EXPECT_EQ(at(0, 16), 0xAB);
  EXPECT_EQ(at(199, 115), 0xAB);
  EXPECT_EQ(at(199, 116), 0);
}

TEST(RoomDisplayImageTest, AnEmptyImageGivesAnEmptyCanvas) {
  EXPECT_EQ(LetterboxToThreeByTwo(Raster()).GetSize().x, 0);
}

}  // namespace
