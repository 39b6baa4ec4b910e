#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "pngencoder.h"
#include "roomdisplayimage.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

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

// A picture packed with the engine is read through a copy of this engine's
// own: a file or folder another engine (or another user) holds under the
// resource's name in the temporary folder does not keep it from the TV,
// and no copy is left behind.
TEST(RoomDisplayImageTest, AResourceIsReadWhateverTheTemporaryFolderHolds) {
  testing_support::RedirectedUserFolders folders;
  testing_support::RestoredMounts mounts;
  NQ::FileSystem::RestoreMounts({});
  testing_support::TempFolder resources;
  Raster rgb = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(6, 4, 1));
  std::memset(rgb.GetData(), 0, rgb.GetLength());
  rgb.GetScanLinePtr(3)[0] = 250;
  resources.WriteFile("tv.png", EncodePng(rgb));
  const testing_support::ScopedMount mount(resources.Path());
  const boost::filesystem::path temp = NQ::FileSystem::GetSystemPath(NQ::Location::Temp);
  // Where a shared copy by the resource's name would go: a folder of that name.
  boost::filesystem::create_directories(temp / "Velquor" / "tv.png");
  const auto count = [&temp] {
    return std::distance(boost::filesystem::recursive_directory_iterator(temp), {});
  };
  const auto before = count();
  const Raster picture = ReadRoomDisplayResource("tv.png");
  ASSERT_EQ(picture.GetSize(), glm::ivec3(6, 4, 1));
  EXPECT_EQ(*std::max_element(picture.GetData(), picture.GetData() + picture.GetLength()), 250);
  EXPECT_EQ(count(), before);
}

}  // namespace
