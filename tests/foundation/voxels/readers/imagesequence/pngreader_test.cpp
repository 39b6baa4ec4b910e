#include "foundation/voxels/readers/imagesequence/pngreader.h"

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/voxels/imagefixtures.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;
using voxel_fixtures::WritePNG;

namespace {

std::vector<uint8_t> Row(const Raster& raster, int y) {
  const uint8_t* row = raster.GetScanLinePtr(y);
  return std::vector<uint8_t>(row, row + raster.GetScanLineSize());
}

// A grey 8-bit picture whose every pixel is `value`.
void WriteFlatGrey(const std::string& path, int width, int height, uint8_t value) {
  WritePNG(path, width, height, PNG_COLOR_TYPE_GRAY, 8,
           std::vector<std::vector<uint8_t>>(height, std::vector<uint8_t>(width, value)));
}

class PNGReaderTest : public testing::Test {
 protected:
  Raster ReadPlane(const std::vector<std::string>& files, int z = 0) {
    PNGReader reader;
    reader.OpenFiles(files);
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(reader.GetSize().x, reader.GetSize().y, 1), 0);
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(PNGReaderTest, StackOfGreyPicturesIsAVolumeWhoseZWraps) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(folder_.Path("plane" + std::to_string(i) + ".png"));
    WriteFlatGrey(files.back(), 10, 6, uint8_t(10 * (i + 1)));
  }
  const DataProvider provider = OpenPNGs(files);
  EXPECT_EQ(provider.GetSize(), glm::ivec3(10, 6, 3));
  EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8);
  EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::SingleChannel);
  EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
  DataProvider reader = provider;
  const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 4), glm::ivec3(10, 6, 1), 0);
  ASSERT_EQ(plane.GetDataType(), Raster::R8);
  EXPECT_EQ(plane.GetScanLinePtr(5)[9], 20);  // plane 1: 4 modulo 3
}

TEST_F(PNGReaderTest, RequestsOtherThanWholePlanesAreRefused) {
  const std::string file = folder_.Path("a.png");
  WriteFlatGrey(file, 10, 6, 1);
  PNGReader reader;
  reader.OpenFiles({file});
  for (const auto& [offset, size] :
       {std::pair{glm::ivec3(0), glm::ivec3(10, 6, 2)}, std::pair{glm::ivec3(1, 0, 0), glm::ivec3(9, 6, 1)},
        std::pair{glm::ivec3(0, 0, -1), glm::ivec3(10, 6, 1)}}) {
    EXPECT_EQ(reader.ReadBlock(offset, size, 0).GetSize(), glm::ivec3(0));
  }
  EXPECT_EQ(boxes_.Boxes().size(), 3u);
  PNGReader empty;
  empty.OpenFiles({});
  EXPECT_EQ(empty.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0).GetSize(), glm::ivec3(0));
}

TEST_F(PNGReaderTest, LowBitDepthGreyIsUnpackedToFullScale) {
  const std::string oneBit = folder_.Path("one.png");
  WritePNG(oneBit, 10, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0, 0x40}});
  EXPECT_THAT(Row(ReadPlane({oneBit}), 0), ElementsAre(255, 0, 255, 0, 0, 0, 0, 0, 0, 255));
  const std::string twoBit = folder_.Path("two.png");
  WritePNG(twoBit, 4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0b11010010}});
  EXPECT_THAT(Row(ReadPlane({twoBit}), 0), ElementsAre(255, 85, 0, 170));
  const std::string fourBit = folder_.Path("four.png");
  WritePNG(fourBit, 3, 1, PNG_COLOR_TYPE_GRAY, 4, {{0xF1, 0x00}});
  EXPECT_THAT(Row(ReadPlane({fourBit}), 0), ElementsAre(255, 17, 0));
}

TEST_F(PNGReaderTest, PalettePicturesGiveTheirColours) {
  const std::string file = folder_.Path("palette.png");
  WritePNG(file, 3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0, 1}}, {10, 20, 30, 200, 150, 100});
  PNGReader reader;
  reader.OpenFiles({file});
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
  const Raster plane = ReadPlane({file});
  ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
  EXPECT_THAT(Row(plane, 0), ElementsAre(200, 150, 100, 10, 20, 30, 200, 150, 100));
}

TEST_F(PNGReaderTest, PaletteIndexPastThePaletteStaysBlack) {
  const std::string file = folder_.Path("badindex.png");
  WritePNG(file, 2, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x07}}, {10, 20, 30, 40, 50, 60});
  const Raster plane = ReadPlane({file});
  ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
  EXPECT_THAT(Row(plane, 0), ElementsAre(10, 20, 30, 0, 0, 0));
}

TEST_F(PNGReaderTest, SixteenBitSamplesComeOutInHostOrder) {
  const std::string grey = folder_.Path("grey16.png");
  WritePNG(grey, 2, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34, 0xFF, 0x00}});
  const Raster plane = ReadPlane({grey});
  ASSERT_EQ(plane.GetDataType(), Raster::R16);
  uint16_t samples[2];
  std::memcpy(samples, plane.GetData(), 4);
  EXPECT_THAT(samples, ElementsAre(0x1234, 0xFF00));
  const std::string rgba = folder_.Path("rgba16.png");
  WritePNG(rgba, 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0, 1, 0, 2, 0, 3, 0xAB, 0xCD}});
  const Raster colour = ReadPlane({rgba});
  ASSERT_EQ(colour.GetDataType(), Raster::RGBA16);
  uint16_t rgbaSamples[4];
  std::memcpy(rgbaSamples, colour.GetData(), 8);
  EXPECT_THAT(rgbaSamples, ElementsAre(1, 2, 3, 0xABCD));
}

// Later files are checked from their headers when the list is opened.
TEST_F(PNGReaderTest, LaterPicturesOfAnotherSizeAreRefusedOrWithOddPlanesPadded) {
  const std::string first = folder_.Path("small.png");
  const std::string second = folder_.Path("large.png");
  WriteFlatGrey(first, 4, 2, 7);
  WriteFlatGrey(second, 5, 1, 9);
  PNGReader refused;
  refused.OpenFiles({first, second});
  EXPECT_EQ(refused.GetSize().x, 0);
  EXPECT_EQ(refused.GetError(), second + ": 5 x 1 pixels of 1 8-bit sample, unlike 4 x 2 pixels of 1 "
                                         "8-bit sample in " + first + " (a series needs planes of one size)");
  PNGReader allowed;
  allowed.SetOddPlanesAllowed(true);
  allowed.OpenFiles({first, second});
  ASSERT_EQ(allowed.GetSize(), glm::ivec3(4, 2, 2)) << allowed.GetError();
  EXPECT_EQ(allowed.GetWarnings().size(), 1u);
  const Raster plane = allowed.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(4, 2, 1), 0);
  EXPECT_THAT(Row(plane, 0), ElementsAre(9, 9, 9, 9));
  EXPECT_THAT(Row(plane, 1), ElementsAre(0, 0, 0, 0));
}

TEST_F(PNGReaderTest, UnreadableFilesGiveAnEmptyDescriptionOrPlane) {
  const std::string garbage = folder_.Path("garbage.png");
  voxel_fixtures::WriteBytes(garbage, {0x89, 'P', 'N', 'G', 1, 2, 3});
  for (const std::string& file : {garbage, folder_.Path("missing.png")}) {
    PNGReader reader;
    reader.OpenFiles({file});
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 1)) << file;
  }
  const std::string good = folder_.Path("good.png");
  WriteFlatGrey(good, 4, 2, 7);
  PNGReader series;
  series.OpenFiles({good, garbage});
  EXPECT_EQ(series.GetSize().x, 0);
  EXPECT_EQ(series.GetError(), garbage + ": cannot be decoded as PNG: Not a PNG file");
  const std::string begun = folder_.Path("begun.png");
  voxel_fixtures::WriteBytes(begun, {0x89, 'P', 'N', 'G', '\r'});
  PNGReader cut;
  cut.OpenFiles({begun});
  EXPECT_EQ(cut.GetError(), begun + ": the file is truncated: it ends at byte 5; the header promises 20");
}

}  // namespace
